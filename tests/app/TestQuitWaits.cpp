// Quitting while work runs that must not be cut short: a renewal whose grant is out at the
// vendor (which has spent the old refresh token once it answers), the desktop app closing to
// start again on another folder. The quit waits for that work, and once it was asked none
// starts.

#include "../state/ToolLogins.h"
#include "AppStateFixture.h"
#include "AppTestSupport.h"
#include "app/AppQuit.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"
#include "core/QuitWaits.h"
#include "platform/TerminationSignals.h"

#include <QEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace vondrel;
using namespace vondrel::test;
using namespace vondrel::test::tools;

namespace {

// The app's own quit over the state, its event loop's end counted instead of run.
struct CountedQuit {
    TerminationSignals termination;
    int quits = 0;
    AppQuit quit;
    explicit CountedQuit(AppState& state) : quit(state, termination, [this] { ++quits; }) {}
    void request() { quit.request(QStringLiteral("Received SIGTERM")); }
};

// A stored account B of the tool whose access token the vendor refuses as expired, beside a
// live one. The vendor renews B's login once, to the access token "tok-b2", and refuses every
// later grant of the spent refresh token.
struct ExpiredStoredLogin {
    AppStateFixture f;
    bool codex;
    Account live;
    Account b;
    std::shared_ptr<HttpGate> renewalGate; // the grant's answer, while set
    std::shared_ptr<HttpGate> expiryGate;  // the usage answer that finds B's token expired
    CodexVendorRenewingOnce codexVendor;

    explicit ExpiredStoredLogin(bool codexTool)
        : codex(codexTool), live(codex ? AppStateFixture::codexAccount("live@example.com", true)
                                       : AppStateFixture::claudeAccount("live@example.com", true)),
          b(codex ? AppStateFixture::codexAccount("b@example.com")
                  : AppStateFixture::claudeAccount("b@example.com"))
    {
        f.seedAccounts({live, b});
        if (codex) {
            f.setClaudeAbsent();
            setCodexLive(f, codexLogin(live.email, "tok-live"));
            storeCodex(f, live, codexLogin(live.email, "tok-live"));
            storeCodex(f, b, codexLogin(b.email, "tok-b"));
        } else {
            f.setLiveClaudeLogin(live.email, "tok-live");
            f.storeBackup(b, "tok-b", "rt-b");
            f.spendRefreshTokensOnce({{"rt-b", "tok-b2"}});
        }
    }

    // Before makeState(): the answers are laid out then.
    std::shared_ptr<HttpGate> holdRenewal()
    {
        renewalGate = codex ? std::make_shared<HttpGate>() : f.holdNextRenewal();
        return renewalGate;
    }
    std::shared_ptr<HttpGate> holdExpiry()
    {
        expiryGate = std::make_shared<HttpGate>();
        return expiryGate;
    }

    AppState& makeState()
    {
        HttpResponse expired = codex
                                   ? HttpResponse::json("{}", 401)
                                   : HttpResponse::json(R"({"error":{"type":"authentication_error"}})", 401);
        expired.gate = expiryGate;
        if (codex)
            answerAsCodexVendor(expired);
        else {
            f.setUsage("tok-live", AppStateFixture::usageJson(10, 20));
            f.setUsage("tok-b", expired);
            f.setUsage("tok-b2", AppStateFixture::usageJson(30, 40));
        }
        return f.makeState();
    }

    // B's is the only stored login renewed here: its refresh token, spent once.
    void answerAsCodexVendor(const HttpResponse& expired)
    {
        HttpResponse renewed = codexRenewal(f, b.email, "tok-b2", "refresh-b2");
        renewed.gate = renewalGate;
        codexVendor.usage.set("tok-b", expired);
        codexVendor.usage.set("tok-b2", codexUsage(30, 40));
        codexVendor.usage.set("tok-live", codexUsage(10, 20));
        codexVendor.install(f, renewed);
    }

    int grants() const { return codex ? codexVendor.grants->load() : f.refreshGrants(); }
    std::optional<QString> storedAccessToken()
    {
        if (codex)
            return storedCodexToken(f, b.id);
        const auto lookup = f.keychainService.lookupAccountBackup(json::uuidText(b.id));
        return lookup.backup ? ClaudeService::extractAccessToken(lookup.backup->token) : std::nullopt;
    }
    QByteArray renewalName() const
    {
        return (codex ? "the Codex renewal of " : "the Claude renewal of ") + json::uuidText(b.id).toUtf8();
    }

