#pragma once

#include "antigravity/AntigravityIdentity.h"
#include "antigravity/AntigravityUsage.h"
#include "claude/ClaudeDesktopService.h"
#include "claude/ClaudeService.h"
#include "codex/CodexIdentity.h"
#include "codex/CodexUsage.h"
#include "core/Account.h"
#include "core/ActivityStats.h"
#include "core/CostSummary.h"
#include "core/Profile.h"
#include "core/QuitWaits.h"
#include "core/SessionInfo.h"
#include "core/StatsCache.h"
#include "core/UsageAPIResponse.h"
#include "core/UsageSummary.h"
#include "platform/SignInJournal.h"
#include "platform/WorkerPool.h"
#include "shared/WidgetData.h"
#include "state/AccountListGaps.h"
#include "state/AccountStore.h"
#include "state/AddLoginQuestion.h"
#include "state/AutoSwitcher.h"
#include "state/ClaudeDesktopFolders.h"
#include "state/ClaudeFlows.h"
#include "state/KeptCopiesNoted.h"
#include "state/ProfileActivation.h"
#include "state/RefreshCycle.h"
#include "state/SignInOutcome.h"
#include "state/StoredCopyRule.h"
#include "state/TerminalToolFlows.h"
#include "state/ToolSetup.h"
#include "state/ToolState.h"
#include "state/UsageErrorState.h"
#include "state/UsageParking.h"
#include "state/UsagePoller.h"
#include "state/WidgetSnapshotWriter.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <array>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vondrel {

class AntigravityService;
class ClaudeBackupStore;
class Clock;
class CodexService;
class CodexServiceError;
class KeychainService;
class SessionParseCacheV2;
class StatsParser;
class TerminalSignInTool;
class UserDefaults;

// Says idle() once no switch, sign-in or activation runs any more, and when a session's save
// stops holding new work back or the press that ended it is over; on a later turn, after the
// flow that lowered its flag is on its way out.
// Outlives the state while a waiter holds it: the state's end says idle() too, and the waiter
// finds the state gone.
class CredentialActionsWake : public QObject {
    Q_OBJECT
public:
    // idle() once on the next turn, however often asked meanwhile: an awaiter is resumed by
    // the first and would be resumed again, gone, by a second.
    void wake()
    {
        if (std::exchange(m_pending, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_pending = false;
                Q_EMIT idle();
            },
            Qt::QueuedConnection);
    }
Q_SIGNALS:
    void idle();

private:
    bool m_pending = false;
};

// The one observable state object: every stored account, which one of each tool is live,
// usage readings and errors, analytics figures, profiles and the busy flags that keep the
// user's and the timed actions apart. Views read its fields (each with a <field>Changed()
// signal, plus one queued changed() per event-loop turn) and call its operations; only
// dismissError() and appendProfile() write from outside. Main thread only.
class AppState : public QObject {
    Q_OBJECT

public:
    using UsageErrorState = vondrel::UsageErrorState;

    // The headline account of one tool's group in the popover.
    struct PopoverAccount {
        Account account;
        bool isLive = false;
        bool isInScope = false;
        bool operator==(const PopoverAccount&) const = default;
    };

    using UsageMap = QHash<QUuid, UsageAPIResponse>;
    using CodexUsageMap = QHash<QUuid, CodexUsage>;
    using AntigravityUsageMap = QHash<QUuid, AntigravityUsage>;
    using SampleTimes = QHash<QUuid, QDateTime>;
    using ErrorMap = QHash<QUuid, UsageErrorState>;
    using OptionalAccount = std::optional<Account>;
    using OptionalText = std::optional<QString>;
    using OptionalTime = std::optional<QDateTime>;
    using OptionalId = std::optional<QUuid>;
    // Words a shown text in the language chosen at the moment of the call.
    using TextRender = std::function<QString()>;
    // Per tool, indexed by AIProviderType.
    using UnstoredLiveLogins = std::array<OptionalText, 3>;

    // What the state object works with; the entry builds the real ones (AppServices), tests
    // build them over fakes. The referenced services must outlive the state object.
    struct Services {
        ClaudeService& claude;
        KeychainService& keychain;
        ClaudeBackupStore& claudeBackups; // the awaitable face of `keychain`
        StatsParser& stats;
        SessionParseCacheV2& parseCache;
        CodexService& codex;
        AntigravityService& antigravity;
        Clock& clock;
        ClaudeDesktopService claudeDesktop; // over Paths::applicationSupportDir()
        WidgetChannel widgetChannel;
    };

    // Stored data values in the defaults.
    static inline const QString& accountsKey = AccountStore::accountsKey;
    static inline const QString& profilesKey = AccountStore::profilesKey;
    static inline const QString& activeProfileIdKey = AccountStore::activeProfileIdKey;
    static inline const QString antigravityUsageKey = QStringLiteral("com.kestrovane.antigravityUsage");
    static inline const QString& pendingCredentialRemovalsKey = AccountStore::pendingCredentialRemovalsKey;
    static QString unreadableKey(const QString& key) { return AccountStore::unreadableKey(key); }

    // Loads the accounts, profiles and Antigravity usage cache and starts the desktop-folder
    // mapping; runs no refresh cycle.
    AppState(Services services, UserDefaults& defaults, QObject* parent = nullptr);
    ~AppState() override;

