#pragma once

#include "state/AppState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <optional>

namespace vondrel {

// A plain copy of what the popover reads of AppState, taken on each AppState::changed(),
// query results per tool included. Views draw only from this; they never touch AppState.
struct PopoverSnapshot {
    using UsageErrorState = AppState::UsageErrorState;
    using PopoverAccount = AppState::PopoverAccount;

    // AppState's query results for one tool.
    struct ToolQueries {
        QList<Account> accounts;                      // accounts(for:)
        QList<Account> profileAccounts;               // profileAccounts(for:)
        std::optional<PopoverAccount> popoverAccount; // popoverAccount(for:)
        bool operator==(const ToolQueries&) const = default;
    };

    QList<Account> accounts;
    std::optional<Account> activeAccount;
    std::optional<Account> activeCodexAccount;
    std::optional<Account> activeAntigravityAccount;

    QHash<QUuid, UsageAPIResponse> accountUsage;
    QHash<QUuid, CodexUsage> codexUsage;
    QHash<QUuid, AntigravityUsage> antigravityUsage;
    QHash<QUuid, QDateTime> accountUsageSampledAt;
    QHash<QUuid, QDateTime> codexUsageSampledAt;
    QHash<QUuid, QDateTime> antigravityUsageSampledAt;
    QHash<QUuid, UsageErrorState> accountUsageErrors;
    QHash<QUuid, UsageErrorState> codexUsageErrors;
    QHash<QUuid, UsageErrorState> antigravityUsageErrors;

    CostSummary costSummary = CostSummary::empty();
    ActivityStats activityStats = ActivityStats::empty();
    std::optional<QDateTime> lastUsageRefresh;
    std::optional<QString> errorMessage;

    QList<Profile> profiles;
    std::optional<QUuid> activeProfileId;

    bool claudeAvailable = false;
    bool codexAvailable = false;
    bool antigravityAvailable = false;
    int runningCodexSessions = 0;
    int runningAntigravitySessions = 0;
    bool codexAppServerRunning = false;
    bool codexDesktopRunning = false;
    bool antigravityAppRunning = false;
    bool claudeDesktopInstalled = false;
    AppState::UnstoredLiveLogins unstoredLiveLogins = {};
    AppState::UnstoredLiveLogins unstoredLiveLoginKeys = {};
    AddLoginQuestion claudeAddQuestion;

    bool isLoading = false;
    bool isSwitching = false;
    bool isSwitchingProfile = false;
    bool isLoggingIn = false;
    bool isLoggingInCodex = false;
    bool isLoggingInAntigravity = false;
    // Also while the app quits or a session's save waits.
    bool isCredentialActionBusy = false;
    bool isQuitting = false;
    // A session's save waits before it answers.
    bool isSessionSaving = false;
    // What the quit or the save waits for, in the chosen language; empty unless one waits.
    QStringList quitWaitsFor;

    // Indexed by AIProviderType.
    std::array<ToolQueries, 3> tools;

    bool operator==(const PopoverSnapshot&) const = default;

    static PopoverSnapshot from(const AppState& state);

    // Per-tool views of the fields above.
    const ToolQueries& tool(AIProviderType provider) const;
    ToolQueries& tool(AIProviderType provider);
    const std::optional<Account>& liveAccount(AIProviderType provider) const;
    const QHash<QUuid, UsageErrorState>& usageErrors(AIProviderType provider) const;
    const QHash<QUuid, QDateTime>& usageSampledAt(AIProviderType provider) const;
    bool isAvailable(AIProviderType provider) const;
    bool isLoggingInTool(AIProviderType provider) const;
    // The e-mail of the tool's live login while no stored account holds it.
    const std::optional<QString>& unstoredLiveLogin(AIProviderType provider) const;
    // That login as a card names it, to be handed back with the user's yes.
    std::optional<AskedLogin> unstoredLiveLoginAsked(AIProviderType provider) const;

    // The profiles, in stored order, whose members hold the account (profiles(containing:)).
    QList<Profile> profilesContaining(const Account& account) const;
};

} // namespace vondrel
