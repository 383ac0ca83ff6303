#include "state/AppState.h"

#include "base/FileLog.h"
#include "claude/ClaudeBackupStore.h"
#include "core/L10n.h"

#include <QCoroFuture>
#include <QDir>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace vondrel {

namespace {
const QString category = QStringLiteral("AppState");
const QString defaultFolder = QStringLiteral("Claude");
} // namespace

QCoro::Task<void> AppState::autoMapClaudeDesktopFolders()
{
    QList<QUuid> unmapped;
    QSet<QString> claimed;
    for (const Account& account : std::as_const(m_store.accounts())) {
        if (account.claudeDesktopDataDir)
            claimed.insert(*account.claudeDesktopDataDir);
        else if (account.provider == AIProviderType::claudeCode)
            unmapped.append(account.id);
    }
    if (unmapped.isEmpty())
        co_return;

    const ClaudeDesktopService desktop = m_claudeDesktop;
    QFuture scan = QtConcurrent::run([desktop] { return desktop.scanFolders(); });
    const QList<ClaudeDesktopService::Folder> scanned = co_await scan;
    QList<ClaudeDesktopService::Folder> candidates;
    for (const ClaudeDesktopService::Folder& folder : scanned) {
        if (folder.accountUuid && !claimed.contains(folder.name))
            candidates.append(folder);
    }
    if (candidates.isEmpty())
        co_return;

    QHash<QUuid, QString> accountUuids;
    for (const QUuid& id : std::as_const(unmapped)) {
        auto lookupTask = m_claudeBackups.lookup(id);
        const KeychainService::BackupLookup lookup = co_await lookupTask;
        if (lookup.status != KeychainService::BackupLookupStatus::found)
            continue;
        const QJsonValue uuid = lookup.backup->oauthAccount.value(QStringLiteral("accountUuid"));
        if (uuid.isString())
            accountUuids.insert(id, uuid.toString());
    }
    const QHash<QUuid, QString> assigned = ClaudeDesktopService::autoMap(accountUuids, candidates, claimed);

    // The lookups suspended: accounts and their folders are checked again as they are now.
    QList<Account> list = m_store.accounts();
    bool changed = false;
    for (auto it = assigned.cbegin(); it != assigned.cend(); ++it) {
        const int index = m_store.indexOf(it.key());
        if (index < 0 || list.at(index).claudeDesktopDataDir)
            continue;
        const bool taken = std::any_of(list.cbegin(), list.cend(), [&](const Account& account) {
            return account.claudeDesktopDataDir == it.value();
        });
        if (taken)
            continue;
        list[index].claudeDesktopDataDir = it.value();
        changed = true;
    }
    if (!changed)
        co_return;
    setAccounts(std::move(list));
    refreshLiveCopies();
    saveAccounts(false);
    FileLog::info(
        category,
        QStringLiteral("[claudeDesktop] Auto-mapped %1 account(s) to desktop folders").arg(assigned.size()));
}

std::optional<QString> AppState::claudeDesktopFolder(const Account& account)
{
    const int index = m_store.indexOf(account.id);
    if (index < 0)
        return std::nullopt;
    const Account& stored = m_store.accounts().at(index);
    if (!stored.claudeDesktopDataDir) {
        const QString name = newClaudeDesktopFolderName(stored);
        QList<Account> list = m_store.accounts();
        list[index].claudeDesktopDataDir = name;
        setAccounts(std::move(list));
        refreshLiveCopies();
        saveAccounts(false);
        return name;
    }
    if (stored.claudeDesktopDataDir->isEmpty())
        return std::nullopt;
    return stored.claudeDesktopDataDir;
}

QString AppState::newClaudeDesktopFolderName(const Account& account) const
{
    QSet<QString> inUse{defaultFolder};
    for (const Account& stored : m_store.accounts()) {
        if (stored.claudeDesktopDataDir)
            inUse.insert(*stored.claudeDesktopDataDir);
    }
    // Names only (no configuration read): every existing folder of the app counts as taken.
    const QDir root(m_claudeDesktop.supportRoot());
    for (const QString& name :
         root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name == defaultFolder || name.startsWith(QStringLiteral("Claude-")))
            inUse.insert(name);
    }
    return ClaudeDesktopService::newFolderName(account.customLabel, account.email, inUse);
}

void AppState::setClaudeDesktopDataDir(const Account& account, const std::optional<QString>& dataDir,
                                       bool newFolder)
{
    const int index = m_store.indexOf(account.id);
    if (index < 0)
        return;
    QList<Account> list = m_store.accounts();
    list[index].claudeDesktopDataDir =
        newFolder ? std::optional(newClaudeDesktopFolderName(list.at(index))) : dataDir;
    setAccounts(std::move(list));
    refreshLiveCopies();
    saveAccounts(false);
}

QCoro::Task<void> AppState::openClaudeDesktop(Account account)
{
    if (account.provider != AIProviderType::claudeCode || m_isSwitching)
        co_return;
    auto installedTask = m_claudeDesktop.isInstalled();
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
    auto followTask = m_claudeDesktop.follow(folder, true);
    const ClaudeDesktopService::Outcome outcome = co_await followTask;
    if (TextRender text = claudeDesktopMessage(outcome))
        setErrorMessage(std::move(text));
}

} // namespace vondrel
