/*
 * Keeps the name of each Claude account's desktop data folder in the stored account list, and
 * moves the desktop app onto that folder. Every change is made on a copy of the store's list and
 * handed to the publish callback; nothing is written into the store directly. autoMap gives
 * folders to Claude accounts that have none by matching scanned folders against the accountUuid in
 * each account's stored login. folderOf hands out a fresh name the first time one is needed.
 * follow asks the desktop service to run the app on the account's folder and turns the service's
 * outcome into banner text through message. A shared flag that expires with the object lets a
 * follow that outlives it fall back to the folder named when it began.
 */
#include "state/ClaudeDesktopFolders.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/ClaudeBackupStore.h"
#include "core/L10n.h"
#include "state/AccountStore.h"
#include "state/DesktopDoubtText.h"

#include <QCoroFuture>
#include <QDir>
#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace vondrel {

namespace {
// newFolderName always counts this name as in use, so no account is ever given it as a new folder.
const QString defaultFolder = QStringLiteral("Claude");
} // namespace

ClaudeDesktopFolders::ClaudeDesktopFolders(ClaudeDesktopService desktop, ClaudeBackupStore& backups,
                                           const AccountStore& store, Publish publish)
    : m_desktop(std::move(desktop)), m_backups(backups), m_store(store), m_publish(std::move(publish))
{
}

