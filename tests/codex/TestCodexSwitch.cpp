/*
 * Tests CodexService::switchAccount against a CodexEnv whose stored copies live in a
 * MemoryKeychain next to a live auth.json. Before writing the target, the service captures the
 * live login into the stored account that owns it, whatever `from` says. It refuses when the live
 * login has no account key or no stored owner, replaces a live file it cannot parse without
 * capturing it, and stops before the live file when the target's copy is missing, unreadable or
 * the store is down. Checks cover stored and live bytes, file and folder modes, leftover files,
 * keychain write counts and log contents.
 */
#include "CodexFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// The live file and the tool's two lock files, which stay as the tool's own do: no temporary file.
const QStringList kAuthAndLocks{QStringLiteral("auth.json"), QStringLiteral("auth.json.lock"),
                                QStringLiteral("auth.lock")};

// Fixed ids let log lines be matched; kT shows up there in upper case without braces, as
// CCCCCCCC-….
const QUuid kA = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
const QUuid kB = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002"));
const QUuid kT = QUuid::fromString(QStringLiteral("cccccccc-0000-4000-8000-000000000003"));
const QUuid kLater = QUuid::fromString(QStringLiteral("dddddddd-0000-4000-8000-000000000004"));

// Passing another access token, such as "rotated", models the tool refreshing tokens while the
// account stays the same, so the owner is found by account and not by token.
QJsonObject loginA(const QString& access = QStringLiteral("access-a"))
{
    return chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-a"), QStringLiteral("user-a"),
                        access);
}
QJsonObject loginB(const QString& access = QStringLiteral("access-b"))
{
    return chatgptLogin(QStringLiteral("b@example.com"), QStringLiteral("acc-b"), QStringLiteral("user-b"),
                        access);
}
QJsonObject loginT()
{
    return chatgptLogin(QStringLiteral("t@example.com"), QStringLiteral("acc-t"), QStringLiteral("user-t"),
                        QStringLiteral("access-t"));
}

// A and B and the target T are stored; the tool has since rotated the live login's tokens.
struct SwitchEnv : CodexEnv {
    SwitchEnv()
    {
        // Stored in canonical form; each test writes its own live file.
        putStored(kA, canonical(loginA()));
        putStored(kB, canonical(loginB()));
        putStored(kT, canonical(loginT()));
    }
};

} // namespace

class TestCodexSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Whoever the caller thinks is live, the live login goes to the stored account it belongs to.
    void capturesLiveIntoItsOwnerThenWritesTarget_data()
    {
        QTest::addColumn<bool>("liveIsB");
        QTest::addColumn<std::optional<QUuid>>("from");
        QTest::newRow("from names the owner") << false << std::optional(kA);
        QTest::newRow("from absent") << false << std::optional<QUuid>();
        // The live login is B's while `from` names A, yet the capture must still land in B.
        QTest::newRow("from names another account") << true << std::optional(kA);
    }
    void capturesLiveIntoItsOwnerThenWritesTarget()
    {
        QFETCH(bool, liveIsB);
        QFETCH(std::optional<QUuid>, from);
        SwitchEnv env;
        const QJsonObject rotated =
            liveIsB ? loginB(QStringLiteral("rotated")) : loginA(QStringLiteral("rotated"));
        env.writeLive(pretty(rotated));

        QVERIFY(!errorOf(env.service.switchAccount(kT, from)));

        // The owner now holds the rotated tokens, while the other account keeps its original copy.
        QCOMPARE(env.stored(liveIsB ? kB : kA), std::optional(canonical(rotated)));
        QCOMPARE(env.stored(liveIsB ? kA : kB), std::optional(canonical(liveIsB ? loginA() : loginB())));
        QCOMPARE(env.live(), std::optional(canonical(loginT()).toUtf8()));
        QCOMPARE(fileMode(env.authPath()), 0600);
        QCOMPARE(env.codexHomeEntries(), kAuthAndLocks);
        const QByteArray log = env.home.logText();
        QVERIFY(log.contains("switched live auth.json to CCCCCCCC-0000-4000-8000-000000000003"));
        // The store was written before the live file.
        QVERIFY(log.indexOf("[save] accountId=") < log.indexOf("switched live auth.json"));
    }

    void targetAlreadyLiveWritesNothing()
    {
        SwitchEnv env;
        // T's own login with a rotated token; the live file keeps these exact pretty-printed bytes
        // instead of being rewritten canonically.
        const QByteArray live = pretty(chatgptLogin(QStringLiteral("t@example.com"), QStringLiteral("acc-t"),
                                                    QStringLiteral("user-t"), QStringLiteral("rotated")));
        env.writeLive(live);

        QVERIFY(!errorOf(env.service.switchAccount(kT, kA)));
        QCOMPARE(env.live(), std::optional(live));
        // T's stored copy is refreshed from the live tokens.
        QCOMPARE(env.stored(kT), std::optional(canonical(QJsonDocument::fromJson(live).object())));
        QVERIFY(
            env.home.logText().contains("[INFO] [CodexService] target CCCCCCCC-0000-4000-8000-000000000003 "
                                        "is already live; backup refreshed"));

        // The second switch in a row finds the target live and writes nothing either.
        const int writes = env.keychain.writeCount();
        // The stored copy now equals the live one, so the repeat makes no keychain write at all.
        QVERIFY(!errorOf(env.service.switchAccount(kT, kA)));
        QCOMPARE(env.keychain.writeCount(), writes);
        QCOMPARE(env.live(), std::optional(live));
    }

    void sameAccountStoredTwice()
    {
        SwitchEnv env;
        // kLater holds a second copy of A's account.
        env.putStored(kLater, canonical(loginA()));
        env.writeLive(pretty(loginA(QStringLiteral("rotated"))));

        // With no `from`, the capture goes to kA and kLater keeps its old text.
        QVERIFY(!errorOf(env.service.switchAccount(kT, std::nullopt)));
        QCOMPARE(env.stored(kA), std::optional(canonical(loginA(QStringLiteral("rotated")))));
        QCOMPARE(env.stored(kLater), std::optional(canonical(loginA())));

        // A preferred copy among them receives the capture instead.
        env.writeLive(pretty(loginA(QStringLiteral("rotated-2"))));
        // Naming kLater as `from` sends the capture there and leaves kA as it was.
        QVERIFY(!errorOf(env.service.switchAccount(kT, kLater)));
        QCOMPARE(env.stored(kLater), std::optional(canonical(loginA(QStringLiteral("rotated-2")))));
        QCOMPARE(env.stored(kA), std::optional(canonical(loginA(QStringLiteral("rotated")))));
    }

    void unmanagedLiveLoginBlocksTheSwitch_data()
    {
        QTest::addColumn<QByteArray>("live");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QByteArray>("warning");
        // An API-key login has no account and no email, so the error carries no email.
        QTest::newRow("API key") << pretty(apiKeyLogin()) << std::optional<QString>()
                                 << QByteArray("live auth.json has no account key; refusing to overwrite it");
        QJsonObject noAccount = loginA();
        QJsonObject tokens = noAccount.value(QStringLiteral("tokens")).toObject();
        tokens.insert(QStringLiteral("id_token"),
                      idToken(QStringLiteral("n@example.com"), std::nullopt, QStringLiteral("u")));
        tokens.remove(QStringLiteral("account_id"));
        noAccount.insert(QStringLiteral("tokens"), tokens);
        QTest::newRow("no account id")
            << pretty(noAccount) << std::optional<QString>(QStringLiteral("n@example.com"))
            << QByteArray("live auth.json has no account key; refusing to overwrite it");
        // A complete login for acc-x, which no stored account holds.
        QTest::newRow("no stored owner")
            << pretty(chatgptLogin(QStringLiteral("x@example.com"), QStringLiteral("acc-x"),
                                   QStringLiteral("user-x")))
            << std::optional<QString>(QStringLiteral("x@example.com"))
            << QByteArray("live auth.json belongs to no stored account; refusing to overwrite it");
    }
    void unmanagedLiveLoginBlocksTheSwitch()
    {
        QFETCH(QByteArray, live);
        QFETCH(std::optional<QString>, email);
        QFETCH(QByteArray, warning);
        SwitchEnv env;
        env.writeLive(live);
        // The refusal must come before any store write, so the count is compared with this
        // baseline.
        const int writes = env.keychain.writeCount();

        QCOMPARE(errorOf(env.service.switchAccount(kT, kA)),
                 std::optional(CodexServiceError::unmanagedLogin(email)));

        QCOMPARE(env.live(), std::optional(live));
        QCOMPARE(env.keychain.writeCount(), writes);
        QVERIFY(env.home.logText().contains("[WARN] [CodexService] " + warning));
    }

    void unusableLiveLoginIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("live");
        // None of these can be parsed into a login with an identity, so the switch overwrites it
        // and stores nothing.
        QTest::newRow("not JSON") << QByteArray("{broken");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("no identity") << QByteArray(R"({"auth_mode": "chatgpt"})");
    }
    void unusableLiveLoginIsReplaced()
    {
        QFETCH(QByteArray, live);
        SwitchEnv env;
        env.writeLive(live);

        QVERIFY(!errorOf(env.service.switchAccount(kT, kA)));

        QCOMPARE(env.live(), std::optional(canonical(loginT()).toUtf8()));
        QCOMPARE(env.keychain.writeCount(), 0);
        QVERIFY(env.home.logText().contains(
            "[WARN] [CodexService] live auth.json unusable; nothing to re-capture"));
    }

    void noLiveFile()
    {
        SwitchEnv env;
        // This folder does not exist yet; the switch creates it with mode 0700 and writes
        // auth.json inside with mode 0600.
        qputenv("CODEX_HOME", QFile::encodeName(env.home.filePath(QStringLiteral("new/codex/home"))));

        QVERIFY(!errorOf(env.service.switchAccount(kT, std::nullopt)));

        const QString path = env.home.filePath(QStringLiteral("new/codex/home/auth.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), canonical(loginT()).toUtf8());
        QCOMPARE(fileMode(path), 0600);
        QCOMPARE(fileMode(env.home.filePath(QStringLiteral("new/codex/home"))), 0700);
    }

    // The tool's home is the tool's: one that exists keeps its mode, also behind a link.
    void codexHomeKeepsItsMode_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("folder") << false;
        QTest::newRow("link to a folder") << true;
    }
    void codexHomeKeepsItsMode()
    {
        QFETCH(bool, linked);
        SwitchEnv env;
        const QString folder =
            env.home.filePath(linked ? QStringLiteral("real-codex") : QStringLiteral(".codex"));
        QVERIFY(QDir().mkpath(folder));
        // These flags amount to 0755, a mode the service must leave alone.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther));
        // In the linked row .codex is a symlink, and the mode is checked on the real folder behind
        // it.
        if (linked)
            QVERIFY(QFile::link(folder, env.home.filePath(QStringLiteral(".codex"))));
        env.writeLive(pretty(loginA()));

        QVERIFY(!errorOf(env.service.switchAccount(kT, kA)));

        QCOMPARE(env.live(), std::optional(canonical(loginT()).toUtf8()));
        QCOMPARE(fileMode(folder), 0755);
        QCOMPARE(fileMode(env.authPath()), 0600);
    }

    void targetProblemsStopBeforeTheLiveFile_data()
    {
        QTest::addColumn<QString>("targetText");
        QTest::addColumn<bool>("storeDown");
        QTest::addColumn<CodexServiceError>("error");
        // An empty text means no copy of T is stored at all.
        QTest::newRow("no copy") << QString() << false << CodexServiceError::noStoredCredentials();
        QTest::newRow("store unavailable")
            << canonical(loginT()) << true << CodexServiceError::storeUnavailable();
        QTest::newRow("copy not JSON") << QStringLiteral("not json") << false
                                       << CodexServiceError::invalidAuthFile(
                                              QStringLiteral("stored credentials for target are corrupt"));
    }
    void targetProblemsStopBeforeTheLiveFile()
    {
        QFETCH(QString, targetText);
        QFETCH(bool, storeDown);
        QFETCH(CodexServiceError, error);
        // A plain CodexEnv, so only A and, depending on the row, T are stored.
        CodexEnv env;
        env.putStored(kA, canonical(loginA()));
        if (!targetText.isEmpty())
            env.putStored(kT, targetText);
        env.keychain.setUnavailable(storeDown);
        const QByteArray live = pretty(loginA(QStringLiteral("rotated")));
        env.writeLive(live);

        QCOMPARE(errorOf(env.service.switchAccount(kT, kA)), std::optional(error));

        QCOMPARE(env.live(), std::optional(live));
        // A still holds its old copy, so the rotated live login was not captured either.
        QCOMPARE(env.stored(kA), std::optional(canonical(loginA())));
    }

    void failedWriteKeepsLiveFile()
    {
        SwitchEnv env;
        // A folder where auth.json should be makes the rename fail.
        QVERIFY(QDir().mkpath(env.authPath()));

        const auto error = errorOf(env.service.switchAccount(kT, std::nullopt));

        QVERIFY(error);
        // A write failure reads as one, not as an unreadable login file.
        QCOMPARE(error->kind(), CodexServiceError::Kind::writeFailed);
        QVERIFY(error->errorDescription().startsWith(QStringLiteral("Could not write Codex auth.json: ")));
        QVERIFY(QFileInfo(env.authPath()).isDir());
        // The folder is left in place and no temporary file remains.
        QCOMPARE(env.codexHomeEntries(), kAuthAndLocks);
        QVERIFY(env.home.logText().contains("[ERROR] [CodexService] [writeAuthFile] failed: "));
    }

    // Ids and counts only: nothing of a login text reaches the log.
    void logCarriesNoLoginText()
    {
        SwitchEnv env;
        env.writeLive(pretty(loginA(QStringLiteral("rotated"))));
        QVERIFY(!errorOf(env.service.switchAccount(kT, kA)));
        const QByteArray log = env.home.logText();
        // Fragments of the login texts (access tokens, a refresh token, the opening of an encoded
        // token); none may appear in the log.
        for (const QByteArray& secret :
             {QByteArray("rotated"), QByteArray("access-t"), QByteArray("refresh-1"), QByteArray("eyJ")})
            QVERIFY2(!log.contains(secret), secret.constData());
    }
};

QTEST_GUILESS_MAIN(TestCodexSwitch)
#include "TestCodexSwitch.moc"
