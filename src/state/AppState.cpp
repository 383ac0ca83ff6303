/*
 * Owns the account store and the per-tool flow objects, and publishes every field the views read
 * through one path. publishTo stores a value only when it differs, emits the field's signal, emits
 * isCredentialActionBusyChanged if the busy flags flipped, and queues one coalesced changed(). The
 * constructor loads the store, gives the credential services a copy owner and login holders, and
 * launches recovery flows; the destructor takes those back. Work asked for while a session save
 * holds new work is queued by key in m_afterHold. It runs after the hold lifts and credential
 * actions go idle, and a quit drops it.
 */
#include "state/AppState.h"

#include "antigravity/AntigravityService.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/ClaudeBackupStore.h"
#include "claude/KeychainService.h"
#include "codex/CodexService.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "core/SystemReasonText.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "state/SettingsIdentity.h"
#include "state/SignInOutcome.h"
#include "state/StateHelpers.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>
#include <utility>

namespace vondrel {

namespace {

QString idText(const AppState::OptionalAccount& account)
{
    return account ? json::uuidText(account->id) : QStringLiteral("none");
}
} // namespace

AppState::AppState(Services services, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_keychain(services.keychain), m_claudeBackups(services.claudeBackups),
      m_statsParser(services.stats), m_parseCache(services.parseCache), m_codexService(services.codex),
      m_antigravityService(services.antigravity), m_clock(services.clock),
      m_claudeDesktop(std::move(services.claudeDesktop)),
      m_widgetWriter(std::move(services.widgetChannel), defaults, services.clock), m_defaults(defaults),
      m_toolSetup(services.claude, services.codex, services.antigravity, m_claudeDesktop), m_store(defaults),
      m_desktopFolders(m_claudeDesktop, m_claudeBackups, m_store,
                       [this](QList<Account> list) {
                           // The desktop-folder mapper's callback: publish the new list, refresh
                           // the live copies, then save without refreshing the widget, in that
                           // order.
                           setAccounts(std::move(list));
                           refreshLiveCopies();
                           saveAccounts(false);
                       }),
      m_parking(services.clock),
      m_usagePoller(services.claude, services.claudeBackups, services.clock, m_store, m_claude, m_parking,
                    usagePollerHooks(), &m_quitWaits),
      m_refreshCycle({services.claude, services.claudeBackups, services.codex, services.antigravity,
                      services.stats, services.parseCache, services.clock},
                     refreshCycleHooks()),
      m_autoSwitcher(defaults, services.clock, services.claudeBackups, m_store, m_claude, m_lastAutoSwitchAt,
                     autoSwitchHooks()),
      m_profileActivation(m_store, profileActivationHooks()),
      m_claudeFlows(services.claude, services.claudeBackups, m_desktopFolders, services.clock, defaults,
                    m_store, m_claude, m_lastAutoSwitchAt, claudeFlowHooks()),
      m_codexFlows(services.codex, codexFlowSteps(services.codex), m_store, m_codex, defaults,
                   codexFlowHooks()),
      m_antigravityFlows(services.antigravity, antigravityFlowSteps(services.antigravity), m_store,
                         m_antigravity, defaults, antigravityFlowHooks())
{
    // The stored file is the only copy of the accounts and settings: a save that fails, a
    // file that cannot be read at all, or one moved aside is shown, not only logged.
    if (const QString aside = m_defaults.movedAsidePath(); !aside.isEmpty()) {
        // Kept as a renderer rather than text, so retranslateErrors and settingsBanner can rebuild
        // it in the current language.
        m_movedAsideNote = [aside] {
            return L10n::text("The settings could not be read, so the app started without your accounts and "
                              "preferences. The unreadable file was moved to %1.")
                .arg(aside);
        };
    }
    connect(&m_defaults, &UserDefaults::saveFailed, this, [this] { showSettingsBanner(); });
    // What a failed save put up goes once a save went through; another flow's text stays.
    connect(&m_defaults, &UserDefaults::savedAgain, this, [this] {
        // Re-renders the remembered banner and compares texts. The banner is recomputed only while
        // the message on screen is still the one a failed save put up.
        if (m_settingsBannerShown && m_errorMessage == m_settingsBannerShown())
            showSettingsBanner();
    });
    // Fires once every credential flag is clear, waking whatever waits on the idle wake, such as
    // doWhatTheHoldPutOff.
    connect(this, &AppState::isCredentialActionBusyChanged, this, [this] {
        if (!isCredentialActionBusy())
            m_credentialActionsIdle->wake();
    });
    // Runs before the store loads, so a moved-aside or unreadable settings file is on screen from
    // the start.
    showSettingsBanner();
    FileLog::info(logcat::kAppState, QStringLiteral("[init] Loading accounts from UserDefaults..."));
    // Load must come first: publishHeldIds reads the loaded accounts and owed hand-overs, and the
    // login holders below are built from those held ids.
    m_store.load();
    publishHeldIds();
    // Every copy stored from now on carries the identity of these settings; only such a copy
    // can ever be removed for want of an account that holds it.
    // A run without an identity marks nothing: a copy it stores keeps the owners it had.
    CopyOwner::Owner settings;
    // When adopt returns an empty identity, settings stays default-constructed and that empty
    // owner is what the services receive.
    if (!state::SettingsIdentity::adopt(m_defaults).isEmpty())
        settings = state::SettingsIdentity::owner(m_defaults);
    m_keychain.setCopyOwner(settings);
    m_codexService.setCopyOwner(settings);
    m_antigravityService.setCopyOwner(settings);
    m_keptNoted->load(m_defaults);
    m_keychain.setLoginHolders(state::loginHolders(m_heldIds, m_defaults, m_keptNoted));
    m_codexService.setLoginHolders(state::loginHolders(m_heldIds, m_defaults, m_keptNoted));
    m_antigravityService.setLoginHolders(state::loginHolders(m_heldIds, m_defaults, m_keptNoted));
    m_codexService.setQuitWaits(&m_quitWaits);
    connect(&m_quitWaits, &QuitWaits::runningChanged, this, [this] {
        Q_EMIT quitWaitsChanged();
        // The views show what the quit or the save waits for.
        if (m_isQuitting || m_isSessionSaving)
            scheduleChanged();
    });
    // Each tool's live account comes from the store's isActive flags, taking the first flagged
    // account per provider.
    m_claude.live = m_store.liveAccount(AIProviderType::claudeCode);
    m_codex.live = m_store.liveAccount(AIProviderType::codex);
    m_antigravity.live = m_store.liveAccount(AIProviderType::antigravity);
    loadAntigravityUsageCache();
    // Before the start settles a sign-in a kill cut short: it must not put back their login.
    for (const AccountStore::HandOverOwed& owed : m_store.handOversOwed()) {
        if (owed.provider == AIProviderType::antigravity)
            m_antigravityService.forgetTakenOutLoginOf(owed.id);
    }
    // The coroutine holds a QPointer and checks it after the await, because the state may be
    // destroyed while recovery runs. Hand-overs resume only after crash recovery, and pending
    // removals are retried only after that.
    launch([](QPointer<AppState> self) -> QCoro::Task<void> {
        auto recovery = self->recoverFromCrash();
        co_await recovery;
        if (!self)
            co_return;
        self->resumeHandOversOwed();
        // What a removal noted before a kill or a failed deletion, carried on now.
        auto removals = self->retryPendingRemovals();
        co_await removals;
    }(QPointer<AppState>(this)));
    // Launched separately from the recovery chain, so these two run independently of it.
    launch(autoMapClaudeDesktopFolders());
    launch(publishSavedFigures());
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        // Only the language preference triggers re-rendering; other keys are ignored here.
        if (key == pref::appLanguage.key) {
            retranslateErrors();
            // The widgets show the snapshot's texts and speak its language.
            updateWidgetData();
        }
    });
    FileLog::info(logcat::kAppState, QStringLiteral("[init] Loaded %1 accounts, active: %2")
                                         .arg(m_store.accounts().size())
                                         .arg(idText(m_claude.live)));
}

