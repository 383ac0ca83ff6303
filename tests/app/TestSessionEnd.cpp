// The session manager's save, as Qt hands it to the application: it comes before a log-out
// and for a checkpoint that ends nothing, and a log-out may still be cancelled after it. The
// app answers once nothing a quit would wait for is out and runs on; the session's end comes
// as the application's quit event.

#include "AppStateFixture.h"
#include "AppTestSupport.h"
#include "app/AppQuit.h"
#include "platform/TerminationSignals.h"

#include <QGuiApplication>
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
