/*
 * Reads Claude Code usage for the stored accounts and recovers from expired logins.
 * fetchAllAccountUsage picks this round's targets, takes each one's credential from the live login
 * or its stored backup, asks the usage endpoint, and writes the reading or an error through the
 * owner's hooks; rate limits go to the shared UsageParking. An expired token is renewed: the live
 * one by letting the tool refresh itself, a stored one by spending its refresh grant through
 * refreshBackupInPlace, which lets one renewal per account run and makes later callers share its
 * outcome. Writes made after an await first check that the account is still in the store.
 */
#include "state/UsagePoller.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/AccountBackup.h"
#include "claude/ClaudeApi.h"
#include "claude/ClaudeBackupStore.h"
#include "claude/ClaudeService.h"
#include "core/DecimalText.h"
#include "core/GrantTicket.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/UserFacingError.h"
#include "platform/Clock.h"
#include "state/AccountStore.h"
#include "state/StateHelpers.h"
#include "state/UsageParking.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <cmath>

namespace vondrel {

namespace {
// Pause between two requests of one round, so the live and the stored account are not asked back
// to back.
constexpr std::chrono::milliseconds spacing{1500};
// Pause before the second and last attempt to save a renewed login.
constexpr std::chrono::milliseconds storeRetryPause{1000};

using UsageError = ClaudeApi::UsageError;

// Whole seconds for log lines; %.0f rounds, so 2.6 shows as 3.
QString secondsText(double seconds)
{
    return QString::asprintf("%.0f", seconds);
}
} // namespace

UsagePoller::UsagePoller(ClaudeService& claude, ClaudeBackupStore& backups, Clock& clock,
                         const AccountStore& store, const ClaudeState& state, UsageParking& parking,
                         Hooks hooks, QuitWaits* quitWaits)
    : m_claudeService(claude), m_claudeBackups(backups), m_clock(clock), m_store(store), m_claude(state),
      m_parking(parking), m_hooks(std::move(hooks)), m_quitWaits(quitWaits)
{
}

// ---- Health check ---------------------------------------------------------------------------

QCoro::Task<void> UsagePoller::diagnoseTokenHealth()
{
    // Only Claude Code accounts are checked; with none, nothing is logged at all.
    const QList<Account> claude = m_store.accounts(AIProviderType::claudeCode);
    if (claude.isEmpty())
        co_return;
    FileLog::info(logcat::kAppState, QStringLiteral("[diagnose] === Health Check ==="));
    FileLog::info(logcat::kAppState, QStringLiteral("[diagnose] Accounts: %1, active: %2")
                                         .arg(claude.size())
                                         .arg(m_claude.live ? m_claude.live->email : QStringLiteral("none")));
    const std::optional<QJsonObject> live = co_await m_claudeBackups.readLiveAccount();
    if (live)
        FileLog::info(logcat::kAppState, QStringLiteral("[diagnose] Live oauthAccount: ") +
                                             emailAddress(*live).value_or(QStringLiteral("?")));
    else
        FileLog::warn(logcat::kAppState, QStringLiteral("[diagnose] Live oauthAccount: MISSING"));
    for (const Account& account : claude) {
        // Each account's backup is looked up in turn; any status other than found is logged as
        // missing.
        const KeychainService::BackupLookup lookup = co_await m_claudeBackups.lookup(account.id);
        if (lookup.status == KeychainService::BackupLookupStatus::found)
            FileLog::info(logcat::kAppState,
                          QStringLiteral("[diagnose] Backup [%1]: OK (email=%2)")
                              .arg(account.email,
                                   emailAddress(lookup.backup->oauthAccount).value_or(QStringLiteral("?"))));
        else
            FileLog::warn(
                logcat::kAppState,
                QStringLiteral("[diagnose] Backup [%1]: MISSING — switch will fail").arg(account.email));
    }
    FileLog::info(logcat::kAppState, QStringLiteral("[diagnose] === End Health Check ==="));
}

// ---- Polling ------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> UsagePoller::credentialOf(Account account)
{
    std::optional<QString> credential;
    // The live account is read from the tool's live login; any other account from its stored
    // backup, and none when the lookup does not find one.
    if (m_claude.live && m_claude.live->id == account.id) {
        credential = co_await m_claudeBackups.readLiveToken();
    } else {
        const KeychainService::BackupLookup lookup = co_await m_claudeBackups.lookup(account.id);
        if (lookup.status == KeychainService::BackupLookupStatus::found)
            credential = lookup.backup->token;
    }
    co_return credential;
}

void UsagePoller::storeReading(const Account& account, const UsageAPIResponse& usage)
{
    if (m_store.indexOf(account.id) < 0)
        return; // removed while its request ran
    // A good reading also clears the account's error, so the card stops showing an earlier
    // failure.
    m_hooks.setUsage(account.id, usage);
    m_hooks.setSampledAt(account.id, m_clock.now());
    m_hooks.setError(account.id, std::nullopt);
}

// Forgets the reading and its time but leaves the error, which callers set right after.
void UsagePoller::dropReading(const QUuid& id)
{
    m_hooks.setUsage(id, std::nullopt);
    m_hooks.setSampledAt(id, std::nullopt);
}

QCoro::Task<void> UsagePoller::fetchAllAccountUsage()
{
    QList<Account> live;
    QList<Account> stored;
    for (const Account& account : m_store.accounts(AIProviderType::claudeCode)) {
        // Parked accounts are left out before the choice below, so they take no turn in the
        // rotation.
        if (m_parking.isParked(account.id))
            continue;
        // Only the live field counts as live: another account still flagged active is polled
        // through its own stored login.
        if (m_claude.live && m_claude.live->id == account.id)
            live.append(account);
        else
            stored.append(account);
    }
    // Each round asks the live account plus one stored account in turn: with three stored accounts
    // and the cursor at 7, index 7 % 3 = 1 is asked and the cursor moves to 8.
    QList<Account> targets = live;
    if (!stored.isEmpty()) {
        targets.append(stored.at(m_fetchCursor % stored.size()));
        ++m_fetchCursor;
    }
    // With only parked accounts, or none, the round ends without touching any error.
    if (targets.isEmpty())
        co_return;
    // Cleared up front, so a target's error after the round is one this round set.
    for (const Account& target : std::as_const(targets))
        m_hooks.setError(target.id, std::nullopt);

    bool first = true;
    for (const Account& target : std::as_const(targets)) {
        // The spacing falls between requests, never before the first.
        if (!first)
            co_await m_clock.sleep(spacing);
        first = false;

        const std::optional<QString> credential = co_await credentialOf(target);
        // A credential that yields no access token is handled as a missing one.
        const std::optional<QString> token =
            credential ? ClaudeService::extractAccessToken(*credential) : std::nullopt;
        if (!token) {
            FileLog::warn(logcat::kAppState,
                          QStringLiteral("[fetchUsage] No token for %1, skipping").arg(target.email));
            // A credential file the app refused to read is the user's to mend: say so on the card.
            const bool isLive = m_claude.live && m_claude.live->id == target.id;
            // Only the live account has a credential problem to report; a stored account without a
            // token is just skipped, keeping its earlier reading and the cleared error.
            if (const QString problem = isLive ? m_claudeBackups.liveTokenProblem() : QString();
                !problem.isEmpty() && m_store.indexOf(target.id) >= 0)
                m_hooks.setError(target.id, UsageErrorState::rendered(false, false, [problem] {
                                     return L10n::text("Could not fetch usage: %1").arg(problem);
                                 }));
            continue;
        }
        std::optional<UsageAPIResponse> usage;
        std::optional<UsageError> usageError;
        std::optional<QString> otherFailure;
        // Kept to word the failure again in another language.
        std::exception_ptr failureCause;
        try {
            // fetchUsageWithRetry may already have waited out one short rate limit; what it throws
            // after that lands in these handlers.
            usage = co_await fetchUsageWithRetry(*token);
        } catch (const UsageError& error) {
            usageError = error;
            failureCause = std::current_exception();
        } catch (const std::exception& error) {
            otherFailure = userFacingText(error);
            failureCause = std::current_exception();
        }
        if (m_store.indexOf(target.id) < 0)
            continue; // removed meanwhile: nothing of it is kept

        if (usage) {
            storeReading(target, *usage);
            FileLog::info(logcat::kAppState, QStringLiteral("[fetchUsage] %1: session=%2%, weekly=%3%")
                                                 .arg(target.email, utilizationText(usage->fiveHour),
                                                      utilizationText(usage->sevenDay)));
            continue;
        }
        if (usageError) {
            switch (usageError->kind()) {
            case UsageError::Kind::RateLimited:
                // Parking keeps the account out of the next rounds. The limit message is shown
                // only when there is no earlier reading, so an account with one keeps showing it.
                m_parking.park(target, usageError->retryAfter());
                if (!m_claude.usage.contains(target.id))
                    m_hooks.setError(target.id, UsageErrorState::rendered(false, true, [] {
                                         return L10n::text("API Rate Limited. Try again later.");
                                     }));
                continue;
            case UsageError::Kind::Forbidden:
                FileLog::warn(
                    logcat::kAppState,
                    QStringLiteral("[fetchUsage] %1 forbidden (no active subscription?)").arg(target.email));
                // The reading goes so the card shows the subscription error instead of stale
                // numbers.
                dropReading(target.id);
                m_hooks.setError(target.id, UsageErrorState::rendered(false, false, [] {
                                     return L10n::text("No active subscription on this account (OAuth not "
                                                       "allowed).");
                                 }));
                continue;
            case UsageError::Kind::Expired:
                FileLog::warn(logcat::kAppState,
                              QStringLiteral("[fetchUsage] Token expired for %1").arg(target.email));
                // The live account gets its access token, to compare with the one read after the
                // tool's refresh; a stored account gets its whole credential for the renewal.
                if (m_claude.live && m_claude.live->id == target.id)
                    co_await recoverLiveExpiry(target, *token);
                else
                    co_await recoverStoredExpiry(target, *credential);
                continue;
            // Any other kind joins the generic failure with its log text; every path that reaches
            // the log below has set otherFailure.
            default:
                otherFailure = usageError->logText();
                break;
            }
        }
        FileLog::error(
            logcat::kAppState,
            QStringLiteral("[fetchUsage] Failed to get usage for %1: %2").arg(target.email, *otherFailure));
        dropReading(target.id);
        // The message is rendered from the kept exception each time, so a language change rewords
        // the cause as well.
        m_hooks.setError(
            target.id, UsageErrorState::rendered(false, false, [failureCause] {
                return L10n::text("Could not fetch usage: %1").arg(state::failureText(failureCause));
            }));
    }
}

QCoro::Task<void> UsagePoller::recoverLiveExpiry(Account account, QString expiredToken)
{
    // The expiry error is shown only on the two failing paths below: the tool's status call
    // throwing, or the credential coming back unchanged.
    const auto markExpired = [this, id = account.id] {
        dropReading(id);
        m_hooks.setError(id, UsageErrorState::rendered(true, false, [] {
                             return L10n::text("Token expired. Switch to refresh.");
                         }));
    };
    try {
        // The call's result is not used; what counts is the live login read back afterwards.
        co_await m_claudeService.getAuthStatus();
    } catch (const std::exception& error) {
        FileLog::error(logcat::kAppState,
                       QStringLiteral("[fetchUsage] Delegated refresh failed for active account: ") +
                           userFacingText(error));
        // Checked after the throw, since the account may have gone while the tool ran.
        if (m_store.indexOf(account.id) >= 0)
            markExpired();
        co_return;
    }
    const ClaudeBackupStore::LiveLogin live = co_await m_claudeBackups.readLiveLogin();
    const std::optional<QString> token =
        live.token ? ClaudeService::extractAccessToken(*live.token) : std::nullopt;
    if (m_store.indexOf(account.id) < 0)
        co_return;
    // A switch may have ended while the tool ran: another account's login says nothing of this one.
    if (const std::optional<QString> email = live.account ? emailAddress(*live.account) : std::nullopt;
        email && *email != account.email) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[fetchUsage] The live login changed during the delegated refresh for %1; "
                                     "its reading is dropped")
                          .arg(account.email));
        co_return;
    }
    // The tool renews nothing offline on Linux: an unchanged credential would only be refused again.
    if (token == expiredToken) {
        FileLog::error(logcat::kAppState,
                       QStringLiteral("[fetchUsage] Delegated refresh failed for active account: the "
                                      "credential did not change"));
        markExpired();
        co_return;
    }
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[fetchUsage] Delegated refresh completed for active account."));
    if (!token)
        co_return;
    // On failure nothing is written: a rate limit parks the account, anything else is only logged.
    auto reading = readAndStore(*token, account);
    const std::optional<UsageAPIResponse> usage = co_await reading;
    if (!usage)
        co_return;
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[fetchUsage] Recovered %1 via delegated refresh.").arg(account.email));
}

