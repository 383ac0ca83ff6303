#include "state/AppState.h"

#include "analytics/SessionParseCacheV2.h"
#include "analytics/StatsParser.h"
#include "antigravity/AntigravityService.h"
#include "base/BoolText.h"
#include "base/FileLog.h"
#include "claude/ClaudeBackupStore.h"
#include "codex/CodexService.h"
#include "core/JsonCoding.h"
#include "core/UserFacingError.h"
#include "platform/CapturedProcess.h"
#include "platform/Clock.h"
#include "state/StateHelpers.h"

#include <QCoroFuture>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <limits>

namespace vondrel {

namespace {
const QString category = QStringLiteral("AppState");

struct ToolStatistics {
    UsageSummary summary;
    QList<DailyActivity> recent;
    QList<SessionInfo> sessions;
};
} // namespace

QCoro::Task<bool> AppState::refreshData()
{
    if (m_claude.isLoggingIn || m_codex.isLoggingIn || m_antigravity.isLoggingIn || m_isSwitchingProfile) {
        FileLog::info(category, QStringLiteral("[refresh] Skipping: login or profile switch in progress"));
        co_return false;
    }
    if (m_isRefreshing) {
        FileLog::info(category, QStringLiteral("[refresh] Skipping: refresh already in progress"));
        co_return false;
    }
    m_isRefreshing = true;
    m_lastCycleStart = m_clock.now();
    setIsLoading(true);
    setErrorMessage(storageProblem());
    // Every step handles its own failures; should one not, the refresh flag must still
    // clear, or every later cycle would be refused for the rest of the run.
    auto endCycle = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->m_isRefreshing = false;
    });

    co_await retryPendingRemovals();

    const bool available = co_await m_claudeService.isClaudeAvailable();
    setClaudeAvailable(available);
    FileLog::info(category, QStringLiteral("[refresh] Claude available: ") + boolText(available));

    if (available) {
        std::optional<AuthStatus> status;
        try {
            status = co_await m_claudeService.getAuthStatus();
        } catch (const std::exception&) {
            const TextRender failure = state::failureWording(std::current_exception());
            FileLog::error(category, QStringLiteral("[refresh] getAuthStatus failed: ") + failure());
            setErrorMessage(failure);
        }
        if (status)
            co_await updateActiveAccount(*status);
    }

    co_await autoMapClaudeDesktopFolders();
    // The Codex and Antigravity session counts read one listing of the processes.
    auto dropListing = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->m_cycleProcessListing.reset();
    });
    if (m_codexService.psPath() == m_antigravityService.psPath()) {
        CapturedProcess ps;
        auto listing = ps.run(m_codexService.psPath(),
                              {QStringLiteral("-axo"), QStringLiteral("pid=,tty=,command=")}, 5);
        const auto result = co_await listing;
        if (result)
            m_cycleProcessListing = QString::fromUtf8(result->output);
    }
    co_await refreshCodex();
    co_await refreshAntigravity();
    dropListing.dismiss();
    m_cycleProcessListing.reset();
    // The health check and the usage fetch look up every Claude account: one store read.
    m_claudeBackups.shareReads();
    auto unshare = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->m_claudeBackups.endSharedReads();
    });
    co_await diagnoseTokenHealth();
    co_await fetchAllAccountUsage();
    unshare.dismiss();
    m_claudeBackups.endSharedReads();
    setLastUsageRefresh(m_clock.now());

    StatsParser* parser = &m_statsParser;
    QFuture job = QtConcurrent::run([parser] {
        ToolStatistics result;
        result.summary = parser->getUsageSummary();
        result.recent = parser->getRecentActivity(7);
        result.sessions = parser->getActiveSessions();
        return result;
    });
    const ToolStatistics statistics = co_await job;
    setUsageSummary(statistics.summary);
    setRecentActivity(statistics.recent);
    setActiveSessions(statistics.sessions);

    co_await m_parseCache.refreshFromFilesystem();
    CostSummary cost = co_await m_parseCache.costSummary();
    ActivityStats activity = co_await m_parseCache.activityStatsToday();
    setCostSummary(std::move(cost));
    setActivityStats(std::move(activity));

    FileLog::info(category,
                  QStringLiteral("[refresh] Usage: weekly=%1 msgs, %2 active sessions, today=$%3 turns=%4")
                      .arg(m_usageSummary.weeklyMessages)
                      .arg(m_claude.runningSessions.size())
                      .arg(QString::asprintf("%.2f", m_costSummary.todayCost))
                      .arg(m_activityStats.conversationTurns));

    updateWidgetData();
    setIsLoading(false);
    m_isRefreshing = false;
    endCycle.dismiss();
    co_return true;
}

