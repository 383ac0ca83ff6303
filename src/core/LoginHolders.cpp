#include "core/LoginHolders.h"

#include "base/FileLog.h"
#include "platform/CodexCredentialStore.h"

namespace vondrel {

void takeOverCopiesNobodyHolds(const QStringList& ids, const std::function<bool(const QString&)>& takeOver,
                               const QString& logCategory)
{
    for (const QString& id : ids) {
        if (takeOver(id))
            FileLog::warn(logCategory, QStringLiteral("took a login over from %1, which no account holds").arg(id));
        else
            FileLog::warn(logCategory,
                          QStringLiteral("a login is also stored for %1, which no account in the list holds").arg(id));
    }
}

void takeOverCopiesNobodyHolds(const QStringList& ids, bool listWhole, CodexCredentialStore& store,
                               const QString& logCategory)
{
    const auto takeOver = [listWhole, &store](const QString& id) {
        return listWhole && store.removeOwnCopy(id) == CopyRemoval::removed;
    };
    takeOverCopiesNobodyHolds(ids, takeOver, logCategory);
}

void removeCopiesNobodyHolds(const QStringList& storedIds, const LoginHolders& holders,
                             const std::function<CopyRemoval(const QString&)>& removeOwn,
                             const QString& logCategory)
{
    if (!holders.listWhole)
        return;
    for (const QString& id : storedIds) {
        if (holders.holds(id))
            continue;
        switch (removeOwn(id)) {
        case CopyRemoval::removed:
            FileLog::warn(logCategory,
                          QStringLiteral("removed the stored login of %1, which no account holds").arg(id));
            break;
        case CopyRemoval::notOwned:
            FileLog::info(logCategory, QStringLiteral("kept the stored login of %1, which no account holds: "
                                                      "these settings did not store it")
                                           .arg(id));
            break;
        case CopyRemoval::failed:
            FileLog::error(logCategory, QStringLiteral("could not remove the stored login of %1, which no "
                                                       "account holds; trying again at the next start")
                                            .arg(id));
            break;
        }
    }
}

void removeCopiesNobodyHolds(CodexCredentialStore& store, const LoginHoldersSource& source,
                             const QString& logCategory)
{
    const CodexCredentialStore::Load all = store.loadAll();
    if (all.unreadable()) {
        FileLog::error(logCategory,
                       QStringLiteral("the stored logins could not be read; copies no account holds "
                                      "stay until the next start"));
        return;
    }
    // Asked after the ids were read: a copy stored since was noted as being added first.
    if (!source || !all.loaded())
        return;
    removeCopiesNobodyHolds(
        all.map.keys(), source(), [&store](const QString& id) { return store.removeOwnCopy(id); },
        logCategory);
}

} // namespace vondrel