    // ---- Published fields -------------------------------------------------------------
    Q_PROPERTY(QList<vondrel::Account> accounts READ accounts NOTIFY accountsChanged)
    Q_PROPERTY(OptionalAccount activeAccount READ activeAccount NOTIFY activeAccountChanged)
    Q_PROPERTY(UsageMap accountUsage READ accountUsage NOTIFY accountUsageChanged)
    Q_PROPERTY(
        SampleTimes accountUsageSampledAt READ accountUsageSampledAt NOTIFY accountUsageSampledAtChanged)
    Q_PROPERTY(vondrel::UsageSummary usageSummary READ usageSummary NOTIFY usageSummaryChanged)
    Q_PROPERTY(QList<vondrel::DailyActivity> recentActivity READ recentActivity NOTIFY recentActivityChanged)
    Q_PROPERTY(QList<vondrel::SessionInfo> activeSessions READ activeSessions NOTIFY activeSessionsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isLoggingIn READ isLoggingIn NOTIFY isLoggingInChanged)
    Q_PROPERTY(OptionalText errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool claudeAvailable READ claudeAvailable NOTIFY claudeAvailableChanged)
    Q_PROPERTY(OptionalTime lastUsageRefresh READ lastUsageRefresh NOTIFY lastUsageRefreshChanged)
    Q_PROPERTY(vondrel::CostSummary costSummary READ costSummary NOTIFY costSummaryChanged)
    Q_PROPERTY(vondrel::ActivityStats activityStats READ activityStats NOTIFY activityStatsChanged)
    Q_PROPERTY(ErrorMap accountUsageErrors READ accountUsageErrors NOTIFY accountUsageErrorsChanged)
    Q_PROPERTY(QList<vondrel::Profile> profiles READ profiles NOTIFY profilesChanged)
    Q_PROPERTY(OptionalId activeProfileId READ activeProfileId NOTIFY activeProfileIdChanged)
    Q_PROPERTY(OptionalAccount activeCodexAccount READ activeCodexAccount NOTIFY activeCodexAccountChanged)
    Q_PROPERTY(CodexUsageMap codexUsage READ codexUsage NOTIFY codexUsageChanged)
    Q_PROPERTY(SampleTimes codexUsageSampledAt READ codexUsageSampledAt NOTIFY codexUsageSampledAtChanged)
    Q_PROPERTY(ErrorMap codexUsageErrors READ codexUsageErrors NOTIFY codexUsageErrorsChanged)
    Q_PROPERTY(bool codexAvailable READ codexAvailable NOTIFY codexAvailableChanged)
    Q_PROPERTY(bool isSwitchingProfile READ isSwitchingProfile NOTIFY isSwitchingProfileChanged)
    Q_PROPERTY(bool isLoggingInCodex READ isLoggingInCodex NOTIFY isLoggingInCodexChanged)
    Q_PROPERTY(int runningCodexSessions READ runningCodexSessions NOTIFY runningCodexSessionsChanged)
    Q_PROPERTY(bool codexAppServerRunning READ codexAppServerRunning NOTIFY codexAppServerRunningChanged)
    Q_PROPERTY(bool codexDesktopRunning READ codexDesktopRunning NOTIFY codexDesktopRunningChanged)
    Q_PROPERTY(bool claudeDesktopInstalled READ claudeDesktopInstalled NOTIFY claudeDesktopInstalledChanged)
    Q_PROPERTY(OptionalAccount activeAntigravityAccount READ activeAntigravityAccount NOTIFY
                   activeAntigravityAccountChanged)
    Q_PROPERTY(AntigravityUsageMap antigravityUsage READ antigravityUsage NOTIFY antigravityUsageChanged)
    Q_PROPERTY(SampleTimes antigravityUsageSampledAt READ antigravityUsageSampledAt NOTIFY
                   antigravityUsageSampledAtChanged)
    Q_PROPERTY(
        ErrorMap antigravityUsageErrors READ antigravityUsageErrors NOTIFY antigravityUsageErrorsChanged)
    Q_PROPERTY(bool antigravityAvailable READ antigravityAvailable NOTIFY antigravityAvailableChanged)
    Q_PROPERTY(bool isLoggingInAntigravity READ isLoggingInAntigravity NOTIFY isLoggingInAntigravityChanged)
    Q_PROPERTY(int runningAntigravitySessions READ runningAntigravitySessions NOTIFY
                   runningAntigravitySessionsChanged)
    Q_PROPERTY(bool antigravityAppRunning READ antigravityAppRunning NOTIFY antigravityAppRunningChanged)
    Q_PROPERTY(bool isSwitching READ isSwitching NOTIFY isSwitchingChanged)
    Q_PROPERTY(bool isQuitting READ isQuitting NOTIFY isQuittingChanged)
    // A session's save waits for what must not be cut short before it answers.
    Q_PROPERTY(bool isSessionSaving READ isSessionSaving NOTIFY isSessionSavingChanged)
    // The e-mail of each tool's live login while no stored account owns it (a login made
    // outside Vondrel); none while a stored account is live or nothing is known.
    Q_PROPERTY(UnstoredLiveLogins unstoredLiveLogins READ unstoredLiveLogins NOTIFY unstoredLiveLoginsChanged)
    // Beside each of those: the key the tool matches the login by, where it has one (Codex).
    Q_PROPERTY(
        UnstoredLiveLogins unstoredLiveLoginKeys READ unstoredLiveLoginKeys NOTIFY unstoredLiveLoginsChanged)
    // The Claude add confirmation's question: the live login as read for it.
    Q_PROPERTY(AddLoginQuestion claudeAddQuestion READ claudeAddQuestion NOTIFY claudeAddQuestionChanged)
    // Computed from the five credential-action flags.
    Q_PROPERTY(bool isCredentialActionBusy READ isCredentialActionBusy NOTIFY isCredentialActionBusyChanged)

