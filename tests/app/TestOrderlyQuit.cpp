#include "AppStateFixture.h"
#include "FakeTool.h"
#include "HeldFile.h"
#include "TempHome.h"
#include "analytics/PricingService.h"
#include "analytics/SessionParseCacheV2.h"
#include "app/AppQuit.h"
#include "app/OrderlyQuit.h"
#include "claude/ClaudeService.h"
#include "platform/BoundedFile.h"
#include "platform/CapturedProcess.h"
#include "platform/TerminationSignals.h"
#include "platform/WorkerPool.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>
#include <memory>

using namespace vondrel;
using namespace std::chrono_literals;

namespace {

// Alive and not a zombie waiting to be reaped.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

// A live Claude account whose login is in the tool and a second one captured in the store;
// one cycle has run, so the tool's path is chosen and no later run probes it.
struct ClaudeSwitchFixture {
    test::AppStateFixture f;
    Account a = test::AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"), true);
    Account b = test::AppStateFixture::claudeAccount(QStringLiteral("bob@example.com"));
    AppState* state = nullptr;
    TerminationSignals termination;
    // The app's own quit, ending the event loop by counting.
    std::unique_ptr<AppQuit> appQuit;
    OrderlyQuit* quit = nullptr;
    int quits = 0;

    explicit ClaudeSwitchFixture(std::chrono::milliseconds limit = OrderlyQuit::defaultLimit)
    {
        f.seedAccounts({a, b});
        f.setLiveClaudeLogin(a.email, QStringLiteral("tok-A"));
        f.storeBackup(b, QStringLiteral("tok-B"));
        state = &f.makeState();
        appQuit = std::make_unique<AppQuit>(
            *state, termination, [this] { ++quits; }, limit);
        quit = &appQuit->orderly();
    }
    bool cycleRan() { return f.waitForFlows() && f.run(state->refreshData()); }
};

// A valid statistics file big enough that reading it takes a while, yet within its limit.
QByteArray bigStatsCache()
{
    QByteArray rows;
    const QByteArray row =
        R"({"date": "2026-03-09", "messageCount": 12, "sessionCount": 2, "toolCallCount": 30},)";
    const qsizetype count = BoundedFile::Limit::claudeStats / row.size() - 1;
    rows.reserve(row.size() * count);
    for (qsizetype i = 0; i < count; ++i)
        rows += row;
    rows.chop(1);
    return R"({"version": 2, "dailyActivity": [)" + rows + "]}";
}

// Logs enough that reading their saved cache takes a while.
void writeManyLogs(test::TempHome& home)
{
    QByteArray log;
    for (int i = 0; i < 40; ++i)
        log +=
            QStringLiteral(R"({"type":"assistant","timestamp":"2026-03-0%1T08:00:%2.000Z","requestId":"r%3",)"
                           R"("message":{"id":"m%3","model":"claude-sonnet-4-5","content":[],)"
                           R"("usage":{"input_tokens":%4,"output_tokens":5}}})")
                .arg(1 + i % 9)
                .arg(10 + i)
                .arg(i)
                .arg(100 + i)
                .toUtf8() +
            "\n";
    for (int i = 0; i < 400; ++i)
        home.writeFile(QStringLiteral(".claude/projects/p%1/s%2.jsonl").arg(i % 20).arg(i), log);
}

} // namespace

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
        QCOMPARE(log.contains("[quit] Work that must not be cut short runs; quitting once it is done"),
                 switching);
        if (switching && !switchEnds)
            QVERIFY(log.contains("quitting anyway"));
    }

    // Every wait of a quit is counted from its request: a switch holds the event loop until
    // the work after it has its share left, and that work never goes past the limit.
    void deadlineIsCountedFromTheRequest_data()
    {
        QTest::addColumn<int>("atMs");         // since the request
        QTest::addColumn<int>("switchLeftMs"); // how long the switch may still hold the loop
        QTest::addColumn<int>("workEndMs");    // when the work after a loop ended now must be done
        QTest::newRow("at the request") << 0 << 12500 << 2500;
        QTest::newRow("a second in") << 1000 << 11500 << 3500;
        QTest::newRow("the switch's wait over") << 12500 << 0 << 15000;
        QTest::newRow("a late timer") << 12600 << 0 << 15000;
        QTest::newRow("past the limit") << 16000 << 0 << 15000;
    }
    void deadlineIsCountedFromTheRequest()
    {
        QFETCH(int, atMs);
        QFETCH(int, switchLeftMs);
        QFETCH(int, workEndMs);
        const QuitDeadline::TimePoint start{std::chrono::hours(1)};
        const QuitDeadline deadline{start, 15000ms, OrderlyQuit::endLimit};
        const auto at = start + std::chrono::milliseconds(atMs);
        QCOMPARE(deadline.switchWaitLeft(at).count(), switchLeftMs);
        QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(deadline.workEnd(at) - start).count(),
                 workEndMs);
        QCOMPARE(deadline.end(), start + std::chrono::milliseconds(15000));
    }

    // A timer that fires before its time does not end the wait: the rest is waited for,
    // still counted from the request, and the work after the loop has its share only.
    void anEarlyTimerDoesNotEndTheWait()
    {
        test::TempHome home;
        QuitDeadline::TimePoint now{std::chrono::hours(1)};
        const QuitDeadline::TimePoint requested = now;
        int quits = 0;
        OrderlyQuit quit([] { return true; }, [&] { ++quits; }, 15000ms, nullptr, [&now] { return now; });
        quit.request(QStringLiteral("Received SIGTERM"));
        QTimer* timer = quit.findChild<QTimer*>();
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 12500);
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);

        now = requested + 11750ms; // a coarse timer's twentieth early
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(quits, 0);
        QVERIFY(quit.isWaiting());
        QCOMPARE(timer->interval(), 750);

        now = requested + 12500ms;
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(quits, 1);
        QVERIFY(home.logText().contains("that work still runs after 12.5 s; quitting anyway"));
        now = requested + 12600ms;
        QCOMPARE(quit.workEnd(), requested + 15000ms);
    }

    // The refresh cycle after a switch does not hold the quit: its last write does.
    void quitDoesNotWaitForTheCycleAfterASwitch()
    {
        ClaudeSwitchFixture t;
        QVERIFY(t.cycleRan());
        t.f.holdTool(t.f.claude, QStringLiteral("--version"));
        QCoro::Task<bool> switching = t.state->switchClaude(t.b, true);
        QTRY_VERIFY_WITH_TIMEOUT(t.f.isHeld(t.f.claude, QStringLiteral("--version")), 20000);
        QVERIFY(t.state->isSwitching());
        QVERIFY(t.f.home.readFile(QStringLiteral(".claude/.credentials.json")).contains("tok-B"));

        t.quit->request(QStringLiteral("Received SIGTERM"));
        QCOMPARE(t.quits, 1);
        QVERIFY(!t.f.home.logText().contains("[quit] Work that must not be cut short runs"));
        t.f.release();
        QVERIFY(QCoro::waitFor(std::move(switching)));
    }

    // A switch in the middle of its writes holds the quit until it is done; a keyring call
    // that never returns holds it until the limit, and the work after the event loop does
    // not wait for that call either.
    void quitWaitsForTheWritesOfASwitch_data()
    {
        QTest::addColumn<bool>("keyringAnswers");
        QTest::newRow("the keyring answers") << true;
        QTest::newRow("the keyring hangs") << false;
    }
    void quitWaitsForTheWritesOfASwitch()
    {
        QFETCH(bool, keyringAnswers);
        ClaudeSwitchFixture t(keyringAnswers ? OrderlyQuit::defaultLimit : 50ms);
        QVERIFY(t.cycleRan());
        QVERIFY(t.f.startHeldSwitch(t.b));
        QCOMPARE(t.state->quitWaitsFor(), QStringList{"a switch's writes"});

        t.quit->request(QStringLiteral("Received SIGTERM"));
        QCOMPARE(t.quits, 0);
        QVERIFY(t.quit->isWaiting());
        if (keyringAnswers) {
            t.f.keychain.releaseReads();
            QTRY_COMPARE_WITH_TIMEOUT(t.quits, 1, 20000);
            QVERIFY(t.f.home.readFile(QStringLiteral(".claude/.credentials.json")).contains("tok-B"));
            QVERIFY(t.quit->endBackgroundWork());
        } else {
            QTRY_COMPARE(t.quits, 1);
            QVERIFY(t.f.home.logText().contains("quitting anyway"));
            // The read is still held: this returns only because it does not wait for it.
            QVERIFY(!t.quit->endBackgroundWork());
            QVERIFY(t.f.keychain.hasHeldRead());
            QVERIFY(t.f.home.logText().contains("[quit] Background work still runs"));
        }
        QVERIFY(t.f.endHeld());
    }

    // Quitting while the cycle reads the tool's statistics on a worker: the state and then
    // the services go while the read runs, and the read must not outlive them.
    void quitWhileTheCycleReadsStatistics()
    {
        auto f = std::make_unique<test::AppStateFixture>();
        const Account a = test::AppStateFixture::claudeAccount(QStringLiteral("alice@example.com"), true);
        f->seedAccounts({a});
        f->setLiveClaudeLogin(a.email, QStringLiteral("tok-A"));
        f->home.writeFile(QStringLiteral(".claude/stats-cache.json"), bigStatsCache());
        AppState& state = f->makeState();
        QVERIFY(f->waitForFlows());
        QSignalSpy usageNoted(&state, &AppState::lastUsageRefreshChanged);
        QCoro::Task<bool> cycle = state.refreshData();
        // Noted right before the read starts.
        QTRY_VERIFY_WITH_TIMEOUT(!usageNoted.isEmpty(), 20000);
        f->state.reset();
        f.reset();
        QVERIFY(!QCoro::waitFor(std::move(cycle)));
    }

    // A restart shows the saved parse cache's figures while the first cycle waits on a tool.
    // A quit before they are shown ends their read at its next step, however slow the machine
    // reads; a quit while the cycle waits holds nothing. Figures that come after the state is
    // gone are dropped.
    void quitWhileARestartShowsTheSavedFigures_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("kept");
        // Held in the price table: the saved figures' read has read the cache by then, the
        // kept figures' read has read nothing yet.
        QTest::newRow("before they are shown") << false << false;
        QTest::newRow("before the kept ones are shown") << false << true;
        QTest::newRow("once they are shown, a tool step running") << true << false;
    }
    void quitWhileARestartShowsTheSavedFigures()
    {
        QFETCH(bool, shown);
        QFETCH(bool, kept);
        auto f = std::make_unique<test::AppStateFixture>();
        writeManyLogs(f->home);
        QVERIFY(f->run(f->makeState().refreshData()));
        const CostSummary cost = f->state->costSummary();
        QCOMPARE(cost.dailyCosts.size(), 9);
        QVERIFY(QFileInfo::exists(f->parseCache->figuresPath()));
        f->destroyState();
        f->parseCache.reset();
        std::unique_ptr<test::HeldFile> prices;
        if (!shown) {
            // The restart's price table comes through a pipe that holds the read until the quit.
            prices = std::make_unique<test::HeldFile>(f->home.filePath(QStringLiteral("held/prices.json")));
            QVERIFY(prices->made());
            f->pricing = std::make_unique<PricingService>(f->endpoints, prices->path(),
                                                          [clock = &f->clock] { return clock->now(); });
        }
        f->parseCache = std::make_unique<SessionParseCacheV2>(*f->pricing, &f->clock);
        if (kept)
            f->parseCache->startLoading(); // as the application does
        const qsizetype restart = f->home.logText().size();
        f->holdTool(f->claude, QStringLiteral("--version"));
        f->state = std::make_unique<AppState>(f->services(), *f->defaults);
        int quits = 0;
        OrderlyQuit quit([&] { return !f->state->quitWaitsFor().isEmpty(); }, [&] { ++quits; });

        if (!shown) {
            QTRY_VERIFY(prices->reached());
            // As after the event loop: nothing is delivered until the state is gone.
            quit.request(QStringLiteral("Received SIGTERM"));
            QCOMPARE(quits, 1);
            // The same table as before the restart, so the kept figures would still count.
            QFile bundle(QStringLiteral(":/litellm-pricing.json"));
            QVERIFY(bundle.open(QIODevice::ReadOnly));
            QVERIFY(prices->release(bundle.readAll()));
            QVERIFY(quit.endBackgroundWork());
            // The read ended at its next step: no kept figures read, nothing summed.
            if (kept) {
                QFuture<std::optional<SessionParseCacheV2::Figures>> figures = f->parseCache->keptFigures();
                QVERIFY(figures.isFinished());
                QVERIFY(!figures.result());
            }
            QVERIFY2(!f->home.logText().mid(restart).contains("costSummary:"),
                     f->home.logText().mid(restart).constData());
            QCOMPARE(f->state->costSummary(), CostSummary::empty());
            f->state.reset();
            f.reset();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            return;
        }
        // The held step ends by the quit alone, however long the figures take to come.
        f->claudeService->setVersionTimeout(std::chrono::hours(1));
        QCoro::Task<bool> cycle = f->state->refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(f->isHeld(f->claude, QStringLiteral("--version")), 20000);
        QTRY_COMPARE(f->state->costSummary(), cost);
        QVERIFY(!f->home.logText().mid(restart).contains("[refresh] Claude available"));
        quit.request(QStringLiteral("Received SIGTERM"));
        QCOMPARE(quits, 1);
        // Ends the held tool; the cycle goes on without it.
        QVERIFY(quit.endBackgroundWork());
        QVERIFY(QCoro::waitFor(std::move(cycle)));
        QVERIFY(!f->state->claudeAvailable());
        QCOMPARE(f->state->costSummary(), cost);
    }

    // Quitting while a tool runs ends its whole process group: the tool and what it
    // started, here a child that ignores SIGTERM.
    void quitEndsTheToolsStillRunning_data()
    {
        QTest::addColumn<bool>("captured");
        QTest::newRow("claude --version") << false;
        QTest::newRow("a captured run") << true;
    }
    void quitEndsTheToolsStillRunning()
    {
        QFETCH(bool, captured);
        test::TempHome home;
        test::FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("claude"));
        const QString pids = home.filePath(QStringLiteral("pids"));
        tool.setBody(QStringLiteral("(trap '' TERM; exec sleep 600) &\n"
                                    "printf '%s %s\\n' $$ $! > '%1.tmp' && mv '%1.tmp' '%1'\n"
                                    "wait\n")
                         .arg(pids));
        CapturedProcess runner;
        QCoro::Task<std::optional<CapturedProcess::Result>> capturedRun;
        QCoro::Task<std::optional<QString>> versionRun;
        if (captured)
            capturedRun = runner.run(tool.path(), {QStringLiteral("--version")}, 600);
        else
            versionRun = ClaudeService::readVersion(tool.path(), 600000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pids), 20000);
        QFile file(pids);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> both = file.readAll().trimmed().split(' ');
        QCOMPARE(both.size(), 2);
        const qint64 leader = both.at(0).toLongLong();
        const qint64 child = both.at(1).toLongLong();
        QVERIFY(isRunning(leader));
        QVERIFY(isRunning(child));

        OrderlyQuit quit([] { return false; }, [] {});
        quit.request(QStringLiteral("Received SIGTERM"));
        QVERIFY(quit.endBackgroundWork());
        QTRY_VERIFY(!isRunning(leader));
        QTRY_VERIFY(!isRunning(child));
        // The runs settle as their tool has ended.
        if (captured)
            QCoro::waitFor(std::move(capturedRun));
        else
            QVERIFY(!QCoro::waitFor(std::move(versionRun)).has_value());
    }
};

QTEST_GUILESS_MAIN(TestOrderlyQuit)
#include "TestOrderlyQuit.moc"
