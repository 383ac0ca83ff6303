/*
 * Keeps the Codex part of the app state current. A refresh counts running Codex processes, then
 * reads usage for every live account and one stored account in turn, and sorts each fetch failure
 * into a banner, a parking delay, a deferred retry or a cleared reading. A switch runs through the
 * service, optionally restarting the app-server, and gathers what it left undone into one message.
 * Sign-in and adoption first resolve an identity to a new or existing account id, then store its
 * credentials, then rewrite the account list, live marks and active profile in that order.
 * Readings, sample times and errors are all kept per account id in the m_codex maps.
 */
#include "state/AppState.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "codex/CodexService.h"
#include "codex/CodexServiceError.h"
#include "core/DecimalText.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "state/DesktopDoubtText.h"
#include "state/SignInOutcome.h"
#include "state/StateHelpers.h"

namespace vondrel {

namespace {
// Log category shared by the sign-in and adoption paths below, kept apart from the usage log
// lines.
const QString loginCategory = QStringLiteral("AppState+Profiles");
// Pause between two usage fetches in one refresh; none follows the last fetch, so three targets
// wait 3000 ms in total.
constexpr std::chrono::milliseconds usageSpacing{1500};

// The address a Codex account made from this identity gets.
QString codexEmail(const CodexIdentity& identity)
{
    // Falls back to the same localized placeholder that withCodexAccount uses when the identity
    // carries no email.
    return identity.email.value_or(L10n::text("Codex account"));
}

QString percentText(const std::optional<CodexUsage::Window>& window)
{
    // A missing window logs as -1, so an absent reading stays distinguishable from 0% in the log.
    return decimalText(window ? window->usedPercent : -1.0);
}
} // namespace

// ---- Refresh step -------------------------------------------------------------------------------

QCoro::Task<void> AppState::refreshCodex()
{
    // Availability follows only whether a binary path was found; the process checks below run
    // either way.
    const std::optional<QString> binary = co_await m_codexService.codexBinaryPath();
    setCodexAvailable(binary.has_value());
    // Reuses the process listing taken for this cycle when one exists, sparing a second system
    // query; otherwise the service counts afresh.
    const int sessions = m_cycleProcessListing ? m_codexService.codexProcessCountIn(*m_cycleProcessListing)
                                               : co_await m_codexService.runningCodexProcessCount();
    setRunningCodexSessions(sessions);
    const bool daemon = co_await m_codexService.isAppServerDaemonRunning();
    setCodexAppServerRunning(daemon);
    const bool desktop = co_await m_codexService.isDesktopAppRunning();
    setCodexDesktopRunning(desktop);

    // With no Codex accounts there is nothing to sync or fetch, but the process state above has
    // still been updated.
    if (accounts(AIProviderType::codex).isEmpty())
        co_return;
    // Awaited to completion before the account list is read, so the partition below sees the state
    // after the sync.
    auto sync = m_codexFlows.syncLive();
    co_await sync;

    QList<Account> live;
    QList<Account> stored;
    // Parked accounts are left out entirely; the rest split into live and stored.
    for (const Account& account : accounts(AIProviderType::codex)) {
        if (m_parking.isParked(account.id))
            continue;
        (account.isActive ? live : stored).append(account);
    }
    // Every live account is read each refresh, but only one stored account: the cursor rotates
    // through them. With three stored accounts and the cursor at 4, index 1 is read and the cursor
    // moves to 5.
    QList<Account> targets = live;
    if (!stored.isEmpty()) {
        targets.append(stored.at(m_codexFetchCursor % stored.size()));
        ++m_codexFetchCursor;
    }
    // Old errors of the chosen targets are cleared up front, so a target whose fetch is skipped or
    // only logged shows no stale error; errors of accounts not fetched this time stay.
    ErrorMap errors = m_codex.errors;
    for (const Account& target : std::as_const(targets))
        errors.remove(target.id);
    setCodexUsageErrors(std::move(errors));

    for (int i = 0; i < targets.size(); ++i) {
        // Until a switch has marked its target live the marks may name the wrong login; the
        // refresh a switch runs once it has reads the new account's usage.
        if (m_isSwitchWriting) {
            FileLog::info(
                logcat::kAppState,
                QStringLiteral("[codexUsage] Switch started mid-refresh; skipping remaining fetches"));
            co_return;
        }
        // Each reading is awaited before the next starts, so fetches never overlap.
        auto reading = readCodexUsage(targets.at(i));
        co_await reading;
        if (i + 1 < targets.size())
            co_await m_clock.sleep(usageSpacing);
    }
}

// Fetches one account's usage and records the reading, or hands a thrown service error to
// handleCodexUsageError; a result that is neither changes nothing.
QCoro::Task<void> AppState::readCodexUsage(Account target)
{
    const QString id = json::uuidText(target.id);
    // An account deleted before the fetch starts is skipped without a request.
    if (m_store.indexOf(target.id) < 0)
        co_return;
    // Live means the account is the one Codex currently uses; the service is told so, and an
    // unauthorized reply for it is handled apart below.
    const bool isLive = m_codex.live && m_codex.live->id == target.id;
    std::optional<CodexUsage> usage;
    std::optional<CodexServiceError> failure;
    try {
        usage = co_await m_codexService.fetchUsage(target.id, isLive);
    } catch (const CodexServiceError& error) {
        failure = error;
    }
    // Checked again after the await, because the account can be removed while the request runs;
    // writing an entry then would leave data for an account that no longer exists.
    if (m_store.indexOf(target.id) < 0) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[codexUsage] %1: removed while its request ran; dropped").arg(id));
    } else if (usage) {
        // A success replaces the reading, stamps the sample time and clears the account's error,
        // all keyed by its id.
        setCodexUsage(state::withEntry(m_codex.usage, target.id, usage));
        setCodexUsageSampledAt(state::withEntry(m_codex.sampledAt, target.id, OptionalTime(m_clock.now())));
        setCodexUsageErrors(state::withEntry(m_codex.errors, target.id, std::optional<UsageErrorState>()));
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[codexUsage] %1: primary=%2%, secondary=%3%")
                          .arg(id, percentText(usage->primary), percentText(usage->secondary)));
    } else if (failure) {
        handleCodexUsageError(*failure, target, isLive);
    }
}

