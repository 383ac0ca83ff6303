#include "state/AppState.h"

#include "claude/ClaudeDesktopService.h"
#include "core/FileLog.h"

namespace vondrel {

// Placeholder bodies until the flows of this file are built.

QCoro::Task<bool> AppState::switchClaude(Account target, bool refreshAfter)
{
    Q_UNUSED(target);
    Q_UNUSED(refreshAfter);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[switchTo] Not available yet"));
    co_return false;
}

QCoro::Task<void> AppState::switchAccount(Account account)
{
    Q_UNUSED(account);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[switchAccount] Not available yet"));
    co_return;
}

QCoro::Task<std::optional<QString>> AppState::followClaudeDesktop(Account account)
{
    Q_UNUSED(account);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[followClaudeDesktop] Not available yet"));
    co_return std::nullopt;
}

std::optional<QString> AppState::claudeDesktopMessage(const ClaudeDesktopService::Outcome& outcome) const
{
    Q_UNUSED(outcome);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[claudeDesktopMessage] Not available yet"));
    return std::nullopt;
}

QString AppState::shadowedIdentityMessage(const AuthStatus& status) const
{
    Q_UNUSED(status);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[shadowedIdentityMessage] Not available yet"));
    return {};
}

} // namespace vondrel
