/*
 * Runs one refresh cycle as a coroutine whose steps always come in the same order. It retries
 * pending removals, reads Claude's availability and login, and maps desktop folders. It then
 * refreshes Codex and Antigravity over one shared process listing, and runs the Claude health,
 * renewal and usage steps over shared store reads. Last, it reads statistics on a worker pool and
 * reads cost from the parse cache. m_isRunning refuses overlapping cycles. Scope guards undo the
 * flag, the listing and the shared reads if the coroutine ends early. startTimer's ticks launch
 * the cycle followed by the auto-switch check.
 */
#include "state/RefreshCycle.h"

#include "analytics/SessionParseCacheV2.h"
#include "analytics/StatsParser.h"
#include "antigravity/AntigravityService.h"
#include "base/BoolText.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/ClaudeBackupStore.h"
#include "codex/CodexService.h"
#include "platform/Clock.h"
#include "platform/DesktopApps.h"
#include "platform/ProcessTable.h"
#include "state/StateHelpers.h"

#include <QCoroFuture>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <limits>

namespace vondrel {

// The epoch start stands for "no cycle started yet".
RefreshCycle::RefreshCycle(Services services, Hooks hooks)
    : m_services(services), m_hooks(std::move(hooks)), m_lastStart(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
}

QCoro::Task<bool> RefreshCycle::run()
{
    if (m_hooks.loginOrActivationRunning()) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[refresh] Skipping: login or profile switch in progress"));
        co_return false;
    }
    // The flag is set before the first await, so a cycle launched by a tick during any await of
    // this one is refused.
    if (m_isRunning) {
        FileLog::info(logcat::kAppState, QStringLiteral("[refresh] Skipping: refresh already in progress"));
        co_return false;
    }
    m_isRunning = true;
    // Recorded at the start, even for a cycle that later stops early.
    m_lastStart = m_services.clock.now();
    m_hooks.begin();
    // Every step handles its own failures; should one not, the refresh flag must still
    // clear, or every later cycle would be refused for the rest of the run.
    auto endCycle = qScopeGuard([self = QPointer<RefreshCycle>(this)] {
        if (self)
            self->m_isRunning = false;
    });

    auto removals = m_hooks.retryPendingRemovals();
    co_await removals;

    const bool available = co_await m_services.claude.isClaudeAvailable();
    m_hooks.setClaudeAvailable(available);
    FileLog::info(logcat::kAppState, QStringLiteral("[refresh] Claude available: ") + boolText(available));

    if (available) {
        std::optional<AuthStatus> status;
        // Snapshot taken before the await and compared after it, to detect a switch that finished
        // meanwhile.
        const quint64 movesBefore = m_hooks.claudeLiveMoves();
        try {
            status = co_await m_services.claude.getAuthStatus();
        } catch (const std::exception&) {
            // On failure the status stays empty, so no account update runs; the same wording goes
            // to the log and the banner.
            const TextRender failure = state::failureWording(std::current_exception());
            FileLog::error(logcat::kAppState, QStringLiteral("[refresh] getAuthStatus failed: ") + failure());
            m_hooks.setBanner(failure);
        }
        // The user's switch or activation ended while the tool answered: its login may be
        // the one the switch replaced, and applying it would mark that account live again.
        if (status && m_hooks.claudeLiveMoves() != movesBefore) {
            FileLog::info(logcat::kAppState,
                          QStringLiteral("[refresh] Live Claude account changed while its login was read; "
                                         "not applying the answer"));
            status.reset();
        }
        if (status) {
            auto update = m_hooks.updateActiveAccount(*status);
            co_await update;
        }
    }

