#include "AntigravityFixture.h"
#include "FileMode.h"
#include "core/JsonCoding.h"
#include "platform/SwitchJournal.h"
#include "platform/WorkerPool.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;
using Kind = AntigravityServiceError::Kind;

namespace {

const QUuid kAlice = QUuid::fromString(QStringLiteral("AAAAAAAA-1111-1111-1111-111111111111"));
QString alice(const QString& token = "a1")
{
    return loginValue("alice@example.com", token, LoginForm::base64);
}
QString bob()
{
    return loginValue("bob@example.com", "b1", LoginForm::hex);
}

// The fake tool "signs in" by leaving a login that the stand-in terminal puts into the item
// when the script ends, as the real tool writes the keychain.
void signInWith(AntigravityFixture& f, const QString& value)
{
    QFile next(f.agy.stateDir() + "/next");
    QVERIFY(next.open(QIODevice::WriteOnly | QIODevice::Truncate));
    next.write(value.toUtf8());
}

void prepare(AntigravityFixture& f)
{
    f.agy.setBody(R"SH([ -f "$FAKE_DIR/next" ] && cp "$FAKE_DIR/next" "$FAKE_DIR/signed-in"; exit 0)SH");
    const QString signedIn = f.agy.stateDir() + "/signed-in";
    f.terminal.finished = [&f, signedIn] {
        QFile file(signedIn);
        if (file.open(QIODevice::ReadOnly))
            f.setLive(QString::fromUtf8(file.readAll()));
    };
}

// Real waits, but time stands still until start(): a limit counted on it cannot run out
// before the test lets it.
class StandingClock final : public Clock {
public:
    QDateTime now() const override { return m_start.addMSecs(m_running.isValid() ? m_running.elapsed() : 0); }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override
    {
        co_await QCoro::sleepFor(duration);
    }
    void start() { m_running.start(); }

private:
    QDateTime m_start = QDateTime::currentDateTimeUtc();
    QElapsedTimer m_running;
};

} // namespace

class TestAntigravityLogin : public QObject {
    Q_OBJECT

private slots:
    void signInAdoptsTheNewLoginAndCanBeUndone()
    {
        AntigravityFixture f;
        prepare(f);
        f.setBackup(kAlice, alice("a1"));
        f.setLive(alice("a2"));
        signInWith(f, bob());
        f.startApp();

        const auto r = await(f.service->login());
        QVERIFY(!r.error);
        QCOMPARE(r.value->email, QString("bob@example.com"));
        QCOMPARE(f.live(), bob());
        QCOMPARE(f.backup(kAlice), alice("a2")); // the previous login went into its owner first
        QTRY_COMPARE(f.appLaunches(), 2);        // quit before, reopened at the end
        QVERIFY(f.scriptFolders().isEmpty());
        QCOMPARE(f.terminal.opened.size(), 1);
        QVERIFY(QRegularExpression(
                    "/vondrel-agy-login-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}/"
                    "Antigravity sign-in\\.command$")
                    .match(f.terminal.opened.first())
                    .hasMatch());
        QVERIFY(
            f.terminal.printed.contains("Vondrel: sign in to Antigravity with the account you want to add."));
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[login] waiting for a new sign-in"));
        QVERIFY(log.contains("[login] new sign-in found"));
        QVERIFY(!log.contains("bob@") && !log.contains("b1"));
        QVERIFY(!log.contains(r.value->refreshTokenFingerprint->toUtf8()));

        QVERIFY(!awaitVoid(f.service->discardPendingLogin()));
        QCOMPARE(f.live(), alice("a2"));
        QVERIFY(f.home.logText().contains("discarded pending login; previous login restored"));
        QCOMPARE(awaitVoid(f.service->discardPendingLogin()),
                 std::optional(AntigravityServiceError::loginFailed("no pending login")));
    }