QCoro::Task<void> UsagePoller::recoverStoredExpiry(Account account, QString expiredCredential)
{
    const BackupRefreshOutcome outcome = co_await refreshBackupInPlace(account, expiredCredential);
    // Removed during the renewal: nothing is written, whatever the outcome.
    if (m_store.indexOf(account.id) < 0)
        co_return;
    switch (outcome.kind) {
    case BackupRefreshOutcome::Kind::removed:
        co_return;
    // A rotated outcome carries the credential to use now, either the renewed one or a newer login
    // stored meanwhile.
    case BackupRefreshOutcome::Kind::rotated: {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[fetchUsage] Silently refreshed backup for %1; retrying usage")
                          .arg(account.email));
        const std::optional<QString> token = ClaudeService::extractAccessToken(outcome.credential);
        if (!token)
            co_return;
        auto reading = readAndStore(*token, account);
        const std::optional<UsageAPIResponse> usage = co_await reading;
        if (!usage)
            co_return;
        FileLog::info(logcat::kAppState, QStringLiteral("[fetchUsage] %1: session=%2%, weekly=%3%")
                                             .arg(account.email, utilizationText(usage->fiveHour),
                                                  utilizationText(usage->sevenDay)));
        co_return;
    }
    case BackupRefreshOutcome::Kind::held:
        // Nothing failed: the renewal is owed once the hold ends.
        if (m_hooks.runAfterHold)
            m_hooks.runAfterHold(QStringLiteral("the Claude renewal of ") + json::uuidText(account.id),
                                 [self = QPointer<UsagePoller>(this), account, expiredCredential] {
                                     if (!self)
                                         return []() -> QCoro::Task<void> {
                                             co_return;
                                         }();
                                     return self->recoverStoredExpiry(account, expiredCredential);
                                 });
        co_return;
    case BackupRefreshOutcome::Kind::retryLater:
        // The last reading is kept; only this non-expiry error is shown beside it.
        m_hooks.setError(account.id, UsageErrorState::rendered(false, false, [] {
                             return L10n::text(
                                 "Could not save the refreshed sign-in; will retry automatically.");
                         }));
        co_return;
    case BackupRefreshOutcome::Kind::grantRejected:
    case BackupRefreshOutcome::Kind::noBackup:
    case BackupRefreshOutcome::Kind::rotatedButUnsaved:
        // These three call for a new sign-in: the reading goes and an expiry error is shown.
        dropReading(account.id);
        m_hooks.setError(account.id, UsageErrorState::rendered(true, false, [] {
                             return L10n::text("Session expired. Re-authenticate (↻) to fix.");
                         }));
        co_return;
    }
}

