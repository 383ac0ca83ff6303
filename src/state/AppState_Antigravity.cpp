/*
 * Runs the Antigravity side of the app state: the refresh step reads whether the tool is installed
 * and running, syncs the live mark and fetches usage for the live account. Each reading goes into
 * the shared maps of usage, sample times and errors, keyed by account id, and new readings are
 * persisted to the defaults as a JSON cache that the constructor reads back. Switches and the
 * adoption of a signed-in identity create or refresh accounts through the store and the service.
 * Both then mark one account live with markLive. Once an account is live, markLive deletes the
 * stored copies of removed accounts whose hand-over was waiting on it.
 */
#include "state/AppState.h"

#include "antigravity/AntigravityService.h"
#include "antigravity/AntigravityServiceError.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "core/DateCoding.h"
#include "core/DecimalText.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "core/UserFacingError.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "state/SignInOutcome.h"
#include "state/StateHelpers.h"

#include <QSet>

namespace vondrel {

namespace {

// Only an AntigravityServiceError has a kind; any other exception yields nullopt, which compares
// unequal to every kind.
std::optional<AntigravityServiceError::Kind> agyKind(const std::exception& error)
{
    if (const auto* agy = dynamic_cast<const AntigravityServiceError*>(&error))
        return agy->kind();
    return std::nullopt;
}

// A missing window is printed from -1, so the log shows a value no real percentage can take.
QString percentText(const std::optional<AntigravityUsage::Window>& window)
{
    return decimalText(window ? window->usedPercent : -1.0);
}
} // namespace

// ---- Refresh step -------------------------------------------------------------------------------

QCoro::Task<void> AppState::refreshAntigravity()
{
    const std::optional<QString> binary = co_await m_antigravityService.agyBinaryPath();
    // Available when either the command-line binary is found or the app is installed, so an
    // app-only install still counts.
    setAntigravityAvailable(binary.has_value() || m_antigravityService.isAppInstalled());
    // Reuses the process listing taken for the current cycle when there is one, instead of listing
    // the processes again.
    const int sessions = m_cycleProcessListing ? m_antigravityService.sessionCountIn(*m_cycleProcessListing)
                                               : co_await m_antigravityService.runningSessionCount();
    setRunningAntigravitySessions(sessions);
    const bool appRunning = co_await m_antigravityService.isAppRunning();
    setAntigravityAppRunning(appRunning);

    // With no Antigravity account there is nothing to sync or fetch, though the availability and
    // process state above are still updated.
    if (accounts(AIProviderType::antigravity).isEmpty())
        co_return;
    auto sync = m_antigravityFlows.syncLive();
    co_await sync;
    // Only a switch's writes make the live mark doubtful: its own refresh reads the new login.
    if (!binary || m_isSwitchWriting || m_antigravity.isLoggingIn)
        co_return;
    // The fetch is keyed by providerAccountId (the lowercased email set at adoption), so a live
    // account without one gets no reading.
    if (!m_antigravity.live || !m_antigravity.live->providerAccountId)
        co_return;

    const Account live = *m_antigravity.live;
    const QString id = json::uuidText(live.id);
    std::optional<AntigravityUsage> usage;
    std::optional<QString> failure;
    std::exception_ptr failureCause; // to word it again in another language
    try {
        usage = co_await m_antigravityService.fetchLiveUsage(*live.providerAccountId);
    } catch (const std::exception& error) {
        // A notInstalled failure is dropped without an error entry; usage stays empty too, so the
        // step ends at the check below.
        if (agyKind(error) != AntigravityServiceError::Kind::notInstalled) {
            failure = userFacingText(error);
            failureCause = std::current_exception();
        }
    }
    // A reading or a failure for an account that stopped being live meanwhile belongs to nobody.
    const bool stillLive = m_antigravity.live && m_antigravity.live->id == live.id;
    if (failure) {
        FileLog::warn(logcat::kAppStateAntigravity, QStringLiteral("[usage] %1: %2").arg(id, *failure));
        // Checked after the await: the account may have been removed or replaced while the fetch
        // ran.
        if (m_store.indexOf(live.id) < 0 || !stillLive)
            co_return; // removed, or no longer live: nothing of it is kept
        setAntigravityUsageErrors(
            state::withEntry(m_antigravity.errors, live.id,
                             std::optional(UsageErrorState::rendered(false, false, [failureCause] {
                                 // The stored exception is worded when the banner renders, so the
                                 // text follows the current language.
                                 return state::failureText(failureCause);
                             }))));
        co_return;
    }
    if (!usage || !stillLive)
        co_return;
    // The sample time moves every cycle; the stored cache is rewritten only for a new reading.
    const auto previous = m_antigravity.usage.constFind(live.id);
    // For example, a first reading (no previous entry), a changed value, or an entry that lacks a
    // sample time all count as new; an identical repeat only moves the sample time.
    const bool newReading = previous == m_antigravity.usage.constEnd() || *previous != *usage ||
                            !m_antigravity.sampledAt.contains(live.id);
    setAntigravityUsage(state::withEntry(m_antigravity.usage, live.id, usage));
    setAntigravityUsageSampledAt(
        state::withEntry(m_antigravity.sampledAt, live.id, OptionalTime(m_clock.now())));
    // A successful reading clears any earlier error shown for this account.
    setAntigravityUsageErrors(
        state::withEntry(m_antigravity.errors, live.id, std::optional<UsageErrorState>()));
    if (newReading)
        saveAntigravityUsageCache();
    FileLog::info(logcat::kAppStateAntigravity,
                  QStringLiteral("[usage] %1: session=%2%, weekly=%3%")
                      .arg(id, percentText(usage->tightestSession()), percentText(usage->tightestWeekly())));
}

// ---- Usage cache --------------------------------------------------------------------------------

void AppState::saveAntigravityUsageCache()
{
    m_defaults.setValue(antigravityUsageKey, antigravityUsageCacheValue());
}

QJsonObject AppState::antigravityUsageCacheValue() const
{
    QJsonObject cache;
    // Gives, for each account with both a reading and a sample time, {"<uuid>": {"usage": ...,
    // "sampledAt": seconds since 2001}}; removeAccount also uses it to put the shortened cache
    // into the removal's save.
    for (auto it = m_antigravity.usage.constBegin(); it != m_antigravity.usage.constEnd(); ++it) {
        const auto sampled = m_antigravity.sampledAt.constFind(it.key());
        if (sampled == m_antigravity.sampledAt.constEnd())
            continue;
        cache.insert(json::uuidText(it.key()),
                     QJsonObject{{QStringLiteral("usage"), it->toJson()},
                                 {QStringLiteral("sampledAt"), secondsSince2001(*sampled)}});
    }
    return cache;
}

void AppState::loadAntigravityUsageCache()
{
    const QJsonValue stored = m_defaults.value(antigravityUsageKey);
    // A missing or non-object value leaves the fields empty; nothing is reset.
    if (!stored.isObject())
        return;
    // One entry that does not read fails the whole value, as for any stored list.
    QHash<QString, std::pair<AntigravityUsage, QDateTime>> entries;
    const QJsonObject cache = stored.toObject();
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        if (!it->isObject())
            return;
        const QJsonObject entry = it->toObject();
        const std::optional<AntigravityUsage> usage =
            AntigravityUsage::fromJson(entry.value(QStringLiteral("usage")));
        const std::optional<double> seconds = json::requiredNumber(entry, QStringLiteral("sampledAt"));
        const std::optional<QDateTime> sampledAt =
            seconds ? dateFromSecondsSince2001(*seconds) : std::nullopt;
        if (!usage || !sampledAt)
            return;
        entries.insert(it.key(), {*usage, *sampledAt});
    }

