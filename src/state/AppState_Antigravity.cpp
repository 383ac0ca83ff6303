#include "state/AppState.h"

#include "core/FileLog.h"

namespace vondrel {

// Placeholder bodies until the flows of this file are built.

QCoro::Task<void> AppState::refreshAntigravity()
{
    FileLog::warn(QStringLiteral("AppState+Antigravity"), QStringLiteral("[refresh] Not available yet"));
    co_return;
}

QCoro::Task<void> AppState::syncLiveAntigravityAccount()
{
    FileLog::warn(QStringLiteral("AppState+Antigravity"), QStringLiteral("[sync] Not available yet"));
    co_return;
}

void AppState::loadAntigravityUsageCache()
{
    FileLog::warn(QStringLiteral("AppState+Antigravity"),
                  QStringLiteral("[loadAntigravityUsageCache] Not available yet"));
    return;
}

void AppState::saveAntigravityUsageCache()
{
    FileLog::warn(QStringLiteral("AppState+Antigravity"),
                  QStringLiteral("[saveAntigravityUsageCache] Not available yet"));
    return;
}

void AppState::forgetAntigravityUsage(const QUuid& accountId)
{
    Q_UNUSED(accountId);
    FileLog::warn(QStringLiteral("AppState+Antigravity"),
                  QStringLiteral("[forgetAntigravityUsage] Not available yet"));
    return;
}

QCoro::Task<bool> AppState::adoptAntigravityIdentity(AntigravityIdentity identity)
{
    Q_UNUSED(identity);
    FileLog::warn(QStringLiteral("AppState+Antigravity"), QStringLiteral("[adopt] Not available yet"));
    co_return false;
}

void AppState::markAntigravityLive(const QUuid& accountId, bool touchLastUsed)
{
    Q_UNUSED(accountId);
    Q_UNUSED(touchLastUsed);
    FileLog::warn(QStringLiteral("AppState+Antigravity"),
                  QStringLiteral("[markAntigravityLive] Not available yet"));
    return;
}

QCoro::Task<bool> AppState::switchAntigravity(Account target, bool refreshAfter)
{
    Q_UNUSED(target);
    Q_UNUSED(refreshAfter);
    FileLog::warn(QStringLiteral("AppState+Antigravity"), QStringLiteral("[switch] Not available yet"));
    co_return false;
}

QCoro::Task<void> AppState::loginNewAntigravityAccount()
{
    FileLog::warn(QStringLiteral("AppState+Antigravity"), QStringLiteral("[login] Not available yet"));
    co_return;
}

QCoro::Task<void> AppState::importCurrentAntigravityLogin()
{
    FileLog::warn(QStringLiteral("AppState+Antigravity"), QStringLiteral("[import] Not available yet"));
    co_return;
}

void AppState::cancelAntigravityLogin()
{
    FileLog::warn(QStringLiteral("AppState+Antigravity"), QStringLiteral("[cancel] Not available yet"));
    return;
}

} // namespace vondrel
