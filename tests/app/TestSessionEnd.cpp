// The session manager's save, as Qt hands it to the application: it comes before a log-out
// and for a checkpoint that ends nothing, and a log-out may still be cancelled after it. The
// app answers once nothing a quit would wait for is out and runs on; the session's end comes
// as the application's quit event.

#include "AppStateFixture.h"
#include "AppTestSupport.h"
#include "app/AppQuit.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"
#include "platform/TerminationSignals.h"
#include "popover/AccountRowView.h"
#include "popover/PopoverActions.h"
#include "settings/ProfileDetail.h"
#include "ui/MenuBarConfig.h"
#include "ui/PopoverButton.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QSessionManager>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace vondrel;
using namespace std::chrono_literals;

namespace {

// Alice live and Bob stored, after the first cycle.
struct TwoClaudeAccounts {
    test::AppStateFixture f;
    Account a = test::AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"), true);
    Account b = test::AppStateFixture::claudeAccount(QStringLiteral("bob@example.com"));
    AppState* state = nullptr;

    bool make()
    {
        f.seedAccounts({a, b});
        f.setLiveClaudeLogin(a.email, QStringLiteral("tok-A"));
        if (!f.storeBackup(b, QStringLiteral("tok-B")))
            return false;
        state = &f.makeState();
        return f.waitForFlows() && f.run(state->refreshData());
    }
};

// How the app learns that no end of the session follows the save.
enum class NoEnd { timeRunsOut, userActs };

// Where the press that ends a save's hold lands.
enum class Press { popoverSwitch, settingsActivate, nothing, neverReleased, quitBeforeRelease };

// The live account at 95 %, a at 10 % and b at 40 %, both read; automatic switching on, and
// a profile whose Claude member is b.
struct AutoSwitchDue {
    test::AppStateFixture f;
    Account live = test::AppStateFixture::claudeAccount(QStringLiteral("live@example.com"), true);
    Account a = test::AppStateFixture::claudeAccount(QStringLiteral("a@example.com"));
    Account b = test::AppStateFixture::claudeAccount(QStringLiteral("b@example.com"));
    Profile withB{
        QUuid::createUuid(), QStringLiteral("B"), QStringLiteral("star.fill"), std::nullopt, {}, {}};
    AppState* state = nullptr;