    const QList<Account>& accounts() const { return m_store.accounts(); }
    const OptionalAccount& activeAccount() const { return m_claude.live; }
    const UsageMap& accountUsage() const { return m_claude.usage; }
    const SampleTimes& accountUsageSampledAt() const { return m_claude.sampledAt; }
    const UsageSummary& usageSummary() const { return m_usageSummary; }
    const QList<DailyActivity>& recentActivity() const { return m_recentActivity; }
    const QList<SessionInfo>& activeSessions() const { return m_claude.runningSessions; }
    bool isLoading() const { return m_isLoading; }
    bool isLoggingIn() const { return m_claude.isLoggingIn; }
    const OptionalText& errorMessage() const { return m_errorMessage; }
    bool claudeAvailable() const { return m_claude.available; }
    const OptionalTime& lastUsageRefresh() const { return m_lastUsageRefresh; }
    const CostSummary& costSummary() const { return m_costSummary; }
    const ActivityStats& activityStats() const { return m_activityStats; }
    const ErrorMap& accountUsageErrors() const { return m_claude.errors; }
    const QList<Profile>& profiles() const { return m_store.profiles(); }
    const OptionalId& activeProfileId() const { return m_store.activeProfileId(); }
    const OptionalAccount& activeCodexAccount() const { return m_codex.live; }
    const CodexUsageMap& codexUsage() const { return m_codex.usage; }
    const SampleTimes& codexUsageSampledAt() const { return m_codex.sampledAt; }
    const ErrorMap& codexUsageErrors() const { return m_codex.errors; }
    bool codexAvailable() const { return m_codex.available; }
    bool isSwitchingProfile() const { return m_isSwitchingProfile; }
    bool isLoggingInCodex() const { return m_codex.isLoggingIn; }
    int runningCodexSessions() const { return m_codex.runningSessions; }
    bool codexAppServerRunning() const { return m_codexAppServerRunning; }
    bool codexDesktopRunning() const { return m_codexDesktopRunning; }
    // Looked up at start and in each refresh cycle.
    bool claudeDesktopInstalled() const { return m_claudeDesktopInstalled; }
    const OptionalAccount& activeAntigravityAccount() const { return m_antigravity.live; }
    const AntigravityUsageMap& antigravityUsage() const { return m_antigravity.usage; }
    const SampleTimes& antigravityUsageSampledAt() const { return m_antigravity.sampledAt; }
    const ErrorMap& antigravityUsageErrors() const { return m_antigravity.errors; }
    bool antigravityAvailable() const { return m_antigravity.available; }
    bool isLoggingInAntigravity() const { return m_antigravity.isLoggingIn; }
    int runningAntigravitySessions() const { return m_antigravity.runningSessions; }
    bool antigravityAppRunning() const { return m_antigravityAppRunning; }
    bool isSwitching() const { return m_isSwitching; }
    // What a quit waits for (within its limit), for its log: a switch's writes (until its last
    // write of the tool's login or of the accounts, and the tool's app or server started
    // again), each renewal whose grant is out until its answer is stored, the desktop app
    // following an account until it runs again. Empty when nothing holds the quit.
    QStringList quitWaitsFor() const;
    // The quit was asked (beginQuit): no switch, sign-in, import or activation starts from
    // then on, and the views offer none.
    bool isQuitting() const { return m_isQuitting; }
    // From a session's save until its answer: the views offer no switch, sign-in, import or
    // activation and say what the answer waits for.
    bool isSessionSaving() const { return m_isSessionSaving; }
    // quitWaitsFor() as the views show it, in the chosen language.
    QStringList quitWaitsShown() const;
    const UnstoredLiveLogins& unstoredLiveLogins() const { return m_unstoredLiveLogins; }
    const OptionalText& unstoredLiveLogin(AIProviderType provider) const;
    const UnstoredLiveLogins& unstoredLiveLoginKeys() const { return m_unstoredLiveLoginKeys; }
    const AddLoginQuestion& claudeAddQuestion() const { return m_claudeAddQuestion; }
    // Why the last import of the tool's live login failed, in the chosen language, for the
    // page that offers the import (the banner says it too); none once the tool's next sign-in
    // or import starts.
    const OptionalText& importFailure(AIProviderType provider) const;

    // ---- Writes from outside ----------------------------------------------------------
    // The popover's banner close button.
    void dismissError();
    // The settings window's new profile: appended, then saved.
    void appendProfile(const Profile& profile);
    // What the settings pages ask of the tools themselves.
    ToolSetup& toolSetup() { return m_toolSetup; }

    // ---- Queries (no side effects) -----------------------------------------------------
    // A switch, profile activation or login of any tool runs (a refresh cycle alone does not count).
    bool isCredentialActionBusy() const;
    // What the views go by to offer a switch, sign-in, import or activation: none once the app
    // quits, nor while one runs. `evenWhileBusy`: for a view that offers its tool's actions
    // while another runs (the Codex settings page).
    bool offersCredentialActions(bool evenWhileBusy = false) const
    {
        return !m_isQuitting && !m_isSessionSaving && (evenWhileBusy || !isCredentialActionBusy());
    }
    // Stored accounts of one tool in stored order, whatever profile is active.
    QList<Account> accounts(AIProviderType provider) const;
    // The first profile whose id is activeProfileId; none when none is active or it is gone.
    std::optional<Profile> activeProfile() const;
    // The accounts of one tool in the active profile's scope, in the profile's member order.
    QList<Account> profileAccounts(AIProviderType provider) const;
    // The profiles, in stored order, whose members hold the account.
    QList<Profile> profiles(const Account& account) const;
    // The headline account of a tool's group: its live account, else the first in scope.
    std::optional<PopoverAccount> popoverAccount(AIProviderType provider) const;
    // The preference pref::claudeDesktopFollow.
    bool claudeDesktopFollowEnabled() const;
    // The folder name a new desktop data folder for the account would get. Stores nothing.
    QString newClaudeDesktopFolderName(const Account& account) const;

