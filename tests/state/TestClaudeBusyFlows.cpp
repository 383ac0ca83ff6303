/*
 * Holds each Claude flow mid-way (a switch, a new login, a re-authentication, an opening of the
 * desktop app) and tries seven operations against it, each of which either runs or refuses with
 * its log line. A switch or an opening is held inside GatedDesktop's launch while the gate is
 * shut; a login or re-authentication is held on the fixture's parked "auth login" tool call. After
 * the check the gate is opened, the tool is released and the held flow is awaited, so that no
 * credential flag is left set.
 */
#include "AppStateFixture.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>

namespace vondrel {

using namespace test;

namespace {
// A desktop app whose start waits while the gate is closed: a switch that makes the app follow,
// or an opening of the app, holds its flag there.
class GatedDesktop : public FakeClaudeDesktop {
public:
    // While false, every launch is parked in the loop below; tests flip it between steps.
    bool gateOpen = true;
    // Counts launches parked or passing through the gate; waiting reaching 1 tells a test the held
    // flow has arrived.
    int waiting = 0;
    QCoro::Task<void> launch(QString appURL, QStringList arguments) override
    {
        ++waiting;
        // Polls every 10 ms through an awaited single-shot timer, which yields to the event loop
        // so the test keeps running and can open the gate.
        while (!gateOpen) {
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(10);
            co_await tick;
        }
        --waiting;
        // Only then does the base fake run, whose recorded launches the test counts.
        co_await FakeClaudeDesktop::launch(appURL, arguments);
    }
};

// Held names the flow kept open; Operation names what is tried against it.
enum class Held { claudeSwitch, claudeLogin, reauthentication, desktopOpening };
enum class Operation { refresh, switchClaude, login, reauthenticate, addCurrent, openDesktop, label };
} // namespace

// The Claude flows held on a fake tool or app, against every operation that checks (or does
// not check) their flags.
class TestClaudeBusyFlows : public QObject {
    Q_OBJECT

private slots:
    void busyRows_data()
    {
        QTest::addColumn<Held>("held");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QByteArray>("refusal");
        const QByteArray switchRefused = "[switchTo] Skipped: another switch or a login is in progress";
        const QByteArray loginRefused = "[loginNewAccount] Skipped: a switch or another login is in progress";
        const QByteArray reauthRefused = "[reauth] Skipped: a switch or another login is in progress";
        const QByteArray refreshRefused = "[refresh] Skipping: login or profile switch in progress";
        const QList<std::pair<const char*, Held>> holders{{"switch", Held::claudeSwitch},
                                                          {"login", Held::claudeLogin},
                                                          {"re-authentication", Held::reauthentication},
                                                          {"desktop opening", Held::desktopOpening}};
        for (const auto& [name, held] : holders) {
            // A switch and an opening of the app both set the switching flag: a refresh runs under
            // them and opening the app does not, while under a login or re-authentication it is
            // the other way round.
            const bool switching = held == Held::claudeSwitch || held == Held::desktopOpening;
            QTest::addRow("%s / refresh", name)
                << held << Operation::refresh << switching << (switching ? QByteArray() : refreshRefused);
            // Switching, logging in and re-authenticating are refused under every holder, each
            // with its own line.
            QTest::addRow("%s / switch", name) << held << Operation::switchClaude << false << switchRefused;
            QTest::addRow("%s / login", name) << held << Operation::login << false << loginRefused;
            QTest::addRow("%s / re-authenticate", name)
                << held << Operation::reauthenticate << false << reauthRefused;
            // Adding the current login and setting a label run under every holder.
            QTest::addRow("%s / add current login", name)
                << held << Operation::addCurrent << true << QByteArray();
            QTest::addRow("%s / open desktop app", name)
                << held << Operation::openDesktop << !switching << QByteArray();
            QTest::addRow("%s / label", name) << held << Operation::label << true << QByteArray();
        }
    }