    // A new state over the same folders and stores, as after a restart: its cycle reads B with
    // the renewed login, spending no grant of its own, and nothing says B's session expired.
    void nextStartReadsTheRenewedLogin()
    {
        f.destroyState();
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(grants(), 1);
        QCOMPARE(storedAccessToken(), std::optional<QString>("tok-b2"));
        if (codex) {
            QVERIFY2(!state.codexUsageErrors().contains(b.id),
                     qPrintable(state.codexUsageErrors().value(b.id).message));
            QCOMPARE(state.codexUsage().value(b.id).primary.value_or(CodexUsage::Window{}).usedPercent, 30.0);
        } else {
            QVERIFY2(!state.accountUsageErrors().contains(b.id),
                     qPrintable(state.accountUsageErrors().value(b.id).message));
            QCOMPARE(state.accountUsage().value(b.id).fiveHour->utilization, 30.0);
        }
        const QByteArray log = f.home.logText();
        QVERIFY(!log.contains("Session expired"));
        QVERIFY(!log.contains("Codex session expired"));
    }
};

// Alice live, Bob stored with a desktop folder of his own, and the desktop app running on
// the default folder; one cycle has run, so the tool's path is chosen.
struct DesktopOnAnotherFolder {
    AppStateFixture f;
    Account alice = AppStateFixture::claudeAccount("alice@example.com", true);
    Account bob = AppStateFixture::claudeAccount("bob@example.com");
    const ClaudeDesktopInstance open{4242, QStringLiteral("/opt/Claude/claude"), QStringLiteral("Claude")};
    AppState* state = nullptr;

    DesktopOnAnotherFolder()
    {
        bob.claudeDesktopDataDir = QStringLiteral("Claude-bob");
        f.seedAccounts({alice, bob});
        f.setLiveClaudeLogin(alice.email, "tok-A");
        f.storeBackup(bob, "tok-B");
        f.claudeDesktop->installed = open.bundleURL;
        f.claudeDesktop->running = {open};
        state = &f.makeState();
    }
    bool cycleRan() { return f.waitForFlows() && f.run(state->refreshData()); }
    // The switch to Bob (its desktop app following) or the popover's opening as Bob.
    QCoro::Task<void> moveToBob(bool opening)
    {
        if (opening) {
            co_await state->openClaudeDesktop(bob);
            co_return;
        }
        co_await state->switchClaude(bob, false);
    }
    bool launchedOnBobsFolder() const
    {
        const QList<QStringList>& launches = f.claudeDesktop->launches;
        return launches.size() == 1 && launches.first().size() == 2 &&
               launches.first().first() == open.bundleURL &&
               launches.first().last().startsWith(QStringLiteral("--user-data-dir=")) &&
               launches.first().last().endsWith(QStringLiteral("/Claude-bob"));
    }
};

// A Codex desktop app that is running and closes when asked; what it was asked is noted.
class NotingCodexDesktop : public CodexDesktopControlling {
public:
    QList<CodexDesktopApp> apps{CodexDesktopApp{4343, QStringLiteral("/opt/Codex/codex")}};
    QList<CodexDesktopApp> quitsAsked;
    // A copy: the task would move a member it returns.
    QCoro::Task<QList<CodexDesktopApp>> runningApps() override { co_return QList<CodexDesktopApp>(apps); }
    QCoro::Task<void> quit(QList<CodexDesktopApp> asked) override
    {
        quitsAsked += asked;
        apps.clear();
        co_return;
    }
    QCoro::Task<bool> embeddedServerRunning() override { co_return false; }
    QCoro::Task<std::optional<QString>> reopen(CodexDesktopApp app) override
    {
        apps.append(app);
        co_return std::nullopt;
    }
};

// How a quit is asked of the app: the application's quit event (what a session manager's
// end of the session sends, and QCoreApplication::quit()), or the session manager's save, whose
// answer it waits for before it ends the session (and the display), followed by that end.
enum class QuitWay { quitEvent, sessionEnd };

} // namespace