    // Entries whose key is not a uuid, or that belong to no current Antigravity account, are
    // dropped rather than failing the load.
    QSet<QUuid> known;
    for (const Account& account : accounts(AIProviderType::antigravity))
        known.insert(account.id);
    AntigravityUsageMap usage;
    SampleTimes sampled;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const std::optional<QUuid> id = json::uuidFromText(it.key());
        if (!id || !known.contains(*id))
            continue;
        usage.insert(*id, it->first);
        sampled.insert(*id, it->second);
    }
    // Only the constructor loads: nobody observes the fields yet.
    m_antigravity.usage = std::move(usage);
    m_antigravity.sampledAt = std::move(sampled);
}

bool AppState::forgetAntigravityUsage(const QUuid& accountId)
{
    // Returns false when nothing is held, which lets removeAccount skip writing the cache into the
    // removal's save; the sample time is cleared along with the rest.
    if (!m_antigravity.usage.contains(accountId) && !m_antigravity.errors.contains(accountId))
        return false;
    setAntigravityUsage(state::withEntry(m_antigravity.usage, accountId, std::optional<AntigravityUsage>()));
    setAntigravityUsageSampledAt(state::withEntry(m_antigravity.sampledAt, accountId, OptionalTime()));
    setAntigravityUsageErrors(
        state::withEntry(m_antigravity.errors, accountId, std::optional<UsageErrorState>()));
    return true;
}