    auto folders = m_hooks.mapDesktopFolders();
    co_await folders;
    // The Codex and Antigravity session counts read one listing of the processes.
    auto dropListing = qScopeGuard([self = QPointer<RefreshCycle>(this)] {
        if (self)
            self->m_hooks.setProcessListing(std::nullopt);
    });
    // Only when both services read the same proc root is one listing shared; otherwise none is set
    // and each count reads on its own.
    if (m_services.codex.procRoot() == m_services.antigravity.procRoot()) {
        const QString root = m_services.codex.procRoot();
        auto reading = QtConcurrent::run([root] { return ProcessTable::listing(root); });
        std::optional<QString> listing = co_await reading;
        // An unreadable listing counts nothing, as each count would on its own.
        m_hooks.setProcessListing(listing ? std::move(listing) : std::optional<QString>(QString()));
    }
    // Their desktop-app checks read /proc once.
    SharedProcessListing processes;
    auto codex = m_hooks.refreshCodex();
    co_await codex;
    auto antigravity = m_hooks.refreshAntigravity();
    co_await antigravity;
    processes.close();
    // The guard is dismissed and the listing dropped directly, which has the same effect as the
    // guard on this path.
    dropListing.dismiss();
    m_hooks.setProcessListing(std::nullopt);
    // The health check and the usage fetch look up every Claude account: one store read.
    m_services.claudeBackups.shareReads();
    auto unshare = qScopeGuard([self = QPointer<RefreshCycle>(this)] {
        if (self)
            self->m_services.claudeBackups.endSharedReads();
    });
    auto health = m_hooks.diagnoseClaudeTokens();
    co_await health;
    auto renewal = m_hooks.putClaudeRenewalLive();
    co_await renewal;
    auto polling = m_hooks.pollClaudeUsage();
    co_await polling;
    unshare.dismiss();
    m_services.claudeBackups.endSharedReads();
    // Stamped after polling ends, not at the cycle's start.
    m_hooks.setLastUsageRefresh(m_services.clock.now());

    StatsParser* parser = &m_services.stats;
    const QPointer<RefreshCycle> alive(this);
    // The job captures only the parser, not the cycle, and runs on the cycle's own pool.
    QFuture job = QtConcurrent::run(m_jobs.pool(), [parser] {
        Statistics result;
        result.summary = parser->getUsageSummary();
        result.recent = parser->getRecentActivity(7);
        result.sessions = parser->getActiveSessions();
        return result;
    });
    const Statistics statistics = co_await job;
    // A quit destroys the cycle after waiting for the read.
    if (!alive)
        co_return false;
    m_hooks.publishStatistics(statistics);

    // Rescanning first makes the cost and today's activity read the same, current files.
    co_await m_services.parseCache.refreshFromFilesystem();
    CostSummary cost = co_await m_services.parseCache.costSummary();
    ActivityStats activity = co_await m_services.parseCache.activityStatsToday();
    // Copied out before the structs are moved into publishCost, for the log line below.
    const double todayCost = cost.todayCost;
    const auto turns = activity.conversationTurns;
    m_hooks.publishCost(std::move(cost), std::move(activity));

    FileLog::info(logcat::kAppState,
                  QStringLiteral("[refresh] Usage: weekly=%1 msgs, %2 active sessions, today=$%3 turns=%4")
                      .arg(statistics.summary.weeklyMessages)
                      .arg(statistics.sessions.size())
                      .arg(QString::asprintf("%.2f", todayCost))
                      .arg(turns));

    m_hooks.end();
    m_isRunning = false;
    endCycle.dismiss();
    co_return true;
}

QCoro::Task<void> RefreshCycle::runAndEvaluateAutoSwitch()
{
    // Awaited into a name: GCC 12 mishandles a task awaited inside a condition.
    const bool ran = co_await run();
    // A refused cycle returns false, so no auto-switch follows it.
    if (ran) {
        auto evaluation = m_hooks.evaluateAutoSwitch();
        co_await evaluation;
    }
}

void RefreshCycle::startTimer(double seconds)
{
    // The old timer is stopped and deleted first, so only one timer ever ticks.
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    // NaN, infinity, zero and negative values all fall back to 300 s.
    if (!std::isfinite(seconds) || seconds <= 0) {
        FileLog::warn(logcat::kAppState,
                      QStringLiteral("[startAutoRefresh] Interval %1 is not usable; using 300 s")
                          .arg(QString::number(seconds)));
        seconds = 300;
    }
    // QTimer counts whole milliseconds in an int.
    const double ms = std::clamp(std::round(seconds * 1000.0), 1.0, double(std::numeric_limits<int>::max()));
    // Parented to the cycle, so Qt deletes the timer with it.
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::CoarseTimer);
    m_timer->setInterval(std::chrono::milliseconds(qint64(ms)));
    connect(m_timer, &QTimer::timeout, this, [self = QPointer<RefreshCycle>(this)] {
        if (!self)
            return;
        // The tick does not wait for the cycle; a tick while a cycle still runs launches one that
        // run() refuses.
        self->m_hooks.launch(self->runAndEvaluateAutoSwitch());
    });
    // QTimer repeats by default, and its first tick comes one interval after this call.
    m_timer->start();
}

std::optional<std::chrono::milliseconds> RefreshCycle::timerInterval() const
{
    // No timer before the first startTimer call.
    if (!m_timer)
        return std::nullopt;
    return m_timer->intervalAsDuration();
}

} // namespace vondrel