class TestQuitWaits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tickets()
    {
        auto waits = std::make_unique<QuitWaits>();
        std::optional<QuitWaits::Ticket> renewal = waits->begin(QStringLiteral("a renewal"));
        std::optional<QuitWaits::Ticket> follow = waits->begin(QStringLiteral("a follow"));
        QVERIFY(renewal && follow);
        QCOMPARE(waits->running(), (QStringList{"a renewal", "a follow"}));
        renewal.reset();
        QCOMPARE(waits->running(), QStringList{"a follow"});

        waits->refuseNew();
        QVERIFY(!waits->begin(QStringLiteral("a later renewal")));
        QCOMPARE(waits->running(), QStringList{"a follow"});
        std::optional<QuitWaits::Ticket> moved = std::move(follow);
        follow.reset();
        QCOMPARE(waits->running(), QStringList{"a follow"});
        moved.reset();
        QVERIFY(waits->isEmpty());

        // A ticket that outlives its owner, as a suspended flow's may, ends quietly.
        waits = std::make_unique<QuitWaits>();
        std::optional<QuitWaits::Ticket> left = waits->begin(QStringLiteral("a renewal"));
        waits.reset();
        left.reset();
    }

    void quitWaitsForTheRenewalsAnswer_data()
    {
        QTest::addColumn<bool>("codex");
        QTest::newRow("claude") << false;
        QTest::newRow("codex") << true;
    }
    void quitWaitsForTheRenewalsAnswer()
    {
        QFETCH(bool, codex);
        ExpiredStoredLogin r(codex);
        const std::shared_ptr<HttpGate> renewal = r.holdRenewal();
        AppState& state = r.makeState();
        CountedQuit app(state);
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(renewal->reached(), 20000);

        app.request();
        QCOMPARE(app.quits, 0);
        QVERIFY(app.quit.orderly().isWaiting());
        QVERIFY(r.f.home.logText().contains("[quit] Waiting for: " + r.renewalName()));
        // As the popover shows it: the account by its address, not by its id.
        const QStringList shown = state.quitWaitsShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith("The login renewal of b") && shown.first().contains('@') &&
                     !shown.first().contains(json::uuidText(r.b.id)),
                 qPrintable(shown.first()));
        renewal->release();
        QTRY_COMPARE_WITH_TIMEOUT(app.quits, 1, 20000);
        // Where the event loop would end, the renewed login is stored.
        QCOMPARE(r.storedAccessToken(), std::optional<QString>("tok-b2"));
        QVERIFY(r.f.home.logText().contains("[quit] that work is done; quitting"));
        QVERIFY(r.f.run(std::move(cycle)));

        r.nextStartReadsTheRenewedLogin();
    }

    // A grant is out when the quit is asked by the application's quit event, or when the
    // session saves before it ends: the event loop of the app's own quit ends only once the
    // renewed login is stored, and the session manager gets its answer only then; the app ends
    // at the session's end, not by the save.
    void everyWayOfQuittingWaitsForTheRenewal_data()
    {
        QTest::addColumn<QuitWay>("way");
        QTest::addColumn<bool>("codex");
        QTest::newRow("quit event / claude") << QuitWay::quitEvent << false;
        QTest::newRow("quit event / codex") << QuitWay::quitEvent << true;
        QTest::newRow("session end / claude") << QuitWay::sessionEnd << false;
        QTest::newRow("session end / codex") << QuitWay::sessionEnd << true;
    }
    void everyWayOfQuittingWaitsForTheRenewal()
    {
        QFETCH(QuitWay, way);
        QFETCH(bool, codex);
        ExpiredStoredLogin r(codex);
        const std::shared_ptr<HttpGate> renewal = r.holdRenewal();
        AppState& state = r.makeState();
        TerminationSignals termination;
        if (way == QuitWay::quitEvent) {
            AppQuit app(state, termination); // ends the event loop as the app does
            QCoro::Task<bool> cycle = state.refreshData();
            QTRY_VERIFY_WITH_TIMEOUT(renewal->reached(), 20000);
            QTimer::singleShot(0, [&] {
                sessionDies();
                // The vendor answers while the quit waits.
                renewal->release();
            });
            // Ends only a loop that would never end.
            QTimer::singleShot(kTryTimeoutMs, [] { QCoreApplication::exit(2); });
            QCOMPARE(QCoreApplication::exec(), 0);
            QCOMPARE(r.storedAccessToken(), std::optional<QString>("tok-b2"));
            QVERIFY(app.orderly().isDone());
            QVERIFY(r.f.home.logText().contains("[quit] Received the application's quit event"));
            QVERIFY(r.f.home.logText().contains("[quit] that work is done; quitting"));
            QVERIFY(r.f.run(std::move(cycle)));
        } else {
            int quits = 0;
            AppQuit app(state, termination, [&quits] { ++quits; });
            QCoro::Task<bool> cycle = state.refreshData();
            QTRY_VERIFY_WITH_TIMEOUT(renewal->reached(), 20000);
            QTimer::singleShot(0, [&] { renewal->release(); });
            sessionSaves();
            QCOMPARE(r.storedAccessToken(), std::optional<QString>("tok-b2"));
            QVERIFY(r.f.home.logText().contains("[session] Answering once this is done: " + r.renewalName()));
            QCOMPARE(quits, 0);
            QVERIFY(!state.isQuitting());
            sessionDies();
            QCOMPARE(quits, 1);
            QVERIFY(r.f.home.logText().contains("[quit] quitting"));
            QVERIFY(r.f.run(std::move(cycle)));
        }
        r.nextStartReadsTheRenewedLogin();
    }

    // While the quit waits (here for a Claude renewal's grant), no switch, sign-in, profile
    // activation or removal's hand-over starts: the Codex desktop app, which a switch would
    // close and open again, is not asked to close, and the tool's login stays. Nor between the
    // answer to the session's save (given once the renewal is stored) and the session's end:
    // a removal's hand-over waits, and the end skips it.
    void nothingStartsWhileTheQuitWaits_data()
    {
        QTest::addColumn<QuitWay>("way");
        QTest::addColumn<QString>("flow");
        for (const QuitWay way : {QuitWay::quitEvent, QuitWay::sessionEnd}) {
            const char* prefix = way == QuitWay::quitEvent ? "quit waits" : "session saved";
            QTest::addRow("%s / a switch", prefix) << way << "switch";
            QTest::addRow("%s / a profile's activation", prefix) << way << "activation";
            QTest::addRow("%s / a removal's hand-over", prefix) << way << "removal";
            QTest::addRow("%s / a sign-in", prefix) << way << "sign-in";
        }
    }
    void nothingStartsWhileTheQuitWaits()
    {
        QFETCH(QuitWay, way);
        QFETCH(QString, flow);
        ExpiredStoredLogin r(false);
        const CodexPair codex;
        Profile work;
        work.id = QUuid::createUuid();
        work.name = QStringLiteral("Work");
        work.accountIds = {r.live.id, codex.b.id};
        NotingCodexDesktop desktop;
        useCodexDesktop(r.f, desktop);
        r.f.defaults->setValue(pref::codexRestartAppServer.key, true);
        QVERIFY(codex.seed(r.f));
        r.f.seedAccounts({r.live, r.b, codex.a, codex.b});
        r.f.seedProfiles({work});
        const std::shared_ptr<HttpGate> renewal = r.holdRenewal();
        AppState& state = r.makeState();
        CountedQuit app(state);
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(renewal->reached(), 20000);
        if (way == QuitWay::quitEvent) {
            app.request();
            QVERIFY(app.quit.orderly().isWaiting());
            QVERIFY(state.isQuitting());
        } else {
            QTimer::singleShot(0, [&] { renewal->release(); });
            sessionSaves();
            QCOMPARE(r.storedAccessToken(), std::optional<QString>("tok-b2"));
            QVERIFY(!state.isQuitting());
        }

        if (flow == "switch") {
            QVERIFY(!r.f.run(state.switchCodex(codex.b, true)));
        } else if (flow == "activation") {
            r.f.run(state.activateProfile(work));
        } else if (flow == "removal") {
            state.removeAccount(codex.a);
            if (way == QuitWay::sessionEnd)
                QTRY_VERIFY_WITH_TIMEOUT(
                    r.f.home.logText().contains("[removeAccount] Waiting for the session's save to end"),
                    20000);
            else
                QTRY_COMPARE_WITH_TIMEOUT(state.launchedFlowsRunning(), 0, 20000);
        } else {
            r.f.run(state.loginNewCodexAccount());
        }
        QVERIFY(desktop.quitsAsked.isEmpty());
        QCOMPARE(desktop.apps.size(), 1);
        QCOMPARE(codexLiveToken(r.f), std::optional<QString>("tok-a"));
        for (const QStringList& run : r.f.codex.invocations())
            QVERIFY2(run.value(0) != "login", qPrintable(run.join(' ')));
        QVERIFY(!state.isCredentialActionBusy());
        QCOMPARE(app.quits, 0);

        if (way == QuitWay::quitEvent) {
            renewal->release();
            QTRY_COMPARE_WITH_TIMEOUT(app.quits, 1, 20000);
        } else {
            sessionDies();
            QCOMPARE(app.quits, 1);
            QTRY_COMPARE_WITH_TIMEOUT(state.launchedFlowsRunning(), 0, 20000);
        }
        // The log names what held each: after the save's answer its hold, then the quit.
        QVERIFY(r.f.home.logText().contains(way == QuitWay::sessionEnd && flow != "removal"
                                                ? "Skipped: the session's save holds new work back"
                                                : "Skipped: the app is quitting"));
        QVERIFY(r.f.run(std::move(cycle)));
        QVERIFY(desktop.quitsAsked.isEmpty());
        QCOMPARE(codexLiveToken(r.f), std::optional<QString>("tok-a"));
    }

    // The quit comes while the usage request that finds B's token expired is out: nothing
    // holds it, and the renewal that follows sends no grant, so B keeps a login whose refresh
    // token is not spent, and the next start renews it. The same between the answer to the
    // session's save and the session's end.
    void noGrantOnceTheQuitWasAsked_data()
    {
        QTest::addColumn<QuitWay>("way");
        QTest::addColumn<bool>("codex");
        QTest::newRow("quit / claude") << QuitWay::quitEvent << false;
        QTest::newRow("quit / codex") << QuitWay::quitEvent << true;
        QTest::newRow("session saved / claude") << QuitWay::sessionEnd << false;
        QTest::newRow("session saved / codex") << QuitWay::sessionEnd << true;
    }
    void noGrantOnceTheQuitWasAsked()
    {
        QFETCH(QuitWay, way);
        QFETCH(bool, codex);
        ExpiredStoredLogin r(codex);
        const std::shared_ptr<HttpGate> expiry = r.holdExpiry();
        AppState& state = r.makeState();
        CountedQuit app(state);
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(expiry->reached(), 20000);

        if (way == QuitWay::quitEvent) {
            app.request();
            QCOMPARE(app.quits, 1);
        } else {
            sessionSaves();
            QCOMPARE(app.quits, 0);
        }
        expiry->release();
        QVERIFY(r.f.run(std::move(cycle)));
        QCOMPARE(r.grants(), 0);
        QCOMPARE(r.storedAccessToken(), std::optional<QString>("tok-b"));
        if (way == QuitWay::sessionEnd) {
            QVERIFY(r.f.home.logText().contains(json::uuidText(r.b.id).toUtf8() +
                                                " not renewed yet: the session's save holds new work back"));
            sessionDies();
            QCOMPARE(app.quits, 1);
            // What the hold put off is not done once the session ends.
            QVERIFY(r.f.waitForFlows());
            QCOMPARE(r.grants(), 0);
            QVERIFY(r.f.home.logText().contains("[quit] Not done: " + r.renewalName()));
        } else {
            QVERIFY(r.f.home.logText().contains(json::uuidText(r.b.id).toUtf8() +
                                                " not renewed: the app is quitting; its stored login stays"));
        }

        r.nextStartReadsTheRenewedLogin();
    }

    // A renewal that comes due between the answer to a save and the hold's end shows no
    // error: it is owed, not failed, and renews as the hold ends.
    void aRenewalHeldBackRenewsOnceTheHoldEnds_data()
    {
        QTest::addColumn<bool>("codex");
        QTest::newRow("claude") << false;
        QTest::newRow("codex") << true;
    }
    void aRenewalHeldBackRenewsOnceTheHoldEnds()
    {
        QFETCH(bool, codex);
        ExpiredStoredLogin r(codex);
        const std::shared_ptr<HttpGate> expiry = r.holdExpiry();
        AppState& state = r.makeState();
        CountedQuit app(state);
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(expiry->reached(), 20000);
        sessionSaves();
        expiry->release();
        QVERIFY(r.f.run(std::move(cycle)));
        QCOMPARE(r.grants(), 0);
        const auto errorOfB = [&] {
            const AppState::ErrorMap& errors = codex ? state.codexUsageErrors() : state.accountUsageErrors();
            return errors.contains(r.b.id) ? std::optional(errors.value(r.b.id).message) : std::nullopt;
        };
        QVERIFY2(!errorOfB(), qPrintable(errorOfB().value_or(QString())));

        QWidget somewhere;
        QTest::keyClick(&somewhere, Qt::Key_Space); // the user acts: the hold ends
        QVERIFY(!state.isNewWorkHeld());
        QVERIFY(r.f.waitForFlows());
        QCOMPARE(r.grants(), 1);
        QCOMPARE(r.storedAccessToken(), std::optional<QString>("tok-b2"));
        QVERIFY2(!errorOfB(), qPrintable(errorOfB().value_or(QString())));
        if (codex)
            QCOMPARE(state.codexUsage().value(r.b.id).primary.value_or(CodexUsage::Window{}).usedPercent,
                     30.0);
        else
            QCOMPARE(state.accountUsage().value(r.b.id).fiveHour->utilization, 30.0);
        QCOMPARE(app.quits, 0);
    }

    // While the save waits before its answer (here for a renewal's grant) the views offer no
    // switch and say what the save waits for; a switch asked all the same is refused, the
    // user is told why and the log names the save, not a quit. After the answer the switch is
    // offered again: the user's click ends the hold.
    void aSwitchAskedWhileTheSaveWaitsSaysWhy()
    {
        ExpiredStoredLogin r(false);
        const std::shared_ptr<HttpGate> renewal = r.holdRenewal();
        AppState& state = r.makeState();
        CountedQuit app(state);
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(renewal->reached(), 20000);
        bool offered = true;
        bool saving = false;
        bool switched = true;
        QStringList waits;
        std::optional<QString> told;
        QTimer::singleShot(0, [&] {
            offered = state.offersCredentialActions();
            saving = state.isSessionSaving();
            waits = state.quitWaitsShown();
            switched = r.f.run(state.switchClaude(r.b, false));
            told = state.errorMessage();
            renewal->release();
        });
        sessionSaves();
        QVERIFY(!offered);
        QVERIFY(saving);
        QCOMPARE(waits.size(), 1);
        QVERIFY(!switched);
        QCOMPARE(state.activeAccount()->id, r.live.id);
        QVERIFY2(told && told->contains("the desktop session is being saved"), qPrintable(told.value_or("")));
        const QByteArray log = r.f.home.logText();
        QVERIFY(log.contains("[switchTo] Skipped: the session's save holds new work back"));
        QVERIFY(!log.contains("Skipped: the app is quitting"));

        QVERIFY(!state.isSessionSaving());
        QVERIFY(state.offersCredentialActions());
        QVERIFY(r.f.run(std::move(cycle)));
        QCOMPARE(app.quits, 0);
    }

    // A save while a switch runs its refresh step, after its writes: the desktop app is not
    // asked to close during the hold, and follows the account once the hold ends.
    void theDesktopAppFollowsOnceTheSavesHoldEnds()
    {
        DesktopOnAnotherFolder t;
        QVERIFY(t.cycleRan());
        CountedQuit app(*t.state);
        std::shared_ptr<HttpGate> refreshing;
        t.f.setUsage("tok-B", AppStateFixture::usageJson(10, 20).heldBy(refreshing));
        QCoro::Task<bool> switching = t.state->switchClaude(t.bob, true);
        QTRY_VERIFY_WITH_TIMEOUT(refreshing->reached(), 20000);
        QVERIFY(t.state->quitWaitsFor().isEmpty());
        sessionSaves();
        refreshing->release();
        QVERIFY(t.f.run(std::move(switching)));
        QVERIFY(t.f.claudeDesktop->quitsAsked.isEmpty());
        QVERIFY(t.f.claudeDesktop->launches.isEmpty());
        QVERIFY(t.f.home.logText().contains(
            "[follow] The session's save holds new work back; the desktop app follows once the hold ends"));

        QWidget somewhere;
        QTest::keyClick(&somewhere, Qt::Key_Space);
        QVERIFY(t.f.waitForFlows());
        QVERIFY2(t.launchedOnBobsFolder(), qPrintable(t.f.claudeDesktop->launches.value(0).join(' ')));
        QVERIFY(!t.state->isSwitching());
        QVERIFY(!t.state->errorMessage());
        QCOMPARE(app.quits, 0);
    }

    // The desktop app was asked to quit so that it starts on Bob's folder: the quit waits
    // until it runs again there, so the app the user had open is not left closed. What it
    // waits for is named by the step the app is at: closing, then starting.
    void quitWhileTheDesktopAppCloses_data()
    {
        QTest::addColumn<bool>("opening");
        QTest::newRow("switch") << false;
        QTest::newRow("Open Claude desktop as") << true;
    }
    void quitWhileTheDesktopAppCloses()
    {
        QFETCH(bool, opening);
        DesktopOnAnotherFolder t;
        QVERIFY(t.cycleRan());
        CountedQuit app(*t.state);
        t.f.claudeDesktop->holdQuits();
        QCoro::Task<void> move = t.moveToBob(opening);
        QTRY_VERIFY_WITH_TIMEOUT(t.f.claudeDesktop->quitHeld, 20000);
        QCOMPARE(t.state->quitWaitsFor(),
                 QStringList{"the desktop app closing to start on the folder of bob@example.com"});

        app.request();
        QCOMPARE(app.quits, 0);
        QVERIFY(app.quit.orderly().isWaiting());
        QVERIFY(t.f.home.logText().contains(
            "[quit] Waiting for: the desktop app closing to start on the folder of bob@example.com"));
        QCOMPARE(t.state->quitWaitsShown().size(), 1);
        QVERIFY2(t.state->quitWaitsShown().first().startsWith(
                     "The Claude desktop app closing, to start again on the folder of b"),
                 qPrintable(t.state->quitWaitsShown().first()));
        QVERIFY(t.f.claudeDesktop->launches.isEmpty());

        const QString launchGo = t.f.home.filePath("launch-go");
        t.f.claudeDesktop->holdLaunchUntil = launchGo;
        t.f.claudeDesktop->releaseQuits();
        QTRY_VERIFY_WITH_TIMEOUT(t.f.claudeDesktop->launchHeld, 20000);
        QCOMPARE(t.state->quitWaitsFor(),
                 QStringList{"the desktop app starting on the folder of bob@example.com"});
        QVERIFY2(t.state->quitWaitsShown().value(0).startsWith(
                     "The Claude desktop app starting on the folder of b"),
                 qPrintable(t.state->quitWaitsShown().value(0)));
        QCOMPARE(app.quits, 0);
        t.f.home.writeFile("launch-go", "");
        QTRY_COMPARE_WITH_TIMEOUT(app.quits, 1, 20000);
        QVERIFY2(t.launchedOnBobsFolder(), qPrintable(t.f.claudeDesktop->launches.value(0).join(' ')));
        t.f.run(std::move(move));
        QVERIFY(!t.state->isSwitching());
    }

    // The desktop app may take all of its 15 s to close: the quit's wait covers them and the
    // start on the new folder after, so a quit asked meanwhile does not leave it closed.
    void theQuitWaitsAsLongAsTheDesktopAppMayTakeToClose()
    {
        DesktopOnAnotherFolder t;
        QVERIFY(t.cycleRan());
        QuitDeadline::TimePoint now{std::chrono::hours(1)};
        const QuitDeadline::TimePoint requested = now;
        TerminationSignals termination;
        int quits = 0;
        AppQuit app(
            *t.state, termination, [&quits] { ++quits; }, OrderlyQuit::defaultLimit, [&now] { return now; });
        t.f.claudeDesktop->holdQuits();
        QCoro::Task<void> move = t.moveToBob(false);
        QTRY_VERIFY_WITH_TIMEOUT(t.f.claudeDesktop->quitHeld, 20000);
        app.request(QStringLiteral("Received SIGTERM"));
        QTimer* limit = app.orderly().findChild<QTimer*>();
        QVERIFY(limit);

        // Its time to close runs out (it was asked before the quit was).
        now = requested + ClaudeDesktopService::defaultQuitTimeout;
        QVERIFY(QMetaObject::invokeMethod(limit, "timeout"));
        QCOMPARE(quits, 0);
        QVERIFY(app.orderly().isWaiting());
        t.f.claudeDesktop->releaseQuits();
        QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 20000);
        QVERIFY2(t.launchedOnBobsFolder(), qPrintable(t.f.claudeDesktop->launches.value(0).join(' ')));
        t.f.run(std::move(move));
    }

    // Two instances on other folders that each take 9 s to close: closed one after another
    // they would outlast the quit's wait, and both would end closed with none started again.
    // The follow asks both at once, and the app starts on Bob's folder before the limit.
    void theQuitWaitsForEveryInstanceTheFollowCloses()
    {
        DesktopOnAnotherFolder t;
        t.f.claudeDesktop->running.append(ClaudeDesktopInstance{4243, t.open.bundleURL, "Claude-carol"});
        QVERIFY(t.cycleRan());
        QuitDeadline::TimePoint now{std::chrono::hours(1)};
        const QuitDeadline::TimePoint requested = now;
        TerminationSignals termination;
        int quits = 0;
        AppQuit app(
            *t.state, termination, [&quits] { ++quits; }, OrderlyQuit::defaultLimit, [&now] { return now; });
        t.f.claudeDesktop->holdQuits();
        QCoro::Task<void> move = t.moveToBob(false);
        QTRY_VERIFY_WITH_TIMEOUT(t.f.claudeDesktop->quitHeld, 20000);
        app.request(QStringLiteral("Received SIGTERM"));
        QVERIFY(app.orderly().isWaiting());

        now = requested + std::chrono::seconds(9);
        t.f.claudeDesktop->closeAskedQuits();
        // Started on Bob's folder, or (asked one after another) the second still closing.
        QTRY_VERIFY_WITH_TIMEOUT(
            !t.f.claudeDesktop->launches.isEmpty() ||
                (t.f.claudeDesktop->quitsAsked.size() == 2 && t.f.claudeDesktop->quitHeld),
            20000);
        now = requested + OrderlyQuit::defaultLimit - OrderlyQuit::endLimit;
        QVERIFY(QMetaObject::invokeMethod(app.orderly().findChild<QTimer*>(), "timeout"));
        QCOMPARE(quits, 1);
        QCOMPARE(t.f.claudeDesktop->quitsAsked.size(), 2);
        QVERIFY2(t.launchedOnBobsFolder(), qPrintable(t.f.claudeDesktop->launches.value(0).join(' ')));
        t.f.claudeDesktop->releaseQuits();
        t.f.run(std::move(move));
    }

    // Once the quit was asked, no desktop app is asked to quit: not after the writes of a
    // switch the quit waited for, nor by an opening asked meanwhile.
    void noDesktopAppIsAskedToQuitOnceTheQuitWasAsked_data() { quitWhileTheDesktopAppCloses_data(); }
    void noDesktopAppIsAskedToQuitOnceTheQuitWasAsked()
    {
        QFETCH(bool, opening);
        DesktopOnAnotherFolder t;
        QVERIFY(t.cycleRan());
        CountedQuit app(*t.state);
        if (opening) {
            app.request();
            QCOMPARE(app.quits, 1);
            t.f.run(t.moveToBob(true));
        } else {
            QVERIFY(t.f.startHeldSwitch(t.bob));
            app.request();
            QCOMPARE(app.quits, 0);
            t.f.keychain.releaseReads();
            QTRY_COMPARE_WITH_TIMEOUT(app.quits, 1, 20000);
            QVERIFY(t.f.endHeld());
            QCOMPARE(t.state->activeAccount()->id, t.bob.id);
        }
        QVERIFY(t.f.claudeDesktop->quitsAsked.isEmpty());
        QVERIFY(t.f.claudeDesktop->running == QList<ClaudeDesktopInstance>{t.open});
        QVERIFY(t.f.claudeDesktop->launches.isEmpty());
        QVERIFY(
            t.f.home.logText().contains("[follow] The app is quitting; the desktop app is left as it is"));
        QVERIFY(!t.state->isSwitching());
    }
};

QTEST_MAIN(TestQuitWaits)
#include "TestQuitWaits.moc"
