#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace vondrel {

// Which settings a stored copy of a login belongs to: the identity of the settings file whose
// account list stored it. A copy no account holds is removed only by the settings it belongs
// to: another settings file, now or later, may list its id. Copies stored before copies were
// marked, or stored by two settings, belong to none and are never removed for lack of a holder.
namespace CopyOwner {

// The owner a copy carries once `owner` stored it (empty: none): a new copy takes it, one that
// was there keeps it only when it already was that owner's.
inline QString afterStore(const std::optional<QString>& before, const QString& owner)
{
    if (!before)
        return owner;
    return *before == owner ? owner : QString();
}

// Whether a copy marked `marked` is `owner`'s to remove when nobody holds it.
inline bool owns(const QString& owner, const QString& marked)
{
    return !owner.isEmpty() && marked == owner;
}

// The owner a store marks the copies it stores from now on with; set from the main thread,
// read from the store's own.
class Slot {
public:
    void set(const QString& owner)
    {
        std::lock_guard lock(m_lock);
        m_owner = owner;
    }
    QString get() const
    {
        std::lock_guard lock(m_lock);
        return m_owner;
    }

private:
    mutable std::mutex m_lock;
    QString m_owner;
};

} // namespace CopyOwner

// How a removal of a copy no account holds ended.
enum class CopyRemoval {
    removed,
    kept, // the rule keeps it (another settings', nobody's, or the list may hold it)
    failed,
};

// Asked with the owner a copy carries, under the store's lock: whether it may go.
using CopyMayGo = std::function<bool(const QString& mark)>;

} // namespace vondrel
