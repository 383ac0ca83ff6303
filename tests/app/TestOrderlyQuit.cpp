#include "TempHome.h"
#include "app/OrderlyQuit.h"
#include "platform/TerminationSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace vondrel;
using namespace std::chrono_literals;

class TestOrderlyQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The signals a session sends reach the event loop instead of ending the process.
    void terminationSignalsArriveThroughTheEventLoop_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void terminationSignalsArriveThroughTheEventLoop()
    {
        QFETCH(int, signal);
        TerminationSignals handlers;
        QVERIFY(handlers.isInstalled());
        QSignalSpy received(&handlers, &TerminationSignals::received);
        QCOMPARE(::raise(signal), 0);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toInt(), signal);
    }

    void quitWaitsForARunningSwitch_data()
    {
        QTest::addColumn<bool>("switching");
        QTest::addColumn<bool>("switchEnds");
        QTest::newRow("nothing runs: at once") << false << false;
        QTest::newRow("a switch runs: once it ends") << true << true;
        QTest::newRow("a switch that never ends: at the limit") << true << false;
    }
    void quitWaitsForARunningSwitch()
    {
        QFETCH(bool, switching);
        QFETCH(bool, switchEnds);
        test::TempHome home;
        bool busy = switching;
        int quits = 0;
        OrderlyQuit quit([&] { return busy; }, [&] { ++quits; }, switchEnds ? 60s : 50ms);
        quit.request(QStringLiteral("Received SIGTERM"));
        QCOMPARE(quits, switching ? 0 : 1);
        QCOMPARE(quit.isWaiting(), switching);
        quit.recheck();
        QCOMPARE(quits, switching ? 0 : 1);
        if (switching && switchEnds) {
            busy = false;
            quit.recheck();
            QCOMPARE(quits, 1);
        }
        QTRY_COMPARE(quits, 1);
        QVERIFY(!quit.isWaiting());
        quit.request(QStringLiteral("Received SIGTERM")); // a second signal changes nothing
        quit.recheck();
        QCOMPARE(quits, 1);
        const QByteArray log = home.logText();
        QVERIFY(log.contains("[quit] Received SIGTERM"));
        QCOMPARE(log.contains("[quit] A switch runs; quitting once it is done"), switching);
        if (switching && !switchEnds)
            QVERIFY(log.contains("quitting anyway"));
    }
};

QTEST_GUILESS_MAIN(TestOrderlyQuit)
#include "TestOrderlyQuit.moc"