    bool make()
    {
        withB.accountIds = {b.id};
        f.seedAccounts({live, a, b});
        f.seedProfiles({withB});
        f.setLiveClaudeLogin(live.email, QStringLiteral("tok-L"));
        if (!f.storeBackup(a, QStringLiteral("tok-a")) || !f.storeBackup(b, QStringLiteral("tok-b")))
            return false;
        f.setUsage(QStringLiteral("tok-L"), test::AppStateFixture::usageJson(95, 0));
        f.setUsage(QStringLiteral("tok-a"), test::AppStateFixture::usageJson(10, 0));
        f.setUsage(QStringLiteral("tok-b"), test::AppStateFixture::usageJson(40, 0));
        state = &f.makeState();
        // A cycle reads one stored account after the other.
        if (!f.waitForFlows() || !f.run(state->refreshData()))
            return false;
        f.clock.advance(60s);
        if (!f.run(state->refreshData()))
            return false;
        f.defaults->setValue(pref::autoSwitchEnabled.key, true);
        return state->accountUsage().contains(a.id) && state->accountUsage().contains(b.id);
    }
    bool liveHolds(const char* token) const
    {
        return f.home.readFile(QStringLiteral(".claude/.credentials.json")).contains(token);
    }
};

} // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A log-out while a switch is in the middle of its writes: the answer comes after its last
    // write and the app does not end by it; it asks not to be started again by the session
    // (its own autostart entry does that). The session's end then ends it at once.
    void theAnswerComesOnceTheSwitchHasWritten()
    {
        TwoClaudeAccounts t;
        QVERIFY(t.make());
        TerminationSignals termination;
        int quits = 0;
        AppQuit app(*t.state, termination, [&quits] { ++quits; });
        auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        QVERIFY(gui);
        QSessionManager* manager = gui->findChild<QSessionManager*>();
        QVERIFY(manager);
        manager->setRestartHint(QSessionManager::RestartIfRunning);
        QVERIFY(t.f.startHeldSwitch(t.b));

        QTimer::singleShot(0, [&t] { t.f.keychain.releaseReads(); });
        test::sessionSaves();

        QVERIFY(t.f.home.readFile(QStringLiteral(".claude/.credentials.json")).contains("tok-B"));
        QCOMPARE(quits, 0);
        QVERIFY(!t.state->isQuitting());
        QCOMPARE(manager->restartHint(), QSessionManager::RestartNever);
        QVERIFY(t.f.home.logText().contains("[session] Answering once this is done: a switch's writes"));

        test::sessionDies();
        QCOMPARE(quits, 1);
        const QByteArray log = t.f.home.logText();
        QVERIFY(log.contains("[quit] Received the application's quit event"));
        QVERIFY(log.contains("[quit] quitting"));
        QVERIFY(t.f.endHeld());
    }

    // A checkpoint, or a log-out that is cancelled after the save: no end of the session
    // comes. Until the hold ends no switch starts; after it the app works as before.
    void theAppRunsOnWhenNoEndFollows_data()
    {
        QTest::addColumn<NoEnd>("noEnd");
        QTest::newRow("a checkpoint") << NoEnd::timeRunsOut;
        QTest::newRow("a cancelled log-out") << NoEnd::userActs;
    }
    void theAppRunsOnWhenNoEndFollows()
    {
        QFETCH(NoEnd, noEnd);
        TwoClaudeAccounts t;
        QVERIFY(t.make());
        QuitDeadline::TimePoint now{std::chrono::hours(1)};
        TerminationSignals termination;
        int quits = 0;
        AppQuit app(
            *t.state, termination, [&quits] { ++quits; }, OrderlyQuit::defaultLimit, [&now] { return now; });

        test::sessionSaves();
        QCOMPARE(quits, 0);
        QVERIFY(!t.state->isQuitting());
        QVERIFY(t.state->isNewWorkHeld());
        QVERIFY(!t.f.run(t.state->switchClaude(t.b, false)));
        QCOMPARE(t.state->activeAccount()->id, t.a.id);

        if (noEnd == NoEnd::timeRunsOut) {
            auto* holdEnd = app.findChild<QTimer*>(QStringLiteral("holdEnd"));
            QVERIFY(holdEnd && holdEnd->isActive());
            now += AppQuit::saveHold - 1s;
            QVERIFY(QMetaObject::invokeMethod(holdEnd, "timeout"));
            QVERIFY(t.state->isNewWorkHeld());
            now += 1s;
            QVERIFY(QMetaObject::invokeMethod(holdEnd, "timeout"));
        } else {
            QWidget somewhere;
            QTest::keyClick(&somewhere, Qt::Key_Space);
        }
        QVERIFY(!t.state->isNewWorkHeld());
        QVERIFY(t.f.home.logText().contains(noEnd == NoEnd::timeRunsOut
                                                ? "[session] The save's hold ends: no end of the session came"
                                                : "[session] The save's hold ends: the user acts"));

        QVERIFY(t.f.run(t.state->switchClaude(t.b, false)));
        QCOMPARE(t.state->activeAccount()->id, t.b.id);
        QVERIFY(t.f.home.readFile(QStringLiteral(".claude/.credentials.json")).contains("tok-B"));
        QCOMPARE(quits, 0);
        QVERIFY(!t.state->isQuitting());
        // A later end of the session still ends the app.
        test::sessionDies();
        QCOMPARE(quits, 1);
    }

    // The user's press ends a save's hold that put off a due automatic switch. What they
    // click with it runs: Switch in the popover, Activate in the settings window. What the
    // hold put off runs once after it and looks again: the user's own switch is fresh, so no
    // automatic one follows. A press that starts nothing, or whose release never comes,
    // lets the put-off switch run; a quit before the release drops it.
    void theClickThatEndsAHoldRunsBeforeWhatItPutOff_data()
    {
        QTest::addColumn<Press>("press");
        QTest::newRow("popover: Switch") << Press::popoverSwitch;
        QTest::newRow("settings: Activate") << Press::settingsActivate;
        QTest::newRow("a press on nothing") << Press::nothing;
        QTest::newRow("a press never released") << Press::neverReleased;
        QTest::newRow("the quit before the release") << Press::quitBeforeRelease;
    }
    void theClickThatEndsAHoldRunsBeforeWhatItPutOff()
    {
        QFETCH(Press, press);
        AutoSwitchDue t;
        QVERIFY(t.make());
        AppState& state = *t.state;
        TerminationSignals termination;
        int quits = 0;
        AppQuit app(*t.state, termination, [&quits] { ++quits; });
        test::sessionSaves();
        QVERIFY(state.isNewWorkHeld());
        t.f.clock.advance(60s);
        t.f.run(state.refreshAndEvaluateAutoSwitch());
        QCOMPARE(state.activeAccount()->id, t.live.id);
        const QByteArray putOff = "the automatic switch's evaluation";
        QVERIFY(t.f.home.logText().contains("[session] Put off until the save's hold ends: " + putOff));

        // The views as the user finds them after the save's answer.
        PopoverActions actions(&state, nullptr);
        MenuBarConfig menuBar(*t.f.defaults);
        PopoverEnvironment environment{actions, t.f.clock, *t.f.defaults, menuBar, QTimeZone::utc()};
        AccountRowView row(environment, t.b);
        row.setSnapshot(PopoverSnapshot::from(state));
        connect(&actions, &PopoverActions::snapshotChanged, &row, &AccountRowView::setSnapshot);
        ProfileDetail editor(state, t.withB, false);
        QWidget nothing;
        QWidget* target = press == Press::popoverSwitch      ? static_cast<QWidget*>(row.switchButton())
                          : press == Press::settingsActivate ? editor.activationButton()
                                                             : &nothing;
        target->window()->show();
        QVERIFY(target->isEnabled());

        QTest::mousePress(target, Qt::LeftButton);
        QVERIFY(!state.isNewWorkHeld());
        QVERIFY(t.f.home.logText().contains("[session] The save's hold ends: the user acts"));
        // The release comes a moment later: by then what the press started runs.
        QTRY_VERIFY_WITH_TIMEOUT(
            state.isSwitching() || (!state.isEvaluatingAutoSwitch() && !state.isRefreshing()), 20000);
        if (press == Press::neverReleased)
            QVERIFY(
                QMetaObject::invokeMethod(app.findChild<QTimer*>(QStringLiteral("usersPress")), "timeout"));
        else if (press == Press::quitBeforeRelease)
            app.request(QStringLiteral("Received SIGTERM"));
        if (press != Press::neverReleased)
            QTest::mouseRelease(target, Qt::LeftButton);
        QVERIFY(t.f.waitForFlows());
        QTRY_VERIFY_WITH_TIMEOUT(!state.isCredentialActionBusy() && actions.running() == 0, 20000);
        QVERIFY(t.f.waitForFlows());

        const QByteArray log = t.f.home.logText();
        const QByteArray ran = "[session] Now doing what the hold put off: " + putOff;
        if (press == Press::quitBeforeRelease) {
            QCOMPARE(quits, 1);
            QVERIFY(!log.contains(ran));
            QVERIFY(log.contains("[quit] Not done: " + putOff));
            QCOMPARE(state.activeAccount()->id, t.live.id);
            QVERIFY(t.liveHolds("tok-L"));
            return;
        }
        QCOMPARE(log.count(ran), 1);
        QVERIFY2(!log.contains("Skipped"), log.constData());
        const bool userSwitches = press == Press::popoverSwitch || press == Press::settingsActivate;
        if (userSwitches) {
            QCOMPARE(state.activeAccount()->id, t.b.id);
            QVERIFY(t.liveHolds("tok-b"));
            const qsizetype usersSwitch =
                log.indexOf("[switchTo] ===== Switching from live@example.com to b@example.com");
            QVERIFY(usersSwitch >= 0);
            QVERIFY(log.indexOf(ran) > usersSwitch);
            QVERIFY(!log.contains("[autoSwitch] Switching to"));
            if (press == Press::settingsActivate)
                QCOMPARE(state.activeProfileId(), std::optional(t.withB.id));
        } else {
            QCOMPARE(state.activeAccount()->id, t.a.id);
            QVERIFY(t.liveHolds("tok-a"));
            QVERIFY(log.contains("[autoSwitch] Switching to " + json::uuidText(t.a.id).toUtf8()));
        }
        QCOMPARE(quits, 0);
        QVERIFY(!state.isQuitting());
    }

    // A session manager that saves every 60 s: the hold does not start anew with each save.
    // It ends within holdBound of the save that began it; the save that comes in the rest
    // after it holds nothing past its answer, so a switch asked then goes through; a later
    // save holds again.
    void savesEvery60sHoldWithinTheBound()
    {
        TwoClaudeAccounts t;
        QVERIFY(t.make());
        QuitDeadline::TimePoint now{std::chrono::hours(1)};
        const QuitDeadline::TimePoint first = now;
        TerminationSignals termination;
        int quits = 0;
        AppQuit app(
            *t.state, termination, [&quits] { ++quits; }, OrderlyQuit::defaultLimit, [&now] { return now; });
        auto* holdEnd = app.findChild<QTimer*>(QStringLiteral("holdEnd"));
        QVERIFY(holdEnd);
        static_assert(AppQuit::holdBound >= AppQuit::saveHold && AppQuit::holdBound < 2 * AppQuit::saveHold);

        test::sessionSaves();
        now += 60s;
        test::sessionSaves();
        QVERIFY(t.state->isNewWorkHeld());
        now = first + AppQuit::holdBound - 1s;
        QVERIFY(QMetaObject::invokeMethod(holdEnd, "timeout"));
        QVERIFY(t.state->isNewWorkHeld());
        now = first + AppQuit::holdBound;
        QVERIFY(QMetaObject::invokeMethod(holdEnd, "timeout"));
        QVERIFY(!t.state->isNewWorkHeld());
        QVERIFY(t.f.home.logText().contains(
            "[session] The save's hold ends: it has stood as long as a hold may"));

        now += 1s;
        test::sessionSaves();
        QVERIFY(!t.state->isNewWorkHeld());
        QVERIFY(t.f.run(t.state->switchClaude(t.b, false)));
        QCOMPARE(t.state->activeAccount()->id, t.b.id);

        now = first + AppQuit::holdBound + AppQuit::holdRest;
        test::sessionSaves();
        QVERIFY(t.state->isNewWorkHeld());
        QVERIFY(holdEnd->isActive());
        QCOMPARE(quits, 0);
        test::sessionDies();
        QCOMPARE(quits, 1);
    }
};

QTEST_MAIN(TestSessionEnd)
#include "TestSessionEnd.moc"
