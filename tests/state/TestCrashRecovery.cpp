// A real switch of each tool, the adoption of a sign-in of each tool, the adding of a live login
// nobody stored (Claude's "Add current login", the Codex import) and the first Claude account a
// refresh cycle makes on its own, in a child process, ended by
// SIGKILL before each of its file and store operations in turn, or with a full disk from each
// write on; then a new process over the same HOME and store starts, runs a cycle and the next
// switch (after a switch also: goes back to the first account at once, before any cycle,
// by a switch or a profile of it, and must end with its login in the tool). No stored login may change owner,
// go missing or stay under an id no account refers to, the live login must be one whole account,
// ~/.claude.json must keep its members, no sign-in leaves a process or a folder, and a sign-in's or an add's
// account is stored exactly when its banner called it added. The Antigravity sign-in takes the live login out
// of the tool's item while it waits: the next start finds a login there, the one from before or the new one.

#include "MemoryKeychain.h"
#include "ServiceFixture.h"

#include "antigravity/AntigravityService.h"
#include "claude/AccountBackup.h"
#include "claude/KeychainService.h"
#include "codex/CodexService.h"
#include "platform/CodexCredentialStore.h"
#include "platform/PrivateFile.h"
#include "platform/ProcessExists.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace vondrel;

namespace {

struct ChildRun {
    bool crashed = false;
    int exitCode = 0;
    QJsonObject result;
    QStringList steps; // "<n> <kind> <file>"
    QString errors;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ChildRun runChild(const QString& root, const QString& tool, const QString& mode,
                  const QList<QPair<QString, QString>>& extra = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VONDREL_TEST_ROOT"), root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString log = root + QStringLiteral("/steps.log");
    QFile::remove(log);
    env.insert(QStringLiteral("VONDREL_STEP_LOG"), log);
    for (const auto& [name, value] : extra)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VONDREL_SWITCH_CHILD), {tool, mode});
    ChildRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        run.errors = QStringLiteral("timed out");
        run.crashed = true;
        return run;
    }
    run.crashed = p.exitStatus() == QProcess::CrashExit;
    run.exitCode = p.exitCode();
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    run.result = QJsonDocument::fromJson(lines.last()).object();
    run.errors = QString::fromUtf8(p.readAllStandardError().right(2000));
    for (const QByteArray& line : readAll(log).split('\n')) {
        if (!line.isEmpty())
            run.steps << QString::fromUtf8(line);
    }
    QFile::remove(log);
    return run;
}

QString dig(QJsonValue v, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        v = v.toObject().value(QLatin1String(key));
    return v.isDouble() ? QString::number(v.toInt()) : v.toString();
}

QString letterOfRefresh(const QString& refreshToken)
{
    // "refresh-b2" is b's login renewed.
    return refreshToken.startsWith(QLatin1String("refresh-")) ? refreshToken.mid(8, 1) : QString();
}

// The mode that lays out the files an action starts from.
QString setupMode(const QString& action)
{
    return action == QLatin1String("first")        ? QStringLiteral("setup-first")
           : action == QLatin1String("renew-live") ? QStringLiteral("setup-renew-live")
           : action == QLatin1String("sync")       ? QStringLiteral("setup-sync")
                                                   : QStringLiteral("setup");
}