AppState::~AppState()
{
    // A removal waiting for the flags resumes on the next turn and finds the state gone.
    m_credentialActionsIdle->wake();
    // Undoes, on each of the three services, what the constructor set: login holders, copy owners
    // and the quit-wait list.
    m_keychain.setLoginHolders({});
    m_codexService.setLoginHolders({});
    m_antigravityService.setLoginHolders({});
    m_keychain.setCopyOwner({});
    m_codexService.setCopyOwner({});
    m_antigravityService.setCopyOwner({});
    m_codexService.setQuitWaits(nullptr);
    // A flow's ticket that ends while the members go must not reach a state being destroyed.
    disconnect(&m_quitWaits, nullptr, this, nullptr);
}

// Text for the log. A switch's writes are listed first because they are tracked by
// m_isSwitchWriting, not in m_quitWaits.
QStringList AppState::quitWaitsFor() const
{
    QStringList work = m_quitWaits.running();
    if (m_isSwitchWriting)
        work.prepend(QStringLiteral("a switch's writes"));
    return work;
}

void AppState::beginQuit()
{
    // After refusing new quit-wait work, every put-off job is dropped and its key logged. Waiters
    // are woken if a hold was on or doWhatTheHoldPutOff is waiting, so that loop finds m_afterHold
    // empty and ends.
    m_quitWaits.refuseNew();
    publish(m_isQuitting, true, &AppState::isQuittingChanged);
    setIsSessionSaving(false);
    for (const auto& [key, work] : std::exchange(m_afterHold, {}))
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[quit] Not done: %1 (held back by the session's save)").arg(key));
    m_usersPressRuns = false;
    if (std::exchange(m_isNewWorkHeld, false) || m_doingWhatTheHoldPutOff)
        m_credentialActionsIdle->wake();
}

void AppState::holdNewWork()
{
    // Does nothing once quitting. holdNew and the saving flag are set on every call; the held flag
    // and the log line only on the first.
    if (m_isQuitting)
        return;
    m_quitWaits.holdNew();
    setIsSessionSaving(true);
    if (m_isNewWorkHeld)
        return;
    m_isNewWorkHeld = true;
    FileLog::info(logcat::kAppState, QStringLiteral("[session] New work held back while the session saves"));
}

void AppState::sessionSaveAnswered()
{
    setIsSessionSaving(false);
}

void AppState::liftNewWorkHold(bool byUsersPress)
{
    if (!m_isNewWorkHeld)
        return;
    // Records whether a user's press lifted the hold; usersPressEnded clears this later and wakes
    // waiters. Put-off work is launched only if some is queued and none is already running.
    m_isNewWorkHeld = false;
    m_usersPressRuns = byUsersPress;
    m_quitWaits.allowNew();
    setIsSessionSaving(false);
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[session] No end of the session followed; new work starts again"));
    m_credentialActionsIdle->wake();
    if (!m_afterHold.isEmpty() && !m_doingWhatTheHoldPutOff)
        launch(doWhatTheHoldPutOff());
}

void AppState::usersPressEnded()
{
    if (!std::exchange(m_usersPressRuns, false))
        return;
    m_credentialActionsIdle->wake();
}

QCoro::Task<void> AppState::doWhatTheHoldPutOff()
{
    // The wake pointer is copied so the object awaited stays alive even if this AppState is
    // destroyed mid-wait. The destructor wakes it, so the loop resumes and sees self null.
    QPointer<AppState> self(this);
    m_doingWhatTheHoldPutOff = true;
    const std::shared_ptr<CredentialActionsWake> wake = m_credentialActionsIdle;
    // What the user asks as the hold ends wins: what was put off comes after it (an automatic
    // switch would find their switch running and be lost), and looks again at all it changed.
    if (putOffWorkWaits() && !m_afterHold.isEmpty())
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[session] What the hold put off waits for the user's press and the switch, "
                           "activation or sign-in that runs"));
    // Re-checks after each wake: the queue may have been emptied by beginQuit, or the reason to
    // wait may have passed.
    while (self && !m_afterHold.isEmpty() && putOffWorkWaits()) {
        auto idle = qCoro(wake.get(), &CredentialActionsWake::idle);
        co_await idle;
    }
    if (!self)
        co_return;
    m_doingWhatTheHoldPutOff = false;
    // The quit drops it (beginQuit logs what).
    for (auto& [key, work] : std::exchange(m_afterHold, {})) {
        FileLog::info(logcat::kAppState, QStringLiteral("[session] Now doing what the hold put off: ") + key);
        launch(work());
    }
}

