#include "state/AppState.h"

#include "codex/CodexServiceError.h"
#include "core/FileLog.h"

namespace vondrel {

// Placeholder bodies until the flows of this file are built.

QCoro::Task<void> AppState::refreshCodex()
{
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[refreshCodex] Not available yet"));
    co_return;
}

QCoro::Task<void> AppState::syncLiveCodexAccount()
{
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[syncLiveCodexAccount] Not available yet"));
    co_return;
}

void AppState::handleCodexUsageError(const CodexServiceError& error, const Account& account, bool isLive)
{
    Q_UNUSED(error);
    Q_UNUSED(account);
    Q_UNUSED(isLive);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[handleCodexUsageError] Not available yet"));
    return;
}

QCoro::Task<bool> AppState::switchCodex(Account target, bool refreshAfter)
{
    Q_UNUSED(target);
    Q_UNUSED(refreshAfter);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[switchCodex] Not available yet"));
    co_return false;
}

QCoro::Task<void> AppState::loginNewCodexAccount()
{
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[loginNewCodexAccount] Not available yet"));
    co_return;
}

QCoro::Task<void> AppState::importCurrentCodexLogin()
{
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[importCurrentCodexLogin] Not available yet"));
    co_return;
}

void AppState::cancelCodexLogin()
{
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[cancelCodexLogin] Not available yet"));
    return;
}

QCoro::Task<bool> AppState::adoptCodexIdentity(CodexIdentity identity)
{
    Q_UNUSED(identity);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[adoptCodexIdentity] Not available yet"));
    co_return false;
}

} // namespace vondrel