// Each stored login belongs to the account it is filed under; returns what is wrong. Without
// `twoAccounts` (the first account's runs) no login is stored for the setup's two accounts.
QStringList checkStore(const QString& home, const QString& tool, bool twoAccounts = true)
{
    QStringList wrong;
    MemoryKeychain store;
    store.persistTo(home + QStringLiteral("/store/keychain.json"));
    const QString a = QUuid::createUuidV5(QUuid(), tool + QStringLiteral("/a@example.com"))
                          .toString(QUuid::WithoutBraces)
                          .toUpper();
    const QString b = QUuid::createUuidV5(QUuid(), tool + QStringLiteral("/b@example.com"))
                          .toString(QUuid::WithoutBraces)
                          .toUpper();
    const QHash<QString, QString> owner =
        twoAccounts ? QHash<QString, QString>{{a, QStringLiteral("a")}, {b, QStringLiteral("b")}}
                    : QHash<QString, QString>();
    QHash<QString, QString> found; // id -> letter of the login stored under it
    if (tool == QLatin1String("claude")) {
        const QJsonObject all = QJsonDocument::fromJson(store.secret(KeychainService::backupItem())).object();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            const auto backup = AccountBackup::fromJson(it.value());
            const QString refresh =
                dig(QJsonDocument::fromJson(backup ? backup->token.toUtf8() : QByteArray()).object(),
                    {"claudeAiOauth", "refreshToken"});
            const QString email = backup ? backup->oauthAccount.value("emailAddress").toString() : QString();
            if (email.left(1) != letterOfRefresh(refresh))
                wrong << QStringLiteral("backup %1 pairs %2 with %3").arg(it.key(), email, refresh);
            found.insert(it.key(), letterOfRefresh(refresh));
        }
    } else {
        CodexCredentialStore codex(store,
                                   tool == QLatin1String("codex") ? CodexCredentialStore::CodexService
                                                                  : AntigravityService::BackupService,
                                   tool == QLatin1String("codex") ? QStringLiteral("all-accounts")
                                                                  : AntigravityService::BackupAccount);
        const auto all = codex.loadAll();
        for (auto it = all.map.constBegin(); it != all.map.constEnd(); ++it) {
            const QJsonObject o = QJsonDocument::fromJson(it.value().toUtf8()).object();
            const QString refresh = tool == QLatin1String("codex")
                                        ? dig(QJsonValue(o), {"tokens", "refresh_token"})
                                        : dig(QJsonValue(o), {"token", "refresh_token"});
            found.insert(it.key(),
                         tool == QLatin1String("codex") ? refresh.mid(8, 1) : letterOfRefresh(refresh));
        }
    }
    for (auto it = owner.constBegin(); it != owner.constEnd(); ++it) {
        if (found.value(it.key()) != it.value())
            wrong << QStringLiteral("%1 holds the login of '%2'").arg(it.value(), found.value(it.key()));
    }
    return wrong;
}

// The live login is one whole account: returns its letter, or empty when it is not.
QString liveAccount(const QString& home, const QString& tool, QStringList* wrong)
{
    if (tool == QLatin1String("claude")) {
        const QString refresh =
            dig(QJsonDocument::fromJson(readAll(home + "/.claude/.credentials.json")).object(),
                {"claudeAiOauth", "refreshToken"});
        QJsonParseError error{};
        const QJsonDocument config = QJsonDocument::fromJson(readAll(home + "/.claude.json"), &error);
        if (error.error != QJsonParseError::NoError || !config.isObject())
            *wrong << QStringLiteral("~/.claude.json is no JSON object");
        const QJsonObject root = config.object();
        if (dig(QJsonValue(root), {"numStartups"}) != QLatin1String("7") ||
            dig(QJsonValue(root), {"projects", "/work", "allowedTools"}) != QLatin1String("3"))
            *wrong << QStringLiteral("~/.claude.json lost its other members");
        const QString email = dig(QJsonValue(root), {"oauthAccount", "emailAddress"});
        if (email.left(1) != letterOfRefresh(refresh))
            *wrong << QStringLiteral("live credential of '%1' with the identity %2")
                          .arg(letterOfRefresh(refresh), email);
        return letterOfRefresh(refresh);
    }
    if (tool == QLatin1String("codex")) {
        const QJsonObject o = QJsonDocument::fromJson(readAll(home + "/.codex/auth.json")).object();
        const QString refresh = dig(QJsonValue(o), {"tokens", "refresh_token"});
        const QString access = dig(QJsonValue(o), {"tokens", "access_token"});
        if (refresh.mid(8, 1) != access.mid(7, 1))
            *wrong << QStringLiteral("auth.json mixes %1 and %2").arg(refresh, access);
        return refresh.mid(8, 1);
    }
    MemoryKeychain live;
    live.persistTo(home + QStringLiteral("/store/live-keychain.json"));
    const QJsonObject o =
        QJsonDocument::fromJson(live.secret(test::ServiceFixture::antigravityLiveItem())).object();
    const QString refresh = letterOfRefresh(dig(QJsonValue(o), {"token", "refresh_token"}));
    if (dig(QJsonValue(o), {"id_token_email"}).left(1) != refresh)
        *wrong << QStringLiteral("live item mixes %1 and %2")
                      .arg(dig(QJsonValue(o), {"id_token_email"}), refresh);
    return refresh;
}