    // Plain (unpublished) state, read by tests and by the flows.
    bool isRefreshing() const { return m_refreshCycle.isRunning(); }
    bool isEvaluatingAutoSwitch() const { return m_autoSwitcher.isEvaluating(); }
    const OptionalTime& lastAutoSwitchAt() const { return m_lastAutoSwitchAt; }
    const QDateTime& lastCycleStart() const { return m_refreshCycle.lastStart(); }
    int usageFetchCursor() const { return m_usagePoller.fetchCursor(); }
    int codexFetchCursor() const { return m_codexFetchCursor; }
    const SampleTimes& usageRetryNotBefore() const { return m_parking.notBefore(); }
    // The refresh timer's interval; none before startAutoRefresh().
    std::optional<std::chrono::milliseconds> refreshTimerInterval() const;
    // Flows started by launch() that have not ended yet.
    int launchedFlowsRunning() const { return m_launchedFlows; }

    // ---- Refresh cycle and timer -------------------------------------------------------
    // One refresh cycle; false at once, without a cycle, while another cycle, a login of
    // any tool or a profile activation runs.
    QCoro::Task<bool> refreshData();
    // refreshData() and, only when it ran, evaluateAutoSwitch().
    QCoro::Task<void> refreshAndEvaluateAutoSwitch();
    // Replaces the refresh timer: a repeating tick every `seconds` (bad values: 300) that
    // starts refreshAndEvaluateAutoSwitch() without waiting for it. Nothing runs at the call.
    void startAutoRefresh(double seconds);
    // The automatic switch of the live Claude account before its limit.
    QCoro::Task<void> evaluateAutoSwitch();

    // ---- Switches, logins and imports --------------------------------------------------
    // True when the target is the tool's live account at the end.
    QCoro::Task<bool> switchClaude(Account target, bool refreshAfter);
    QCoro::Task<bool> switchCodex(Account target, bool refreshAfter);
    QCoro::Task<bool> switchAntigravity(Account target, bool refreshAfter);
    // By the account's tool, with refresh-after on.
    QCoro::Task<void> switchAccount(Account account);
    // None: no profile, every account in scope.
    QCoro::Task<void> activateProfile(std::optional<Profile> profile);
    QCoro::Task<void> loginNewAccount();
    QCoro::Task<void> addAccount();
    // The add confirmation's yes: the live login is added only while it is still the one the
    // question named; else the question is asked again, naming the login live now. None: as
    // addAccount().
    QCoro::Task<void> addAccount(std::optional<AskedLogin> asked);
    // The Claude tool's login as it is now, for a new round of the add question: its account
    // marked live, or shown as unstored.
    QCoro::Task<void> readClaudeLiveLogin();
    QCoro::Task<void> reauthenticateAccount(Account account);
    QCoro::Task<void> loginNewCodexAccount();
    QCoro::Task<void> importCurrentCodexLogin();
    // From a card that named the unstored live login: imported only while it is still live;
    // else the card follows the login live now. None: as without it.
    QCoro::Task<void> importCurrentCodexLogin(std::optional<AskedLogin> asked);
    QCoro::Task<void> loginNewAntigravityAccount();
    QCoro::Task<void> importCurrentAntigravityLogin();
    QCoro::Task<void> importCurrentAntigravityLogin(std::optional<AskedLogin> asked);
    // Return at once; the cancel request runs as a queued task.
    void cancelCodexLogin();
    void cancelAntigravityLogin();
    // On quit, after the event loop: every sign-in's tool ends with all it started, waiting
    // until `end` at most. The live logins stay as they were: a sign-in replaces none before
    // its new login is stored, and the Antigravity one puts back the login it took out (or
    // leaves that to the next start).
    void endSignIns(std::chrono::steady_clock::time_point end = std::chrono::steady_clock::time_point::max());
    // The quit was asked: from now on no renewal sends a grant, no desktop app is asked to
    // quit, and no switch, sign-in, import or profile activation starts (nor a removal's
    // hand-over, which is a switch); what already runs of the work that holds the quit is
    // waited for (quitWaitsFor).
    void beginQuit();
    // A session's save, which may or may not end the app: the work a quit would wait for
    // (renewal grants, desktop apps asked to quit, switches, sign-ins, imports, activations,
    // hand-overs) does not start until liftNewWorkHold(), or for good once the quit begins.
    // What the hold put off (runAfterHold) runs once it ended and no switch, activation or
    // sign-in runs, each piece looking again at what changed meanwhile. The views show the save
    // until sessionSaveAnswered().
    void holdNewWork();
    void sessionSaveAnswered();
    // `byUsersPress`: the user's press ended it. What they start with it goes first: what the
    // hold put off (and a removal's hand-over) waits also for usersPressEnded().
    void liftNewWorkHold(bool byUsersPress = false);
    void usersPressEnded();
    bool isNewWorkHeld() const { return m_isNewWorkHeld; }
    // Work the hold refused that is owed once it ends; `key` names it, and a later call of the
    // same key replaces it. Dropped, and logged, when the quit comes instead.
    using HeldWork = std::function<QCoro::Task<void>()>;
    void runAfterHold(const QString& key, HeldWork work);
    QCoro::Task<void> openClaudeDesktop(Account account);