void AppState::runAfterHold(const QString& key, HeldWork work)
{
    // Ignored when no hold is on or a quit has begun. A repeated key replaces the stored work but
    // keeps its queue position. Example: A, B, then A again gives [A (new work), B].
    if (!m_isNewWorkHeld || m_isQuitting)
        return;
    const auto same = std::find_if(m_afterHold.begin(), m_afterHold.end(),
                                   [&key](const auto& entry) { return entry.first == key; });
    if (same != m_afterHold.end()) {
        same->second = std::move(work);
        return;
    }
    FileLog::info(logcat::kAppState, QStringLiteral("[session] Put off until the save's hold ends: ") + key);
    m_afterHold.append({key, std::move(work)});
}

QStringList AppState::quitWaitsShown() const
{
    // The pieces are named for the log; the views name them in the user's words.
    static const QRegularExpression renewal(QStringLiteral("^the (Claude|Codex) renewal of (\\S+)$"));
    static const QRegularExpression desktop(
        QStringLiteral("^the desktop app (moving to|closing to start on|starting on) the folder of (.*)$"));
    QStringList shown;
    if (m_isSwitchWriting)
        shown.append(L10n::text("A switch finishing its writes"));
    for (const QString& piece : m_quitWaits.running()) {
        if (const QRegularExpressionMatch match = renewal.match(piece); match.hasMatch()) {
            // An id that matches no stored account gives index -1, and the generic renewal text is
            // shown instead.
            const int index = m_store.indexOf(QUuid::fromString(match.captured(2)));
            shown.append(index < 0 ? L10n::text("A login renewal")
                                   : L10n::text("The login renewal of %1")
                                         .arg(shownEmail(m_store.accounts().at(index).email)));
        } else if (const QRegularExpressionMatch step = desktop.match(piece); step.hasMatch()) {
            const QString email = shownEmail(step.captured(2));
            const QString what = step.captured(1);
            if (what == QLatin1String("closing to start on"))
                shown.append(L10n::text("The Claude desktop app closing, to start again on the folder of %1")
                                 .arg(email));
            else if (what == QLatin1String("starting on"))
                shown.append(L10n::text("The Claude desktop app starting on the folder of %1").arg(email));
            else
                shown.append(L10n::text("The Claude desktop app moving to the folder of %1").arg(email));
        } else {
            // A piece that matches neither pattern gets a generic label.
            shown.append(L10n::text("Work that must not be cut short"));
        }
    }
    return shown;
}

