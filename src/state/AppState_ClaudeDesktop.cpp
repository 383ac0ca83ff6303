#include "state/AppState.h"

namespace vondrel {

QCoro::Task<void> AppState::autoMapClaudeDesktopFolders()
{
    return m_desktopFolders.autoMap();
}

QString AppState::newClaudeDesktopFolderName(const Account& account) const
{
    return m_desktopFolders.newFolderName(account);
}

void AppState::setClaudeDesktopDataDir(const Account& account, const std::optional<QString>& dataDir,
                                       bool newFolder)
{
    m_desktopFolders.setDataDir(account, dataDir, newFolder);
}

QCoro::Task<void> AppState::openClaudeDesktop(Account account)
{
    return m_claudeFlows.openDesktop(std::move(account));
}

} // namespace vondrel