// Maps each error kind to its effect on the account's reading, sample time and error entries; the
// kinds that are only logged leave all three as they were.
void AppState::handleCodexUsageError(const CodexServiceError& error, const Account& account, bool isLive)
{
    using Kind = CodexServiceError::Kind;
    const QUuid& id = account.id;
    const QString idText = json::uuidText(id);
    const QString description = error.errorDescription();
    switch (error.kind()) {
    case Kind::rateLimited:
        // Parking with the error's retry delay keeps the account out of refreshCodex's targets for
        // as long as isParked reports it.
        m_parking.park(account, error.retryAfter());
        // The rate-limit banner appears only when no reading exists yet; an account with an
        // earlier reading keeps showing it without an error.
        if (!m_codex.usage.contains(id))
            setCodexUsageErrors(
                state::withEntry(m_codex.errors, id, std::optional(UsageErrorState::rendered(false, true, [] {
                                     return L10n::text("API Rate Limited. Try again later.");
                                 }))));
        return;
    case Kind::heldBack:
        // Nothing failed: its renewal, and the reading with it, are owed once the hold ends.
        runAfterHold(QStringLiteral("the Codex renewal of ") + idText,
                     [this, account] { return readCodexUsage(account); });
        return;
    case Kind::notInstalled:
    case Kind::notImplemented:
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[codexUsage] %1: skipped (%2)").arg(idText, description));
        return;
    // A live account gets a waiting note and keeps its reading; a stored account that is
    // unauthorized falls through and is treated as signed out.
    case Kind::unauthorized:
        if (isLive) {
            setCodexUsageErrors(state::withEntry(
                m_codex.errors, id, std::optional(UsageErrorState::rendered(false, false, [] {
                    return L10n::text("Waiting for the Codex CLI to refresh its session");
                }))));
            FileLog::info(
                logcat::kAppState,
                QStringLiteral("[codexUsage] %1: live account unauthorized, waiting for the CLI to refresh")
                    .arg(idText));
            return;
        }
        [[fallthrough]];
    case Kind::notLoggedIn:
    case Kind::noStoredCredentials:
        // Signed-out cases drop the reading and sample time as well as setting the error, so no
        // stale numbers stay shown next to it.
        setCodexUsage(state::withEntry(m_codex.usage, id, std::optional<CodexUsage>()));
        setCodexUsageSampledAt(state::withEntry(m_codex.sampledAt, id, OptionalTime()));
        setCodexUsageErrors(state::withEntry(m_codex.errors, id,
                                             std::optional(UsageErrorState::rendered(true, false, [error] {
                                                 return error.errorDescription();
                                             }))));
        FileLog::warn(logcat::kAppState, QStringLiteral("[codexUsage] %1: %2").arg(idText, description));
        return;
    default: {
        // Any other kind keeps the reading and records the service's own description; the lambda
        // copies the error so the text is produced when shown.
        UsageErrorState failure =
            UsageErrorState::rendered(false, false, [error] { return error.errorDescription(); });
        // Only the network kind sets isNetwork.
        failure.isNetwork = error.kind() == Kind::network;
        setCodexUsageErrors(state::withEntry(m_codex.errors, id, std::optional(failure)));
        FileLog::warn(logcat::kAppState, QStringLiteral("[codexUsage] %1: %2").arg(idText, description));
        return;
    }
    }
}