QCoro::Task<UsageAPIResponse> UsagePoller::fetchUsageWithRetry(QString accessToken)
{
    // One wait at most: a rate limit asking for up to 30 s (15 s when it names none) is waited
    // out, for at least 3 s, and the second attempt's errors go to the caller. For example
    // retryAfter 0.5 waits 3 s, 20 waits 20 s, and 45 is rethrown at once.
    std::optional<double> retryAfter;
    try {
        co_return co_await m_claudeService.getUsageLimits(accessToken);
    } catch (const UsageError& error) {
        if (error.kind() != UsageError::Kind::RateLimited)
            throw;
        const double wait = error.retryAfter().value_or(15.0);
        // Written as !(wait <= 30) so a NaN wait is rethrown too, not slept.
        if (!(wait <= 30.0))
            throw;
        retryAfter = wait;
    }
    // The wait and retry sit outside the catch because C++ forbids co_await inside a handler.
    const double seconds = std::max(*retryAfter, 3.0);
    FileLog::warn(logcat::kAppState,
                  QStringLiteral("[fetchUsage] Rate-limited, retrying in %1s...").arg(secondsText(seconds)));
    co_await m_clock.sleep(std::chrono::milliseconds(qint64(std::llround(seconds * 1000.0))));
    co_return co_await m_claudeService.getUsageLimits(accessToken);
}

