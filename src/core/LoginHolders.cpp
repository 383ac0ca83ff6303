#include "core/LoginHolders.h"

#include "base/FileLog.h"

namespace vondrel {

void settleCopiesNobodyHolds(const QStringList& ids, bool listWhole,
                             const std::function<bool(const QString&)>& remove, const QString& logCategory)
{
    for (const QString& id : ids) {
        if (listWhole && remove(id))
            FileLog::warn(logCategory, QStringLiteral("took a login over from %1, which no account holds").arg(id));
        else
            FileLog::warn(logCategory,
                          QStringLiteral("a login is also stored for %1, which no account in the list holds").arg(id));
    }
}

void removeCopiesNobodyHolds(const QStringList& storedIds, const LoginHolders& holders,
                             const std::function<bool(const QString&)>& remove, const QString& logCategory)
{
    if (!holders.listWhole)
        return;
    for (const QString& id : storedIds) {
        if (holders.holds(id))
            continue;
        if (remove(id))
            FileLog::warn(logCategory,
                          QStringLiteral("removed the stored login of %1, which no account holds").arg(id));
        else
            FileLog::error(logCategory, QStringLiteral("could not remove the stored login of %1, which no "
                                                       "account holds; trying again at the next start")
                                            .arg(id));
    }
}

} // namespace vondrel
