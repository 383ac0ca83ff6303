#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace vondrel {

// Which settings a stored copy of a login belongs to: every settings file whose account list
// stored it, each with the folder it was kept in then. A copy goes only on a record of the
// settings it belongs to (the user's removal there, a flow of theirs whose list did not save),
// never because a list lacks it: another settings file, now or later, may list its id. A copy
// stored before copies were marked belongs to none, and the user's removal anywhere may take it.
namespace CopyOwner {

// The older form of a copy two settings stored, without saying which: never removed for want
// of knowing whether the others are still there.
inline const QString shared = QStringLiteral("shared");

struct Owner {
    QString identity; // the settings' identity; empty: no settings (nothing is marked)
    QString folder;   // the settings' folder as it resolved when the copy was stored; empty: not known
    quint64 device = 0; // the volume that folder was on; 0: not known

    Owner() = default;
    // Of older marks, and of tests that need no folder: the folder is not known.
    Owner(QString id) : identity(std::move(id)) {} // NOLINT(google-explicit-constructor)
    Owner(QString id, QString where, quint64 volume)
        : identity(std::move(id)), folder(std::move(where)), device(volume)
    {
    }
    bool operator==(const Owner&) const = default;
};

struct Mark {
    QList<Owner> owners;
    bool othersUnknown = false; // the older "shared": settings not named stored it too

    bool isEmpty() const { return owners.isEmpty() && !othersUnknown; }
    bool has(const QString& identity) const;
    void drop(const QString& identity);
};

// Reads the three forms the stores hold: none, the older ones ("shared" or one identity), and
// the set (JSON text, which versions that know only one owner read as another settings').
Mark read(const QString& text);
QString text(const Mark& mark);
// Whether the settings `identity` are among the owners the mark `text` names.
bool owns(const QString& identity, const QString& text);

// The mark a copy carries once `self` stored it: a new copy is `self`'s, one that was there
// gains `self` among its owners. A run without settings marks nothing new.
QString afterStore(const std::optional<QString>& before, const Owner& self);

// The owner a store marks the copies it stores from now on with; set from the main thread,
// read from the store's own.
class Slot {
public:
    void set(const Owner& owner)
    {
        std::lock_guard lock(m_lock);
        m_owner = owner;
    }
    Owner get() const
    {
        std::lock_guard lock(m_lock);
        return m_owner;
    }

private:
    mutable std::mutex m_lock;
    Owner m_owner;
};

} // namespace CopyOwner

// How a removal of a copy no account holds ended.
enum class CopyRemoval {
    removed,
    kept, // the rule keeps it (another settings', nobody's, or the list may hold it)
    failed,
};

// Asked with the mark a copy carries, under the store's lock: whether it may go. A copy that
// stays may be given another mark (`mark` changed), which the store writes back.
using CopyMayGo = std::function<bool(QString& mark)>;

// What a store does with a copy once `mayGo` weighed its mark.
enum class CopyVerdict {
    goes,
    stays,         // nothing to write
    staysRemarked, // the new mark is in `owners`: the store saves it
};

// Weighs the copy `accountId` by the mark `owners` holds for it; a new mark of a copy that
// stays replaces the old one in `owners`.
template <typename OwnerMap>
CopyVerdict weighCopy(OwnerMap& owners, const QString& accountId, const CopyMayGo& mayGo)
{
    QString mark = owners.value(accountId);
    const QString before = mark;
    if (mayGo(mark))
        return CopyVerdict::goes;
    if (mark == before)
        return CopyVerdict::stays;
    // It stays for the others: their removal then finds these settings out of it.
    if (mark.isEmpty())
        owners.remove(accountId);
    else
        owners.insert(accountId, mark);
    return CopyVerdict::staysRemarked;
}

} // namespace vondrel