QCoro::Task<std::optional<UsageAPIResponse>> UsagePoller::readAndStore(QString accessToken, Account account)
{
    // storeReading checks the store again, so the reading of an account removed meanwhile is
    // returned but not kept.
    auto reading = usageRespectingParking(std::move(accessToken), account);
    std::optional<UsageAPIResponse> usage = co_await reading;
    if (usage)
        storeReading(account, *usage);
    co_return usage;
}

// Each std::exception becomes none: a rate limit parks the account, anything else is logged.
QCoro::Task<std::optional<UsageAPIResponse>> UsagePoller::usageRespectingParking(QString accessToken,
                                                                                 Account account)
{
    try {
        co_return co_await m_claudeService.getUsageLimits(accessToken);
    } catch (const UsageError& error) {
        if (error.kind() == UsageError::Kind::RateLimited) {
            m_parking.park(account, error.retryAfter());
            co_return std::nullopt;
        }
        FileLog::warn(logcat::kAppState, QStringLiteral("[fetchUsage] Post-refresh retry failed for %1: %2")
                                             .arg(json::uuidText(account.id), error.logText()));
    } catch (const std::exception& error) {
        FileLog::warn(logcat::kAppState, QStringLiteral("[fetchUsage] Post-refresh retry failed for %1: %2")
                                             .arg(json::uuidText(account.id), userFacingText(error)));
    }
    co_return std::nullopt;
}