// Example: 3 s left gives grace true, 1.5 s gives false. The antigravity service takes the
// deadline itself rather than the flag.
void AppState::endSignIns(std::chrono::steady_clock::time_point end)
{
    // A tool is given a moment to end only while the quit has time for it (two waits of a
    // second at most); one sign-in runs at a time.
    const bool grace = end - std::chrono::steady_clock::now() >= std::chrono::seconds(2);
    m_codexService.endLoginNow(grace);
    m_claudeFlows.endSignInNow(grace);
    m_antigravityService.endLoginNow(end);
}

void AppState::retranslateErrors()
{
    // Every stored renderer is re-run in the current language. Entries without a renderer keep
    // their old text, and the publish calls skip values that did not change.
    if (m_errorRender)
        publish(m_errorMessage, OptionalText(m_errorRender()), &AppState::errorMessageChanged);
    const auto again = [](ErrorMap errors) {
        for (UsageErrorState& error : errors) {
            if (error.render)
                error.message = (*error.render)();
        }
        return errors;
    };
    setAccountUsageErrors(again(m_claude.errors));
    setCodexUsageErrors(again(m_codex.errors));
    setAntigravityUsageErrors(again(m_antigravity.errors));
    // The array is copied, edited and published whole, so importFailuresChanged fires only if some
    // slot's text changed.
    std::array<OptionalText, 3> failures = m_importFailures;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (m_importFailureRenders.at(i))
            failures.at(i) = m_importFailureRenders.at(i)();
    }
    publish(m_importFailures, std::move(failures), &AppState::importFailuresChanged);
}

// ---- Published fields ---------------------------------------------------------------------

template <typename T> void AppState::publish(T& field, T&& value, void (AppState::*signal)())
{
    // The form of publishTo for a field stored directly in AppState: the store step is plain
    // assignment.
    publishTo(
        field, std::move(value), [&field](T&& v) { field = std::move(v); }, signal);
}

template <typename T, typename Store>
void AppState::publishTo(const T& current, T&& value, Store store, void (AppState::*signal)())
{
    // Compared with ==, so each published type needs equality. An equal value emits nothing, not
    // even changed().
    if (current == value)
        return;
    // Busy state is sampled before and after the store, so any flag change (switching, logging in)
    // raises isCredentialActionBusyChanged without each setter checking.
    const bool busyBefore = isCredentialActionBusy();
    store(std::move(value));
    Q_EMIT(this->*signal)();
    if (busyBefore != isCredentialActionBusy())
        Q_EMIT isCredentialActionBusyChanged();
    scheduleChanged();
}

