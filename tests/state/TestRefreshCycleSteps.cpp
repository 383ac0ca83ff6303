/*
 * Checks the order of steps in a refresh cycle, its refusals and its timer. The Cycle helper
 * builds a RefreshCycle over the fixture's services and replaces every hook with one that appends
 * a step name to `steps`, so a test can compare the whole sequence with one list. The removals
 * hook starts a second run from inside the first, and the usage step samples `isRunning()`;
 * together they show the cycle refuses to run twice at once. Other tests cover refusal while a
 * login runs, the timer's fallback interval and that restarting the timer leaves a single active
 * timer.
 */
#include "AppStateFixture.h"

#include "state/RefreshCycle.h"

#include <QTest>
#include <QTimer>
#include <cmath>

namespace vondrel {

using namespace test;

namespace {
// The cycle alone over the fixture's services; every step it leaves to its owner is recorded.
struct Cycle {
    AppStateFixture f;
    // Step names in the order the cycle called their hooks; tests compare the whole list, so one
    // extra or misplaced call fails them.
    QStringList steps;
    bool loginRunning = false;
    std::optional<bool> nestedRun; // what a run started from inside a step answered
    // Set only when the "claude usage" step runs, by sampling `isRunning()` part-way through the
    // cycle.
    bool runningDuringSteps = false;
    std::unique_ptr<RefreshCycle> cycle;

    Cycle()
    {
        RefreshCycle::Hooks hooks;
        hooks.loginOrActivationRunning = [this] {
            return loginRunning;
        };
        hooks.begin = [this] {
            steps << "begin";
        };
        hooks.retryPendingRemovals = [this] {
            return removals();
        };
        hooks.setClaudeAvailable = [this](bool available) {
            steps << QStringLiteral("available=%1").arg(available);
        };
        hooks.setBanner = [this](const RefreshCycle::TextRender&) {
            steps << "banner";
        };
        hooks.claudeLiveMoves = [] {
            return quint64(0);
        };
        hooks.updateActiveAccount = [this](AuthStatus) {
            return step("live account");
        };
        hooks.mapDesktopFolders = [this] {
            return step("folders");
        };
        hooks.setProcessListing = [this](const std::optional<QString>& listing) {
            steps << (listing ? "listing" : "no listing");
        };
        hooks.refreshCodex = [this] {
            return step("codex");
        };
        hooks.refreshAntigravity = [this] {
            return step("antigravity");
        };
        hooks.diagnoseClaudeTokens = [this] {
            return step("claude health");
        };
        hooks.putClaudeRenewalLive = [this] {
            return step("claude renewal live");
        };
        hooks.pollClaudeUsage = [this] {
            return step("claude usage");
        };
        hooks.setLastUsageRefresh = [this](const QDateTime&) {
            steps << "refreshed at";
        };
        hooks.publishStatistics = [this](const RefreshCycle::Statistics&) {
            steps << "statistics";
        };
        hooks.publishCost = [this](const CostSummary&, const ActivityStats&) {
            steps << "cost";
        };
        hooks.end = [this] {
            steps << "end";
        };
        hooks.evaluateAutoSwitch = [this] {
            return step("auto switch");
        };
        // Waits for each launched flow on the spot, so whatever the cycle launches has recorded
        // its steps before the test reads the list.
        hooks.launch = [](QCoro::Task<void> flow) {
            QCoro::waitFor(std::move(flow));
        };
        cycle = std::make_unique<RefreshCycle>(RefreshCycle::Services{*f.claudeService, f.claudeBackups,
                                                                      *f.codexService, *f.antigravityService,
                                                                      f.statsParser, *f.parseCache, f.clock},
                                               std::move(hooks));
    }
    // Returns an already finished task, so no step ever suspends the cycle; only "claude usage"
    // also records whether the cycle counts itself as running.
    QCoro::Task<void> step(QString name)
    {
        steps << name;
        if (name == "claude usage")
            runningDuringSteps = cycle->isRunning();
        co_return;
    }
    // Runs just after "begin" and starts a second run while the first is still active; its answer
    // is kept so the first test can expect `false`.
    QCoro::Task<void> removals()
    {
        steps << "removals";
        auto nested = cycle->run();
        nestedRun = co_await nested;
    }
    // Drops every "live account" entry, so the comparison holds however many times that step runs.
    QStringList withoutLiveAccount() const
    {
        QStringList result = steps;
        result.removeAll("live account");
        return result;
    }
};
} // namespace

class TestRefreshCycleSteps : public QObject {
    Q_OBJECT

private slots:
    void stepsRunInTheirOrderOnce()
    {
        Cycle c;
        const QDateTime start = c.f.clock.now();
        c.f.run(c.cycle->runAndEvaluateAutoSwitch());

        // `setProcessListing` is expected twice: with a listing after "folders", then with none
        // after "antigravity".
        QCOMPARE(c.withoutLiveAccount(),
                 (QStringList{"begin", "removals", "available=1", "folders", "listing", "codex",
                              "antigravity", "no listing", "claude health", "claude renewal live",
                              "claude usage", "refreshed at", "statistics", "cost", "end", "auto switch"}));
        QCOMPARE(c.nestedRun, std::optional(false)); // a second cycle is refused while one runs
        QVERIFY(c.runningDuringSteps);
        QVERIFY(!c.cycle->isRunning());
        QVERIFY(c.cycle->lastStart() >= start);
        // Logged by the nested run that `removals()` starts and that is then refused.
        QVERIFY(c.f.home.logText().contains("[refresh] Skipping: refresh already in progress"));
    }

    void refusedWhileALoginRuns()
    {
        Cycle c;
        c.loginRunning = true;
        // With `loginRunning` set, neither entry point records a step, and `lastStart()` keeps its
        // epoch-zero initial value.
        QCOMPARE(c.f.run(c.cycle->run()), false);
        c.f.run(c.cycle->runAndEvaluateAutoSwitch());
        QVERIFY(c.steps.isEmpty());
        QCOMPARE(c.cycle->lastStart(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    }

    void timerInterval_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("expectedMs");
        QTest::newRow("a minute") << 60.0 << qint64(60000);
        // Both zero and NaN fall back to 300000 ms (300 s), while 60.0 maps directly to 60000 ms.
        QTest::newRow("zero falls back") << 0.0 << qint64(300000);
        QTest::newRow("not a number falls back") << std::nan("") << qint64(300000);
    }

    void timerInterval()
    {
        QFETCH(double, seconds);
        QFETCH(qint64, expectedMs);
        Cycle c;
        // No interval is reported before the first `startTimer` call.
        QCOMPARE(c.cycle->timerInterval(), std::nullopt);
        c.cycle->startTimer(seconds);
        QCOMPARE(c.cycle->timerInterval(), std::optional(std::chrono::milliseconds(expectedMs)));
        QVERIFY(c.steps.isEmpty()); // nothing runs at the call
    }

    void intervalChangeLeavesOneTimer()
    {
        Cycle c;
        c.cycle->startTimer(300);
        c.cycle->startTimer(60);
        // Counts the QTimer children of the cycle; after going from 300 s to 60 s, exactly one is
        // active, and it uses the new 60000 ms.
        const QList<QTimer*> timers = c.cycle->findChildren<QTimer*>();
        QCOMPARE(std::count_if(timers.cbegin(), timers.cend(), [](QTimer* t) { return t->isActive(); }), 1);
        QCOMPARE(c.cycle->timerInterval(), std::optional(std::chrono::milliseconds(60000)));
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestRefreshCycleSteps)
#include "TestRefreshCycleSteps.moc"