// One running renewal: later callers for the same account await the promise's future, then read
// the outcome.
struct UsagePoller::RenewalFlight {
    QPromise<void> promise;
    BackupRefreshOutcome outcome;
};

QCoro::Task<UsagePoller::BackupRefreshOutcome> UsagePoller::refreshBackupInPlace(Account account,
                                                                                std::optional<QString> expired)
{
    const QUuid id = account.id;
    // A renewal already in flight for this id is joined rather than started again, since two
    // renewals would spend the same grant twice.
    if (const auto running = m_renewals.value(id)) {
        FileLog::info(logcat::kAppState, QStringLiteral("[refreshBackup] A renewal of %1 is already running; "
                                                        "waiting for it")
                                             .arg(json::uuidText(id)));
        QFuture<void> done = running->promise.future();
        co_await done;
        // A copy (README, "Writing coroutines").
        const BackupRefreshOutcome shared = running->outcome;
        co_return shared;
    }
    // Entered in m_renewals before the first await, so a caller arriving while it runs finds it.
    const auto flight = std::make_shared<RenewalFlight>();
    flight->promise.start();
    m_renewals.insert(id, flight);
    std::exception_ptr failure;
    try {
        auto renewal = renewStoredLogin(std::move(account), std::move(expired));
        flight->outcome = co_await renewal;
    } catch (...) {
        // Those waiting get "try again later"; the next renewal must not wait on this one.
        failure = std::current_exception();
    }
    // Removed before finishing, so a caller arriving after this point starts a renewal of its own.
    m_renewals.remove(id);
    flight->promise.finish();
    // Only this caller gets the failure; waiters read the outcome as it was left.
    if (failure)
        std::rethrow_exception(failure);
    const BackupRefreshOutcome outcome = flight->outcome;
    co_return outcome;
}