void AppState::scheduleChanged()
{
    // Any number of publishes in one event-loop turn coalesce into a single queued changed().
    // emitChanged resets the flag when the signal is delivered.
    if (m_changedPending)
        return;
    m_changedPending = true;
    QMetaObject::invokeMethod(this, &AppState::emitChanged, Qt::QueuedConnection);
}

void AppState::emitChanged()
{
    m_changedPending = false;
    Q_EMIT changed();
}

// Each generated setter forwards to publish, and so gets the equality check, the busy check and
// the coalesced changed().
#define VONDREL_PUBLISHED_SETTER(Type, member, signal, Setter)                                               \
    void AppState::Setter(Type value)                                                                        \
    {                                                                                                        \
        publish(member, std::move(value), &AppState::signal);                                                \
    }

VONDREL_PUBLISHED_SETTER(UsageMap, m_claude.usage, accountUsageChanged, setAccountUsage)
VONDREL_PUBLISHED_SETTER(SampleTimes, m_claude.sampledAt, accountUsageSampledAtChanged,
                         setAccountUsageSampledAt)
VONDREL_PUBLISHED_SETTER(UsageSummary, m_usageSummary, usageSummaryChanged, setUsageSummary)
VONDREL_PUBLISHED_SETTER(QList<DailyActivity>, m_recentActivity, recentActivityChanged, setRecentActivity)
VONDREL_PUBLISHED_SETTER(QList<SessionInfo>, m_claude.runningSessions, activeSessionsChanged,
                         setActiveSessions)
VONDREL_PUBLISHED_SETTER(bool, m_isLoading, isLoadingChanged, setIsLoading)
VONDREL_PUBLISHED_SETTER(bool, m_claude.isLoggingIn, isLoggingInChanged, setIsLoggingIn)
VONDREL_PUBLISHED_SETTER(bool, m_claude.available, claudeAvailableChanged, setClaudeAvailable)
VONDREL_PUBLISHED_SETTER(OptionalTime, m_lastUsageRefresh, lastUsageRefreshChanged, setLastUsageRefresh)
VONDREL_PUBLISHED_SETTER(CostSummary, m_costSummary, costSummaryChanged, setCostSummary)
VONDREL_PUBLISHED_SETTER(ActivityStats, m_activityStats, activityStatsChanged, setActivityStats)
VONDREL_PUBLISHED_SETTER(ErrorMap, m_claude.errors, accountUsageErrorsChanged, setAccountUsageErrors)
VONDREL_PUBLISHED_SETTER(CodexUsageMap, m_codex.usage, codexUsageChanged, setCodexUsage)
VONDREL_PUBLISHED_SETTER(SampleTimes, m_codex.sampledAt, codexUsageSampledAtChanged, setCodexUsageSampledAt)
VONDREL_PUBLISHED_SETTER(ErrorMap, m_codex.errors, codexUsageErrorsChanged, setCodexUsageErrors)
VONDREL_PUBLISHED_SETTER(bool, m_codex.available, codexAvailableChanged, setCodexAvailable)
VONDREL_PUBLISHED_SETTER(bool, m_isSwitchingProfile, isSwitchingProfileChanged, setIsSwitchingProfile)
VONDREL_PUBLISHED_SETTER(bool, m_codex.isLoggingIn, isLoggingInCodexChanged, setIsLoggingInCodex)
VONDREL_PUBLISHED_SETTER(int, m_codex.runningSessions, runningCodexSessionsChanged, setRunningCodexSessions)
VONDREL_PUBLISHED_SETTER(bool, m_codexAppServerRunning, codexAppServerRunningChanged,
                         setCodexAppServerRunning)
VONDREL_PUBLISHED_SETTER(bool, m_codexDesktopRunning, codexDesktopRunningChanged, setCodexDesktopRunning)
VONDREL_PUBLISHED_SETTER(bool, m_claudeDesktopInstalled, claudeDesktopInstalledChanged,
                         setClaudeDesktopInstalled)
VONDREL_PUBLISHED_SETTER(AntigravityUsageMap, m_antigravity.usage, antigravityUsageChanged,
                         setAntigravityUsage)
VONDREL_PUBLISHED_SETTER(SampleTimes, m_antigravity.sampledAt, antigravityUsageSampledAtChanged,
                         setAntigravityUsageSampledAt)
VONDREL_PUBLISHED_SETTER(ErrorMap, m_antigravity.errors, antigravityUsageErrorsChanged,
                         setAntigravityUsageErrors)