QStringList leftTemporaries(const QString& home)
{
    QStringList left;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The store folder stands in for the keyring, whose own writes are not the app's files.
        if (PrivateFile::isTemporaryName(it.fileName()) &&
            !it.filePath().startsWith(home + QStringLiteral("/store/")))
            left << it.filePath();
    }
    return left;
}

} // namespace

class TestCrashRecovery : public QObject {
    Q_OBJECT

private slots:
    void sweep_data();
    void sweep();
    void signInWithAFullDiskAtTheListSave_data();
    void signInWithAFullDiskAtTheListSave();
    void fullDiskNamesTheFile_data();
    void fullDiskNamesTheFile();
};

void TestCrashRecovery::sweep_data()
{
    QTest::addColumn<QString>("tool");
    // "switch"; "signin": a sign-in's adoption; "add": the adoption of the live login
    QTest::addColumn<bool>("kill"); // false: no space left from the step on
    QTest::addColumn<QString>("action");
    // After a switch cut short: "" the next start runs a cycle and then the next switch;
    // "switch" or "profile": it goes back to the first account at once, by a switch or by a
    // profile of it alone, while the list may still mark it live over the tool's other login.
    QTest::addColumn<QString>("back");
    // Every `parts`-th step from `part` on, so that no one run of the test takes long.
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("parts");
    static constexpr int parts = 3;
    const auto add = [](const QString& name, const char* tool, const char* action, bool kill,
                        const char* back = "") {
        for (int part = 1; part <= parts; ++part)
            QTest::addRow("%s %s, part %d of %d", qPrintable(name), kill ? "killed" : "disk full", part,
                          parts)
                << QString::fromLatin1(tool) << kill << QString::fromLatin1(action)
                << QString::fromLatin1(back) << part << parts;
    };
    for (const bool kill : {true, false}) {
        for (const char* tool : {"claude", "codex", "antigravity"})
            add(QString::fromLatin1(tool), tool, "switch", kill);
        for (const char* back : {"switch", "profile"}) {
            for (const char* tool : {"claude", "codex", "antigravity"})
                add(QStringLiteral("%1 back by %2").arg(QLatin1String(tool), QLatin1String(back)), tool,
                    "switch", kill, back);
        }
        for (const char* tool : {"claude", "codex", "antigravity"})
            add(QStringLiteral("%1 sign-in").arg(QLatin1String(tool)), tool, "signin", kill);
        add(QStringLiteral("claude add"), "claude", "add", kill);
        add(QStringLiteral("codex import"), "codex", "add", kill);
        // "first": the first Claude account, made by a refresh cycle of its own accord
        add(QStringLiteral("claude first account"), "claude", "first", kill);
        // "sync": a cycle takes the login the tool renewed itself into the live account's copy
        for (const char* tool : {"codex", "antigravity"})
            add(QStringLiteral("%1 sync").arg(QLatin1String(tool)), tool, "sync", kill);
        // "renew": a cycle renews the stored b; "renew-live": b's expired login renewed while
        // the tool holds it (Claude's by the automatic switch's check)
        for (const char* tool : {"claude", "codex"}) {
            add(QStringLiteral("%1 renewal").arg(QLatin1String(tool)), tool, "renew", kill);
            add(QStringLiteral("%1 renewal of the live login").arg(QLatin1String(tool)), tool, "renew-live",
                kill);
        }
    }
}