    void undoRemovesALoginThatHadNoPredecessor()
    {
        AntigravityFixture f;
        prepare(f);
        signInWith(f, bob());
        QCOMPARE(await(f.service->login()).value->email, QString("bob@example.com"));
        f.liveKeychain.setWritesFail(true);
        QCOMPARE(awaitVoid(f.service->discardPendingLogin()),
                 std::optional(AntigravityServiceError(Kind::keychainWriteFailed)));
        f.liveKeychain.setWritesFail(false);
        QVERIFY(!awaitVoid(f.service->discardPendingLogin())); // the undo was kept for another try
        QVERIFY(!f.hasLive());
    }

    void captureAndSwitchEndTheUndo()
    {
        AntigravityFixture f;
        prepare(f);
        f.setBackup(kAlice, alice());
        f.setLive(alice());
        signInWith(f, bob());
        QVERIFY(!await(f.service->login()).error);
        QVERIFY(await(f.service->captureLive(QUuid::createUuid(), "bob@example.com")).value);
        QCOMPARE(awaitVoid(f.service->discardPendingLogin()),
                 std::optional(AntigravityServiceError::loginFailed("no pending login")));

        f.setLive(alice());
        signInWith(f, bob());
        QVERIFY(!await(f.service->login()).error);
        QVERIFY(!await(f.service->switchAccount(kAlice, std::nullopt, false)).error);
        QVERIFY(awaitVoid(f.service->discardPendingLogin()));
        QCOMPARE(f.live(), alice());
    }

    // A capture the store refuses leaves the sign-in undoable.
    void failedCaptureKeepsTheUndo()
    {
        AntigravityFixture f;
        prepare(f);
        f.setBackup(kAlice, alice());
        f.setLive(alice());
        signInWith(f, bob());
        QVERIFY(!await(f.service->login()).error);
        f.backupKeychain.setWritesFail(true);
        QCOMPARE(kindOf(await(f.service->captureLive(QUuid::createUuid(), "bob@example.com"))),
                 std::optional(Kind::storeUnavailable));
        f.backupKeychain.setWritesFail(false);
        QVERIFY(!awaitVoid(f.service->discardPendingLogin()));
        QCOMPARE(f.live(), alice());
    }

    // So does a capture of a login that is not the one asked for, and it saves nothing.
    void captureOfAnotherLoginKeepsTheUndo()
    {
        AntigravityFixture f;
        prepare(f);
        f.setBackup(kAlice, alice());
        f.setLive(alice());
        signInWith(f, bob());
        QVERIFY(!await(f.service->login()).error);
        QCOMPARE(kindOf(await(f.service->captureLive(QUuid::createUuid(), "carol@example.com"))),
                 std::optional(Kind::loginChanged));
        QCOMPARE(f.backups().keys(), QStringList{json::uuidText(kAlice)});
        QVERIFY(!awaitVoid(f.service->discardPendingLogin()));
        QCOMPARE(f.live(), alice());
    }

    void sameAccountWithANewTokenCountsAsNew()
    {
        AntigravityFixture f;
        prepare(f);
        f.setBackup(kAlice, alice("a1"));
        f.setLive(alice("a1"));
        signInWith(f, alice("a2"));
        const auto r = await(f.service->login());
        QVERIFY(!r.error);
        QCOMPARE(*r.value, *AntigravityService::identity(alice("a2")));
    }

    void endings_data()
    {
        QTest::addColumn<QString>("signsIn"); // what the tool leaves in the item; empty: nothing
        QTest::addColumn<bool>("cancel");     // false: the limit runs out
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("cancelled") << QString() << true << int(Kind::loginCancelled)
                                   << "[login] ended: Antigravity login was cancelled.";
        QTest::newRow("timed out") << QString() << false << int(Kind::loginTimedOut)
                                   << "[login] ended: Timed out waiting for the Antigravity sign-in.";
        QTest::newRow("identical login is not noticed")
            << alice() << false << int(Kind::loginTimedOut)
            << "[login] ended: Timed out waiting for the Antigravity sign-in.";
    }