    // ---- Account and profile edits (synchronous, no busy flag) --------------------------
    void removeAccount(const Account& account);
    void updateAccountLabel(const Account& account, const std::optional<QString>& label);
    void setExcludedFromAutoSwitch(const Account& account, bool excluded);
    void setAccount(const Account& account, const Profile& profile, bool included);
    void updateProfile(const Profile& profile);
    void deleteProfile(const Profile& profile);
    void saveProfiles();
    // `newFolder`: assign a fresh folder name; otherwise store `dataDir` (none removes it).
    void setClaudeDesktopDataDir(const Account& account, const std::optional<QString>& dataDir,
                                 bool newFolder);
    // Gives Claude accounts without a stored folder the scanned folder that names them.
    QCoro::Task<void> autoMapClaudeDesktopFolders();
    // At start: deletes temporary files a crash left and settles a switch or sign-in it cut short.
    QCoro::Task<void> recoverFromCrash();
    QCoro::Task<void> settleInterruptedAntigravitySignIn();
    // Once nothing set aside or noted may still name an account, each tool's store asks the
    // rule for every copy no account holds: it lets none go without a record, so each is said
    // once in the log, and stays.
    QCoro::Task<void> removeCopiesNobodyHoldsAtStart();

Q_SIGNALS:
    void accountsChanged();
    void activeAccountChanged();
    void accountUsageChanged();
    void accountUsageSampledAtChanged();
    void usageSummaryChanged();
    void recentActivityChanged();
    void activeSessionsChanged();
    void isLoadingChanged();
    void isLoggingInChanged();
    void errorMessageChanged();
    void claudeAvailableChanged();
    void lastUsageRefreshChanged();
    void costSummaryChanged();
    void activityStatsChanged();
    void accountUsageErrorsChanged();
    void profilesChanged();
    void activeProfileIdChanged();
    void activeCodexAccountChanged();
    void codexUsageChanged();
    void codexUsageSampledAtChanged();
    void codexUsageErrorsChanged();
    void codexAvailableChanged();
    void isSwitchingProfileChanged();
    void isLoggingInCodexChanged();
    void runningCodexSessionsChanged();
    void codexAppServerRunningChanged();
    void codexDesktopRunningChanged();
    void claudeDesktopInstalledChanged();
    void activeAntigravityAccountChanged();
    void antigravityUsageChanged();
    void antigravityUsageSampledAtChanged();
    void antigravityUsageErrorsChanged();
    void antigravityAvailableChanged();
    void isLoggingInAntigravityChanged();
    void runningAntigravitySessionsChanged();
    void antigravityAppRunningChanged();
    void isSwitchingChanged();
    void isQuittingChanged();
    void isSessionSavingChanged();
    // quitWaitsFor() may have changed.
    void quitWaitsChanged();
    void unstoredLiveLoginsChanged();
    void claudeAddQuestionChanged();
    void importFailuresChanged();
    void isCredentialActionBusyChanged();
    // Once per event-loop turn in which any published field changed.
    void changed();

private:
    // ---- Setters of the published fields: each emits its signal only on a real change ---
    void setAccounts(QList<Account> value);
    void setActiveAccount(OptionalAccount value);
    void setAccountUsage(UsageMap value);
    void setAccountUsageSampledAt(SampleTimes value);
    void setUsageSummary(UsageSummary value);
    void setRecentActivity(QList<DailyActivity> value);
    void setActiveSessions(QList<SessionInfo> value);
    void setIsLoading(bool value);
    void setIsLoggingIn(bool value);
    void clearErrorMessage();
    // The text made now by `render`, and again whenever the language changes; an empty
    // render clears the banner.
    void setErrorMessage(TextRender render);
    // What the banner says while the stored settings cannot be read or saved; empty otherwise.
    TextRender storageProblem() const;
    // What every refresh cycle shows of the settings file: the storage problem, and the file
    // this start moved aside until the user dismisses that.
    TextRender settingsBanner() const;
    void showSettingsBanner();
    void setClaudeAvailable(bool value);
    void setLastUsageRefresh(OptionalTime value);
    void setCostSummary(CostSummary value);
    void setActivityStats(ActivityStats value);
    void setAccountUsageErrors(ErrorMap value);
    void setProfiles(QList<Profile> value);
    void setActiveProfileId(OptionalId value);
    void setActiveCodexAccount(OptionalAccount value);
    void setCodexUsage(CodexUsageMap value);
    void setCodexUsageSampledAt(SampleTimes value);
    void setCodexUsageErrors(ErrorMap value);
    void setCodexAvailable(bool value);
    void setIsSwitchingProfile(bool value);
    void setIsLoggingInCodex(bool value);
    void setRunningCodexSessions(int value);
    void setCodexAppServerRunning(bool value);
    void setCodexDesktopRunning(bool value);
    void setClaudeDesktopInstalled(bool value);
    void setActiveAntigravityAccount(OptionalAccount value);
    void setAntigravityUsage(AntigravityUsageMap value);
    void setAntigravityUsageSampledAt(SampleTimes value);
    void setAntigravityUsageErrors(ErrorMap value);
    void setAntigravityAvailable(bool value);
    void setIsLoggingInAntigravity(bool value);
    void setRunningAntigravitySessions(int value);
    void setAntigravityAppRunning(bool value);
    void setIsSwitching(bool value);
    void setIsSwitchWriting(bool value);
    void setIsSessionSaving(bool value);
    void setUnstoredLiveLogins(UnstoredLiveLogins value);
    // `key`: see unstoredLiveLoginKeys; none where the tool matches by e-mail or it is unknown.
    void setUnstoredLiveLogin(AIProviderType provider, const OptionalText& email,
                              const OptionalText& key = std::nullopt);
    void setUnstoredLiveLoginKeys(UnstoredLiveLogins value);
    void setClaudeAddQuestion(AddLoginQuestion value);
    void setImportFailure(AIProviderType provider, TextRender render);