void TestCrashRecovery::sweep()
{
    QFETCH(QString, tool);
    QFETCH(QString, action);
    QFETCH(bool, kill);
    QFETCH(QString, back);
    QFETCH(int, part);
    QFETCH(int, parts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/root");
    const QString home = root + QStringLiteral("/home");

    const auto fresh = [&] {
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        const ChildRun setup = runChild(root, tool, setupMode(action));
        return !setup.crashed && setup.exitCode == 0;
    };

    // The steps of one whole switch, and that it switches.
    QVERIFY(fresh());
    const ChildRun whole = runChild(root, tool, action);
    QVERIFY2(!whole.crashed && whole.result["ok"].toBool(), qPrintable(whole.errors));
    const QStringList steps = whole.steps;
    QVERIFY(!steps.isEmpty());
    const bool renew = action.startsWith(QLatin1String("renew"));
    // The renewal's store of the renewed login, which lands with its rename: Claude's is the
    // second write of the store (after the test that it takes one), Codex's the first.
    qsizetype renewalStored = 0;
    if (renew) {
        const int renewalWrite = tool == QLatin1String("claude") ? 2 : 1;
        int storeWrites = 0;
        for (qsizetype i = 0; i < steps.size() && !renewalStored; ++i) {
            const QString step = steps.at(i).section(QLatin1Char(' '), 1);
            if (step == QLatin1String("write keychain.json"))
                ++storeWrites;
            else if (step == QLatin1String("rename keychain.json") && storeWrites == renewalWrite)
                renewalStored = i + 1;
        }
        QVERIFY2(renewalStored > 0, qPrintable(steps.join(QStringLiteral(" | "))));
    }
    if (kill && part == 1 && back.isEmpty())
        qInfo("%s %s: %lld steps\n  %s", qPrintable(tool), qPrintable(action), qlonglong(steps.size()),
              qPrintable(steps.join(QStringLiteral("\n  "))));

    for (int step = part; step <= steps.size(); step += parts) {
        const QString where = QStringLiteral("%1 at step %2 (%3)")
                                  .arg(kill ? "killed" : "disk full")
                                  .arg(step)
                                  .arg(steps.at(step - 1));
        QVERIFY2(fresh(), qPrintable(where));
        const ChildRun cut =
            runChild(root, tool, action,
                     {{kill ? QStringLiteral("VONDREL_STEP_KILL") : QStringLiteral("VONDREL_STEP_NOSPACE"),
                       QString::number(step)}});
        if (kill) {
            QVERIFY2(cut.crashed, qPrintable(where + QStringLiteral(": not killed")));
            QVERIFY2(cut.steps.size() == step, qPrintable(where + QStringLiteral(": killed elsewhere")));
        } else {
            QVERIFY2(!cut.crashed, qPrintable(where + QLatin1Char(' ') + cut.errors));
            // Every write from this step on fails: whatever failed, the user is told. (A cut at
            // a rename or removal with no write after it fails nothing. The refresh cycle after a
            // sign-in also writes its parse cache and the widget snapshot, which hold no login.)
            const bool aWriteFails = std::any_of(steps.begin() + step - 1, steps.end(), [](const QString& s) {
                if (s.endsWith(QLatin1String(" session-parse-cache-v2.json")) ||
                    s.endsWith(QLatin1String(" widget-data.json")))
                    return false;
                return s.contains(QLatin1String(" write ")) || s.contains(QLatin1String(" keychain-write "));
            });
            // A renewal that fails says so on the account's row, not in the banner; a cycle's
            // capture of the tool's renewal is tried again at each cycle (checked below).
            if (aWriteFails && !renew && action != QLatin1String("sync"))
                QVERIFY2(!cut.result["error"].toString().isEmpty(),
                         qPrintable(where + QStringLiteral(": no error shown (ok: %1)")
                                                .arg(cut.result["ok"].toBool() ? "true" : "false")));
        }

        const bool agySignIn = action == QLatin1String("signin") && tool == QLatin1String("antigravity");
        const bool add = action == QLatin1String("add");
        const bool first = action == QLatin1String("first");
        const ChildRun next = runChild(root, tool,
                                       !back.isEmpty() ? QStringLiteral("verify-back-") + back
                                       : agySignIn     ? QStringLiteral("verify-signin")
                                       : add           ? QStringLiteral("verify-add")
                                       : first         ? QStringLiteral("verify-first")
                                       : renew         ? QStringLiteral("verify-renew")
                                                       : QStringLiteral("verify"));
        QVERIFY2(!next.crashed && next.exitCode == 0, qPrintable(where + QLatin1Char(' ') + next.errors));
        QVERIFY2(next.result["ok"].toBool(), qPrintable(where + QStringLiteral(": next switch failed: ") +
                                                        next.result["error"].toString()));
        QStringList wrong = checkStore(home, tool, !first);
        if (first && next.result["emails"].toArray() != QJsonArray{QStringLiteral("c@example.com")})
            wrong << QStringLiteral("the accounts are %1")
                         .arg(QString::fromUtf8(QJsonDocument(next.result["emails"].toArray()).toJson()));
        const QString live = liveAccount(home, tool, &wrong);
        if (live != next.result["to"].toString().left(1))
            wrong << QStringLiteral("live login is '%1' after switching to %2")
                         .arg(live, next.result["to"].toString());
        wrong << leftTemporaries(home);
        for (const QJsonValue& email : next.result["unstored"].toArray())
            wrong << QStringLiteral("%1 has no stored login").arg(email.toString());
        for (const QJsonValue& id : next.result["orphans"].toArray())
            wrong << QStringLiteral("a login is stored under %1, which no account refers to")
                         .arg(id.toString());
        if (renew) {
            // Once stored, the renewed login stays b's: at the next start, after its cycle, and
            // after the next switch, which finds it live or captures it. Only a cut before that
            // store leaves the login from before (the grant answered but not yet stored is
            // what no app can keep).
            const QString atStart = next.result["storedBAtStart"].toString();
            const QString expected = step > renewalStored ? QStringLiteral("refresh-b2") : atStart;
            const QString before = tool == QLatin1String("claude") ? QStringLiteral("refresh-b")
                                                                   : QStringLiteral("refresh-b@example.com");
            if (atStart != expected || (atStart != before && atStart != QLatin1String("refresh-b2")))
                wrong << QStringLiteral("b's stored login is %1 after the cut").arg(atStart);
            if (atStart == QLatin1String("refresh-b2")) {
                for (const char* key : {"storedBAfterCycle", "storedBEnd"}) {
                    if (next.result[QLatin1String(key)].toString() != atStart)
                        wrong << QStringLiteral("b's renewed login was replaced (%1: %2)")
                                     .arg(QLatin1String(key), next.result[QLatin1String(key)].toString());
                }
            }
            // The tool ends on the successor: b's login live after the next start's cycle is
            // the one stored.
            const QString liveAfterCycle = next.result["liveAfterCycle"].toString();
            if (letterOfRefresh(liveAfterCycle) == QLatin1String("b") &&
                liveAfterCycle != next.result["storedBAfterCycle"].toString())
                wrong << QStringLiteral("the tool holds %1 while b's stored login is %2")
                             .arg(liveAfterCycle, next.result["storedBAfterCycle"].toString());
        }
        // The tool's own renewal is never lost: the next start's cycle, or its switch away,
        // takes it into a's copy.
        if (action == QLatin1String("sync") &&
            next.result["storedAEnd"].toString() != QLatin1String("refresh-a2"))
            wrong << QStringLiteral("a's stored login is %1, not the one the tool renewed")
                         .arg(next.result["storedAEnd"].toString());
        if ((action == QLatin1String("signin") || add || first) && !kill) {
            // What is stored is what the user was shown: an account the sign-in or add called
            // added is there after a restart, and one it did not call added is not.
            const QString error = cut.result["error"].toString();
            const bool shownAdded = cut.result["ok"].toBool() || error.contains(QLatin1String("was added"));
            // As the next start found it: an Antigravity login the sign-in left live but unstored
            // is then imported by the user, which stores it rightly.
            const bool stored =
                next.result["emailsAtStart"].toArray().contains(QStringLiteral("c@example.com"));
            if (stored != shownAdded)
                wrong << QStringLiteral("the new account is %1 after the banner \"%2\"")
                             .arg(stored ? "stored" : "not stored", error);
        }
        if (action == QLatin1String("signin")) {
            const qint64 child = readAll(home + QStringLiteral("/signin.pid")).trimmed().toLongLong();
            if (child > 0 && processExists(child))
                wrong << QStringLiteral("the sign-in's `%1` (%2) is left")
                             .arg(tool == QLatin1String("codex") ? "codex login" : "claude auth login")
                             .arg(child);
            if (QFileInfo::exists(home + QStringLiteral("/.local/share/Kestrovane/%1-sign-in").arg(tool)))
                wrong << QStringLiteral("the sign-in's folder is left");
            // The fake `codex login` notes each login it logged out, as the real one revokes it.
            const QByteArray revoked = readAll(home + QStringLiteral("/bin/.fake-codex/revoked"));
            if (!revoked.isEmpty())
                wrong << QStringLiteral("`codex login` revoked %1").arg(QString::fromUtf8(revoked.trimmed()));
        }
        if (agySignIn) {
            // Logged out after a restart, the tool's stored login could not be written back from the app.
            const QString atStart = next.result["liveAtStart"].toString();
            if (atStart != QLatin1String("a") && atStart != QLatin1String("c"))
                wrong << QStringLiteral("the tool's item holds '%1' after the next start").arg(atStart);
            if (!QDir(root + QStringLiteral("/tmp"))
                     .entryList({QStringLiteral("vondrel-agy-login-*")})
                     .isEmpty())
                wrong << QStringLiteral("the sign-in's script folder is left");
            if (QFileInfo::exists(home + QStringLiteral("/.local/share/Kestrovane/switch-journal-%1.json")
                                             .arg(AntigravityService::SignInJournal)))
                wrong << QStringLiteral("the sign-in's note is left");
        }
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(where + QStringLiteral(": ") + wrong.join(QStringLiteral("; "))));
    }
}

