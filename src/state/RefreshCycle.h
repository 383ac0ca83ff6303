#pragma once

#include "claude/ClaudeService.h"
#include "core/ActivityStats.h"
#include "core/CostSummary.h"
#include "core/SessionInfo.h"
#include "core/UsageSummary.h"
#include "platform/WorkerPool.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace vondrel {

class AntigravityService;
class ClaudeBackupStore;
class Clock;
class CodexService;
class SessionParseCacheV2;
class StatsParser;

// One refresh of everything the popover shows, in a fixed order, never two at once, and the
// timer that starts it. The steps that belong to a tool or publish a field are its owner's,
// reached through the hooks; the cycle keeps the order, the guard and the shared reads.
// A QObject so the timer and a cycle cut short by its owner's end can tell it is gone.
class RefreshCycle : public QObject {
public:
    using TextRender = std::function<QString()>;

    struct Statistics {
        UsageSummary summary;
        QList<DailyActivity> recent;
        QList<SessionInfo> sessions;
    };

    struct Hooks {
        // A login of any tool or a profile activation: no cycle starts.
        std::function<bool()> loginOrActivationRunning;
        // The loading flag up and the banner back to what it says without this cycle.
        std::function<void()> begin;
        std::function<QCoro::Task<void>()> retryPendingRemovals;
        std::function<void(bool)> setClaudeAvailable;
        std::function<void(TextRender)> setBanner;
        // Counts each move of the live Claude mark (a switch, a profile activation, a sign-in):
        // an answer of the tool read across one is older than the mark and is not applied.
        std::function<quint64()> claudeLiveMoves;
        std::function<QCoro::Task<void>(AuthStatus)> updateActiveAccount;
        std::function<QCoro::Task<void>()> mapDesktopFolders;
        // One listing of the processes for the Codex and Antigravity session counts; none after.
        std::function<void(std::optional<QString>)> setProcessListing;
        std::function<QCoro::Task<void>()> refreshCodex;
        std::function<QCoro::Task<void>()> refreshAntigravity;
        // The Claude steps, in this order: the health check, the renewal stored of a login the
        // tool still holds put live, and the usage round.
        std::function<QCoro::Task<void>()> diagnoseClaudeTokens;
        std::function<QCoro::Task<void>()> putClaudeRenewalLive;
        std::function<QCoro::Task<void>()> pollClaudeUsage;
        std::function<void(QDateTime)> setLastUsageRefresh;
        std::function<void(Statistics)> publishStatistics;
        std::function<void(CostSummary, ActivityStats)> publishCost;
        // The widget written and the loading flag down.
        std::function<void()> end;
        std::function<QCoro::Task<void>()> evaluateAutoSwitch;
        // Starts a flow nobody awaits.
        std::function<void(QCoro::Task<void>)> launch;
    };

    struct Services {
        ClaudeService& claude;
        ClaudeBackupStore& claudeBackups;
        CodexService& codex;
        AntigravityService& antigravity;
        StatsParser& stats;
        SessionParseCacheV2& parseCache;
        Clock& clock;
    };

    RefreshCycle(Services services, Hooks hooks);

    // False at once, without a cycle, while another cycle, a login or a profile activation runs.
    QCoro::Task<bool> run();
    // run() and, only when it ran, the automatic switch.
    QCoro::Task<void> runAndEvaluateAutoSwitch();
    // Replaces the timer: a repeating tick every `seconds` (bad values: 300) that launches
    // runAndEvaluateAutoSwitch(). Nothing runs at the call.
    void startTimer(double seconds);
    std::optional<std::chrono::milliseconds> timerInterval() const;

    bool isRunning() const { return m_isRunning; }
    const QDateTime& lastStart() const { return m_lastStart; }

private:
    Services m_services;
    Hooks m_hooks;
    QTimer* m_timer = nullptr;
    bool m_isRunning = false;
    QDateTime m_lastStart;
    // Last: destroyed first, so a statistics read ends before the parser can go.
    WorkerPool m_jobs;
};

} // namespace vondrel
