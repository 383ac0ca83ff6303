/*
 * Static forwarders that let the state tests call AppState's private setters, bookkeeping steps
 * and coroutines, and reach its usage poller, parking and last automatic switch time directly. The
 * struct keeps no state of its own: each call takes the AppState to act on and passes its
 * arguments through, moving those taken by value. The coroutine forwarders return the QCoro::Task
 * unchanged, so the test decides when to await it.
 */
#pragma once

#include "state/AppState.h"

#include <QCoroTask>

namespace vondrel {

// The state tests' way to the private steps of the state object.
struct AppStateTestAccess {
    // Always passes false as saveAccounts' argument.
    static void saveAccounts(AppState& s) { s.saveAccounts(false); }
    static void setAccounts(AppState& s, QList<Account> v) { s.setAccounts(std::move(v)); }
    static void setIsLoading(AppState& s, bool v) { s.setIsLoading(v); }
    static void setIsSwitching(AppState& s, bool v) { s.setIsSwitching(v); }
    static void setIsSwitchingProfile(AppState& s, bool v) { s.setIsSwitchingProfile(v); }
    static void setIsLoggingIn(AppState& s, bool v) { s.setIsLoggingIn(v); }
    static void setIsLoggingInCodex(AppState& s, bool v) { s.setIsLoggingInCodex(v); }
    static void setIsLoggingInAntigravity(AppState& s, bool v) { s.setIsLoggingInAntigravity(v); }
    static void setErrorMessage(AppState& s, std::optional<QString> v) { s.setErrorMessage(std::move(v)); }
    static void setRunningCodexSessions(AppState& s, int v) { s.setRunningCodexSessions(v); }
    static void setLive(AppState& s, const Account& a) { s.setLive(a); }
    static void setAccountUsage(AppState& s, const QUuid& id, const UsageAPIResponse& u)
    {
        s.setAccountUsageEntry(id, u);
    }
    static void setAccountUsageError(AppState& s, const QUuid& id, const AppState::UsageErrorState& e)
    {
        s.setAccountUsageError(id, e);
    }
    static void setCostSummary(AppState& s, CostSummary v) { s.setCostSummary(std::move(v)); }
    static void setActivityStats(AppState& s, ActivityStats v) { s.setActivityStats(std::move(v)); }
    static void setActiveProfileId(AppState& s, std::optional<QUuid> v) { s.setActiveProfileId(v); }

    static void recordLastActive(AppState& s, const Account& a) { s.recordLastActive(a); }
    static void joinActiveProfile(AppState& s, const Account& a) { s.joinActiveProfile(a); }
    static void scrubFromProfiles(AppState& s, const QUuid& id) { s.scrubFromProfiles(id); }
    static WidgetData widgetSnapshot(const AppState& s) { return s.widgetSnapshot(); }
    static void updateWidgetData(AppState& s) { s.updateWidgetData(); }

    // Both go through the m_usagePoller member rather than AppState's own methods; the test awaits
    // the returned task.
    static QCoro::Task<void> fetchAllAccountUsage(AppState& s) { return s.m_usagePoller.fetchAllAccountUsage(); }
    static QCoro::Task<void> diagnoseTokenHealth(AppState& s) { return s.m_usagePoller.diagnoseTokenHealth(); }
    // Parks through the m_parking member; retryAfter is passed on as given, nullopt included.
    static void park(AppState& s, const Account& a, std::optional<double> retryAfter)
    {
        s.m_parking.park(a, retryAfter);
    }
    static QCoro::Task<void> updateActiveAccount(AppState& s, const AuthStatus& st)
    {
        return s.updateActiveAccount(st);
    }
    // The task is moved in, so the test keeps no handle to it afterwards.
    static void launch(AppState& s, QCoro::Task<void> t) { s.launch(std::move(t)); }
    static QString shadowedIdentityMessage(const AppState& s, const AuthStatus& st)
    {
        // shadowedIdentityMessage returns something callable; the trailing call here turns it into
        // the text itself.
        return s.shadowedIdentityMessage(st)();
    }
    // Assigns m_lastAutoSwitchAt directly instead of through a setter, so a test can place the
    // last automatic switch at a chosen time or clear it with nullopt.
    static void setLastAutoSwitchAt(AppState& s, std::optional<QDateTime> t) { s.m_lastAutoSwitchAt = t; }
    static void setAccountUsageSampledAt(AppState& s, const QUuid& id, const QDateTime& t)
    {
        s.setAccountUsageSampledAtEntry(id, t);
    }
    static QCoro::Task<void> retryPendingRemovals(AppState& s) { return s.retryPendingRemovals(); }
};

} // namespace vondrel
