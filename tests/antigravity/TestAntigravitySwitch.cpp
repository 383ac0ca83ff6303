/*
 * Drives AntigravityService through AntigravityFixture, which supplies an in-memory live keychain,
 * a backup keychain holding one login per account id, a fake app and a log. The tests cover three
 * operations. Capture saves the live login as an account's backup. Refresh updates a backup when
 * the live login for the same address has changed. Switch replaces the live login with a target's
 * backup. A switch first saves the live login into the stored account that owns it, quits a
 * running app, writes the target, then optionally reopens. Failures before the write leave the
 * live login untouched. TwoInstances stands in for the app control to cover reopen errors across
 * several instances.
 */
#include "AntigravityFixture.h"
#include "platform/CodexCredentialStore.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace vondrel;
using namespace vondrel::test;
using Kind = AntigravityServiceError::Kind;

namespace {
// Fixed ids whose string forms are the backup keys seen in backups().keys() and in log lines.
// kAliceToo is a second account that holds the same address.
const QUuid kAlice = QUuid::fromString(QStringLiteral("11111111-1111-1111-1111-111111111111"));
const QUuid kBob = QUuid::fromString(QStringLiteral("22222222-2222-2222-2222-222222222222"));
const QUuid kAliceToo = QUuid::fromString(QStringLiteral("33333333-3333-3333-3333-333333333333"));

// Builds a login value for the address with the given token and encoding form. bob always uses the
// base64 form, so a switch moves between differently stored logins.
QString alice(const QString& token = "a1", LoginForm form = LoginForm::plain)
{
    return loginValue("alice@example.com", token, form);
}
QString bob(const QString& token = "b1")
{
    return loginValue("bob@example.com", token, LoginForm::base64);
}

using SwitchOutcome = AntigravityService::SwitchOutcome;

// Two instances that quit at once; reopening the first fails.
class TwoInstances : public AntigravityAppControlling {
public:
    // Reports two running instances. quit returns at once and isProcessAlive says every pid is
    // gone, so the service never waits. reopen records each pid in call order and fails only for
    // 101.
    QCoro::Task<QList<AntigravityApp>> runningApps() override
    {
        co_return QList<AntigravityApp>{{101, "/a"}, {102, "/b"}};
    }
    QCoro::Task<> quit(QList<AntigravityApp>) override { co_return; }
    QCoro::Task<bool> helpersRunning() override { co_return false; }
    bool isProcessAlive(qint32) const override { return false; }
    QCoro::Task<std::optional<QString>> reopen(AntigravityApp app) override
    {
        reopened << app.pid;
        co_return app.pid == 101 ? std::optional<QString>("first failed") : std::nullopt;
    }
    bool isInstalled() const override { return true; }
    QList<qint32> reopened;
};
} // namespace