VONDREL_PUBLISHED_SETTER(bool, m_antigravity.available, antigravityAvailableChanged, setAntigravityAvailable)
VONDREL_PUBLISHED_SETTER(bool, m_antigravity.isLoggingIn, isLoggingInAntigravityChanged,
                         setIsLoggingInAntigravity)
VONDREL_PUBLISHED_SETTER(int, m_antigravity.runningSessions, runningAntigravitySessionsChanged,
                         setRunningAntigravitySessions)
VONDREL_PUBLISHED_SETTER(bool, m_antigravityAppRunning, antigravityAppRunningChanged,
                         setAntigravityAppRunning)
VONDREL_PUBLISHED_SETTER(bool, m_isSwitching, isSwitchingChanged, setIsSwitching)
VONDREL_PUBLISHED_SETTER(UnstoredLiveLogins, m_unstoredLiveLogins, unstoredLiveLoginsChanged,
                         setUnstoredLiveLogins)
VONDREL_PUBLISHED_SETTER(UnstoredLiveLogins, m_unstoredLiveLoginKeys, unstoredLiveLoginsChanged,
                         setUnstoredLiveLoginKeys)
VONDREL_PUBLISHED_SETTER(AddLoginQuestion, m_claudeAddQuestion, claudeAddQuestionChanged,
                         setClaudeAddQuestion)

#undef VONDREL_PUBLISHED_SETTER

// Shown only while a quit or a session's save waits for it.
void AppState::setIsSwitchWriting(bool value)
{
    // Not routed through publish: it emits quitWaitsChanged and schedules changed() only while a
    // quit or session save is showing it.
    if (m_isSwitchWriting == value)
        return;
    m_isSwitchWriting = value;
    Q_EMIT quitWaitsChanged();
    if (m_isQuitting || m_isSessionSaving)
        scheduleChanged();
}

void AppState::setIsSessionSaving(bool value)
{
    publish(m_isSessionSaving, std::move(value), &AppState::isSessionSavingChanged);
}

void AppState::setAccounts(QList<Account> value)
{
    // The store holds the only copy of the list, and the held ids are refreshed in the same step,
    // so they follow every new list.
    publishTo(
        m_store.accounts(), std::move(value),
        [this](QList<Account>&& v) {
            m_store.setAccounts(std::move(v));
            publishHeldIds();
        },
        &AppState::accountsChanged);
}

void AppState::publishHeldIds()
{
    // An owed hand-over still counts as a holder: a bare Account carrying only its id is appended,
    // although it is gone from the list.
    QList<Account> holders = m_store.accounts();
    for (const AccountStore::HandOverOwed& owed : m_store.handOversOwed()) {
        Account removed;
        removed.id = owed.id;
        holders.append(removed);
    }
    m_heldIds->set(holders);
}

void AppState::setProfiles(QList<Profile> value)
{
    publishTo(
        m_store.profiles(), std::move(value),
        [this](QList<Profile>&& v) { m_store.setProfiles(std::move(v)); }, &AppState::profilesChanged);
}

void AppState::setActiveProfileId(OptionalId value)
{
    publishTo(
        m_store.activeProfileId(), std::move(value),
        [this](OptionalId&& v) { m_store.setActiveProfileId(v); }, &AppState::activeProfileIdChanged);
}

// A stored account that is live owns the tool's login: no unstored login is left to show.
void AppState::setActiveAccount(OptionalAccount value)
{
    if (value)
        setUnstoredLiveLogin(AIProviderType::claudeCode, std::nullopt);
    // m_claudeLiveMoves counts changes of the live claudeCode id, with no account counted as the
    // null id. Moving from A to none therefore counts once.
    if ((value ? value->id : QUuid()) != (m_claude.live ? m_claude.live->id : QUuid()))
        ++m_claudeLiveMoves;
    publish(m_claude.live, std::move(value), &AppState::activeAccountChanged);
}

void AppState::setActiveCodexAccount(OptionalAccount value)
{
    if (value)
        setUnstoredLiveLogin(AIProviderType::codex, std::nullopt);
    publish(m_codex.live, std::move(value), &AppState::activeCodexAccountChanged);
}

void AppState::setActiveAntigravityAccount(OptionalAccount value)
{
    if (value)
        setUnstoredLiveLogin(AIProviderType::antigravity, std::nullopt);
    publish(m_antigravity.live, std::move(value), &AppState::activeAntigravityAccountChanged);
}

