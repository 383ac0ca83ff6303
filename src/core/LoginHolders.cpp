/*
 * Deals with stored login copies under ids no account holds, leaving whether a copy may go to the
 * LoginHolders rule. The callback overloads only loop over ids and log each outcome; the
 * CodexCredentialStore overloads connect them to store.removeCopyIf, handing it a predicate that
 * asks the rule with the owner mark the copy carries.
 */
#include "core/LoginHolders.h"

#include "base/FileLog.h"
#include "platform/CodexCredentialStore.h"

namespace vondrel {

void takeOverCopiesNobodyHolds(const QStringList& ids, const std::function<bool(const QString&)>& takeOver,
                               const QString& logCategory)
{
    // Each id gets exactly one warning, whether its copy was taken over or stays.
    for (const QString& id : ids) {
        if (takeOver(id))
            FileLog::warn(logCategory, QStringLiteral("took a login over from %1, which no account holds").arg(id));
        else
            FileLog::warn(logCategory,
                          QStringLiteral("a login is also stored for %1, which no account in the list holds").arg(id));
    }
}

void takeOverCopiesNobodyHolds(const QStringList& ids, const std::optional<LoginHolders>& holders,
                               CodexCredentialStore& store, const QString& logCategory)
{
    const auto takeOver = [&holders, &store](const QString& id) {
        // Without holders nothing is taken over, and each copy is logged as staying beside the new
        // one.
        if (!holders)
            return false;
        const auto mayGo = [&](const QString& mark) {
            return holders->allowsGoing(id, mark);
        };
        return store.removeCopyIf(id, mayGo) == CopyRemoval::removed;
    };
    takeOverCopiesNobodyHolds(ids, takeOver, logCategory);
}

void removeCopiesNobodyHolds(const QStringList& storedIds, const LoginHolders& holders,
                             const std::function<CopyRemoval(const QString&, const CopyMayGo&)>& removeIf,
                             const QString& logCategory)
{
    for (const QString& id : storedIds) {
        if (holders.holds(id))
            continue;
        // Filled in by the predicate so the "kept" line can give the rule's reason; it stays empty
        // when the store never asks.
        QString why;
        const auto mayGo = [&](const QString& mark) {
            why = holders.whyStays(id, mark);
            return why.isEmpty();
        };
        switch (removeIf(id, mayGo)) {
        case CopyRemoval::removed:
            FileLog::warn(logCategory,
                          QStringLiteral("removed the stored login of %1, which no account holds").arg(id));
            break;
        case CopyRemoval::kept:
            // firstKept lets the caller log a staying copy only once; unset, every kept copy is
            // logged.
            if (holders.firstKept && !holders.firstKept(id))
                break;
            FileLog::info(
                logCategory,
                QStringLiteral("kept the stored login of %1, which no account holds: %2").arg(id, why));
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
    // An unreadable store removes nothing this start.
    if (all.unreadable()) {
        FileLog::error(logCategory,
                       QStringLiteral("the stored logins could not be read; copies no account holds "
                                      "stay until the next start"));
        return;
    }
    // Asked after the ids were read: a copy stored since was noted as being added first.
    if (!source || !all.loaded())
        return;
    // source() is called only after loadAll(), which is what the comment above relies on.
    removeCopiesNobodyHolds(
        all.map.keys(), source(),
        [&store](const QString& id, const CopyMayGo& mayGo) { return store.removeCopyIf(id, mayGo); },
        logCategory);
}

} // namespace vondrel