    template <typename T> void publish(T& field, T&& value, void (AppState::*signal)());
    // publish() for a value kept by a part: `store` writes it there.
    template <typename T, typename Store>
    void publishTo(const T& current, T&& value, Store store, void (AppState::*signal)());
    void scheduleChanged();
    void emitChanged();

    // One entry of a map-valued field; none removes it.
    void setAccountUsageEntry(const QUuid& id, const std::optional<UsageAPIResponse>& usage);
    void setAccountUsageSampledAtEntry(const QUuid& id, const OptionalTime& time);
    void setAccountUsageError(const QUuid& id, const std::optional<UsageErrorState>& error);
    // Makes the banner and every stored usage error's message again, in the language chosen now.
    void retranslateErrors();
    // How to word again what the banner shows now; empty when it shows nothing.
    TextRender errorMessageRender() const;
    // The banner as the parts reach it.
    BannerHooks bannerHooks();

    // ---- Loading and saving --------------------------------------------------------------
    void saveAccounts(bool refreshWidget);
    // The list with a sign-in's new account, published and saved. When no save since then
    // succeeded the file does not hold the account: the list from before is put back and the
    // reason returned, as an account kept in memory alone would leave its login stored under
    // an id nothing refers to after the next start.
    TextRender saveWithNewAccount(QList<Account> list);
    // The account as the live one of its own tool; nothing else changes.
    void setLive(const Account& account);
    // Every stored account of the tool gets isActive exactly when it is `id`; the live field
    // follows the updated element.
    void markClaudeLive(const QUuid& id);
    bool anyLoginRunning() const
    {
        return m_claude.isLoggingIn || m_codex.isLoggingIn || m_antigravity.isLoggingIn;
    }
    // The quit began, or a session's save holds new work back.
    bool refusesNewWork() const { return m_isQuitting || m_isNewWorkHeld; }
    // It refuses only for the save's hold, which ends.
    bool holdsNewWorkBack() const { return m_isNewWorkHeld && !m_isQuitting; }
    // What waited for the hold waits on: the hold itself, the press that ended it, a switch or
    // activation asked and not yet marked, or a credential action running.
    bool putOffWorkWaits() const
    {
        return m_isNewWorkHeld || m_usersPressRuns || m_askedFlows > 0 || isCredentialActionBusy();
    }
    QCoro::Task<void> doWhatTheHoldPutOff();
    // Counts a switch or activation asked, from its call on: some read the tool before their
    // flag goes up.
    class AskedFlow {
    public:
        explicit AskedFlow(AppState& state) : m_state(&state), m_wake(state.m_credentialActionsIdle)
        {
            ++state.m_askedFlows;
        }
        ~AskedFlow()
        {
            if (m_state && --m_state->m_askedFlows == 0)
                m_wake->wake();
        }
        AskedFlow(const AskedFlow&) = delete;
        AskedFlow& operator=(const AskedFlow&) = delete;

    private:
        QPointer<AppState> m_state;
        std::shared_ptr<CredentialActionsWake> m_wake;
    };

    // Starts a flow nobody awaits; counted in launchedFlowsRunning().
    void launch(QCoro::Task<void> flow);
    // A restart's costs and activity as the saved parse cache has them, shown while the first
    // cycle's tool steps run; a cycle that published first wins.
    QCoro::Task<void> publishSavedFigures();
    void endSwitchToRemoved(AIProviderType provider, const Account& removed);

    // ---- Profiles --------------------------------------------------------------------------
    ProfileActivation::Hooks profileActivationHooks();
    void recordLastActive(const Account& account);
    void joinActiveProfile(const Account& account);
    // In memory: the removal saves the profiles with its list.
    void scrubFromProfiles(const QUuid& accountId);

    // ---- Widget snapshot -------------------------------------------------------------------
    WidgetSnapshotWriter::Figures widgetFigures(const QList<Account>& claudeAccounts) const;
    WidgetData widgetSnapshot() const;
    void updateWidgetData();

    // ---- Refresh cycle, Claude live account and usage ------------------------------------
    QCoro::Task<void> updateActiveAccount(AuthStatus status);
    UsagePoller::Hooks usagePollerHooks();
    RefreshCycle::Hooks refreshCycleHooks();
    // A step of the cycle: the stored renewal of a Claude login the tool still holds goes live,
    // as the Codex step's sync does for Codex.
    QCoro::Task<void> putClaudeRenewalLive();

    // ---- Automatic switch --------------------------------------------------------------------
    AutoSwitcher::Hooks autoSwitchHooks();

    // ---- Claude switch, login, desktop (the flows are ClaudeFlows') ------------------------
    ClaudeFlows::Hooks claudeFlowHooks();
    // The address as user texts show it: masked unless pref::showFullEmail is on.
    QString shownEmail(const QString& email) const;
    // After an edit of stored accounts: each live field takes its account's stored element.
    void refreshLiveCopies();