QCoro::Task<UsagePoller::BackupRefreshOutcome> UsagePoller::renewStoredLogin(Account account,
                                                                            std::optional<QString> expired)
{
    using Kind = BackupRefreshOutcome::Kind;
    using Check = ClaudeBackupStore::RenewalCheck;
    using Save = ClaudeBackupStore::RenewalSave;
    const QString id = json::uuidText(account.id);
    const auto newerStored = [&id] {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[refreshBackup] A newer login of %1 was stored meanwhile; using it").arg(id));
    };
    const auto removed = [&id] {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[refreshBackup] %1 was removed meanwhile; its renewed login is not kept")
                          .arg(id));
    };
    // beginRenewal decides from the store whether a renewal is needed; only ready goes on to spend
    // the grant.
    auto begin = m_claudeBackups.beginRenewal(account.id, std::move(expired));
    const ClaudeBackupStore::RenewalStart start = co_await begin;
    switch (start.check) {
    case Check::notFound:
        FileLog::warn(logcat::kAppState, QStringLiteral("[refreshBackup] No stored backup for ") + id);
        co_return BackupRefreshOutcome{Kind::noBackup, {}};
    // Both end as retryLater without touching the grant.
    case Check::unavailable:
        FileLog::warn(
            logcat::kAppState,
            QStringLiteral("[refreshBackup] Store unreadable for %1; trying again next cycle").arg(id));
        co_return BackupRefreshOutcome{Kind::retryLater, {}};
    case Check::notWritable:
        FileLog::error(logcat::kAppState,
                       QStringLiteral("[refreshBackup] Store not writable; skipping refresh for %1 so its "
                                      "refresh token stays valid")
                           .arg(id));
        co_return BackupRefreshOutcome{Kind::retryLater, {}};
    case Check::removed:
        co_return BackupRefreshOutcome{Kind::removed, {}};
    // The login stored meanwhile is returned as rotated, with no grant spent.
    case Check::newerStored:
        // A refresh token is spent once: the login stored since needs no renewal of its own.
        newerStored();
        co_return BackupRefreshOutcome{Kind::rotated, start.stored->token};
    case Check::ready:
        break;
    }
    // The backup as it stood before the grant is spent; the save and the rejection check both
    // compare against it.
    const AccountBackup spent = *start.stored;
    // Taken before the grant is spent; when refused, nothing is spent and the outcome is held when
    // the ticket reports a hold, otherwise retryLater.
    const GrantTicket grantOut = takeGrantTicket(m_quitWaits, QStringLiteral("Claude"), id, logcat::kAppState,
                                                 QStringLiteral("[refreshBackup]"));
    if (grantOut.refused)
        co_return BackupRefreshOutcome{grantOut.held ? Kind::held : Kind::retryLater, {}};
    const ClaudeApi::RefreshResult result = co_await m_claudeService.refreshOAuthCredentials(spent.token);
    switch (result.kind) {
    case ClaudeApi::RefreshResult::Kind::Rejected: {
        FileLog::warn(
            logcat::kAppState,
            QStringLiteral("[refreshBackup] Refresh grant rejected for %1; the refresh token is dead")
                .arg(id));
        // A login stored while the grant was out (a sign-in or re-authentication) is not the one
        // refused: it stands, and the account has not expired.
        auto again = m_claudeBackups.lookup(account.id);
        const KeychainService::BackupLookup now = co_await again;
        // The rejection stands only for the spent login: a found backup whose token text and
        // refresh token both differ from it counts as newer and is returned as rotated.
        if (now.status == KeychainService::BackupLookupStatus::found &&
            now.backup->token.trimmed() != spent.token.trimmed() &&
            KeychainService::refreshTokenOf(now.backup->token) !=
                KeychainService::refreshTokenOf(spent.token)) {
            newerStored();
            co_return BackupRefreshOutcome{Kind::rotated, now.backup->token};
        }
        co_return BackupRefreshOutcome{Kind::grantRejected, {}};
    }
    case ClaudeApi::RefreshResult::Kind::TransientFailure:
        FileLog::warn(logcat::kAppState,
                      QStringLiteral("[refreshBackup] Refresh attempt for %1 failed transiently "
                                     "(network/server); will retry")
                          .arg(id));
        co_return BackupRefreshOutcome{Kind::retryLater, {}};
    case ClaudeApi::RefreshResult::Kind::Refreshed:
        break;
    }
    // Stored and, when its account became live meanwhile, made live in one step.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            co_await m_clock.sleep(storeRetryPause);
        if (m_store.indexOf(account.id) < 0) {
            removed();
            co_return BackupRefreshOutcome{Kind::removed, {}};
        }
        auto save = m_claudeBackups.saveRenewal(account.id, spent, result.credential);
        const ClaudeBackupStore::RenewalEnd end = co_await save;
        if (end.madeLive)
            FileLog::info(logcat::kAppState,
                          QStringLiteral("[refreshBackup] %1 became live mid-refresh; updated the live "
                                         "credential")
                              .arg(id));
        // A failed live write does not change the outcome; the save result below still decides it.
        if (end.liveWriteFailed)
            FileLog::error(logcat::kAppState,
                           QStringLiteral("[refreshBackup] %1 is live, but its renewed login could not be "
                                          "written to the tool; the next cycle tries again")
                               .arg(id));
        switch (end.save) {
        case Save::saved:
            co_return BackupRefreshOutcome{Kind::rotated, result.credential};
        case Save::newerStored:
            newerStored();
            co_return BackupRefreshOutcome{Kind::rotated, end.stored->token};
        case Save::removed:
            removed();
            co_return BackupRefreshOutcome{Kind::removed, {}};
        // Only refused tries again; a second refusal ends the loop in rotatedButUnsaved.
        case Save::refused:
            break;
        }
    }
    FileLog::error(logcat::kAppState,
                   QStringLiteral("[refreshBackup] Rotation succeeded but the store write failed twice for "
                                  "%1; the account needs re-authentication")
                       .arg(id));
    co_return BackupRefreshOutcome{Kind::rotatedButUnsaved, {}};
}