QCoro::Task<void> ClaudeDesktopFolders::autoMap()
{
    QList<QUuid> unmapped;
    // Any account with a folder name claims that name, even an empty one. Only Claude accounts
    // with no name at all are mapped.
    QSet<QString> claimed;
    for (const Account& account : std::as_const(m_store.accounts())) {
        if (account.claudeDesktopDataDir)
            claimed.insert(*account.claudeDesktopDataDir);
        else if (account.provider == AIProviderType::claudeCode)
            unmapped.append(account.id);
    }
    // With nothing to map, the disk is not scanned.
    if (unmapped.isEmpty())
        co_return;

    // The worker lambda gets a copy of the service, so the scan on the pool thread never touches
    // this object.
    const ClaudeDesktopService desktop = m_desktop;
    QFuture scan = QtConcurrent::run([desktop] { return desktop.scanFolders(); });
    const QList<ClaudeDesktopService::Folder> scanned = co_await scan;
    QList<ClaudeDesktopService::Folder> candidates;
    for (const ClaudeDesktopService::Folder& folder : scanned) {
        // A folder is a candidate only if it names an account UUID and no account has claimed it
        // yet.
        if (folder.accountUuid && !claimed.contains(folder.name))
            candidates.append(folder);
    }
    if (candidates.isEmpty())
        co_return;

    // Maps each unmapped account id to the accountUuid string inside its stored login. Accounts
    // whose lookup is notFound or unavailable, or whose uuid is not a string, are left out.
    QHash<QUuid, QString> accountUuids;
    for (const QUuid& id : std::as_const(unmapped)) {
        // The lookups run one after another, and each one suspends this coroutine.
        auto lookupTask = m_backups.lookup(id);
        const KeychainService::BackupLookup lookup = co_await lookupTask;
        if (lookup.status != KeychainService::BackupLookupStatus::found)
            continue;
        const QJsonValue uuid = lookup.backup->oauthAccount.value(QStringLiteral("accountUuid"));
        if (uuid.isString())
            accountUuids.insert(id, uuid.toString());
    }
    // ClaudeDesktopService decides how accounts and folders pair up. The result maps account id to
    // folder name.
    const QHash<QUuid, QString> assigned = ClaudeDesktopService::autoMap(accountUuids, candidates, claimed);

    // The lookups suspended: accounts and their folders are checked again as they are now.
    QList<Account> list = m_store.accounts();
    bool changed = false;
    // An assignment is dropped if its account is gone, has a folder by now, or its folder already
    // appears in the list. The check reads the list as edited so far, so two ids given the same
    // folder cannot both keep it.
    for (auto it = assigned.cbegin(); it != assigned.cend(); ++it) {
        // No suspension happens between copying the list and this loop, so store indexes match
        // positions in the copy.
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
    // The list is published only if at least one account got a folder.
    if (!changed)
        co_return;
    m_publish(std::move(list));
    FileLog::info(
        logcat::kAppState,
        QStringLiteral("[claudeDesktop] Auto-mapped %1 account(s) to desktop folders").arg(assigned.size()));
}

// Looks the account up by id in the store rather than using the caller's copy, so a folder set
// since then counts.
std::optional<QString> ClaudeDesktopFolders::folderOf(const Account& account)
{
    const int index = m_store.indexOf(account.id);
    if (index < 0)
        return std::nullopt;
    const Account& stored = m_store.accounts().at(index);
    // With no name at all, a fresh name is picked and published at once. Later calls then return
    // that same name.
    if (!stored.claudeDesktopDataDir) {
        const QString name = newFolderName(stored);
        QList<Account> list = m_store.accounts();
        list[index].claudeDesktopDataDir = name;
        m_publish(std::move(list));
        return name;
    }
    // An empty stored name means no folder.
    if (stored.claudeDesktopDataDir->isEmpty())
        return std::nullopt;
    return stored.claudeDesktopDataDir;
}

QString ClaudeDesktopFolders::newFolderName(const Account& account) const
{
    // The default folder starts out in the set, so a new name never lands on it.
    QSet<QString> inUse{defaultFolder};
    for (const Account& stored : m_store.accounts()) {
        if (stored.claudeDesktopDataDir)
            inUse.insert(*stored.claudeDesktopDataDir);
    }
    // Names only (no configuration read): every existing folder of the app counts as taken.
    const QDir root(m_desktop.supportRoot());
    // Every entry of the support root is listed, hidden and system entries included.
    for (const QString& name :
         root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Only the default name and names starting with "Claude-" are added from the disk.
        if (name == defaultFolder || name.startsWith(QStringLiteral("Claude-")))
            inUse.insert(name);
    }
    // The service builds the name from the custom label and email, avoiding every name in the set.
    return ClaudeDesktopService::newFolderName(account.customLabel, account.email, inUse);
}

void ClaudeDesktopFolders::setDataDir(const Account& account, const std::optional<QString>& dataDir,
                                      bool newFolder)
{
    // An account that is no longer stored gets nothing published.
    const int index = m_store.indexOf(account.id);
    if (index < 0)
        return;
    QList<Account> list = m_store.accounts();
    // When newFolder is set, dataDir is ignored and a fresh name is computed. An empty optional
    // dataDir removes the folder.
    list[index].claudeDesktopDataDir = newFolder ? std::optional(newFolderName(list.at(index))) : dataDir;
    m_publish(std::move(list));
}

QCoro::Task<ClaudeDesktopFolders::TextRender>
ClaudeDesktopFolders::follow(Account account, ClaudeDesktopService::StepTold told)
{
    auto installedTask = m_desktop.isInstalled();
    const bool installed = co_await installedTask;
    // If the app is not installed, an empty render is returned, so the caller shows no banner.
    if (!installed)
        co_return TextRender();
    // folderOf may assign and publish a new name here. An account that opted out or is gone leaves
    // the app alone.
    const std::optional<QString> folder = folderOf(account);
    if (!folder)
        co_return TextRender();
    // Read again at the launch: a folder chosen, or "Don't manage" set, while the old
    // instance quits is the one that counts. The quits can outlast this object (the state
    // goes at quit); then the folder named now stands.
    const ClaudeDesktopService::FolderNow folderNow = [this, alive = std::weak_ptr<const bool>(m_alive),
                                                       account, named = *folder]() -> std::optional<QString> {
        // Once the object is gone, the store cannot be read, so the folder named when the follow
        // began stands.
        if (alive.expired())
            return named;
        // This call may publish a freshly assigned name if the folder was removed meanwhile.
        return folderOf(account);
    };
    auto followTask = m_desktop.follow(*folder, false, folderNow, std::move(told));
    const ClaudeDesktopService::Outcome outcome = co_await followTask;
    co_return message(outcome);
}

QString ClaudeDesktopFolders::notInstalledText(const QString& why)
{
    const QString text = L10n::text("Claude desktop app is not installed.");
    return why.isEmpty() ? text : text + QLatin1Char(' ') + why;
}

// Each case returns a lambda that words its text when it is rendered, so a language change made
// later still applies. Captured values are taken now.
ClaudeDesktopFolders::TextRender ClaudeDesktopFolders::message(const ClaudeDesktopService::Outcome& outcome)
{
    using Kind = ClaudeDesktopService::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::notInstalled:
        return [why = outcome.failure] {
            return notInstalledText(why);
        };
    case Kind::quitTimedOut:
        return [] {
            return L10n::text(
                "The Claude desktop app did not quit in time and still uses its previous login.");
        };
    case Kind::failed:
        // "Reopened" only where an app was open: nothing was closed by a start from closed.
        if (outcome.quitFirst) {
            return [failure = outcome.failure] {
                return L10n::text("The Claude desktop app was quit but could not be reopened: %1")
                    .arg(failure);
            };
        }
        return [failure = outcome.failure] {
            return L10n::text("The Claude desktop app could not be started: %1").arg(failure);
        };
    // The outcome's failure text is passed on as the process argument of the doubt wording.
    case Kind::notSure:
        return [process = outcome.failure] {
            return desktopLeftAloneText(DoubtedDesktop::claude, process);
        };
    // notRunning and relaunched produce a banner only when the outcome names something unseen;
    // otherwise they fall through to the empty result.
    case Kind::notRunning:
        if (outcome.unseen) {
            return [unseen = *outcome.unseen] {
                return desktopUnseenText(DoubtedDesktop::claude, unseen);
            };
        }
        break;
    case Kind::relaunched:
        if (outcome.unseen) {
            return [unseen = *outcome.unseen] {
                return desktopOpenedBesideUnseenText(unseen);
            };
        }
        break;
    case Kind::alreadyOnFolder:
        break;
    }
    // An empty function tells callers there is nothing to show.
    return {};
}

} // namespace vondrel