    // ---- Stored logins of removed accounts ---------------------------------------------------
    // Asked before any stored copy goes (StoredCopyRule, over the list on disk and in memory):
    // empty when it may, else why it stays.
    QString whyCopyStays(const state::StoredCopyRule::Copy& copy) const;
    // What a Codex or Antigravity flow stored for a new account that the list did not take,
    // taken back when the rule lets it go; true when nothing stays.
    QCoro::Task<bool> takeBackNewCopy(AIProviderType provider, QUuid id, bool signIn);
    // The captured login of an account the user removed, when the rule lets it go (asked under
    // the store's lock with the owner the copy carries); `why` then says why it stays.
    QCoro::Task<CopyRemoval> removeStoredLogin(AIProviderType provider, QUuid id,
                                               std::shared_ptr<state::StoredCopyRule::Verdict> verdict);
    // The pending entry after a removal that did not fail: gone when the copy went or is
    // others' now (true then), kept and logged once while the rule keeps the copy for now.
    bool settleRemoval(AIProviderType provider, const QUuid& id, CopyRemoval removed,
                       const state::StoredCopyRule::Verdict& verdict);
    // removeStoredLogin(), and a retry noted with a banner when the store refused.
    QCoro::Task<void> deleteStoredLogin(AIProviderType provider, QUuid id, QString email);
    // Run by every refresh cycle: deletes what earlier removals could not.
    QCoro::Task<void> retryPendingRemovals();
    // The rest of a removal, after its turn: when it owes the tool a hand-over, that first;
    // then the copy goes, unless the tool may still hold the removed login.
    QCoro::Task<void> finishRemoval(Account removed, bool owesHandOver);
    // Waits until no switch, sign-in or activation runs, so a running one settles the tool's
    // login with the stored copy still there; then the tool goes to a remaining account. True
    // when the copy may go now; false when it stays owed (the switch failed) or another
    // account's going live took it already.
    QCoro::Task<bool> handOverFromRemoved(Account removed);
    // The account is its tool's live one, or the one a running hand-over makes live.
    bool isLiveOrBecoming(const Account& account) const;
    // The remaining account a hand-over goes to: the Claude one the removal marked, else the
    // first in the active profile's order (Claude: stored order), else the first stored.
    OptionalAccount handOverTarget(AIProviderType provider) const;
    bool handOverOwed(const QUuid& id) const;
    void settleHandOverOwed(const QUuid& id);
    void writeHandOversOwed(const QList<AccountStore::HandOverOwed>& owed);
    // Once another account of the tool is live: the copies owed a hand-over go.
    void deleteCopiesAwaitingHandOver(AIProviderType provider);
    // At start: a removal that was waiting when the last process ended carries on.
    void resumeHandOversOwed();
    // The ids whose copies the login stores keep: the listed accounts', and those of removed
    // accounts whose login the tool may still hold.
    void publishHeldIds();

    // ---- Codex and Antigravity (the flows are TerminalToolFlows') ----------------------------
    // The tool's service; `provider` is Codex or Antigravity.
    TerminalSignInTool& terminalTool(AIProviderType provider);
    // What both tools' flows ask of the state alike.
    template <typename Flows> typename Flows::Hooks terminalToolHooks(AIProviderType provider);
    CodexFlows::Hooks codexFlowHooks();
    AntigravityFlows::Hooks antigravityFlowHooks();

    // ---- Sign-ins a crash cut short ------------------------------------------------------------
    struct UnsavedSignIns {
        QList<std::pair<AIProviderType, SignInJournal::Noted>> logins; // noted in the sign-in journal
    };
    // Read at start, before any flow of this process can note a sign-in of its own.
    UnsavedSignIns unsavedSignIns() const;
    // A noted login that no saved account holds is removed; a saved one's note goes.
    QCoro::Task<void> settleUnsavedSignIns(UnsavedSignIns noted);

    // ---- Codex: its own steps of those flows -----------------------------------------------
    QCoro::Task<void> refreshCodex();
    // One Codex account's usage, read and published (or its failure), unless it was removed.
    QCoro::Task<void> readCodexUsage(Account target);
    QCoro::Task<TextRender> runCodexSwitch(Account target, OptionalId previous);
    QCoro::Task<void> readCodexProcesses();
    void handleCodexUsageError(const CodexServiceError& error, const Account& account, bool isLive);
    // Which account a Codex login belongs to; none when it cannot be adopted (the banner says why).
    struct CodexAdoption {
        QString key;
        QUuid id;
        bool existing = false;
    };
    std::optional<CodexAdoption> codexAdoption(const CodexIdentity& identity);
    // The accounts with the adopted one added, or refreshed when it exists. A new one joins the
    // active profile unless `joinProfile` is false.
    QList<Account> withCodexAccount(const CodexIdentity& identity, const CodexAdoption& adoption,
                                    bool joinProfile = true);
    // The list with `id` as the tool's live account, last used now.
    QList<Account> withCodexLive(QList<Account> list, const QUuid& id) const;
    // How a new Codex account's login is kept: a sign-in's (taken back into the pending login
    // when its account cannot be saved, not live yet) or the live login's.
    state::NewAccountLogin codexNewAccountLogin(const CodexIdentity& identity, const CodexAdoption& adoption,
                                                bool signIn);
    // A sign-in's login or the live one, stored as the account's copy; `failure` says why not.
    // For a `newAccount` a failed store takes back what it may have left under the id.
    QCoro::Task<state::NewAccountLogin::Stored> storeCodexLogin(QUuid id, QString key, bool signIn,
                                                                bool newAccount, TextRender* failure);
    // The live login, adopted as the account it belongs to.
    QCoro::Task<bool> adoptCodexIdentity(CodexIdentity identity);
    // A sign-in's new login, stored as its account without making it live; none, with the
    // banner saying why, when it was not stored or its new account could not be saved.
    QCoro::Task<std::optional<Account>> storeCodexSignIn(CodexIdentity identity);