// Returns a fresh reading for one account without storing it; only an expired stored login that
// cannot be renewed writes an error.
QCoro::Task<std::optional<UsageAPIResponse>> UsagePoller::fetchUsageNow(Account account)
{
    const QString id = json::uuidText(account.id);
    // A parked account is not asked at all.
    if (m_parking.isParked(account.id)) {
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[fetchUsageNow] %1 is rate-limit parked; no fresh reading available").arg(id));
        co_return std::nullopt;
    }
    const std::optional<QString> credential = co_await credentialOf(account);
    const std::optional<QString> token =
        credential ? ClaudeService::extractAccessToken(*credential) : std::nullopt;
    if (!token)
        co_return std::nullopt;
    // Taken before the request, so a switch while it runs does not change which recovery applies.
    const bool isLive = m_claude.live && m_claude.live->id == account.id;
    std::optional<UsageError> usageError;
    try {
        co_return co_await m_claudeService.getUsageLimits(*token);
    } catch (const UsageError& error) {
        usageError = error;
    } catch (const std::exception& error) {
        FileLog::warn(logcat::kAppState,
                      QStringLiteral("[fetchUsageNow] %1: %2").arg(id, userFacingText(error)));
        co_return std::nullopt;
    }
    // Reached only through the UsageError handler, so usageError holds a value here.
    if (usageError->kind() == UsageError::Kind::RateLimited) {
        m_parking.park(account, usageError->retryAfter());
        co_return std::nullopt;
    }
    // An expired live login is not recovered here: it falls through to the log and gives none.
    if (usageError->kind() == UsageError::Kind::Expired && !isLive) {
        const BackupRefreshOutcome outcome = co_await refreshBackupInPlace(account, credential);
        switch (outcome.kind) {
        case BackupRefreshOutcome::Kind::removed:
            co_return std::nullopt;
        case BackupRefreshOutcome::Kind::rotated: {
            const std::optional<QString> renewed = ClaudeService::extractAccessToken(outcome.credential);
            if (!renewed)
                co_return std::nullopt;
            co_return co_await usageRespectingParking(*renewed, account);
        }
        // Both give none and leave the card as it is.
        case BackupRefreshOutcome::Kind::retryLater:
        case BackupRefreshOutcome::Kind::held:
            co_return std::nullopt;
        case BackupRefreshOutcome::Kind::grantRejected:
        case BackupRefreshOutcome::Kind::noBackup:
        case BackupRefreshOutcome::Kind::rotatedButUnsaved:
            // The store check keeps an account removed during the renewal from getting an error.
            if (m_store.indexOf(account.id) >= 0) {
                dropReading(account.id);
                m_hooks.setError(account.id, UsageErrorState::rendered(true, false, [] {
                                     return L10n::text("Session expired. Re-authenticate (↻) to fix.");
                                 }));
            }
            co_return std::nullopt;
        }
    }
    // Forbidden, expired-live and other kinds are only logged, leaving the reading and the error
    // as they were.
    FileLog::warn(logcat::kAppState, QStringLiteral("[fetchUsageNow] %1: %2").arg(id, usageError->logText()));
    co_return std::nullopt;
}

} // namespace vondrel
