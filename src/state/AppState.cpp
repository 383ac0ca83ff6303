#include "state/AppState.h"

#include "base/FileLog.h"
#include "claude/ClaudeBackupStore.h"
#include "claude/KeychainService.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "state/StateHelpers.h"

#include <QCoroFuture>
#include <QMetaObject>
#include <QScopeGuard>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

namespace vondrel {

namespace {
const QString category = QStringLiteral("AppState");

QString idText(const AppState::OptionalAccount& account)
{
    return account ? json::uuidText(account->id) : QStringLiteral("none");
}
} // namespace

AppState::AppState(Services services, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_claudeService(services.claude), m_keychain(services.keychain),
      m_claudeBackups(services.claudeBackups), m_statsParser(services.stats),
      m_parseCache(services.parseCache), m_codexService(services.codex),
      m_antigravityService(services.antigravity), m_clock(services.clock),
      m_claudeDesktop(std::move(services.claudeDesktop)), m_widgetChannel(std::move(services.widgetChannel)),
      m_defaults(defaults), m_toolSetup(services.claude, services.codex, services.antigravity, m_claudeDesktop),
      m_lastCycleStart(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    // The stored file is the only copy of the accounts and settings: a save that fails, or a
    // file that cannot be read at all, is shown, not only logged.
    connect(&m_defaults, &UserDefaults::saveFailed, this, [this] { setErrorMessage(storageProblem()); });
    setErrorMessage(storageProblem());
    FileLog::info(category, QStringLiteral("[init] Loading accounts from UserDefaults..."));
    loadAccounts();
    loadProfiles();
    loadAntigravityUsageCache();
    launch(recoverFromCrash());
    launch(autoMapClaudeDesktopFolders());
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslateErrors();
    });
    FileLog::info(category, QStringLiteral("[init] Loaded %1 accounts, active: %2")
                                .arg(m_accounts.size())
                                .arg(idText(m_activeAccount)));
}

AppState::~AppState() = default;

AppState::UsageErrorState AppState::UsageErrorState::rendered(bool isExpired, bool isRateLimited,
                                                              std::function<QString()> render)
{
    QString message = render();
    return UsageErrorState(isExpired, isRateLimited, std::move(message),
                           std::make_shared<const std::function<QString()>>(std::move(render)));
}

void AppState::retranslateErrors()
{
    if (m_errorRender)
        publish(m_errorMessage, OptionalText(m_errorRender()), &AppState::errorMessageChanged);
    const auto again = [](ErrorMap errors) {
        for (UsageErrorState& error : errors) {
            if (error.render)
                error.message = (*error.render)();
        }
        return errors;
    };
    setAccountUsageErrors(again(m_accountUsageErrors));
    setCodexUsageErrors(again(m_codexUsageErrors));
    setAntigravityUsageErrors(again(m_antigravityUsageErrors));
}

// ---- Published fields ---------------------------------------------------------------------

template <typename T> void AppState::publish(T& field, T&& value, void (AppState::*signal)())
{
    if (field == value)
        return;
    const bool busyBefore = isCredentialActionBusy();
    field = std::move(value);
    Q_EMIT(this->*signal)();
    if (busyBefore != isCredentialActionBusy())
        Q_EMIT isCredentialActionBusyChanged();
    scheduleChanged();
}