QCoro::Task<void> AppState::refreshAndEvaluateAutoSwitch()
{
    // Awaited into a name: GCC 12 mishandles a task awaited inside a condition.
    const bool ran = co_await refreshData();
    if (ran)
        co_await evaluateAutoSwitch();
}

void AppState::startAutoRefresh(double seconds)
{
    if (m_refreshTimer) {
        m_refreshTimer->stop();
        delete m_refreshTimer;
        m_refreshTimer = nullptr;
    }
    if (!std::isfinite(seconds) || seconds <= 0) {
        FileLog::warn(category, QStringLiteral("[startAutoRefresh] Interval %1 is not usable; using 300 s")
                                    .arg(QString::number(seconds)));
        seconds = 300;
    }
    // QTimer counts whole milliseconds in an int.
    const double ms = std::clamp(std::round(seconds * 1000.0), 1.0, double(std::numeric_limits<int>::max()));
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setTimerType(Qt::CoarseTimer);
    m_refreshTimer->setInterval(std::chrono::milliseconds(qint64(ms)));
    connect(m_refreshTimer, &QTimer::timeout, this, [self = QPointer<AppState>(this)] {
        if (!self)
            return;
        self->launch(self->refreshAndEvaluateAutoSwitch());
    });
    m_refreshTimer->start();
}

QCoro::Task<void> AppState::updateActiveAccount(AuthStatus status)
{
    if (!status.loggedIn || !status.email) {
        // Nothing live that could be added.
        if (!status.loggedIn)
            setUnstoredLiveLogin(AIProviderType::claudeCode, std::nullopt);
        co_return;
    }
    const QString email = *status.email;
    const auto matching = [&]() -> int {
        for (int i = 0; i < m_store.accounts().size(); ++i) {
            const Account& account = m_store.accounts().at(i);
            if (account.provider == AIProviderType::claudeCode && account.email == email)
                return i;
        }
        return -1;
    };
    if (const int index = matching(); index >= 0) {
        QList<Account> list = m_store.accounts();
        list[index].orgName = status.orgName;
        list[index].subscriptionType = status.subscriptionType;
        setAccounts(std::move(list));
        markClaudeLive(m_store.accounts().at(index).id);
        saveAccounts(false);
        FileLog::info(
            category,
            QStringLiteral("[updateActiveAccount] Matched existing account at index %1").arg(index));
        co_return;
    }
    if (!accounts(AIProviderType::claudeCode).isEmpty()) {
        FileLog::info(
            category,
            QStringLiteral("[updateActiveAccount] Logged-in account not in our list (might be new)"));
        // Changed outside Vondrel: the previous account is no longer the tool's login.
        if (m_claude.live)
            FileLog::info(category,
                          QStringLiteral("[updateActiveAccount] %1 is no longer live; %2 is not stored")
                              .arg(m_claude.live->email, email));
        markUnstoredLive(AIProviderType::claudeCode, email);
        co_return;
    }

    Account account;
    account.id = QUuid::createUuid();
    account.email = email;
    account.displayName = status.orgName.value_or(email);
    account.provider = AIProviderType::claudeCode;
    account.orgName = status.orgName;
    account.subscriptionType = status.subscriptionType;
    account.isActive = true;
    // The capture is a pool job: another flow may have stored this login meanwhile.
    const bool captured = co_await captureClaudeCredentials(account.id);
    if (matching() >= 0 || !accounts(AIProviderType::claudeCode).isEmpty()) {
        FileLog::info(category, QStringLiteral("[updateActiveAccount] A Claude account was stored meanwhile; "
                                               "not creating another"));
        // The copy just taken is a whole login filed under an id no account has.
        if (captured) {
            auto dropOrphan = m_claudeBackups.remove(account.id);
            co_await dropOrphan;
        }
        co_return;
    }
    QList<Account> list = m_store.accounts();
    list.append(account);
    setAccounts(std::move(list));
    setActiveAccount(account);
    joinActiveProfile(account);
    saveAccounts(false);
    FileLog::info(category, QStringLiteral("[updateActiveAccount] Auto-created first account, id=") +
                                json::uuidText(account.id));
}

} // namespace vondrel