const AppState::OptionalText& AppState::unstoredLiveLogin(AIProviderType provider) const
{
    // Indexed by the provider's enum value, one slot per provider; at() throws for an index past
    // the array.
    return m_unstoredLiveLogins.at(static_cast<std::size_t>(provider));
}

const AppState::OptionalText& AppState::importFailure(AIProviderType provider) const
{
    return m_importFailures.at(static_cast<std::size_t>(provider));
}

void AppState::setImportFailure(AIProviderType provider, TextRender render)
{
    const auto index = static_cast<std::size_t>(provider);
    std::array<OptionalText, 3> failures = m_importFailures;
    // An empty renderer clears the slot. The renderer is kept for retranslateErrors.
    failures.at(index) = render ? OptionalText(render()) : std::nullopt;
    m_importFailureRenders.at(index) = std::move(render);
    publish(m_importFailures, std::move(failures), &AppState::importFailuresChanged);
}

void AppState::setUnstoredLiveLogin(AIProviderType provider, const OptionalText& email,
                                    const OptionalText& key)
{
    const auto index = static_cast<std::size_t>(provider);
    // Only a change of the claudeCode address counts as a live move. A key is kept only alongside
    // an address, so clearing the address clears the key. The key goes first, and both setters
    // emit unstoredLiveLoginsChanged.
    if (provider == AIProviderType::claudeCode && email != m_unstoredLiveLogins.at(index))
        ++m_claudeLiveMoves;
    UnstoredLiveLogins keys = m_unstoredLiveLoginKeys;
    keys.at(index) = email ? key : std::nullopt;
    setUnstoredLiveLoginKeys(std::move(keys));
    UnstoredLiveLogins logins = m_unstoredLiveLogins;
    logins.at(index) = email;
    setUnstoredLiveLogins(std::move(logins));
}

void AppState::setAccountUsageEntry(const QUuid& id, const std::optional<UsageAPIResponse>& usage)
{
    setAccountUsage(state::withEntry(m_claude.usage, id, usage));
}

void AppState::setAccountUsageSampledAtEntry(const QUuid& id, const OptionalTime& time)
{
    setAccountUsageSampledAt(state::withEntry(m_claude.sampledAt, id, time));
}

void AppState::setAccountUsageError(const QUuid& id, const std::optional<UsageErrorState>& error)
{
    setAccountUsageErrors(state::withEntry(m_claude.errors, id, error));
}

void AppState::clearErrorMessage()
{
    m_errorRender = nullptr;
    publish(m_errorMessage, OptionalText(), &AppState::errorMessageChanged);
}

void AppState::setErrorMessage(TextRender render)
{
    // The text is rendered now for the views, and the renderer is kept so retranslateErrors can
    // produce it again.
    OptionalText text = render ? OptionalText(render()) : std::nullopt;
    m_errorRender = std::move(render);
    publish(m_errorMessage, std::move(text), &AppState::errorMessageChanged);
}

BannerHooks AppState::bannerHooks()
{
    BannerHooks hooks;
    hooks.render = [this] {
        return errorMessageRender();
    };
    hooks.clear = [this] {
        clearErrorMessage();
    };
    hooks.set = [this](TextRender render) {
        setErrorMessage(std::move(render));
    };
    return hooks;
}

AppState::TextRender AppState::errorMessageRender() const
{
    return m_errorRender;
}

// ---- Writes from outside --------------------------------------------------------------------

void AppState::dismissError()
{
    // Seen and dismissed: the cycles stop bringing the moved-aside settings back.
    if (m_movedAsideNote && m_errorMessage && m_errorMessage->contains(m_movedAsideNote()))
        m_movedAsideNote = nullptr;
    // Clears the message whichever text it held; only the moved-aside note is forgotten for good.
    clearErrorMessage();
}

void AppState::appendProfile(const Profile& profile)
{
    QList<Profile> list = m_store.profiles();
    // Published and saved at once, since profile edits have no separate save step here.
    list.append(profile);
    setProfiles(std::move(list));
    saveProfiles();
}

bool AppState::isCredentialActionBusy() const
{
    // Any one of these flags makes the state busy; publishTo watches the result to announce
    // changes.
    return m_isSwitching || m_isSwitchingProfile || m_claude.isLoggingIn || m_codex.isLoggingIn ||
           m_antigravity.isLoggingIn;
}

bool AppState::claudeDesktopFollowEnabled() const
{
    return pref::get(m_defaults, pref::claudeDesktopFollow);
}