class TestAntigravitySwitch : public QObject {
    Q_OBJECT

private slots:
    // Covers each capture outcome in turn. A missing live login gives notLoggedIn. An unreadable
    // one gives invalidCredentials and writes nothing. A readable login is stored byte for byte.
    // An unavailable live store, or failing backup writes, both give storeUnavailable.
    void captureLive()
    {
        AntigravityFixture f;
        auto missing = await(f.service->captureLive(kAlice, "alice@example.com"));
        QCOMPARE(kindOf(missing), std::optional(Kind::notLoggedIn));

        f.setLive("not a login");
        auto unreadable = await(f.service->captureLive(kAlice, "alice@example.com"));
        QCOMPARE(unreadable.error, std::optional(AntigravityServiceError::invalidCredentials(
                                       "the keychain item does not hold a Google login")));
        QVERIFY(f.backups().isEmpty());

        f.setLive(alice("a1", LoginForm::hex));
        auto ok = await(f.service->captureLive(kAlice, "alice@example.com"));
        QVERIFY(ok.value);
        QCOMPARE(ok.value->email, QString("alice@example.com"));
        QCOMPARE(f.backup(kAlice), alice("a1", LoginForm::hex)); // kept in the form it was read

        f.liveKeychain.setUnavailable(true);
        QCOMPARE(kindOf(await(f.service->captureLive(kAlice, "alice@example.com"))),
                 std::optional(Kind::storeUnavailable));
        f.liveKeychain.setUnavailable(false);
        f.backupKeychain.setWritesFail(true);
        QCOMPARE(kindOf(await(f.service->captureLive(kAlice, "alice@example.com"))),
                 std::optional(Kind::storeUnavailable));

        // The log may name the account id, but neither the address nor the token "a1".
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("captured live login for 11111111-1111-1111-1111-111111111111"));
        QVERIFY(!log.contains("alice@"));
        QVERIFY(!log.contains("a1"));
    }

    // After removeStoredCredentials, capture for that id is refused with noStoredCredentials even
    // though the live login is Alice's. Only Bob's backup remains.
    void removedAccountIsNeverSavedAgain()
    {
        AntigravityFixture f;
        f.setBackup(kAlice, alice());
        f.setBackup(kBob, bob());
        QVERIFY(QCoro::waitFor(f.service->removeStoredCredentials(kAlice)));
        QCOMPARE(f.backups().keys(), QStringList{"22222222-2222-2222-2222-222222222222"});
        f.setLive(alice("a2"));
        QCOMPARE(kindOf(await(f.service->captureLive(kAlice, "alice@example.com"))),
                 std::optional(Kind::noStoredCredentials));
        QCOMPARE(f.backups().size(), 1);
        QVERIFY(f.home.logText().contains("refusing to save a backup for removed account 11111111-"));
    }

    // Refresh happens only when the live and stored addresses match ignoring case and the values
    // differ. Every other combination, including missing or unreadable values on either side,
    // returns false with no error.
    void refreshLiveBackupIfChanged_data()
    {
        QTest::addColumn<QString>("liveValue");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("new refresh token") << alice("a2") << alice("a1") << true;
        QTest::newRow("address differs only in case")
            << loginValue("ALICE@example.com", "a2") << alice("a1") << true;
        QTest::newRow("identical") << alice("a1") << alice("a1") << false;
        QTest::newRow("somebody else") << bob() << alice("a1") << false;
        QTest::newRow("nobody live") << QString() << alice("a1") << false;
        QTest::newRow("live unreadable") << "garbage" << alice("a1") << false;
        QTest::newRow("no backup") << alice("a2") << QString() << false;
        QTest::newRow("backup unreadable") << alice("a2") << "garbage" << false;
    }

    void refreshLiveBackupIfChanged()
    {
        QFETCH(QString, liveValue);
        QFETCH(QString, stored);
        QFETCH(bool, refreshed);
        AntigravityFixture f;
        if (!liveValue.isEmpty())
            f.setLive(liveValue);
        if (!stored.isEmpty())
            f.setBackup(kAlice, stored);
        const auto r = await(f.service->refreshLiveBackupIfChanged(kAlice));
        QVERIFY(!r.error);
        QCOMPARE(r.value, std::optional(refreshed));
        // On refresh the backup becomes the exact live value, including its upper-case address;
        // otherwise it stays as stored.
        QCOMPARE(f.backup(kAlice), refreshed ? liveValue : stored);
    }

    void refreshWithStoreUnavailable()
    {
        AntigravityFixture f;
        f.setLive(alice("a2"));
        f.backupKeychain.setUnavailable(true);
        QCOMPARE(kindOf(await(f.service->refreshLiveBackupIfChanged(kAlice))),
                 std::optional(Kind::storeUnavailable));
    }

    // Live holds a newer token for Alice than her backup. Switching from Alice to Bob first copies
    // "a2" into Alice's backup, then writes Bob's value as live. The outcome is empty because no
    // app was running.
    void switchCapturesIntoOwnerThenWrites()
    {
        AntigravityFixture f;
        f.setBackup(kAlice, alice("a1"));
        f.setBackup(kBob, bob());
        f.setLive(alice("a2")); // the tool renewed Alice's token since her capture

        const auto r = await(f.service->switchAccount(kBob, kAlice, true));
        QVERIFY(!r.error);
        QCOMPARE(r.value, std::optional(SwitchOutcome{})); // nothing was running, nothing reopened
        QCOMPARE(f.live(), bob());
        QCOMPARE(f.backup(kAlice), alice("a2"));
        QVERIFY(f.home.logText().contains("switched the live Antigravity login to 22222222-"));
    }

    // Carol's address matches no backup, so the switch fails with unmanagedLogin carrying the
    // address as read, in mixed case. No backup is created and live is not overwritten.
    void unmanagedLiveLoginBlocksTheSwitch()
    {
        AntigravityFixture f;
        f.setBackup(kBob, bob());
        const QString carol = loginValue("Carol@Example.com", "c1");
        f.setLive(carol);
        const auto r = await(f.service->switchAccount(kBob, std::nullopt, true));
        QCOMPARE(r.error,
                 std::optional(AntigravityServiceError::unmanagedLogin(QString("Carol@Example.com"))));
        QCOMPARE(f.live(), carol);
        QCOMPARE(f.backups().size(), 1);
        QVERIFY(
            f.home.logText().contains("live login belongs to no stored account; refusing to overwrite it"));
    }

    // Both extra keys hold Alice's login, but neither is in the id form the service writes. So the
    // live login still has no owner and the switch is refused.
    void nonUuidKeyNeverOwnsTheLiveLogin()
    {
        AntigravityFixture f;
        f.setBackup(kBob, bob());
        f.setBackupRaw("not-a-uuid", alice());
        f.setBackupRaw("aaaaaaaa-1111-1111-1111-111111111111", alice()); // lower-case: not our key form
        f.setLive(alice());
        QCOMPARE(kindOf(await(f.service->switchAccount(kBob, std::nullopt, false))),
                 std::optional(Kind::unmanagedLogin));
        QCOMPARE(f.live(), alice());
    }

    void ownerPreference_data()
    {
        QTest::addColumn<bool>("preferSecond");
        QTest::addColumn<QUuid>("owner");
        QTest::newRow("from account wins") << true << kAliceToo;
        QTest::newRow("else the smallest id") << false << kAlice;
    }

    // Two backups hold Alice's address in different case. A given from account receives the
    // captured "new" login. Without one, the smaller id, kAlice, receives it. Either way the other
    // backup keeps its older value and Bob becomes live.
    void ownerPreference()
    {
        QFETCH(bool, preferSecond);
        QFETCH(QUuid, owner);
        AntigravityFixture f;
        f.setBackup(kAlice, alice("old"));
        f.setBackup(kAliceToo, loginValue("ALICE@EXAMPLE.COM", "older"));
        f.setBackup(kBob, bob());
        f.setLive(alice("new"));
        const auto r = await(
            f.service->switchAccount(kBob, preferSecond ? std::optional(kAliceToo) : std::nullopt, false));
        QVERIFY(!r.error);
        QCOMPARE(f.backup(owner), alice("new"));
        const QUuid other = owner == kAlice ? kAliceToo : kAlice;
        QVERIFY(f.backup(other) != alice("new"));
        QCOMPARE(f.live(), bob());
    }

    // Live already holds Bob's address with a newer token. The live keychain gets no write, as the
    // unchanged write count shows, and Bob's backup is refreshed to "b2".
    void targetAlreadyLive()
    {
        AntigravityFixture f;
        f.setBackup(kBob, bob("b1"));
        f.setLive(bob("b2"));
        const int writesBefore = f.liveKeychain.writeCount();
        const auto r = await(f.service->switchAccount(kBob, kBob, true));
        QVERIFY(!r.error);
        QCOMPARE(f.live(), bob("b2"));
        QCOMPARE(f.liveKeychain.writeCount(), writesBefore);
        QCOMPARE(f.backup(kBob), bob("b2"));
        QVERIFY(f.home.logText().contains(
            "target 22222222-2222-2222-2222-222222222222 is already live; backup refreshed"));
    }

    // Neither a missing login nor JSON without an email can have an owner. The switch writes Bob
    // over it without capturing anything, so the backup count stays one.
    void liveWithoutReadableLoginIsReplaced_data()
    {
        QTest::addColumn<QString>("liveValue");
        QTest::newRow("missing") << QString();
        QTest::newRow("unreadable") << "{\"no\":\"email\"}";
    }

    void liveWithoutReadableLoginIsReplaced()
    {
        QFETCH(QString, liveValue);
        AntigravityFixture f;
        f.setBackup(kBob, bob());
        if (!liveValue.isEmpty())
            f.setLive(liveValue);
        QVERIFY(!await(f.service->switchAccount(kBob, std::nullopt, true)).error);
        QCOMPARE(f.live(), bob());
        QCOMPARE(f.backups().size(), 1);
    }

    void switchErrorsTouchNothing_data()
    {
        QTest::addColumn<QString>("target"); // the target's backup; empty: none
        QTest::addColumn<int>(
            "breakage"); // 0 none, 1 backups unavailable, 2 live unreadable, 3 live writes fail
        QTest::addColumn<AntigravityServiceError>("error");
        QTest::newRow("no backup") << QString() << 0 << AntigravityServiceError(Kind::noStoredCredentials);
        QTest::newRow("corrupt backup")
            << "go-keyring-base64:%%%" << 0
            << AntigravityServiceError::invalidCredentials("stored credentials for the target are corrupt");
        QTest::newRow("store unavailable") << bob() << 1 << AntigravityServiceError(Kind::storeUnavailable);
        QTest::newRow("live item unreadable")
            << bob() << 2 << AntigravityServiceError(Kind::storeUnavailable);
        QTest::newRow("live write fails") << bob() << 3 << AntigravityServiceError(Kind::keychainWriteFailed);
    }

    // Every failure must leave live at Alice's "a2". Corrupt or missing targets and store failures
    // are detected before Alice's backup is touched.
    void switchErrorsTouchNothing()
    {
        QFETCH(QString, target);
        QFETCH(int, breakage);
        QFETCH(AntigravityServiceError, error);
        AntigravityFixture f;
        f.setBackup(kAlice, alice("a1"));
        if (!target.isEmpty())
            f.setBackup(kBob, target);
        f.setLive(alice("a2"));
        f.backupKeychain.setUnavailable(breakage == 1);
        f.liveKeychain.setUnavailable(breakage == 2);
        f.liveKeychain.setWritesFail(breakage == 3);
        QCOMPARE(await(f.service->switchAccount(kBob, kAlice, true)).error, std::optional(error));
        // The simulated outages are lifted so the checks below can read both keychains.
        f.backupKeychain.setUnavailable(false);
        f.liveKeychain.setUnavailable(false);
        QCOMPARE(f.live(), alice("a2"));
        // Only a failed write comes after the capture of the live login.
        QCOMPARE(f.backup(kAlice), breakage == 3 ? alice("a2") : alice("a1"));
    }

    // The app is quit before Bob's login is written and started again afterwards.
    // SwitchOutcome{true, nullopt} reports a reopen with no error. QTRY_COMPARE polls until the
    // relaunch shows up in the fixture.
    void appIsQuitAndReopened()
    {
        AntigravityFixture f;
        f.setBackup(kAlice, alice());
        f.setBackup(kBob, bob());
        f.setLive(alice());
        const qint64 pid = f.startApp();
        QVERIFY(pid > 0);
        QCOMPARE(f.appLaunches(), 1);

        const auto r = await(f.service->switchAccount(kBob, kAlice, true));
        QVERIFY(!r.error);
        QCOMPARE(r.value, std::optional(SwitchOutcome{true, std::nullopt}));
        QCOMPARE(f.live(), bob());
        QVERIFY(!f.runningAppPids().contains(pid));
        QTRY_COMPARE(f.appLaunches(), 2);
        QTRY_COMPARE(f.runningAppPids().size(), 1);
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[app] quitting Antigravity before changing the login"));
        QVERIFY(log.contains("[app] reopened Antigravity"));
    }

    // The quit timeout is cut to 1000 ms, and make() rebuilds the service with it. An app that is
    // still alive afterwards gives appStillRunning, the live login is not written, and the log
    // reports "after 1 s".
    void appThatWillNotQuitRefusesTheSwitch()
    {
        AntigravityFixture f;
        f.options.quitTimeoutMs = 1000;
        f.make();
        f.setBackup(kAlice, alice());
        f.setBackup(kBob, bob());
        f.setLive(alice());
        const qint64 pid = f.startApp(true);
        QVERIFY(pid > 0);

        QCOMPARE(kindOf(await(f.service->switchAccount(kBob, kAlice, true))),
                 std::optional(Kind::appStillRunning));
        QCOMPARE(f.live(), alice());
        QVERIFY(f.runningAppPids().contains(pid));
        // Waits so that a reopen, had one been started, would show up in the launch count.
        QTest::qWait(200);
        QCOMPARE(f.appLaunches(), 1); // nothing reopened
        QVERIFY(f.home.logText().contains("[app] Antigravity still running after 1 s"));
    }

    void noRestartLeavesTheAppAlone()
    {
        AntigravityFixture f;
        f.setBackup(kBob, bob());
        const qint64 pid = f.startApp();
        const auto r = await(f.service->switchAccount(kBob, std::nullopt, false));
        QCOMPARE(r.value, std::optional(SwitchOutcome{}));
        QCOMPARE(f.live(), bob());
        QVERIFY(f.runningAppPids().contains(pid));
        QCOMPARE(f.appLaunches(), 1);
    }

    // The listing shows a helper under an Antigravity.app path alongside an unrelated shell. The
    // timer removes process 90000 from the fake listing after 400 ms, and the switch must not
    // finish before then.
    void waitsForLingeringHelpers()
    {
        AntigravityFixture f;
        // The helper shows in the listing until it exits.
        f.proc.setListing(
            "/Applications/Other/Antigravity.app/Contents/Resources/bin/language_server_macos --x\n"
            "/usr/bin/bash\n");
        f.setBackup(kBob, bob());
        f.startApp();
        QTimer::singleShot(400, [&f] { f.proc.removeProcess(90000); });
        QElapsedTimer took;
        took.start();
        const auto r = await(f.service->switchAccount(kBob, std::nullopt, true));
        QVERIFY(!r.error);
        QVERIFY(took.elapsed() >= 400);
        QCOMPARE(f.live(), bob());
    }

    // Deleting the app file makes the reopen fail. The switch still succeeds, and the outcome
    // carries false plus the reopen error text.
    void reopenFailureIsReportedButTheSwitchHolds()
    {
        AntigravityFixture f;
        f.setBackup(kBob, bob());
        f.startApp();
        QFile::remove(f.appPath()); // uninstalled while running: it cannot be started again
        const auto r = await(f.service->switchAccount(kBob, std::nullopt, true));
        QVERIFY(!r.error);
        QCOMPARE(r.value,
                 std::optional(SwitchOutcome{false, QString("The application could not be started.")}));
        QCOMPARE(f.live(), bob());
        QVERIFY(f.home.logText().contains("[app] reopen failed: The application could not be started."));
    }

    // Built by hand around TwoInstances. Bob's backup is saved under the backup service name and
    // his id string, where the switch looks it up. Both instances are reopened in order. The
    // failure from pid 101 is kept even though 102 then reopens without error.
    void anEarlierReopenFailureIsKept()
    {
        TempHome home;
        MemoryKeychain live, backups;
        TwoInstances apps;
        ScriptTerminal terminal;
        AntigravityService service(backups, AntigravityKeychain(live), apps, terminal);
        CodexCredentialStore(backups, AntigravityService::BackupService)
            .save(bob(), "22222222-2222-2222-2222-222222222222");
        const auto r = await(service.switchAccount(kBob, std::nullopt, true));
        QCOMPARE(r.value, std::optional(SwitchOutcome{false, QString("first failed")}));
        QCOMPARE(apps.reopened, (QList<qint32>{101, 102}));
    }

    // isAppInstalled follows the presence of the app file. isAppRunning is false until the fixture
    // starts the app.
    void isAppRunningAndInstalled()
    {
        AntigravityFixture f;
        QVERIFY(f.service->isAppInstalled());
        QCOMPARE(await(f.service->isAppRunning()).value, std::optional(false));
        f.startApp();
        QCOMPARE(await(f.service->isAppRunning()).value, std::optional(true));
        QFile::remove(f.appPath());
        QVERIFY(!f.service->isAppInstalled());
    }
};

QTEST_GUILESS_MAIN(TestAntigravitySwitch)
#include "TestAntigravitySwitch.moc"