// ---- Switch, import, sign-in --------------------------------------------------------------------

QCoro::Task<AppState::TextRender> AppState::runAntigravitySwitch(Account target, OptionalId previous)
{
    // On unless stored as a real false: a running app would write the previous login back.
    const bool restart = pref::get(m_defaults, pref::antigravityRestartApp);
    AntigravityService::SwitchOutcome outcome;
    try {
        // The service's switch may restart the app; the outcome carries a reopen error when that
        // restart failed.
        auto switching = m_antigravityService.switchAccount(target.id, previous, restart);
        outcome = co_await switching;
    } catch (const AntigravityServiceError& error) {
        // The tool holds a login no account stores: none stays marked live over it.
        if (error.kind() == AntigravityServiceError::Kind::unmanagedLogin && error.email())
            markUnstoredLive(AIProviderType::antigravity, *error.email(), error.email()->toLower());
        // Rethrown after the mark so the caller still reports the switch as failed.
        throw;
    }
    // Left empty when the switch reopened the app or was not asked to, so no banner follows a
    // clean switch.
    TextRender afterSwitch;
    if (outcome.reopenError)
        afterSwitch = [reason = *outcome.reopenError] {
            return L10n::text("Switched Antigravity account, but Antigravity could not be reopened: %1")
                .arg(reason);
        };
    co_return afterSwitch;
}

QCoro::Task<void> AppState::readAntigravityProcesses()
{
    // The same reads as the refresh step, always asking the service instead of using a cycle's
    // listing.
    const int sessions = co_await m_antigravityService.runningSessionCount();
    setRunningAntigravitySessions(sessions);
    const bool appRunning = co_await m_antigravityService.isAppRunning();
    setAntigravityAppRunning(appRunning);
}

void AppState::cancelAntigravityLogin()
{
    m_antigravityFlows.cancelSignIn();
}

// Fills failure only when the capture throws. For a new account the partial copy is then taken
// back, and the second field of the result is true when it may still remain.
QCoro::Task<state::NewAccountLogin::Stored>
AppState::storeAntigravityLogin(QUuid id, QString key, bool newAccount, StoreFailure* failure)
{
    using Stored = state::NewAccountLogin::Stored;
    // The service refuses a live login that is no longer this address's, before it saves
    // anything, so an existing account's copy never takes another account's login.
    try {
        co_await m_antigravityService.captureLive(id, key);
    } catch (const std::exception& error) {
        // A loginChanged failure is noted so adoption can show it without logging it as an error.
        failure->loginChanged = agyKind(error) == AntigravityServiceError::Kind::loginChanged;
        failure->text = state::failureWording(std::current_exception());
    }
    if (!failure->text)
        co_return Stored{Stored::Kind::stored, false};
    if (!newAccount)
        co_return Stored{Stored::Kind::failed, false};
    // A write that reported a failure may have gone through all the same: what stays under the
    // new id stays noted, for the next start to remove.
    auto takeBack = takeBackNewCopy(AIProviderType::antigravity, id, false);
    const bool gone = co_await takeBack;
    co_return Stored{Stored::Kind::failed, !gone};
}

