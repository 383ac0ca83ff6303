/*
 * Gives AppState's usage calls fixed answers. Most ignore their arguments and return nothing, an
 * empty optional, false or a default outcome, and park, storeReading and dropReading change no
 * state. fetchUsageWithRetry is the exception: it passes the token to the Claude service and
 * returns its answer.
 */
#include "state/AppState.h"

#include "core/FileLog.h"

namespace vondrel {

// Placeholder bodies until the polling is built.

QCoro::Task<void> AppState::diagnoseTokenHealth()
{
    co_return;
}

QCoro::Task<void> AppState::fetchAllAccountUsage()
{
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[fetchUsage] Not available yet"));
    co_return;
}

QCoro::Task<UsageAPIResponse> AppState::fetchUsageWithRetry(QString accessToken)
{
    // Makes one awaited service call and returns its response unchanged.
    co_return co_await m_claudeService.getUsageLimits(accessToken);
}

QCoro::Task<std::optional<UsageAPIResponse>> AppState::usageRespectingParking(QString accessToken,
                                                                              Account account)
{
    Q_UNUSED(accessToken);
    Q_UNUSED(account);
    co_return std::nullopt;
}

void AppState::park(const Account& account, std::optional<double> retryAfter)
{
    Q_UNUSED(account);
    Q_UNUSED(retryAfter);
}

bool AppState::isParked(const QUuid& id) const
{
    Q_UNUSED(id);
    // Every id reads as not parked.
    return false;
}

QCoro::Task<AppState::BackupRefreshOutcome> AppState::refreshBackupInPlace(Account account)
{
    Q_UNUSED(account);
    // A value-initialized outcome, whatever the account.
    co_return BackupRefreshOutcome{};
}

QCoro::Task<std::optional<UsageAPIResponse>> AppState::fetchUsageNow(Account account)
{
    Q_UNUSED(account);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AppState::accessToken(Account account)
{
    Q_UNUSED(account);
    co_return std::nullopt;
}

QCoro::Task<void> AppState::recoverLiveExpiry(Account account)
{
    Q_UNUSED(account);
    co_return;
}

QCoro::Task<void> AppState::recoverStoredExpiry(Account account)
{
    Q_UNUSED(account);
    co_return;
}

void AppState::storeReading(const Account& account, const UsageAPIResponse& usage)
{
    Q_UNUSED(account);
    Q_UNUSED(usage);
}

void AppState::dropReading(const QUuid& id)
{
    Q_UNUSED(id);
}

} // namespace vondrel
