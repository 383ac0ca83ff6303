#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace vondrel {

// Which settings a stored copy of a login belongs to: the identity of the settings file whose
// account list stored it. A copy goes only on a record of the settings it belongs to (the
// user's removal there, a flow of theirs whose list did not save), never because a list lacks
// it: another settings file, now or later, may list its id. A copy stored before copies were
// marked belongs to none, and the user's removal anywhere may take it; one two settings stored
// is `shared`, and no removal of either takes it from the other.
namespace CopyOwner {

inline const QString shared = QStringLiteral("shared");

// The owner a copy carries once `owner` stored it (empty: none): a new copy takes it, one that
// was there keeps its owner when it is the same, stays unmarked when it was, and is shared
// when another settings stored it.
inline QString afterStore(const std::optional<QString>& before, const QString& owner)
{
    if (!before)
        return owner;
    if (*before == owner || before->isEmpty())
        return *before;
    return shared;
}

// Whether a copy marked `marked` is `owner`'s to remove when nobody holds it.
inline bool owns(const QString& owner, const QString& marked)
{
    return !owner.isEmpty() && marked == owner;
}

// Whether the user's removal of its account in the settings `owner` may take the copy: theirs,
// or marked by none.
inline bool removableBy(const QString& owner, const QString& marked)
{
    return marked.isEmpty() || owns(owner, marked);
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
