#pragma once

#include "claude/ClaudeDesktopService.h"
#include "core/Account.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vondrel {

class AccountStore;
class ClaudeBackupStore;

// Which desktop data folder each Claude account uses, and taking the desktop app there. The
// folder names live in the stored accounts, so every edit goes out through `publish`, which
// the owner turns into a published, saved account list.
class ClaudeDesktopFolders {
public:
    using TextRender = std::function<QString()>;
    using Publish = std::function<void(QList<Account>)>;

    ClaudeDesktopFolders(ClaudeDesktopService desktop, ClaudeBackupStore& backups, const AccountStore& store,
                         Publish publish);
    ClaudeDesktopFolders(const ClaudeDesktopFolders&) = delete;
    ClaudeDesktopFolders& operator=(const ClaudeDesktopFolders&) = delete;

    const ClaudeDesktopService& desktop() const { return m_desktop; }
    // The folder name a new desktop data folder for the account would get. Stores nothing.
    QString newFolderName(const Account& account) const;
    // The account's folder, a new one assigned and stored when it has none; none for an
    // account that opted out (empty name) or is gone.
    std::optional<QString> folderOf(const Account& account);
    // `newFolder`: assign a fresh folder name; otherwise store `dataDir` (none removes it).
    void setDataDir(const Account& account, const std::optional<QString>& dataDir, bool newFolder);
    // Gives Claude accounts without a stored folder the scanned folder that names them.
    QCoro::Task<void> autoMap();
    // The desktop app moved to the account's folder, when installed; what to tell the user
    // about it, empty for nothing. `told`: as ClaudeDesktopService::follow() has it.
    QCoro::Task<TextRender> follow(Account account, ClaudeDesktopService::StepTold told = {});
    // Empty when the outcome needs no banner.
    static TextRender message(const ClaudeDesktopService::Outcome& outcome);
    // "Not installed", and why when something names an app that is not there.
    static QString notInstalledText(const QString& why);

private:
    ClaudeDesktopService m_desktop;
    ClaudeBackupStore& m_backups;
    const AccountStore& m_store;
    Publish m_publish;
    // Expires with this object: a follow still waiting on the app's quit finds it gone.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace vondrel
