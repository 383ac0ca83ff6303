/*
 * Wires AppState into the usage poller and the refresh cycle by handing each one a set of hooks
 * that capture this, so their work ends up in AppState's own setters and services. The two meet in
 * m_cyclePublishedCost: publishCost sets it, and publishSavedFigures checks it, so a cycle's fresh
 * cost is never overwritten by figures read from the saved parse cache. putClaudeRenewalLive and
 * updateActiveAccount are the Claude steps the cycle calls. On each read, updateActiveAccount
 * matches the tool's logged-in identity against the stored accounts. refreshData,
 * refreshAndEvaluateAutoSwitch and startAutoRefresh only forward to m_refreshCycle.
 */
#include "state/AppState.h"

#include "analytics/SessionParseCacheV2.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/ClaudeBackupStore.h"
#include "core/JsonCoding.h"

#include <QCoroFuture>
#include <QPointer>

namespace vondrel {

UsagePoller::Hooks AppState::usagePollerHooks()
{
    // Every hook captures a bare this, so the poller must not call them once this AppState is
    // destroyed.
    UsagePoller::Hooks hooks;
    hooks.setUsage = [this](const QUuid& id, const std::optional<UsageAPIResponse>& usage) {
        setAccountUsageEntry(id, usage);
    };
    hooks.setSampledAt = [this](const QUuid& id, const OptionalTime& time) {
        setAccountUsageSampledAtEntry(id, time);
    };
    hooks.setError = [this](const QUuid& id, const std::optional<UsageErrorState>& error) {
        setAccountUsageError(id, error);
    };
    hooks.runAfterHold = [this](const QString& key, HeldWork work) {
        runAfterHold(key, std::move(work));
    };
    return hooks;
}

RefreshCycle::Hooks AppState::refreshCycleHooks()
{
    RefreshCycle::Hooks hooks;
    hooks.loginOrActivationRunning = [this] {
        // A Codex or Antigravity switch (m_isSwitching) is not counted here; only logins and a
        // profile switch are.
        return anyLoginRunning() || m_isSwitchingProfile;
    };
    hooks.begin = [this] {
        setIsLoading(true);
        showSettingsBanner();
    };
    hooks.retryPendingRemovals = [this] {
        return retryPendingRemovals();
    };
    hooks.setClaudeAvailable = [this](bool available) {
        setClaudeAvailable(available);
    };
    hooks.setBanner = [this](TextRender render) {
        setErrorMessage(std::move(render));
    };
    hooks.claudeLiveMoves = [this] {
        return m_claudeLiveMoves;
    };
    hooks.updateActiveAccount = [this](AuthStatus status) {
        // The Claude flows see each status the cycle reads before it is matched against the stored
        // accounts.
        m_claudeFlows.followLaterRead(status);
        return updateActiveAccount(std::move(status));
    };
    hooks.mapDesktopFolders = [this] {
        return autoMapClaudeDesktopFolders();
    };
    hooks.setProcessListing = [this](std::optional<QString> listing) {
        m_cycleProcessListing = std::move(listing);
    };
    hooks.refreshCodex = [this] {
        return refreshCodex();
    };
    hooks.refreshAntigravity = [this] {
        return refreshAntigravity();
    };
    hooks.diagnoseClaudeTokens = [this] {
        return m_usagePoller.diagnoseTokenHealth();
    };
    hooks.putClaudeRenewalLive = [this] {
        return putClaudeRenewalLive();
    };
    hooks.pollClaudeUsage = [this] {
        return m_usagePoller.fetchAllAccountUsage();
    };
    hooks.setLastUsageRefresh = [this](QDateTime time) {
        setLastUsageRefresh(std::move(time));
    };
    hooks.publishStatistics = [this](RefreshCycle::Statistics statistics) {
        setUsageSummary(std::move(statistics.summary));
        setRecentActivity(std::move(statistics.recent));
        setActiveSessions(std::move(statistics.sessions));
    };
    // The flag is set before the figures, so a publishSavedFigures still waiting on the cache will
    // not replace them when it resumes.
    hooks.publishCost = [this](CostSummary cost, ActivityStats activity) {
        m_cyclePublishedCost = true;
        setCostSummary(std::move(cost));
        setActivityStats(std::move(activity));
    };
    hooks.end = [this] {
        // The widget is written from whatever the cycle published, before loading is cleared.
        updateWidgetData();
        setIsLoading(false);
    };
    hooks.evaluateAutoSwitch = [this] {
        return evaluateAutoSwitch();
    };
    hooks.launch = [this](QCoro::Task<void> flow) {
        launch(std::move(flow));
    };
    return hooks;
}

QCoro::Task<void> AppState::publishSavedFigures()
{
    // Both cache reads wait, and a quit may destroy the state in between; each resume checks self
    // before touching members.
    const QPointer<AppState> self(this);
    // Those the last cycle kept come at once; otherwise the cache's own, once it is read and
    // summed. Each is one job on the cache's worker, which its owner waits for: a quit
    // meanwhile only drops what it gives.
    QFuture<std::optional<SessionParseCacheV2::Figures>> kept = m_parseCache.keptFigures();
    std::optional<SessionParseCacheV2::Figures> figures = co_await kept;
    if (!self)
        co_return;
    // Records which source answered, because only kept figures end with the cache being told to
    // continue.
    const bool keptOnes = figures.has_value();
    if (!keptOnes) {
        QFuture<std::optional<SessionParseCacheV2::Figures>> job = m_parseCache.savedFigures();
        figures = co_await job;
        if (!self)
            co_return;
    }
    // Nothing is published when neither source has figures, or when a cycle already published its
    // cost; continueLoading below still runs in the second case.
    if (figures && !m_cyclePublishedCost) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[init] Figures from the saved parse cache: today=$%1 turns=%2")
                          .arg(QString::asprintf("%.2f", figures->cost.todayCost))
                          .arg(figures->activity.conversationTurns));
        setCostSummary(std::move(figures->cost));
        setActivityStats(std::move(figures->activity));
    }
    // The cache itself waited for the kept figures to be shown.
    if (keptOnes)
        m_parseCache.continueLoading();
}