// ---- Switch -------------------------------------------------------------------------------------

QCoro::Task<AppState::TextRender> AppState::runCodexSwitch(Account target, OptionalId previous)
{
    // On unless stored as a real false: a running daemon would keep the previous login.
    const bool restart = pref::get(m_defaults, pref::codexRestartAppServer);
    // An empty render means nothing to report; it stays empty on the plain path and whenever the
    // restart outcome reports no problems.
    TextRender afterSwitch;
    CodexSwitchOutcome outcome;
    try {
        // With the restart preference off, the plain switch is used and no outcome is examined, so
        // no follow-up message can arise.
        if (!restart) {
            auto plain = m_codexService.switchAccount(target.id, previous);
            co_await plain;
            co_return afterSwitch;
        }
        auto restarting = m_codexService.switchAccountRestartingAppServer(target.id, previous);
        outcome = co_await restarting;
    } catch (const CodexServiceError& error) {
        // The refusal itself is the banner, whose text the popover's settings link answers to.
        if (error.kind() == CodexServiceError::Kind::unmanagedLogin && error.text())
            markUnstoredLive(AIProviderType::codex, *error.text());
        // Every service error is rethrown after the optional marking, so the caller still sees the
        // failure.
        throw;
    }
    // Each thing the switch left undone is told: one does not hide another.
    QList<TextRender> parts;
    // Each problem is kept as its own closure over copied values, so its wording is looked up when
    // the message is shown rather than now.
    if (outcome.appServer.kind == CodexAppServerRestart::Kind::failed)
        parts.append([reason = outcome.appServer.reason] {
            return L10n::text("Switched Codex account, but the Codex app-server could not be restarted: "
                              "%1. Restart it with `codex app-server daemon restart`.")
                .arg(reason);
        });
    if (outcome.desktopReopenError)
        parts.append([reason = *outcome.desktopReopenError] {
            return L10n::text("Switched Codex account, but ChatGPT (Codex) could not be reopened: %1")
                .arg(reason);
        });
    if (outcome.desktopLeftAlone)
        parts.append([process = *outcome.desktopLeftAlone] {
            return desktopLeftAloneText(DoubtedDesktop::codex, process);
        });
    if (outcome.desktopUnseen)
        parts.append(
            [unseen = *outcome.desktopUnseen] { return desktopUnseenText(DoubtedDesktop::codex, unseen); });
    // Parts are joined with newlines in the order checked: app-server, reopen error, left-alone
    // desktop, unseen desktop; two problems give two lines.
    if (!parts.isEmpty())
        afterSwitch = [parts] {
            QStringList texts;
            for (const TextRender& part : parts)
                texts.append(part());
            return texts.join(QLatin1Char('\n'));
        };
    co_return afterSwitch;
}