    void busyRows()
    {
        QFETCH(Held, held);
        QFETCH(Operation, operation);
        QFETCH(bool, runs);
        QFETCH(QByteArray, refusal);

        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        // Each account has its own desktop data directory; the running instance uses live's, so
        // the app is already running for the live account.
        live.claudeDesktopDataDir = "Claude-live";
        Account b = AppStateFixture::claudeAccount("b@example.com");
        b.claudeDesktopDataDir = "Claude-b";
        f.seedAccounts({live, b});
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.storeBackup(b, "tok-b");
        auto desktop = std::make_shared<GatedDesktop>();
        desktop->installed = "/opt/Claude/claude";
        desktop->running = {ClaudeDesktopInstance{9, "/opt/Claude/claude", "Claude-live"}};
        f.claudeDesktop = desktop;
        AppState& state = f.makeState();
        // A first cycle finds the tool before any flow is held.
        QVERIFY(f.run(state.refreshData())); // the tool is found

        // Kept and awaited at the end: the held flow runs from here on.
        std::optional<QCoro::Task<void>> flow;
        switch (held) {
        case Held::claudeSwitch:
            // With the gate shut, the flow stops inside launch; waiting at 1 shows it got there,
            // and the switching flag is already set.
            desktop->gateOpen = false;
            flow = state.switchAccount(b);
            QTRY_VERIFY(desktop->waiting == 1);
            QVERIFY(state.isSwitching());
            break;
        case Held::desktopOpening:
            desktop->gateOpen = false;
            flow = state.openClaudeDesktop(b);
            QTRY_VERIFY(desktop->waiting == 1);
            QVERIFY(state.isSwitching());
            break;
        case Held::claudeLogin:
            // The fixture's next login yields this account, and the "auth login" call is parked
            // until release.
            f.setLoginResult("new@example.com", "tok-N");
            f.holdTool(f.claude, "auth login");
            flow = state.loginNewAccount();
            QTRY_VERIFY(f.isHeld(f.claude, "auth login"));
            QVERIFY(state.isLoggingIn());
            break;
        case Held::reauthentication:
            f.setLoginResult(b.email, "tok-b2");
            f.holdTool(f.claude, "auth login");
            flow = state.reauthenticateAccount(b);
            QTRY_VERIFY(f.isHeld(f.claude, "auth login"));
            QVERIFY(state.isLoggingIn());
            break;
        }
        QVERIFY(state.isCredentialActionBusy());
        // Counts refresh cycles by their log line, and launches including any still waiting at the
        // gate, so that only work done by the operation changes them.
        const qsizetype cyclesBefore = f.home.logText().count("[refresh] Claude available:");
        const qsizetype launchesBefore = desktop->launches.size() + desktop->waiting;
        // The live account when the operation is asked for: the held switch has marked b.
        const Account other = state.activeAccount()->id == b.id ? live : b;

        bool ran = false;
        switch (operation) {
        case Operation::refresh:
            ran = f.run(state.refreshData());
            // refreshData's result must agree with whether a new cycle line appeared.
            QCOMPARE(f.home.logText().count("[refresh] Claude available:") > cyclesBefore, ran);
            break;
        case Operation::switchClaude:
            ran = f.run(state.switchClaude(other, true));
            break;
        case Operation::login:
            f.run(state.loginNewAccount());
            // A login or re-authentication ran exactly when its refusal line is absent from the
            // log.
            ran = !f.home.logText().contains(refusal);
            break;
        case Operation::reauthenticate:
            f.run(state.reauthenticateAccount(other));
            ran = !f.home.logText().contains(refusal);
            break;
        case Operation::addCurrent:
            f.run(state.addAccount());
            ran = f.home.logText().contains("[addAccount] Current auth: logged in");
            break;
        case Operation::openDesktop:
            // The gate opens only under a login holder, where the launch is expected to go
            // through; under a switch holder it stays shut, and a launch would still show in
            // waiting. It is shut again afterwards.
            desktop->gateOpen = held == Held::claudeLogin || held == Held::reauthentication;
            f.run(state.openClaudeDesktop(b));
            ran = desktop->launches.size() + desktop->waiting > launchesBefore;
            desktop->gateOpen = false;
            break;
        case Operation::label:
            state.updateAccountLabel(b, QStringLiteral("Spare"));
            // b was seeded second, so it sits at index 1.
            ran = state.accounts().at(1).customLabel == QStringLiteral("Spare");
            break;
        }
        QCOMPARE(ran, runs);
        if (!refusal.isEmpty())
            QVERIFY2(f.home.logText().contains(refusal), f.home.logText().constData());

        // Every case set flow, so it can be awaited here once the gate is open and the tool
        // released; the flags must then be clear.
        desktop->gateOpen = true;
        f.release();
        f.run(std::move(*flow));
        QVERIFY(f.waitForFlows());
        QVERIFY(!state.isCredentialActionBusy());
    }
};

} // namespace vondrel

// A main function that runs the test class without a GUI, plus the moc include that the Q_OBJECT
// class needs.
QTEST_GUILESS_MAIN(vondrel::TestClaudeBusyFlows)
#include "TestClaudeBusyFlows.moc"
