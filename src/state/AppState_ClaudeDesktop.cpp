#include "state/AppState.h"

#include "core/L10n.h"

#include <QScopeGuard>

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
    if (account.provider != AIProviderType::claudeCode || m_isSwitching)
        co_return;
    auto installedTask = m_desktopFolders.desktop().isInstalled();
    const bool installed = co_await installedTask;
    if (!installed) {
        setErrorMessage([] { return L10n::text("Claude desktop app is not installed."); });
        co_return;
    }
    // Checked again: a switch may have started while the installation was looked up.
    if (m_isSwitching)
        co_return;
    setIsSwitching(true);
    const auto endOpening = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->setIsSwitching(false);
    });
    QString folder;
    if (account.claudeDesktopDataDir && !account.claudeDesktopDataDir->isEmpty()) {
        folder = *account.claudeDesktopDataDir;
    } else {
        setClaudeDesktopDataDir(account, std::nullopt, true);
        const int index = m_store.indexOf(account.id);
        if (index < 0)
            co_return;
        folder = m_store.accounts().at(index).claudeDesktopDataDir.value_or(QString());
    }
    auto followTask = m_desktopFolders.desktop().follow(folder, true);
    const ClaudeDesktopService::Outcome outcome = co_await followTask;
    if (TextRender text = ClaudeDesktopFolders::message(outcome))
        setErrorMessage(std::move(text));
}

} // namespace vondrel