// Refreshes only the process state, always querying afresh rather than reusing a cycle listing.
QCoro::Task<void> AppState::readCodexProcesses()
{
    const int sessions = co_await m_codexService.runningCodexProcessCount();
    setRunningCodexSessions(sessions);
    const bool daemon = co_await m_codexService.isAppServerDaemonRunning();
    setCodexAppServerRunning(daemon);
    const bool desktop = co_await m_codexService.isDesktopAppRunning();
    setCodexDesktopRunning(desktop);
}

// ---- Sign-in, import and adoption -------------------------------------------------------------

void AppState::cancelCodexLogin()
{
    m_codexFlows.cancelSignIn();
}

// Resolves an identity to an account id: API-key logins and identities without a key are refused
// with a banner, an unknown key gets a fresh UUID, and a known key reuses the stored account.
std::optional<AppState::CodexAdoption> AppState::codexAdoption(const CodexIdentity& identity)
{
    const std::optional<QString> key = codexAccountKey(identity);
    if (identity.isApiKey || !key) {
        setErrorMessage([] {
            return L10n::text(
                "This Codex login uses an API key, not a ChatGPT account, so it cannot be managed here.");
        });
        return std::nullopt;
    }
    const auto owned =
        std::find_if(m_store.accounts().cbegin(), m_store.accounts().cend(), [&key](const Account& account) {
            return account.provider == AIProviderType::codex && account.providerAccountId == key;
        });
    // The UUID is made before the lookup and simply replaced when the key is already stored.
    CodexAdoption adoption{*key, QUuid::createUuid(), false};
    if (owned != m_store.accounts().cend()) {
        // A mismatch is refused only when the identity carries an email; one without an email is
        // accepted for the stored account.
        if (identity.email && *identity.email != owned->email) {
            setErrorMessage([] { return L10n::text("This Codex login does not match the stored account."); });
            FileLog::error(
                loginCategory,
                QStringLiteral("[adoptCodexIdentity] Refusing: email mismatch for existing account ") +
                    json::uuidText(owned->id));
            return std::nullopt;
        }
        adoption.id = owned->id;
        adoption.existing = true;
    }
    return adoption;
}

// Returns a copy of the account list with the identity applied; nothing is written to the store
// here, and the caller sets and saves the list.
QList<Account> AppState::withCodexAccount(const CodexIdentity& identity, const CodexAdoption& adoption,
                                          bool joinProfile)
{
    QList<Account> list = m_store.accounts();
    // An adoption marked existing whose id has since left the store is treated as new and appended
    // under that id.
    const int index = adoption.existing ? m_store.indexOf(adoption.id) : -1;
    if (index < 0) {
        Account account;
        account.id = adoption.id;
        account.email = identity.email ? *identity.email : L10n::text("Codex account");
        account.displayName = account.email;
        account.provider = AIProviderType::codex;
        account.subscriptionType = identity.planType;
        account.providerAccountId = adoption.key;
        list.append(account);
        // This join runs before the returned list is stored; codexNewAccountLogin passes false,
        // and its callers join the profile only after the add.
        if (joinProfile)
            joinActiveProfile(account);
        FileLog::info(loginCategory, QStringLiteral("[adoptCodexIdentity] Created Codex account ") +
                                         json::uuidText(adoption.id));
    } else {
        // An existing account keeps its plan when the identity carries none, but its key is always
        // rewritten.
        if (identity.planType)
            list[index].subscriptionType = identity.planType;
        list[index].providerAccountId = adoption.key;
        FileLog::info(loginCategory,
                      QStringLiteral("[adoptCodexIdentity] Existing account %1; backup refreshed")
                          .arg(json::uuidText(adoption.id)));
    }
    return list;
}