    // ---- Antigravity: its own steps of those flows -----------------------------------------
    QCoro::Task<void> refreshAntigravity();
    QCoro::Task<TextRender> runAntigravitySwitch(Account target, OptionalId previous);
    QCoro::Task<void> readAntigravityProcesses();
    void loadAntigravityUsageCache();
    void saveAntigravityUsageCache();
    QJsonObject antigravityUsageCacheValue() const;
    // In memory; true when there was something to forget, which the caller saves.
    bool forgetAntigravityUsage(const QUuid& accountId);
    // Why the live login was not stored as an account's copy; `loginChanged`: it is no longer
    // the address it was taken for.
    struct StoreFailure {
        TextRender text;
        bool loginChanged = false;
    };
    // The live login as the account's copy; for a `newAccount` a failed store takes back what
    // it may have left under the id.
    QCoro::Task<state::NewAccountLogin::Stored> storeAntigravityLogin(QUuid id, QString key, bool newAccount,
                                                                      StoreFailure* failure);
    QCoro::Task<bool> adoptAntigravityIdentity(AntigravityIdentity identity);
    // Codex or Antigravity: `accountId` becomes its tool's live account (last used now when
    // `touchLastUsed`); published and saved.
    void markLive(AIProviderType provider, const QUuid& accountId, bool touchLastUsed);
    // The tool's live login belongs to no stored account: no stored account of the tool stays
    // marked live (its usage would be read with another account's token), and the login's
    // e-mail is published for the tool's card.
    void markUnstoredLive(AIProviderType provider, const QString& email,
                          const OptionalText& key = std::nullopt);

    // ---- Services --------------------------------------------------------------------------
    KeychainService& m_keychain;
    ClaudeBackupStore& m_claudeBackups;
    StatsParser& m_statsParser;
    SessionParseCacheV2& m_parseCache;
    CodexService& m_codexService;
    AntigravityService& m_antigravityService;
    Clock& m_clock;
    ClaudeDesktopService m_claudeDesktop;
    WidgetSnapshotWriter m_widgetWriter;
    UserDefaults& m_defaults;
    ToolSetup m_toolSetup;

    // ---- Published fields --------------------------------------------------------------------
    AccountStore m_store;
    // The ids m_store lists, for the login stores' jobs to tell a copy nobody holds.
    std::shared_ptr<state::HeldAccountIds> m_heldIds = std::make_shared<state::HeldAccountIds>();
    // Copies whose staying is logged already (a copy kept for good is logged once).
    std::shared_ptr<state::KeptCopiesNoted> m_keptNoted = std::make_shared<state::KeptCopiesNoted>();
    ClaudeDesktopFolders m_desktopFolders;
    ToolState<UsageAPIResponse, QList<SessionInfo>> m_claude;
    ToolState<CodexUsage> m_codex;
    ToolState<AntigravityUsage> m_antigravity;
    UsageSummary m_usageSummary = UsageSummary::empty();
    QList<DailyActivity> m_recentActivity;
    bool m_isLoading = false;
    OptionalText m_errorMessage;
    TextRender m_errorRender;    // how m_errorMessage is worded again; empty without a banner
    TextRender m_movedAsideNote; // the settings this start moved aside; empty once dismissed
    // What showSettingsBanner() last put up: a save that goes through takes it down.
    TextRender m_settingsBannerShown;
    OptionalTime m_lastUsageRefresh;
    CostSummary m_costSummary = CostSummary::empty();
    ActivityStats m_activityStats = ActivityStats::empty();
    bool m_cyclePublishedCost = false;
    bool m_isSwitchingProfile = false;
    bool m_codexAppServerRunning = false;
    bool m_codexDesktopRunning = false;
    bool m_claudeDesktopInstalled = false;
    bool m_antigravityAppRunning = false;
    UnstoredLiveLogins m_unstoredLiveLogins;
    UnstoredLiveLogins m_unstoredLiveLoginKeys;
    AddLoginQuestion m_claudeAddQuestion;
    // Per tool, as unstoredLiveLogins: the shown text and how to word it again.
    std::array<OptionalText, 3> m_importFailures;
    std::array<TextRender, 3> m_importFailureRenders;

    // ---- Plain fields ------------------------------------------------------------------------
    std::optional<QString> m_cycleProcessListing; // one process listing for the session counts of a cycle
    int m_codexFetchCursor = 0;
    UsageParking m_parking;
    // Before the poller and the flows that hold its tickets.
    QuitWaits m_quitWaits;
    UsagePoller m_usagePoller;
    RefreshCycle m_refreshCycle;
    bool m_isSwitching = false;
    bool m_isSwitchWriting = false;
    bool m_isQuitting = false;
    bool m_isNewWorkHeld = false;
    bool m_isSessionSaving = false;
    // What the save's hold put off, in the order it was asked.
    QList<std::pair<QString, HeldWork>> m_afterHold;
    bool m_doingWhatTheHoldPutOff = false;
    bool m_usersPressRuns = false;
    int m_askedFlows = 0;
    OptionalTime m_lastAutoSwitchAt;
    // Grows whenever the live Claude account, or the unstored login shown in its place, changes.
    quint64 m_claudeLiveMoves = 0;
    AutoSwitcher m_autoSwitcher;
    ProfileActivation m_profileActivation;
    ClaudeFlows m_claudeFlows;
    CodexFlows m_codexFlows;
    AntigravityFlows m_antigravityFlows;

    bool m_changedPending = false;
    int m_launchedFlows = 0;
    // Each waiter holds it, so one whose state is destroyed meanwhile is still woken.
    std::shared_ptr<CredentialActionsWake> m_credentialActionsIdle =
        std::make_shared<CredentialActionsWake>();
    // What running hand-overs are making live.
    QList<QUuid> m_handOverTargets;
    // Last: destroyed first, so the state's own pool jobs end before the services can go.
    WorkerPool m_jobs;
};

} // namespace vondrel

Q_DECLARE_METATYPE(vondrel::AppState::PopoverAccount)
