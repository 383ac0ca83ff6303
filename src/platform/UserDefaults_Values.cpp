/*
 * Applies a batch of changes under the store's lock and saves them together, then emits changed
 * once per key that really changed, after the lock is released.
 */
#include "platform/UserDefaults.h"

namespace vondrel {

void UserDefaults::setValues(const QHash<QString, QJsonValue>& values)
{
    QStringList changedKeys;
    {
        std::unique_lock lock(m_mutex);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const bool present = m_values.contains(it.key());
            if (it->isUndefined()) {
                if (!present)
                    continue;
                m_values.remove(it.key());
            } else {
                // An equal value is no change: setting "a" to 1 when it already holds 1 neither
                // lists the key nor saves it.
                if (present && m_values.value(it.key()) == *it)
                    continue;
                m_values.insert(it.key(), *it);
            }
            changedKeys.append(it.key());
        }
        // The same values again still save when the last save failed: that is their retry.
        if (changedKeys.isEmpty() && (m_lastSaveOk || m_savesSuspended))
            return;
        saveLocked(lock);
    }
    for (const QString& key : std::as_const(changedKeys))
        Q_EMIT changed(key);
}

} // namespace vondrel
