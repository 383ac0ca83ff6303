// Quitting while a sign-in waits on its tool: the tool and everything it started end, and
// the live login is left as it was before the sign-in.

#include "../state/ToolLogins.h"
#include "AppStateFixture.h"
#include "app/AppQuit.h"
#include "claude/ClaudeService.h"
#include "codex/CodexService.h"
#include "platform/Paths.h"
#include "platform/SwitchJournal.h"
#include "platform/TerminationSignals.h"
#include "platform/WorkerPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <csignal>

using namespace vondrel;
using namespace vondrel::test;
using namespace vondrel::test::tools;

namespace {

bool groupExists(qint64 pgid)
{
    return pgid > 0 && (::kill(-pid_t(pgid), 0) == 0 || errno != ESRCH);
}

// The quit users get (AppQuit, as the entry runs it), through to the work after the event
// loop. `how` is "SIGTERM" or "menu"; returns what that work returned.
bool quitAsTheAppDoes(AppState& state, const QString& how,
                      std::chrono::milliseconds limit = OrderlyQuit::defaultLimit)
{
    TerminationSignals termination;
    AppQuit quit(state, termination, AppQuit::defaultQuit(), limit);
    QMetaObject::invokeMethod(
        &quit,
        [&] {
            if (how == QLatin1String("SIGTERM"))
                ::raise(SIGTERM);
            else
                quit.request(QStringLiteral("Quit from the menu"));
        },
        Qt::QueuedConnection);
    QCoreApplication::exec();
    return quit.endAfterEventLoop();
}

QStringList scriptFolders()
{
    return QDir(Paths::tempDir()).entryList({QStringLiteral("vondrel-agy-login-*")}, QDir::Dirs);
}

QString signInNote()
{
    return SwitchJournal::path(AntigravityService::SignInJournal);
}

// Ann's Antigravity login live and stored, then a sign-in that nobody finishes, held while it
// waits; false when it did not get there.
bool startAgySignInOverAnn(AppStateFixture& f, const QString& login)
{
    const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
    f.seedAccounts({ann});
    setAgyLive(f, login);
    if (!storeAgy(f, ann, login))
        return false;
    f.terminal.onOpen = [](const QString&) {
    }; // nobody signs in
    f.makeState();
    return f.startHeldAntigravitySignIn();
}

// One Antigravity app instance, running until asked to close; starting it again is noted.
class OneAntigravityApp : public AntigravityAppControlling {
public:
    QList<AntigravityApp> running{{5151, QStringLiteral("/opt/Antigravity/antigravity")}};
    QList<qint32> reopened;
    // A copy: the task would move a member it returns.
    QCoro::Task<QList<AntigravityApp>> runningApps() override { co_return QList<AntigravityApp>(running); }
    QCoro::Task<> quit(QList<AntigravityApp>) override
    {
        running.clear();
        co_return;
    }
    QCoro::Task<bool> helpersRunning() override { co_return false; }
    bool isProcessAlive(qint32 pid) const override
    {
        return std::any_of(running.cbegin(), running.cend(),
                           [pid](const AntigravityApp& a) { return a.pid == pid; });
    }
    QCoro::Task<std::optional<QString>> reopen(AntigravityApp app) override
    {
        reopened << app.pid;
        running << app;
        co_return std::nullopt;
    }
    bool isInstalled() const override { return true; }
};

// The next start puts `before` back as the live login and drops the note.
void nextStartPutsBack(AppStateFixture& f, const QString& before)
{
    f.destroyState();
    f.rebuildAntigravity();
    f.makeState();
    QVERIFY(f.waitForFlows());
    QCOMPARE(agyLive(f), before);
    QVERIFY(!QFileInfo::exists(signInNote()));
    QVERIFY(f.home.logText().contains("[recover] a sign-in was cut short; the login of"));
}

} // namespace

class TestQuitDuringSignIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quitEndsTheSignInsTool_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("how");
        for (const char* tool : {"codex", "claude"}) {
            QTest::addRow("%s, SIGTERM", tool) << tool << "SIGTERM";
            QTest::addRow("%s, Quit from the menu", tool) << tool << "menu";
        }
    }
    void quitEndsTheSignInsTool()
    {
        QFETCH(QString, tool);
        QFETCH(QString, how);
        AppStateFixture f;
        const bool codex = tool == QLatin1String("codex");
        // The live login belongs to no stored account: no copy could bring it back.
        if (codex)
            f.setCodexLive(QJsonObject{
                {"auth_mode", "chatgpt"},
                {"tokens", QJsonObject{{"access_token", "tok-live"}, {"refresh_token", "refresh-live"}}}});
        else
            f.setLiveClaudeLogin("live@example.com", "tok-live");
        const QString liveFile =
            codex ? QStringLiteral(".codex/auth.json") : QStringLiteral(".claude/.credentials.json");
        const QByteArray liveBefore = f.home.readFile(liveFile);
        const QByteArray claudeStateBefore = f.home.readFile(QStringLiteral(".claude.json"));
        AppState& state = f.makeState();
        QVERIFY(codex ? f.startHeldCodexSignIn() : f.startHeldClaudeLogin());
        const FakeTool& fake = codex ? f.codex : f.claude;
        const QString command = codex ? QStringLiteral("login") : QStringLiteral("auth login");
        const qint64 pgid = f.heldPid(fake, command); // the tool leads its own group
        QVERIFY(groupExists(pgid));
        const QString folder = codex ? CodexService::signInHome() : ClaudeService::signInFolder();
        QVERIFY(QFileInfo(folder).isDir());

        QVERIFY(quitAsTheAppDoes(state, how));

        QTRY_VERIFY2(!groupExists(pgid), "the sign-in's tool or a process it started outlived the quit");
        QCOMPARE(f.home.readFile(liveFile), liveBefore);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(f.endHeld());
        QCOMPARE(f.home.readFile(liveFile), liveBefore);
        QCOMPARE(f.home.readFile(QStringLiteral(".claude.json")), claudeStateBefore);
        QVERIFY(!QFileInfo::exists(folder));
        if (codex)
            QVERIFY(state.accounts().isEmpty());
    }

    // The Antigravity sign-in takes the live login out of the keyring while it waits (after
    // storing it): a quit then puts it back, so the tool is still signed in as before, and
    // removes the sign-in's script and its note.
    void quitPutsBackTheAntigravityLogin_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("SIGTERM") << "SIGTERM";
        QTest::newRow("Quit from the menu") << "menu";
    }
    void quitPutsBackTheAntigravityLogin()
    {
        QFETCH(QString, how);
        AppStateFixture f;
        const QString before = agyLogin("ann@example.com");
        QVERIFY(startAgySignInOverAnn(f, before));
        AppState& state = *f.state;
        QVERIFY(!f.liveKeychain.contains(agyLiveItem));
        QCOMPARE(scriptFolders().size(), 1);
        QVERIFY(QFileInfo::exists(signInNote()));

        QVERIFY(quitAsTheAppDoes(state, how));

        QCOMPARE(agyLive(f), before);
        QVERIFY(f.home.logText().contains("[login] quit during the sign-in; previous login restored"));
        QCOMPARE(scriptFolders(), QStringList());
        QVERIFY(!QFileInfo::exists(signInNote()));
        QVERIFY(f.endHeld());
        QCOMPARE(agyLive(f), before);
        QCOMPARE(state.accounts().size(), 1);
    }

    // The sign-in closed the Antigravity app (it would write the old login back): the quit
    // starts it again once the login is back, and only once.
    void quitStartsTheAntigravityAppTheSignInClosed()
    {
        OneAntigravityApp app; // outlives the service that reaches it
        AppStateFixture f;
        f.antigravityService = std::make_unique<AntigravityService>(
            f.keychain, AntigravityKeychain(f.liveKeychain), app, f.terminal, f.antigravityOptions, &f.clock);
        const QString before = agyLogin("ann@example.com");
        QVERIFY(startAgySignInOverAnn(f, before));
        QVERIFY(app.running.isEmpty());

        QVERIFY(quitAsTheAppDoes(*f.state, QStringLiteral("menu")));

        QCOMPARE(agyLive(f), before);
        QCOMPARE(app.reopened, QList<qint32>{5151});
        QVERIFY(f.endHeld());
        QCOMPARE(app.reopened, QList<qint32>{5151});
    }

    // A quit once the sign-in found the new login, while it is being stored as an account's:
    // the new login stays live, as a kill there would leave it (the next start offers to import
    // it), and Ann's login is still in her stored copy.
    void quitWhileTheNewLoginIsStoredKeepsIt_data() { quitPutsBackTheAntigravityLogin_data(); }
    void quitWhileTheNewLoginIsStoredKeepsIt()
    {
        QFETCH(QString, how);
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const QString before = agyLogin(ann.email);
        const QString bob = agyLogin("bob@example.com");
        f.seedAccounts({ann});
        setAgyLive(f, before);
        QVERIFY(storeAgy(f, ann, before));
        f.terminal.onOpen = [&f, bob](const QString&) {
            setAgyLive(f, bob);
        }; // signs in at once
        AppState& state = f.makeState();
        QVERIFY(f.waitForFlows());
        // The stored copies are written only once the new login is found: its own is held.
        f.keychain.holdWrites();
        const auto letGo = qScopeGuard([&f] { f.keychain.releaseWrites(); }); // also on a failed check
        QVERIFY(f.startHeldAntigravitySignIn());
        QTRY_VERIFY(f.keychain.hasHeldWrite());
        QVERIFY(f.home.logText().contains("[login] new sign-in found"));
        QCOMPARE(agyLive(f), bob);

        // The held write keeps a job running: the quit ends by its short limit.
        quitAsTheAppDoes(state, how, std::chrono::milliseconds(200));

        QCOMPARE(agyLive(f), bob);
        QVERIFY(
            f.home.logText().contains("[login] quit during the sign-in; a new login is live, left as it is"));
        QVERIFY(!f.home.logText().contains("previous login restored"));
        QCOMPARE(storedAgy(f, ann.id), std::optional(before));
        QCOMPARE(scriptFolders(), QStringList());
        QVERIFY(!QFileInfo::exists(signInNote()));
        // The process would end here; living on, the sign-in stores the new account.
        f.keychain.releaseWrites();
        QVERIFY(f.endHeld());
        QCOMPARE(agyLive(f), bob);
    }

    // A quit while a cancelled sign-in puts the login it took out back, its keyring write
    // held: the login is still taken out, so the note stays and the next start puts it back.
    void quitWhileACancelledSignInPutsTheLoginBack()
    {
        AppStateFixture f;
        const QString before = agyLogin("ann@example.com");
        QVERIFY(startAgySignInOverAnn(f, before));
        AppState& state = *f.state;
        f.liveKeychain.holdWrites();
        const auto letGo = qScopeGuard([&f] { f.liveKeychain.releaseWrites(); }); // also on a failed check
        state.cancelAntigravityLogin();
        QTRY_VERIFY_WITH_TIMEOUT(f.liveKeychain.hasHeldWrite(), 20000);
        QVERIFY(f.state->isLoggingInAntigravity());

        // The held write keeps a job running: the quit ends by its short limit.
        QVERIFY(!quitAsTheAppDoes(state, QStringLiteral("SIGTERM"), std::chrono::milliseconds(200)));

        QVERIFY(!f.liveKeychain.contains(agyLiveItem));
        QCOMPARE(scriptFolders(), QStringList());
        QVERIFY(QFileInfo::exists(signInNote()));
        QVERIFY(f.home.logText().contains(
            "[login] quit during the sign-in; the previous login goes back at the next start"));
        // The process would end here: its keyring write never goes through.
        f.liveKeychain.setWritesFail(true);
        f.liveKeychain.releaseWrites();
        QVERIFY(f.endHeld());
        QVERIFY(WorkerPool::waitForAll(std::chrono::steady_clock::now() + std::chrono::seconds(60)));
        f.liveKeychain.setWritesFail(false);
        QVERIFY(!f.liveKeychain.contains(agyLiveItem));
        QVERIFY(QFileInfo::exists(signInNote()));

        nextStartPutsBack(f, before);
    }

    // A keyring that does not answer while the app quits: the quit ends by its deadline all
    // the same, the script goes, and the note stays, so the next start puts the login back.
    void quitWithAKeyringThatDoesNotAnswer()
    {
        AppStateFixture f;
        const QString before = agyLogin("ann@example.com");
        QVERIFY(startAgySignInOverAnn(f, before));
        AppState& state = *f.state;
        f.liveKeychain.holdReads();

        // A short limit: the wait for the keyring ends at the quit's deadline, not on a timer of its own.
        QVERIFY(!quitAsTheAppDoes(state, QStringLiteral("SIGTERM"), std::chrono::milliseconds(200)));

        QVERIFY(!f.liveKeychain.contains(agyLiveItem));
        QCOMPARE(scriptFolders(), QStringList());
        QVERIFY(QFileInfo::exists(signInNote()));
        QVERIFY(f.home.logText().contains(
            "[login] quit during the sign-in; the previous login goes back at the next start"));
        // The process would end here: its keyring call never comes back.
        f.liveKeychain.setUnavailable(true);
        f.liveKeychain.releaseReads();
        QVERIFY(f.endHeld());
        f.liveKeychain.setUnavailable(false);
        QVERIFY(!f.liveKeychain.contains(agyLiveItem));
        QVERIFY(QFileInfo::exists(signInNote()));

        nextStartPutsBack(f, before);
    }
};

QTEST_GUILESS_MAIN(TestQuitDuringSignIn)
#include "TestQuitDuringSignIn.moc"