    void endings()
    {
        QFETCH(QString, signsIn);
        QFETCH(bool, cancel);
        QFETCH(int, error);
        QFETCH(QString, logLine);
        AntigravityFixture f;
        StandingClock clock;
        f.clock = &clock;
        f.options.loginTimeoutMs = 500;
        f.make();
        prepare(f);
        f.setBackup(kAlice, alice());
        f.setLive(alice());
        if (!signsIn.isEmpty())
            signInWith(f, signsIn);
        f.startApp();

        // The sign-in waits and the terminal's script has ended before the limit may run.
        auto login = f.service->login();
        QTRY_VERIFY(f.terminal.ended == 1 && f.home.logText().contains("[login] waiting for a new sign-in"));
        if (cancel)
            f.service->cancelLogin();
        else
            clock.start();
        QCOMPARE(kindOf(await(std::move(login))), std::optional(Kind(error)));
        QCOMPARE(f.live(), alice()); // put back, or never gone
        QVERIFY(f.scriptFolders().isEmpty());
        QTRY_COMPARE(f.appLaunches(), 2);
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains(logLine.toUtf8()));
        QCOMPARE(log.contains("[login] previous login restored"), signsIn.isEmpty());
        QVERIFY(awaitVoid(f.service->discardPendingLogin())); // nothing to undo
    }

    void earlierCancelIsForgotten()
    {
        AntigravityFixture f;
        prepare(f);
        f.service->cancelLogin();
        signInWith(f, bob());
        QVERIFY(!await(f.service->login()).error);
    }

    // The flag is up before the sign-in's first wait: a second request is refused at once,
    // even when what the first one waits on has ended before the second comes.
    void oneSignInAtATime()
    {
        AntigravityFixture f;
        // Time stands still: however long the first script takes, its limit does not run out.
        StandingClock clock;
        f.clock = &clock;
        f.make();
        prepare(f);
        f.setBackup(kAlice, alice());
        f.setLive(alice());
        // An earlier sign-in's note: the first one settles it, and waits while the item is read.
        QVERIFY(SwitchJournal::begin({AntigravityService::SignInJournal, json::uuidText(kAlice), QString()}));
        f.liveKeychain.holdReads();
        auto first = f.service->login();
        f.liveKeychain.waitForHeldRead();
        f.liveKeychain.releaseReads();
        // No event has run since: the settling is over and the first sign-in has not gone on.
        QVERIFY(WorkerPool::waitForAll(std::chrono::steady_clock::now() + std::chrono::seconds(60)));

        QCOMPARE(await(f.service->login()).error,
                 std::optional(AntigravityServiceError::loginFailed("A login is already in progress.")));
        QTRY_VERIFY(f.home.logText().contains("[login] waiting for a new sign-in"));
        QCOMPARE(f.terminal.opened.size(), 1);
        // The first one's script has run to its end: run later, it would take up the next
        // sign-in's answer and put that login in the item before that sign-in reads it.
        QTRY_COMPARE(f.terminal.ended, 1);
        f.service->cancelLogin();
        QCOMPARE(kindOf(await(std::move(first))), std::optional(Kind::loginCancelled));
        QCOMPARE(f.live(), alice());
        signInWith(f, bob());
        const auto again = await(f.service->login());
        QVERIFY2(!again.error, again.error ? again.error->what() : ""); // the flag was cleared
    }

    // A quit once the new login is found, before it is stored as an account's: it stays live,
    // as a kill would leave it. The login from before is in its owner's stored copy.
    void quitAfterTheNewLoginIsFoundKeepsIt_data() { theNoteNamesTheStoredCopyWhileTheItemIsEmpty_data(); }
    void quitAfterTheNewLoginIsFoundKeepsIt()
    {
        QFETCH(bool, liveBefore);
        AntigravityFixture f;
        prepare(f);
        f.setBackup(kAlice, alice("a1"));
        if (liveBefore)
            f.setLive(alice("a2"));
        signInWith(f, bob());
        QCOMPARE(await(f.service->login()).value->email, QString("bob@example.com"));

        f.service->endLoginNow();

        QCOMPARE(f.live(), bob());
        QCOMPARE(f.backup(kAlice), liveBefore ? alice("a2") : alice("a1"));
        QVERIFY(
            f.home.logText().contains("[login] quit during the sign-in; a new login is live, left as it is"));
        QVERIFY(!QFileInfo::exists(SwitchJournal::path(AntigravityService::SignInJournal)));
    }

    void terminalRefuses()
    {
        AntigravityFixture f;
        prepare(f);
        f.terminal.accept = false;
        f.setBackup(kAlice, alice());
        f.setLive(alice());
        QCOMPARE(await(f.service->login()).error,
                 std::optional(AntigravityServiceError::loginFailed("Could not open Terminal.")));
        QCOMPARE(f.live(), alice());
        QVERIFY(f.scriptFolders().isEmpty());
    }

    void scriptCannotBeWritten()
    {
        AntigravityFixture f;
        prepare(f);
        f.setBackup(kAlice, alice());
        f.setLive(alice());
        const QString blocked = f.home.writeFile("not-a-folder", "x");
        qputenv("TMPDIR", blocked.toUtf8());
        const auto r = await(f.service->login());
        QCOMPARE(kindOf(r), std::optional(Kind::loginFailed));
        QVERIFY(r.error->detail().startsWith("Could not write the sign-in script: "));
        QCOMPARE(f.live(), alice());
        QVERIFY(f.terminal.opened.isEmpty());
    }

    void refusedBeforeAnythingChanges_data()
    {
        QTest::addColumn<QString>("liveValue");
        QTest::addColumn<int>("breakage"); // 0 none, 1 deleting fails, 2 item unreadable
        QTest::addColumn<AntigravityServiceError>("error");
        QTest::newRow("unmanaged login") << loginValue("Carol@x.org", "c") << 0
                                         << AntigravityServiceError::unmanagedLogin(QString("Carol@x.org"));
        QTest::newRow("unreadable login")
            << "garbage" << 0
            << AntigravityServiceError::invalidCredentials("the keychain item does not hold a Google login");
        QTest::newRow("item cannot be deleted")
            << alice() << 1 << AntigravityServiceError(Kind::keychainWriteFailed);
        QTest::newRow("item unreadable") << alice() << 2 << AntigravityServiceError(Kind::storeUnavailable);
    }

    void refusedBeforeAnythingChanges()
    {
        QFETCH(QString, liveValue);
        QFETCH(int, breakage);
        QFETCH(AntigravityServiceError, error);
        AntigravityFixture f;
        prepare(f);
        f.setBackup(kAlice, alice());
        f.setLive(liveValue);
        f.startApp();
        f.liveKeychain.setWritesFail(breakage == 1);
        f.liveKeychain.setUnavailable(breakage == 2);
        QCOMPARE(await(f.service->login()).error, std::optional(error));
        f.liveKeychain.setUnavailable(false);
        QCOMPARE(f.live(), liveValue);
        QVERIFY(f.terminal.opened.isEmpty());
        QTRY_COMPARE(f.appLaunches(), 2); // reopened
    }

    void appThatWillNotQuit()
    {
        AntigravityFixture f;
        f.options.quitTimeoutMs = 500;
        f.make();
        prepare(f);
        f.setLive(alice());
        f.startApp(true);
        QCOMPARE(kindOf(await(f.service->login())), std::optional(Kind::appStillRunning));
        QCOMPARE(f.live(), alice());
        QVERIFY(f.terminal.opened.isEmpty());
        f.options.quitTimeoutMs = 3000;
        // Not left "in progress": the next attempt gets as far as the quit again.
        QCOMPARE(kindOf(await(f.service->login())), std::optional(Kind::appStillRunning));
    }

    void toolMissing()
    {
        AntigravityFixture f;
        f.withoutAgy();
        f.setLive(alice());
        QCOMPARE(kindOf(await(f.service->login())), std::optional(Kind::notInstalled));
        QCOMPARE(f.live(), alice());
    }

    // While the sign-in waits, the item is empty: a note says whose stored copy holds the
    // login taken out (its id only, no login), so a crash loses nothing. It goes at every end.
    void theNoteNamesTheStoredCopyWhileTheItemIsEmpty_data()
    {
        QTest::addColumn<bool>("liveBefore");
        QTest::newRow("a login live before") << true;
        QTest::newRow("nothing live before") << false;
    }
    void theNoteNamesTheStoredCopyWhileTheItemIsEmpty()
    {
        QFETCH(bool, liveBefore);
        AntigravityFixture f;
        prepare(f);
        f.setBackup(kAlice, alice());
        if (liveBefore)
            f.setLive(alice());
        const QString note = SwitchJournal::path(AntigravityService::SignInJournal);

        auto login = f.service->login();
        QTRY_VERIFY(f.home.logText().contains("[login] waiting for a new sign-in"));
        QVERIFY(!f.hasLive());
        QCOMPARE(QFileInfo::exists(note), liveBefore);
        if (liveBefore) {
            QCOMPARE(fileMode(note), 0600);
            QFile file(note);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            const QJsonObject o = QJsonDocument::fromJson(text).object();
            QCOMPARE(o.value("provider").toString(), AntigravityService::SignInJournal);
            QCOMPARE(o.value("from").toString(), json::uuidText(kAlice));
            QVERIFY(!text.contains("alice") && !text.contains("a1"));
        }
        f.service->cancelLogin();
        QCOMPARE(kindOf(await(std::move(login))), std::optional(Kind::loginCancelled));
        QVERIFY(!QFileInfo::exists(note));
        QCOMPARE(f.live(), liveBefore ? alice() : QString());
    }

    // What a cut-short sign-in left is settled before the item is first read: the login it
    // took out goes back from its owner's stored copy unless another login is there, and its
    // script goes. A keyring that does not answer keeps the note for a later try.
    void aCutShortSignInIsSettled_data()
    {
        QTest::addColumn<QString>("liveAtStart"); // empty: the item is empty
        QTest::addColumn<bool>("copyStored");
        QTest::addColumn<bool>("keyringAnswers");
        QTest::addColumn<QString>("liveAfter");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("item empty: the copy goes back")
            << QString() << true << true << alice() << "[recover] a sign-in was cut short; the login of";
        QTest::newRow("a new login there: left as it is")
            << bob() << true << true << bob() << "a login is live, left as it is";
        QTest::newRow("the copy is gone: nothing to put back")
            << QString() << false << true << QString() << "is gone, nothing to put back";
        QTest::newRow("a silent keyring: later")
            << QString() << true << false << alice() << "the keyring does not answer";
    }
    void aCutShortSignInIsSettled()
    {
        QFETCH(QString, liveAtStart);
        QFETCH(bool, copyStored);
        QFETCH(bool, keyringAnswers);
        QFETCH(QString, liveAfter);
        QFETCH(QString, logLine);
        AntigravityFixture f;
        if (copyStored)
            f.setBackup(kAlice, alice());
        if (!liveAtStart.isEmpty())
            f.setLive(liveAtStart);
        QVERIFY(SwitchJournal::begin({AntigravityService::SignInJournal, json::uuidText(kAlice), QString()}));
        const QString note = SwitchJournal::path(AntigravityService::SignInJournal);
        const QString script = qEnvironmentVariable("TMPDIR") + "/vondrel-agy-login-LEFT";
        QVERIFY(QDir().mkpath(script));
        QFile(script + "/Antigravity sign-in.command").open(QIODevice::WriteOnly);
        const QString other = qEnvironmentVariable("TMPDIR") + "/somebody-else";
        QVERIFY(QDir().mkpath(other));
        f.liveKeychain.setUnavailable(!keyringAnswers);

        QCOMPARE(await(f.service->settleInterruptedSignIn()).value, std::optional(keyringAnswers));
        QVERIFY(f.home.logText().contains(logLine.toUtf8()));
        QCOMPARE(QFileInfo::exists(note), !keyringAnswers);
        QVERIFY(!QFileInfo::exists(script));
        QVERIFY(QFileInfo::exists(other));
        if (!keyringAnswers) {
            f.liveKeychain.setUnavailable(false);
            QVERIFY(!f.hasLive());
            // The next look at the item tries again.
            QCOMPARE(await(f.service->readLiveIdentity()).value.value()->email, QString("alice@example.com"));
            QVERIFY(!QFileInfo::exists(note));
        }
        QCOMPARE(f.live(), liveAfter);
        QCOMPARE(f.backup(kAlice), copyStored ? alice() : QString());
    }

    // The account whose login a sign-in took out of the item was removed meanwhile: a quit
    // while the sign-in waits, the undo of a sign-in that found a new login, and the start
    // after a kill each leave the item without that login.
    void aRemovedOwnersLoginIsNeverPutBack_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("quit while waiting") << "quit";
        QTest::newRow("undo of a finished sign-in") << "undo";
        QTest::newRow("start after a kill") << "kill";
    }
    void aRemovedOwnersLoginIsNeverPutBack()
    {
        QFETCH(QString, ending);
        AntigravityFixture f;
        prepare(f);
        f.setBackup(kAlice, alice());
        f.setLive(alice());
        const QString note = SwitchJournal::path(AntigravityService::SignInJournal);
        if (ending == "undo") {
            signInWith(f, bob());
            QVERIFY(!await(f.service->login()).error);
            f.service->forgetTakenOutLoginOf(kAlice);
            QVERIFY(!awaitVoid(f.service->discardPendingLogin()));
        } else {
            auto login = f.service->login();
            QTRY_VERIFY(f.home.logText().contains("[login] waiting for a new sign-in"));
            QVERIFY(QFileInfo::exists(note));
            if (ending == "kill") {
                // The next process: its memory is new, and the state tells it of the removal.
                f.service->cancelLogin();
                QCOMPARE(kindOf(await(std::move(login))), std::optional(Kind::loginCancelled));
                f.liveKeychain.remove(AntigravityFixture::liveItem);
                QVERIFY(SwitchJournal::begin(
                    {AntigravityService::SignInJournal, json::uuidText(kAlice), QString()}));
                f.make();
                f.service->forgetTakenOutLoginOf(kAlice);
                QCOMPARE(await(f.service->settleInterruptedSignIn()).value, std::optional(true));
                QVERIFY(f.home.logText().contains(
                    "[recover] a sign-in was cut short; the login it took out belongs to a removed account"));
            } else {
                f.service->forgetTakenOutLoginOf(kAlice);
                f.service->endLoginNow();
                QVERIFY(f.home.logText().contains(
                    "[login] quit during the sign-in; the login taken out belongs to a removed account"));
                QCOMPARE(kindOf(await(std::move(login))), std::optional(Kind::loginCancelled));
            }
        }
        QVERIFY(!f.hasLive());
        QVERIFY(!QFileInfo::exists(note));
    }

    // The item is looked at again just before the put-back: a login the tool wrote while the
    // stored copy was read stays.
    void aLoginThatComesDuringThePutBackStays()
    {
        AntigravityFixture f;
        f.setBackup(kAlice, alice());
        QVERIFY(SwitchJournal::begin({AntigravityService::SignInJournal, json::uuidText(kAlice), QString()}));
        f.backupKeychain.holdReads();
        auto settling = f.service->settleInterruptedSignIn();
        f.backupKeychain.waitForHeldRead(); // the item was found empty; the stored copy is read
        QCOMPARE(f.liveKeychain.readCount(AntigravityFixture::liveItem), 1);
        f.setLive(bob());
        f.backupKeychain.releaseReads();

        QCOMPARE(await(std::move(settling)).value, std::optional(true));
        QCOMPARE(f.live(), bob());
        QVERIFY(
            f.home.logText().contains("[recover] a sign-in was cut short; a login is live, left as it is"));
        QVERIFY(!QFileInfo::exists(SwitchJournal::path(AntigravityService::SignInJournal)));
        QCOMPARE(f.backup(kAlice), alice());
    }

    // A note that cannot be read names no login to put back: it is set aside once, with one
    // line, and the next start has nothing to say of it.
    void anUnreadableNoteIsSetAsideOnce_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a folder in its place
        QTest::newRow("not JSON") << QByteArray("{\"provider\": \"antigrav");
        QTest::newRow("another tool's note")
            << QByteArray(R"({"provider":"codex","from":"AAAAAAAA-1111-1111-1111-111111111111","to":""})");
        QTest::newRow("a folder") << QByteArray();
    }
    void anUnreadableNoteIsSetAsideOnce()
    {
        QFETCH(QByteArray, content);
        AntigravityFixture f;
        f.setBackup(kAlice, alice());
        const QString note = SwitchJournal::path(AntigravityService::SignInJournal);
        QVERIFY(QDir().mkpath(content.isEmpty() ? note : QFileInfo(note).absolutePath()));
        if (!content.isEmpty()) {
            QFile file(note);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }

        QCOMPARE(await(f.service->settleInterruptedSignIn()).value, std::optional(true));
        QVERIFY(!QFileInfo::exists(note));
        const QFileInfoList aside = QDir(QFileInfo(note).absolutePath())
                                        .entryInfoList({QFileInfo(note).fileName() + ".unreadable-*"},
                                                       QDir::AllEntries | QDir::Hidden);
        QCOMPARE(aside.size(), 1);
        QVERIFY(QRegularExpression("\\.unreadable-[0-9]+$").match(aside.first().fileName()).hasMatch());
        if (!content.isEmpty()) {
            QFile kept(aside.first().absoluteFilePath());
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), content);
        }
        const QByteArray log = f.home.logText();
        QCOMPARE(log.count("[recover] the sign-in note could not be read"), 1);
        QVERIFY(log.contains("set aside as " + aside.first().absoluteFilePath().toUtf8()));
        QVERIFY(!log.contains("skipped"));
        QVERIFY(!f.hasLive()); // nothing put back on a guess

        // The next start.
        const qsizetype logged = log.size();
        f.make();
        QCOMPARE(await(f.service->settleInterruptedSignIn()).value, std::optional(true));
        const QByteArray later = f.home.logText().mid(logged);
        QVERIFY2(!later.contains("sign-in note") && !later.contains("skipped"), later.constData());
        QVERIFY(!QFileInfo::exists(note));
        QCOMPARE(QDir(QFileInfo(note).absolutePath())
                     .entryList({QFileInfo(note).fileName() + "*"}, QDir::AllEntries | QDir::Hidden)
                     .size(),
                 1);
    }

    void scriptFileAndQuoting()
    {
        TempHome home;
        const QString binary = home.filePath("it's here/agy");
        const QString script = AntigravityService::writeLoginScript(binary);
        const QString folder = QFileInfo(script).absolutePath();
        QCOMPARE(QFileInfo(folder).absolutePath(), qEnvironmentVariable("TMPDIR"));
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(fileMode(script), 0700);
        QFile file(script);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray expected = "#!/bin/sh\nclear\nprintf '%s\\n\\n' 'Vondrel: sign in to Antigravity "
                                    "with the account you want to add. "
                                    "Vondrel picks it up automatically; then close this window.'\nexec '" +
                                    home.filePath("it'\\''s here/agy").toUtf8() + "'\n";
        QCOMPARE(file.readAll(), expected);
        QVERIFY(AntigravityService::writeLoginScript(binary) != script); // a fresh folder each time
    }
};

QTEST_GUILESS_MAIN(TestAntigravityLogin)
#include "TestAntigravityLogin.moc"
