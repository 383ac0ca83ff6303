#include "state/AppState.h"

#include "core/FileLog.h"

namespace vondrel {

// Placeholder bodies until the flows of this file are built.

QCoro::Task<void> AppState::autoMapClaudeDesktopFolders()
{
    FileLog::warn(QStringLiteral("AppState"),
                  QStringLiteral("[autoMapClaudeDesktopFolders] Not available yet"));
    co_return;
}

std::optional<QString> AppState::claudeDesktopFolder(const Account& account) const
{
    Q_UNUSED(account);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[claudeDesktopFolder] Not available yet"));
    return std::nullopt;
}

QString AppState::newClaudeDesktopFolderName(const Account& account) const
{
    Q_UNUSED(account);
    FileLog::warn(QStringLiteral("AppState"),
                  QStringLiteral("[newClaudeDesktopFolderName] Not available yet"));
    return {};
}

void AppState::setClaudeDesktopDataDir(const Account& account, const std::optional<QString>& dataDir,
                                       bool newFolder)
{
    Q_UNUSED(account);
    Q_UNUSED(dataDir);
    Q_UNUSED(newFolder);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[setClaudeDesktopDataDir] Not available yet"));
    return;
}

QCoro::Task<void> AppState::openClaudeDesktop(Account account)
{
    Q_UNUSED(account);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[openClaudeDesktop] Not available yet"));
    co_return;
}

} // namespace vondrel