void TestCrashRecovery::signInWithAFullDiskAtTheListSave_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("action");
    QTest::newRow("claude") << "claude"
                            << "signin";
    QTest::newRow("codex") << "codex"
                           << "signin";
    QTest::newRow("antigravity") << "antigravity"
                                 << "signin";
    QTest::newRow("claude add") << "claude"
                                << "add";
    QTest::newRow("codex import") << "codex"
                                  << "add";
    QTest::newRow("claude first account") << "claude"
                                          << "first";
}

// The disk fills up as the sign-in (or the add of the live login, or the refresh cycle making
// the first account) saves the account list,
// after its new login was stored: the banner says the account was not added and why (for the
// first account, why the settings are not saved), and
// once started again no login is stored under an id no account refers to.
void TestCrashRecovery::signInWithAFullDiskAtTheListSave()
{
    QFETCH(QString, tool);
    QFETCH(QString, action);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/root");
    QDir().mkpath(root);
    QVERIFY(!runChild(root, tool, setupMode(action)).crashed);
    const ChildRun whole = runChild(root, tool, action);
    QVERIFY2(whole.result["ok"].toBool(), qPrintable(whole.errors));
    // The new login's store (the memory keyring's file stands in for the keyring), and the
    // save of the list after it.
    const auto stored = std::find_if(whole.steps.begin(), whole.steps.end(), [](const QString& step) {
        return step.section(QLatin1Char(' '), 1) == QLatin1String("write keychain.json");
    });
    const auto listSave = std::find_if(stored, whole.steps.end(), [](const QString& step) {
        return step.section(QLatin1Char(' '), 1) == QLatin1String("write defaults.json");
    });
    QVERIFY2(listSave != whole.steps.end(), qPrintable(whole.steps.join(QLatin1Char('\n'))));

    QDir(root).removeRecursively();
    QDir().mkpath(root);
    QVERIFY(!runChild(root, tool, setupMode(action)).crashed);
    const ChildRun cut =
        runChild(root, tool, action,
                 {{QStringLiteral("VONDREL_STEP_NOSPACE"), listSave->section(QLatin1Char(' '), 0, 0)}});
    QVERIFY2(!cut.crashed, qPrintable(cut.errors));
    QVERIFY(!cut.result["ok"].toBool());
    const QString error = cut.result["error"].toString();
    // The account the cycle makes on its own was asked for by no one: the settings' problem is
    // the banner.
    const QString opening =
        action == QLatin1String("first")
            ? QStringLiteral("The settings or accounts could not be saved: ")
            : QStringLiteral("c*@*.com was not added: The settings or accounts could not be saved: ");
    QVERIFY2(error.startsWith(opening), qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral("No space left on device")), qPrintable(error));

    // The Antigravity sign-in could not write the login from before back to the tool's item
    // either, and an add leaves the live login as it was: the next start finds the new one
    // live, unstored, and the user adds it (or, for the first account, its cycle does).
    const bool agy = tool == QLatin1String("antigravity");
    const bool first = action == QLatin1String("first");
    const ChildRun next = runChild(root, tool,
                                   agy                              ? QStringLiteral("verify-signin")
                                   : action == QLatin1String("add") ? QStringLiteral("verify-add")
                                   : first                          ? QStringLiteral("verify-first")
                                                                    : QStringLiteral("verify"));
    QVERIFY2(!next.crashed && next.result["ok"].toBool(), qPrintable(next.errors));
    QCOMPARE(next.result["orphans"].toArray(), QJsonArray());
    QCOMPARE(next.result["unstored"].toArray(), QJsonArray());
    const bool addsAgain = agy || action == QLatin1String("add") || first;
    QVERIFY(!next.result[addsAgain ? "emailsAtStart" : "emails"].toArray().contains(
        QStringLiteral("c@example.com")));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/home/.local/share/Kestrovane/sign-in-journal-") +
                               tool + QStringLiteral(".json")));
}

