#include "state/AppState.h"

#include "core/FileLog.h"

namespace vondrel {

// Placeholder bodies until the flows of this file are built.

QCoro::Task<void> AppState::loginNewAccount()
{
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[loginNewAccount] Not available yet"));
    co_return;
}

QCoro::Task<void> AppState::addAccount()
{
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[addAccount] Not available yet"));
    co_return;
}

QCoro::Task<void> AppState::reauthenticateAccount(Account account)
{
    Q_UNUSED(account);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[reauth] Not available yet"));
    co_return;
}

} // namespace vondrel