std::optional<std::chrono::milliseconds> AppState::refreshTimerInterval() const
{
    return m_refreshCycle.timerInterval();
}

// ---- Loading and saving -----------------------------------------------------------------------

AppState::TextRender AppState::storageProblem() const
{
    return state::storageProblem(m_defaults);
}

AppState::TextRender AppState::settingsBanner() const
{
    // Both present gives one renderer, problem first and the note on its own line. Either alone is
    // returned as it is, and neither gives an empty renderer.
    TextRender problem = storageProblem();
    if (!m_movedAsideNote)
        return problem;
    if (!problem)
        return m_movedAsideNote;
    return [problem, note = m_movedAsideNote] {
        return problem() + QLatin1Char('\n') + note();
    };
}

void AppState::showSettingsBanner()
{
    // Remembered so the savedAgain handler can tell whether the banner on screen is still this
    // one.
    m_settingsBannerShown = settingsBanner();
    setErrorMessage(m_settingsBannerShown);
}

void AppState::saveAccounts(bool refreshWidget)
{
    m_store.saveAccounts();
    if (refreshWidget)
        updateWidgetData();
}

AppState::TextRender AppState::saveWithNewAccount(QList<Account> list)
{
    // Tries the new list. If the save leaves a problem and the count of successful saves did not
    // move, the previous list is restored and saved, and the problem is returned. An empty return
    // means the new list stands.
    const QList<Account> before = m_store.accounts();
    const quint64 savesBefore = m_defaults.successfulSaves();
    setAccounts(std::move(list));
    saveAccounts(false);
    const TextRender problem = state::unsavedReason(m_defaults);
    if (!problem || m_defaults.successfulSaves() != savesBefore)
        return {};
    setAccounts(before);
    saveAccounts(false);
    return problem;
}

void AppState::saveProfiles()
{
    m_store.saveProfiles();
}

void AppState::setLive(const Account& account)
{
    switch (account.provider) {
    case AIProviderType::claudeCode:
        setActiveAccount(account);
        break;
    case AIProviderType::codex:
        setActiveCodexAccount(account);
        break;
    case AIProviderType::antigravity:
        setActiveAntigravityAccount(account);
        break;
    }
}

void AppState::markClaudeLive(const QUuid& id)
{
    // Marks live the claudeCode account with this id and clears the flag on the others; other
    // providers are untouched. If no account has the id, every claudeCode flag is cleared while
    // the published live account stays as it was. Nothing is saved here.
    QList<Account> list = m_store.accounts();
    OptionalAccount live;
    for (Account& account : list) {
        if (account.provider != AIProviderType::claudeCode)
            continue;
        account.isActive = account.id == id;
        if (account.isActive)
            live = account;
    }
    setAccounts(std::move(list));
    if (live)
        setActiveAccount(live);
}

void AppState::markUnstoredLive(AIProviderType provider, const QString& email, const OptionalText& key)
{
    // Clears the provider's live flags, publishes no live account, then records the unstored
    // login. setActive* with an empty value does not clear the unstored slot, so the order holds.
    // The store is saved only when a flag actually changed.
    QList<Account> list = m_store.accounts();
    bool unmarked = false;
    for (Account& account : list) {
        if (account.provider == provider && account.isActive) {
            account.isActive = false;
            unmarked = true;
        }
    }
    setAccounts(std::move(list));
    switch (provider) {
    case AIProviderType::claudeCode:
        setActiveAccount(std::nullopt);
        break;
    case AIProviderType::codex:
        setActiveCodexAccount(std::nullopt);
        break;
    case AIProviderType::antigravity:
        setActiveAntigravityAccount(std::nullopt);
        break;
    }
    setUnstoredLiveLogin(provider, email, key);
    if (unmarked)
        saveAccounts(false);
}

// ---- Unawaited flows and pool jobs --------------------------------------------------------------

void AppState::launch(QCoro::Task<void> flow)
{
    // The task is not awaited by the caller. m_launchedFlows counts flows still running. The
    // wrapper logs any std::exception instead of letting it escape, and decrements the count only
    // if the state still exists.
    ++m_launchedFlows;
    [](QPointer<AppState> self, QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            FileLog::error(logcat::kAppState, QStringLiteral("[launch] A flow ended with an error: %1")
                                                  .arg(QString::fromUtf8(error.what())));
        }
        if (self)
            --self->m_launchedFlows;
    }(QPointer<AppState>(this), std::move(flow));
}

} // namespace vondrel