// Marks only the given id active among Codex accounts and stamps its lastUsed; every other Codex
// account becomes inactive and other providers are untouched. An id matching nothing leaves all
// Codex accounts inactive.
QList<Account> AppState::withCodexLive(QList<Account> list, const QUuid& id) const
{
    for (Account& account : list) {
        if (account.provider != AIProviderType::codex)
            continue;
        account.isActive = account.id == id;
        if (account.isActive)
            account.lastUsed = m_clock.now();
    }
    return list;
}

// Bundles the hooks that state::keepNewAccountLogin calls for a brand-new account; the caller
// fills in the store hook because it needs the caller's failure slot.
state::NewAccountLogin AppState::codexNewAccountLogin(const CodexIdentity& identity,
                                                      const CodexAdoption& adoption, bool signIn)
{
    state::NewAccountLogin login;
    login.provider = AIProviderType::codex;
    login.account.id = adoption.id;
    login.account.email = codexEmail(identity);
    login.logCategory = loginCategory;
    login.logTag = signIn ? QStringLiteral("[loginNewCodexAccount]") : QStringLiteral("[adoptCodexIdentity]");
    login.takeBack = [this, id = adoption.id, signIn] {
        return takeBackNewCopy(AIProviderType::codex, id, signIn);
    };
    // A sign-in's account is not live yet: the switch that follows makes it live or says why not.
    login.listWithAccount = [this, identity, adoption, signIn] {
        QList<Account> list = withCodexAccount(identity, adoption, false);
        return signIn ? list : withCodexLive(std::move(list), adoption.id);
    };
    login.saveWithNewAccount = [this](QList<Account> list) {
        return saveWithNewAccount(std::move(list));
    };
    login.setBanner = [this](TextRender text) {
        setErrorMessage(std::move(text));
    };
    return login;
}

// Writes credentials under the id: a sign-in stores the freshly signed-in login, an adoption
// captures the current one. Any exception becomes wording in *failure, which must point to an
// empty render. The result says whether the write stored and, for a new account, whether a
// leftover copy remains.
QCoro::Task<state::NewAccountLogin::Stored> AppState::storeCodexLogin(QUuid id, QString key, bool signIn,
                                                                      bool newAccount, TextRender* failure)
{
    using Stored = state::NewAccountLogin::Stored;
    try {
        if (signIn)
            co_await m_codexService.storeSignedInLogin(id, key);
        else
            co_await m_codexService.captureCurrentCredentials(id, key);
    } catch (const std::exception&) {
        *failure = state::failureWording(std::current_exception());
    }
    // An empty failure means the write went through.
    if (!*failure)
        co_return Stored{Stored::Kind::stored, false};
    if (!newAccount)
        co_return Stored{Stored::Kind::failed, false};
    // A write that reported a failure may have gone through all the same: what stays under the
    // new id stays noted, for the next start to remove.
    auto takeBack = takeBackNewCopy(AIProviderType::codex, id, signIn);
    const bool gone = co_await takeBack;
    // The second field is true when the copy could not be taken back, marking it as left behind.
    co_return Stored{Stored::Kind::failed, !gone};
}

