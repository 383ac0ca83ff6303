/*
 * Keeps the ids of copies already logged as staying, as a set read from a settings array and
 * written back only after it changed. firstTime and forget may run on other threads than load and
 * save, so the set and its changed flag are only touched under the mutex.
 */
#include "state/KeptCopiesNoted.h"

#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <algorithm>

namespace vondrel::state {

void KeptCopiesNoted::load(const UserDefaults& defaults)
{
    QSet<QString> ids;
    // A missing or non-array value reads as an empty array, and entries that are not strings are
    // dropped.
    for (const QJsonValue& entry : defaults.value(key).toArray()) {
        if (entry.isString())
            ids.insert(entry.toString());
    }
    // The set is built unlocked and swapped in whole, and the flag clears because the set now
    // matches the stored one.
    std::lock_guard lock(m_lock);
    m_ids = std::move(ids);
    m_changed = false;
}

bool KeptCopiesNoted::firstTime(const QString& id)
{
    std::lock_guard lock(m_lock);
    if (m_ids.contains(id))
        return false;
    m_ids.insert(id);
    m_changed = true;
    return true;
}

void KeptCopiesNoted::forget(const QString& id)
{
    std::lock_guard lock(m_lock);
    // Removing an id that was not there leaves the flag as it was, so only a real removal marks a
    // change.
    m_changed = m_ids.remove(id) || m_changed;
}

void KeptCopiesNoted::save(UserDefaults& defaults)
{
    QStringList ids;
    {
        std::lock_guard lock(m_lock);
        if (!m_changed)
            return;
        m_changed = false;
        ids = m_ids.values();
    }
    // QSet order is unspecified; sorting makes the same set always write the same array.
    std::sort(ids.begin(), ids.end());
    defaults.setValueWithNextSave(key, ids.isEmpty() ? QJsonValue(QJsonValue::Undefined)
                                                     : QJsonValue(QJsonArray::fromStringList(ids)));
}

} // namespace vondrel::state