QCoro::Task<bool> AppState::adoptAntigravityIdentity(AntigravityIdentity identity)
{
    // The lowercased email is the key, so an identity that differs only in case matches the same
    // account.
    const QString key = identity.email.toLower();
    const auto owned =
        std::find_if(m_store.accounts().cbegin(), m_store.accounts().cend(), [&key](const Account& account) {
            return account.provider == AIProviderType::antigravity && account.providerAccountId == key;
        });
    const bool isNew = owned == m_store.accounts().cend();
    // An existing account keeps its id, so its stored copy is replaced rather than duplicated.
    const QUuid id = isNew ? QUuid::createUuid() : owned->id;

    Account account;
    account.id = id;
    account.email = identity.email;
    account.displayName = identity.email;
    account.provider = AIProviderType::antigravity;
    account.providerAccountId = key;
    StoreFailure failure;
    if (isNew) {
        state::NewAccountLogin login;
        login.provider = AIProviderType::antigravity;
        login.account = account;
        login.logCategory = logcat::kAppStateAntigravity;
        login.logTag = QStringLiteral("[adopt]");
        // failure is captured by reference; it lives in this coroutine's frame, which stays alive
        // while keeping is awaited.
        login.store = [this, id, key, &failure] {
            return storeAntigravityLogin(id, key, true, &failure);
        };
        login.takeBack = [this, id] {
            return m_antigravityService.takeBackCapture(id);
        };
        login.listWithAccount = [this, account] {
            QList<Account> list = m_store.accounts();
            list.append(account);
            return list;
        };
        login.saveWithNewAccount = [this](QList<Account> list) {
            return saveWithNewAccount(std::move(list));
        };
        login.setBanner = [this](TextRender text) {
            setErrorMessage(std::move(text));
        };
        auto keeping = state::keepNewAccountLogin(std::move(login), m_defaults);
        const state::NewAccountKept kept = co_await keeping;
        // notAdded ends the adoption; failure may still hold the text of a failed capture.
        if (kept == state::NewAccountKept::notAdded)
            co_return false;
    } else {
        auto storing = storeAntigravityLogin(id, key, false, &failure);
        co_await storing;
    }
    // Set on either path; an existing account keeps its old copy but is not marked live.
    if (failure.text) {
        setErrorMessage(failure.text);
        if (!failure.loginChanged)
            FileLog::error(logcat::kAppStateAntigravity,
                           QStringLiteral("[adopt] Capture failed: ") + failure.text());
        co_return false;
    }

    const int index = m_store.indexOf(id);
    // An existing account that is no longer listed was removed while its login was being stored;
    // it is added back under the same id.
    if (isNew || index < 0) {
        if (!isNew) {
            QList<Account> list = m_store.accounts();
            list.append(account);
            setAccounts(std::move(list));
        }
        joinActiveProfile(account);
        FileLog::info(logcat::kAppStateAntigravity,
                      QStringLiteral("[adopt] Created Antigravity account ") + json::uuidText(id));
    } else {
        QList<Account> list = m_store.accounts();
        list[index].providerAccountId = key;
        setAccounts(std::move(list));
        FileLog::info(
            logcat::kAppStateAntigravity,
            QStringLiteral("[adopt] Existing account %1; backup refreshed").arg(json::uuidText(id)));
    }
    // The adopted account becomes the only live Antigravity account, and its last-used time is
    // set.
    markLive(AIProviderType::antigravity, id, true);
    if (const int live = m_store.indexOf(id); live >= 0)
        recordLastActive(m_store.accounts().at(live));
    co_return true;
}

void AppState::endSwitchToRemoved(AIProviderType provider, const Account& removed)
{
    // The tool keeps the removed account's login, which no stored account holds and the
    // service will not write over.
    markUnstoredLive(provider, removed.email);
    // The switch is over even though it failed to reach its target, so the loading state ends
    // here.
    setIsLoading(false);
    const QString tool =
        provider == AIProviderType::codex ? QStringLiteral("Codex") : QStringLiteral("Antigravity");
    FileLog::warn(
        logcat::kAppStateAntigravity,
        QStringLiteral("[switch] %1 target %2 was removed during the switch; its login stays live, unstored")
            .arg(tool, json::uuidText(removed.id)));
    setErrorMessage([shown = shownEmail(removed.email), tool] {
        return L10n::text("%1 was removed during the switch. The %2 login now in use belongs to no stored "
                          "account.")
            .arg(shown, tool);
    });
}

// Among the provider's accounts only the one with accountId is active. If the id is not listed,
// all of them become inactive and the live account is cleared. Any provider other than codex
// updates the Antigravity live account.
void AppState::markLive(AIProviderType provider, const QUuid& accountId, bool touchLastUsed)
{
    QList<Account> list = m_store.accounts();
    for (Account& account : list) {
        if (account.provider != provider)
            continue;
        account.isActive = account.id == accountId;
        if (account.isActive && touchLastUsed)
            account.lastUsed = m_clock.now();
    }
    setAccounts(std::move(list));
    const int index = m_store.indexOf(accountId);
    const OptionalAccount live = index >= 0 ? OptionalAccount(m_store.accounts().at(index)) : std::nullopt;
    if (provider == AIProviderType::codex)
        setActiveCodexAccount(live);
    else
        setActiveAntigravityAccount(live);
    saveAccounts(false);
    // A live account settles every hand-over owed for this provider, which is how
    // handOverFromRemoved finds its hand-over already settled by another switch.
    if (live)
        deleteCopiesAwaitingHandOver(provider);
}

} // namespace vondrel
