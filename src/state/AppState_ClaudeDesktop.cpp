/*
 * Passes Claude Desktop folder requests from AppState to the desktop folder helper, and opening to
 * the Claude flows. autoMapClaudeDesktopFolders records whether the app is installed before it
 * auto-maps folders.
 */
#include "state/AppState.h"

#include <QPointer>

namespace vondrel {

QCoro::Task<void> AppState::autoMapClaudeDesktopFolders()
{
    QPointer<AppState> self(this);
    auto installedTask = m_claudeDesktop.isInstalled();
    const bool installed = co_await installedTask;
    // AppState may be destroyed while the install check is suspended, so it stops before touching
    // any member.
    if (!self)
        co_return;
    setClaudeDesktopInstalled(installed);
    auto mapTask = m_desktopFolders.autoMap();
    co_await mapTask;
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
