/*
 * Copies what the popover shows of AppState into one plain value, so views draw without touching
 * the live state. `from` reads every field once, including the per-tool query results kept in
 * `tools`. The per-tool accessors then map a provider to its Codex, Antigravity or Claude field:
 * Claude Code is the fallback branch of each switch. Snapshots compare with `==`, so unchanged
 * state can be detected field by field.
 */
#include "popover/PopoverSnapshot.h"

namespace vondrel {

namespace {
// Turns a provider into its slot in the per-tool arrays; the `at` calls that use it throw
// std::out_of_range if the enum value exceeds the array size.
std::size_t index(AIProviderType provider)
{
    return static_cast<std::size_t>(provider);
}
} // namespace

// Each field is read once from the getter of the same name, so a snapshot reflects AppState at a
// single moment on the calling thread.
PopoverSnapshot PopoverSnapshot::from(const AppState& state)
{
    PopoverSnapshot s;
    s.accounts = state.accounts();
    s.activeAccount = state.activeAccount();
    s.activeCodexAccount = state.activeCodexAccount();
    s.activeAntigravityAccount = state.activeAntigravityAccount();
    s.accountUsage = state.accountUsage();
    s.codexUsage = state.codexUsage();
    s.antigravityUsage = state.antigravityUsage();
    s.accountUsageSampledAt = state.accountUsageSampledAt();
    s.codexUsageSampledAt = state.codexUsageSampledAt();
    s.antigravityUsageSampledAt = state.antigravityUsageSampledAt();
    s.accountUsageErrors = state.accountUsageErrors();
    s.codexUsageErrors = state.codexUsageErrors();
    s.antigravityUsageErrors = state.antigravityUsageErrors();
    s.costSummary = state.costSummary();
    s.activityStats = state.activityStats();
    s.lastUsageRefresh = state.lastUsageRefresh();
    s.errorMessage = state.errorMessage();
    s.profiles = state.profiles();
    s.activeProfileId = state.activeProfileId();
    s.claudeAvailable = state.claudeAvailable();
    s.codexAvailable = state.codexAvailable();
    s.antigravityAvailable = state.antigravityAvailable();
    s.runningCodexSessions = state.runningCodexSessions();
    s.runningAntigravitySessions = state.runningAntigravitySessions();
    s.codexAppServerRunning = state.codexAppServerRunning();
    s.codexDesktopRunning = state.codexDesktopRunning();
    s.claudeDesktopInstalled = state.claudeDesktopInstalled();
    s.antigravityAppRunning = state.antigravityAppRunning();
    s.unstoredLiveLogins = state.unstoredLiveLogins();
    s.unstoredLiveLoginKeys = state.unstoredLiveLoginKeys();
    s.claudeAddQuestion = state.claudeAddQuestion();
    s.isLoading = state.isLoading();
    s.isSwitching = state.isSwitching();
    s.isSwitchingProfile = state.isSwitchingProfile();
    s.isLoggingIn = state.isLoggingIn();
    s.isLoggingInCodex = state.isLoggingInCodex();
    s.isLoggingInAntigravity = state.isLoggingInAntigravity();
    s.isQuitting = state.isQuitting();
    s.isSessionSaving = state.isSessionSaving();
    // The list of what quit waits for is filled only while a quit or a session save is in
    // progress; otherwise it stays empty, and views can test it as is.
    if (s.isQuitting || s.isSessionSaving)
        s.quitWaitsFor = state.quitWaitsShown();
    // Busy is the inverse of AppState offering credential actions, so it is also true during quit
    // or a pending save, not only during switches.
    s.isCredentialActionBusy = !state.offersCredentialActions();
    // One entry of `tools` per provider in `allProviders`, each written through the mutable
    // `tool()` so its slot matches `index()`.
    for (AIProviderType provider : allProviders) {
        ToolQueries& t = s.tool(provider);
        t.accounts = state.accounts(provider);
        t.profileAccounts = state.profileAccounts(provider);
        t.popoverAccount = state.popoverAccount(provider);
    }
    return s;
}

const PopoverSnapshot::ToolQueries& PopoverSnapshot::tool(AIProviderType provider) const
{
    return tools.at(index(provider));
}

PopoverSnapshot::ToolQueries& PopoverSnapshot::tool(AIProviderType provider)
{
    return tools.at(index(provider));
}

const std::optional<QString>& PopoverSnapshot::unstoredLiveLogin(AIProviderType provider) const
{
    return unstoredLiveLogins.at(index(provider));
}

std::optional<AskedLogin> PopoverSnapshot::unstoredLiveLoginAsked(AIProviderType provider) const
{
    // With no unstored e-mail for the provider there is nothing to ask about, so the key array is
    // not read.
    const std::optional<QString>& email = unstoredLiveLogin(provider);
    if (!email)
        return std::nullopt;
    // The key comes from the parallel array at the same provider slot, so e-mail and key always
    // describe the same login.
    return AskedLogin{email, unstoredLiveLoginKeys.at(index(provider))};
}

const std::optional<Account>& PopoverSnapshot::liveAccount(AIProviderType provider) const
{
    switch (provider) {
    case AIProviderType::codex:
        return activeCodexAccount;
    case AIProviderType::antigravity:
        return activeAntigravityAccount;
    case AIProviderType::claudeCode:
        break;
    }
    // Reached for Claude Code, and for any provider the switch does not name.
    return activeAccount;
}

const QHash<QUuid, PopoverSnapshot::UsageErrorState>&
PopoverSnapshot::usageErrors(AIProviderType provider) const
{
    switch (provider) {
    case AIProviderType::codex:
        return codexUsageErrors;
    case AIProviderType::antigravity:
        return antigravityUsageErrors;
    case AIProviderType::claudeCode:
        break;
    }
    return accountUsageErrors;
}

const QHash<QUuid, QDateTime>& PopoverSnapshot::usageSampledAt(AIProviderType provider) const
{
    switch (provider) {
    case AIProviderType::codex:
        return codexUsageSampledAt;
    case AIProviderType::antigravity:
        return antigravityUsageSampledAt;
    case AIProviderType::claudeCode:
        break;
    }
    return accountUsageSampledAt;
}

bool PopoverSnapshot::isAvailable(AIProviderType provider) const
{
    switch (provider) {
    case AIProviderType::codex:
        return codexAvailable;
    case AIProviderType::antigravity:
        return antigravityAvailable;
    case AIProviderType::claudeCode:
        break;
    }
    return claudeAvailable;
}

bool PopoverSnapshot::isLoggingInTool(AIProviderType provider) const
{
    switch (provider) {
    case AIProviderType::codex:
        return isLoggingInCodex;
    case AIProviderType::antigravity:
        return isLoggingInAntigravity;
    case AIProviderType::claudeCode:
        break;
    }
    return isLoggingIn;
}

QList<Profile> PopoverSnapshot::profilesContaining(const Account& account) const
{
    QList<Profile> result;
    // Membership is checked by account id only, so a changed label or other field still matches;
    // result keeps the order of `profiles`.
    for (const Profile& profile : profiles) {
        if (profile.accountIds.contains(account.id))
            result << profile;
    }
    return result;
}

} // namespace vondrel