void TestCrashRecovery::fullDiskNamesTheFile_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("file"); // the first write of this file fails
    QTest::addColumn<QString>("shownPath");
    QTest::newRow("claude switch journal") << "claude"
                                           << "switch-journal-claude.json"
                                           << "";
    QTest::newRow("claude credentials file") << "claude"
                                             << ".credentials.json"
                                             << "~/.claude/.credentials.json";
    QTest::newRow("codex switch journal") << "codex"
                                          << "switch-journal-codex.json"
                                          << "";
    QTest::newRow("codex auth.lock") << "codex"
                                     << "auth.lock"
                                     << "~/.codex/auth.lock";
    QTest::newRow("antigravity switch journal") << "antigravity"
                                                << "switch-journal-antigravity.json"
                                                << "";
}

// A full disk at a file write of the switch: the banner says which file could not be written
// and why, not that a keychain refused or that another process holds a lock.
void TestCrashRecovery::fullDiskNamesTheFile()
{
    QFETCH(QString, tool);
    QFETCH(QString, file);
    QFETCH(QString, shownPath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/root");
    QDir().mkpath(root);
    QVERIFY(!runChild(root, tool, QStringLiteral("setup")).crashed);
    const ChildRun whole = runChild(root, tool, QStringLiteral("switch"));
    QVERIFY2(whole.result["ok"].toBool(), qPrintable(whole.errors));
    const auto at = std::find_if(whole.steps.begin(), whole.steps.end(), [&](const QString& step) {
        return step.section(QLatin1Char(' '), 1) == QStringLiteral("write ") + file;
    });
    QVERIFY2(at != whole.steps.end(), qPrintable(whole.steps.join(QLatin1Char('\n'))));

    QDir(root).removeRecursively();
    QDir().mkpath(root);
    QVERIFY(!runChild(root, tool, QStringLiteral("setup")).crashed);
    const ChildRun cut =
        runChild(root, tool, QStringLiteral("switch"),
                 {{QStringLiteral("VONDREL_STEP_NOSPACE"), at->section(QLatin1Char(' '), 0, 0)}});
    QVERIFY(!cut.crashed);
    QVERIFY(!cut.result["ok"].toBool());
    const QString error = cut.result["error"].toString();
    QVERIFY2(error.startsWith(QStringLiteral("Could not write ") + shownPath), qPrintable(error));
    QVERIFY2(error.endsWith(file + QStringLiteral(": No space left on device")), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1String("keychain")) && !error.contains(QLatin1String("held by another")),
             qPrintable(error));
}

QTEST_GUILESS_MAIN(TestCrashRecovery)
#include "TestCrashRecovery.moc"