void AppState::scheduleChanged()
{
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

#define VONDREL_PUBLISHED_SETTER(Type, field, Setter)                                                        \
    void AppState::Setter(Type value)                                                                        \
    {                                                                                                        \
        publish(m_##field, std::move(value), &AppState::field##Changed);                                     \
    }

VONDREL_PUBLISHED_SETTER(QList<Account>, accounts, setAccounts)
VONDREL_PUBLISHED_SETTER(UsageMap, accountUsage, setAccountUsage)
VONDREL_PUBLISHED_SETTER(SampleTimes, accountUsageSampledAt, setAccountUsageSampledAt)
VONDREL_PUBLISHED_SETTER(UsageSummary, usageSummary, setUsageSummary)
VONDREL_PUBLISHED_SETTER(QList<DailyActivity>, recentActivity, setRecentActivity)
VONDREL_PUBLISHED_SETTER(QList<SessionInfo>, activeSessions, setActiveSessions)
VONDREL_PUBLISHED_SETTER(bool, isLoading, setIsLoading)
VONDREL_PUBLISHED_SETTER(bool, isLoggingIn, setIsLoggingIn)
VONDREL_PUBLISHED_SETTER(bool, claudeAvailable, setClaudeAvailable)
VONDREL_PUBLISHED_SETTER(OptionalTime, lastUsageRefresh, setLastUsageRefresh)
VONDREL_PUBLISHED_SETTER(CostSummary, costSummary, setCostSummary)
VONDREL_PUBLISHED_SETTER(ActivityStats, activityStats, setActivityStats)
VONDREL_PUBLISHED_SETTER(ErrorMap, accountUsageErrors, setAccountUsageErrors)
VONDREL_PUBLISHED_SETTER(QList<Profile>, profiles, setProfiles)
VONDREL_PUBLISHED_SETTER(OptionalId, activeProfileId, setActiveProfileId)
VONDREL_PUBLISHED_SETTER(CodexUsageMap, codexUsage, setCodexUsage)
VONDREL_PUBLISHED_SETTER(SampleTimes, codexUsageSampledAt, setCodexUsageSampledAt)
VONDREL_PUBLISHED_SETTER(ErrorMap, codexUsageErrors, setCodexUsageErrors)
VONDREL_PUBLISHED_SETTER(bool, codexAvailable, setCodexAvailable)
VONDREL_PUBLISHED_SETTER(bool, isSwitchingProfile, setIsSwitchingProfile)
VONDREL_PUBLISHED_SETTER(bool, isLoggingInCodex, setIsLoggingInCodex)
VONDREL_PUBLISHED_SETTER(int, runningCodexSessions, setRunningCodexSessions)
VONDREL_PUBLISHED_SETTER(bool, codexAppServerRunning, setCodexAppServerRunning)
VONDREL_PUBLISHED_SETTER(bool, codexDesktopRunning, setCodexDesktopRunning)
VONDREL_PUBLISHED_SETTER(AntigravityUsageMap, antigravityUsage, setAntigravityUsage)
VONDREL_PUBLISHED_SETTER(SampleTimes, antigravityUsageSampledAt, setAntigravityUsageSampledAt)
VONDREL_PUBLISHED_SETTER(ErrorMap, antigravityUsageErrors, setAntigravityUsageErrors)
VONDREL_PUBLISHED_SETTER(bool, antigravityAvailable, setAntigravityAvailable)
VONDREL_PUBLISHED_SETTER(bool, isLoggingInAntigravity, setIsLoggingInAntigravity)
VONDREL_PUBLISHED_SETTER(int, runningAntigravitySessions, setRunningAntigravitySessions)
VONDREL_PUBLISHED_SETTER(bool, antigravityAppRunning, setAntigravityAppRunning)
VONDREL_PUBLISHED_SETTER(bool, isSwitching, setIsSwitching)
VONDREL_PUBLISHED_SETTER(UnstoredLiveLogins, unstoredLiveLogins, setUnstoredLiveLogins)

#undef VONDREL_PUBLISHED_SETTER

// A stored account that is live owns the tool's login: no unstored login is left to show.
void AppState::setActiveAccount(OptionalAccount value)
{
    if (value)
        setUnstoredLiveLogin(AIProviderType::claudeCode, std::nullopt);
    publish(m_activeAccount, std::move(value), &AppState::activeAccountChanged);
}

void AppState::setActiveCodexAccount(OptionalAccount value)
{
    if (value)
        setUnstoredLiveLogin(AIProviderType::codex, std::nullopt);
    publish(m_activeCodexAccount, std::move(value), &AppState::activeCodexAccountChanged);
}

void AppState::setActiveAntigravityAccount(OptionalAccount value)
{
    if (value)
        setUnstoredLiveLogin(AIProviderType::antigravity, std::nullopt);
    publish(m_activeAntigravityAccount, std::move(value), &AppState::activeAntigravityAccountChanged);
}

const AppState::OptionalText& AppState::unstoredLiveLogin(AIProviderType provider) const
{
    return m_unstoredLiveLogins.at(static_cast<std::size_t>(provider));
}

void AppState::setUnstoredLiveLogin(AIProviderType provider, const OptionalText& email)
{
    UnstoredLiveLogins logins = m_unstoredLiveLogins;
    logins.at(static_cast<std::size_t>(provider)) = email;
    setUnstoredLiveLogins(std::move(logins));
}

void AppState::setAccountUsageEntry(const QUuid& id, const std::optional<UsageAPIResponse>& usage)
{
    setAccountUsage(state::withEntry(m_accountUsage, id, usage));
}

void AppState::setAccountUsageSampledAtEntry(const QUuid& id, const OptionalTime& time)
{
    setAccountUsageSampledAt(state::withEntry(m_accountUsageSampledAt, id, time));
}

void AppState::setAccountUsageError(const QUuid& id, const std::optional<UsageErrorState>& error)
{
    setAccountUsageErrors(state::withEntry(m_accountUsageErrors, id, error));
}

void AppState::setErrorMessage(OptionalText value)
{
    m_errorRender = nullptr;
    publish(m_errorMessage, std::move(value), &AppState::errorMessageChanged);
}

void AppState::setErrorMessage(TextRender render)
{
    OptionalText text = render ? OptionalText(render()) : std::nullopt;
    m_errorRender = std::move(render);
    publish(m_errorMessage, std::move(text), &AppState::errorMessageChanged);
}

AppState::TextRender AppState::errorMessageRender() const
{
    if (m_errorRender)
        return m_errorRender;
    if (m_errorMessage)
        return [text = *m_errorMessage] {
            return text;
        };
    return {};
}

// ---- Writes from outside --------------------------------------------------------------------

void AppState::dismissError()
{
    setErrorMessage(std::nullopt);
}

void AppState::appendProfile(const Profile& profile)
{
    QList<Profile> list = m_profiles;
    list.append(profile);
    setProfiles(std::move(list));
    saveProfiles();
}

bool AppState::isCredentialActionBusy() const
{
    return m_isSwitching || m_isSwitchingProfile || m_isLoggingIn || m_isLoggingInCodex ||
           m_isLoggingInAntigravity;
}

bool AppState::claudeDesktopFollowEnabled() const
{
    return pref::get(m_defaults, pref::claudeDesktopFollow);
}

std::optional<std::chrono::milliseconds> AppState::refreshTimerInterval() const
{
    if (!m_refreshTimer)
        return std::nullopt;
    return m_refreshTimer->intervalAsDuration();
}

// ---- Loading and saving -----------------------------------------------------------------------

void AppState::loadAccounts()
{
    const QJsonValue stored = m_defaults.value(accountsKey);
    const std::optional<QList<Account>> decoded =
        stored.isUndefined() ? std::nullopt : decodeAccounts(stored);
    if (!decoded) {
        if (!stored.isUndefined())
            m_unreadableValues.insert(accountsKey, stored);
        FileLog::info(category, QStringLiteral("[loadAccounts] No saved accounts found"));
        return;
    }
    m_accounts = *decoded;
    for (const AIProviderType provider : allProviders) {
        OptionalAccount live;
        for (const Account& account : std::as_const(m_accounts)) {
            if (account.isActive && account.provider == provider) {
                live = account;
                break;
            }
        }
        switch (provider) {
        case AIProviderType::claudeCode:
            m_activeAccount = live;
            break;
        case AIProviderType::codex:
            m_activeCodexAccount = live;
            break;
        case AIProviderType::antigravity:
            m_activeAntigravityAccount = live;
            break;
        }
    }
    FileLog::info(category, QStringLiteral("[loadAccounts] Loaded %1 accounts").arg(m_accounts.size()));
}

void AppState::loadProfiles()
{
    const QJsonValue stored = m_defaults.value(profilesKey);
    if (!stored.isUndefined()) {
        if (const std::optional<QList<Profile>> decoded = decodeProfiles(stored))
            m_profiles = *decoded;
        else
            m_unreadableValues.insert(profilesKey, stored);
    }
    const QJsonValue storedId = m_defaults.value(activeProfileIdKey);
    if (storedId.isString()) {
        const QUuid id = QUuid::fromString(storedId.toString());
        if (!id.isNull()) {
            for (const Profile& profile : std::as_const(m_profiles)) {
                if (profile.id == id) {
                    m_activeProfileId = id;
                    break;
                }
            }
        }
    }
    FileLog::info(category,
                  QStringLiteral("[loadProfiles] Loaded %1 profiles, active: %2")
                      .arg(m_profiles.size())
                      .arg(m_activeProfileId ? json::uuidText(*m_activeProfileId) : QStringLiteral("none")));
}

AppState::TextRender AppState::storageProblem() const
{
    if (m_defaults.savesSuspended()) {
        return [problem = m_defaults.readProblem()] {
            return L10n::text(
                       "The settings could not be read (%1). Changes are kept only until the app quits.")
                .arg(problem);
        };
    }
    if (!m_defaults.lastSaveSucceeded()) {
        return [problem = m_defaults.lastSaveError()] {
            return L10n::text("The settings or accounts could not be saved: %1").arg(problem);
        };
    }
    return {};
}

void AppState::keepUnreadableAside(const QString& key)
{
    const auto it = m_unreadableValues.constFind(key);
    if (it == m_unreadableValues.constEnd())
        return;
    m_defaults.setValue(unreadableKey(key), *it);
    FileLog::warn(
        category,
        QStringLiteral("[save] The stored %1 could not be read; kept as %2").arg(key, unreadableKey(key)));
    m_unreadableValues.erase(it);
}

void AppState::saveAccounts(bool refreshWidget)
{
    keepUnreadableAside(accountsKey);
    m_defaults.setValue(accountsKey, encodeAccounts(m_accounts));
    if (m_defaults.lastSaveSucceeded())
        FileLog::debug(
            category,
            QStringLiteral("[saveAccounts] Saved %1 accounts to UserDefaults").arg(m_accounts.size()));
    else
        FileLog::error(category,
                       QStringLiteral("[saveAccounts] %1 accounts kept in memory only; the save failed")
                           .arg(m_accounts.size()));
    if (refreshWidget)
        updateWidgetData();
}

void AppState::saveProfiles()
{
    keepUnreadableAside(profilesKey);
    m_defaults.setValue(profilesKey, encodeProfiles(m_profiles));
    if (m_activeProfileId)
        m_defaults.setValue(activeProfileIdKey, json::uuidText(*m_activeProfileId));
    else
        m_defaults.remove(activeProfileIdKey);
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
    QList<Account> list = m_accounts;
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

void AppState::markUnstoredLive(AIProviderType provider, const QString& email)
{
    QList<Account> list = m_accounts;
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
    setUnstoredLiveLogin(provider, email);
    if (unmarked)
        saveAccounts(false);
}

int AppState::indexOfAccount(const QUuid& id) const
{
    for (int i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts.at(i).id == id)
            return i;
    }
    return -1;
}

// ---- Unawaited flows and pool jobs --------------------------------------------------------------

void AppState::launch(QCoro::Task<void> flow)
{
    ++m_launchedFlows;
    [](QPointer<AppState> self, QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            FileLog::error(category, QStringLiteral("[launch] A flow ended with an error: %1")
                                         .arg(QString::fromUtf8(error.what())));
        }
        if (self)
            --self->m_launchedFlows;
    }(QPointer<AppState>(this), std::move(flow));
}

QCoro::Task<AppState::BackupLookupResult> AppState::lookupBackup(QUuid id)
{
    const KeychainService::BackupLookup lookup = co_await m_claudeBackups.lookup(id);
    BackupLookupResult result;
    switch (lookup.status) {
    case KeychainService::BackupLookupStatus::found:
        result.kind = BackupLookupResult::Kind::found;
        result.token = lookup.backup->token;
        result.oauthAccount = lookup.backup->oauthAccount;
        break;
    case KeychainService::BackupLookupStatus::notFound:
        result.kind = BackupLookupResult::Kind::notFound;
        break;
    case KeychainService::BackupLookupStatus::unavailable:
        result.kind = BackupLookupResult::Kind::unavailable;
        break;
    }
    co_return result;
}

QCoro::Task<bool> AppState::saveBackup(QUuid id, QString token, QJsonObject oauthAccount)
{
    co_return co_await m_claudeBackups.save(token, oauthAccount, id);
}

QCoro::Task<std::optional<QString>> AppState::readLiveClaudeToken()
{
    co_return co_await m_claudeBackups.readLiveToken();
}

QCoro::Task<std::optional<QJsonObject>> AppState::readLiveOAuthAccount()
{
    co_return co_await m_claudeBackups.readLiveAccount();
}

QCoro::Task<bool> AppState::captureClaudeCredentials(QUuid id)
{
    ClaudeService* service = &m_claudeService;
    const QString key = json::uuidText(id);
    QFuture job = QtConcurrent::run([service, key] { return service->captureCurrentCredentials(key); });
    co_return co_await job;
}

} // namespace vondrel