// Adopts the login Codex currently uses as an account and makes it the active one; returns false
// when refused, not added or when the capture failed.
QCoro::Task<bool> AppState::adoptCodexIdentity(CodexIdentity identity)
{
    const std::optional<CodexAdoption> adoption = codexAdoption(identity);
    if (!adoption)
        co_return false;
    const QUuid targetId = adoption->id;

    // The service refuses a live login that is no longer this identity's, so the copy can
    // only ever hold the account's own login.
    TextRender failure;
    // An existing account only needs its credentials recaptured; a new one goes through
    // keepNewAccountLogin, whose store hook runs storeCodexLogin.
    if (adoption->existing) {
        auto storing = storeCodexLogin(targetId, adoption->key, false, false, &failure);
        co_await storing;
    } else {
        state::NewAccountLogin login = codexNewAccountLogin(identity, *adoption, false);
        // The hook writes into this coroutine's failure, which outlives it because
        // keepNewAccountLogin is awaited here.
        login.store = [this, targetId, key = adoption->key, &failure] {
            return storeCodexLogin(targetId, key, false, true, &failure);
        };
        auto keeping = state::keepNewAccountLogin(std::move(login), m_defaults);
        const state::NewAccountKept kept = co_await keeping;
        if (kept == state::NewAccountKept::notAdded)
            co_return false;
    }
    if (failure) {
        setErrorMessage(failure);
        FileLog::error(loginCategory, QStringLiteral("[adoptCodexIdentity] Capture failed: ") + failure());
        co_return false;
    }

    // For a new account, listWithAccount already built the list with the live mark; an existing
    // one is rewritten and marked live here.
    if (adoption->existing) {
        setAccounts(withCodexLive(withCodexAccount(identity, *adoption), targetId));
        saveAccounts(false);
    }
    // The active account is read back from the store, so a failed add leaves no active Codex
    // account yet still returns true.
    const int live = m_store.indexOf(targetId);
    setActiveCodexAccount(live >= 0 ? OptionalAccount(m_store.accounts().at(live)) : std::nullopt);
    if (live < 0)
        co_return true;
    // Only a new account is added to the active profile; an existing one keeps its memberships.
    if (!adoption->existing)
        joinActiveProfile(m_store.accounts().at(live));
    recordLastActive(m_store.accounts().at(live));
    co_return true;
}

// Stores the credentials of a finished sign-in and returns the account without marking it live;
// nullopt means refused, not added, failed or gone from the store.
QCoro::Task<std::optional<Account>> AppState::storeCodexSignIn(CodexIdentity identity)
{
    const std::optional<CodexAdoption> adoption = codexAdoption(identity);
    if (!adoption)
        co_return std::nullopt;

    TextRender failure;
    if (adoption->existing) {
        auto storing = storeCodexLogin(adoption->id, adoption->key, true, false, &failure);
        co_await storing;
    } else {
        state::NewAccountLogin login = codexNewAccountLogin(identity, *adoption, true);
        login.store = [this, id = adoption->id, key = adoption->key, &failure] {
            return storeCodexLogin(id, key, true, true, &failure);
        };
        auto keeping = state::keepNewAccountLogin(std::move(login), m_defaults);
        const state::NewAccountKept kept = co_await keeping;
        if (kept == state::NewAccountKept::notAdded)
            co_return std::nullopt;
    }
    if (failure) {
        setErrorMessage(failure);
        FileLog::error(loginCategory, QStringLiteral("[adoptCodexIdentity] Capture failed: ") + failure());
        co_return std::nullopt;
    }
    // An existing account gets its plan and key refreshed, while its live marks stay untouched.
    if (adoption->existing) {
        setAccounts(withCodexAccount(identity, *adoption));
        saveAccounts(false);
    }
    const int index = m_store.indexOf(adoption->id);
    if (index < 0)
        co_return std::nullopt;
    const Account account = m_store.accounts().at(index);
    if (!adoption->existing)
        joinActiveProfile(account);
    // Stored, not live yet: the switch that follows makes it live or says why not.
    co_return account;
}

} // namespace vondrel