QCoro::Task<void> AppState::putClaudeRenewalLive()
{
    // A renewal whose write to the tool failed, or was cut short by an end of the app, goes
    // live before the live account is polled.
    if (accounts(AIProviderType::claudeCode).isEmpty())
        co_return;
    auto put = m_claudeBackups.putRenewalLive();
    co_await put;
}

QCoro::Task<bool> AppState::refreshData()
{
    return m_refreshCycle.run();
}

QCoro::Task<void> AppState::refreshAndEvaluateAutoSwitch()
{
    return m_refreshCycle.runAndEvaluateAutoSwitch();
}

void AppState::startAutoRefresh(double seconds)
{
    m_refreshCycle.startTimer(seconds);
}

QCoro::Task<void> AppState::updateActiveAccount(AuthStatus status)
{
    // Logged out clears the unstored live login; logged in without an email keeps whatever was
    // set, since there is nothing to match by.
    if (!status.loggedIn || !status.email) {
        // Nothing live that could be added.
        if (!status.loggedIn)
            setUnstoredLiveLogin(AIProviderType::claudeCode, std::nullopt);
        co_return;
    }
    const QString email = *status.email;
    // Linear scan over all accounts; if two Claude accounts share the email, the first index wins.
    const auto matching = [&]() -> int {
        for (int i = 0; i < m_store.accounts().size(); ++i) {
            const Account& account = m_store.accounts().at(i);
            if (account.provider == AIProviderType::claudeCode && account.email == email)
                return i;
        }
        return -1;
    };
    if (const int index = matching(); index >= 0) {
        // The list is copied, changed and set back whole, so the org and subscription updates go
        // through setAccounts; the id is taken from the store after that call.
        QList<Account> list = m_store.accounts();
        list[index].orgName = status.orgName;
        list[index].subscriptionType = status.subscriptionType;
        setAccounts(std::move(list));
        markClaudeLive(m_store.accounts().at(index).id);
        saveAccounts(false);
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[updateActiveAccount] Matched existing account at index %1").arg(index));
        co_return;
    }
    // Some Claude account is stored but none matches: the login is only marked live and unstored,
    // so a first account is added automatically only while the Claude list is empty.
    if (!accounts(AIProviderType::claudeCode).isEmpty()) {
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[updateActiveAccount] Logged-in account not in our list (might be new)"));
        // Changed outside Vondrel: the previous account is no longer the tool's login.
        if (m_claude.live)
            FileLog::info(logcat::kAppState,
                          QStringLiteral("[updateActiveAccount] %1 is no longer live; %2 is not stored")
                              .arg(m_claude.live->email, email));
        markUnstoredLive(AIProviderType::claudeCode, email);
        co_return;
    }

    // Reached only with no Claude account stored, so an email the user removed is never re-added
    // as the first account.
    if (m_store.isRemovedClaudeLogin(email)) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[updateActiveAccount] %1 was removed by the user; not "
                                     "creating an account for it")
                          .arg(email));
        markUnstoredLive(AIProviderType::claudeCode, email);
        co_return;
    }

    // Example: an empty Claude list, a logged-in a@x and no record of its removal ends here.
    auto adding = m_claudeFlows.addFirstAccount(status);
    co_await adding;
}

} // namespace vondrel
