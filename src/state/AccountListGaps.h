#pragma once

#include "core/LoginHolders.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <mutex>
#include <optional>

namespace vondrel {

struct Account;
class UserDefaults;

namespace state {

// What the saved account list may lack: a settings file that could not be read, one moved
// aside as corrupt, or an accounts value kept aside in it as unreadable. A stored login
// whose account such a part may hold stays; one no part can hold is nobody's.
class AccountListGaps {
public:
    // Reads only the settings document and lists its folder: safe from any thread.
    static AccountListGaps of(const UserDefaults& defaults);

    bool whole() const { return m_reason.isEmpty(); }
    // Why not whole; empty when whole.
    const QString& reason() const { return m_reason; }
    // The names of the settings files moved aside by now, for a note to keep (none when the
    // folder could not be listed).
    static std::optional<QStringList> movedAsideNow(const UserDefaults& defaults);
    // Whether a part set aside may hold the account of this id, whose note saw `asideSeen`
    // moved aside (none: unknown, as old as any): one that names the id, or a file moved
    // aside after the note.
    bool mayHold(const QUuid& id, const std::optional<QStringList>& asideSeen) const;

private:
    struct Aside {
        QString path;  // a file moved aside; empty for the value kept in the settings
        QString value; // the value kept aside, as JSON text
    };
    QString m_reason;
    bool m_anyId = false;
    QList<Aside> m_aside;
};

class KeptCopiesNoted;

// The ids the account list holds, published from the main thread and read by the stores' jobs.
class HeldAccountIds {
public:
    void set(const QList<Account>& accounts);
    QSet<QString> ids() const;

private:
    mutable std::mutex m_lock;
    QSet<QString> m_ids;
};

// Who holds the copies in a tool's login store: the listed accounts, the logins being added,
// and whether the list is whole.
// A copy that stays is logged once when `noted` is given.
LoginHoldersSource loginHolders(std::shared_ptr<const HeldAccountIds> held, const UserDefaults& defaults,
                                std::shared_ptr<KeptCopiesNoted> noted = {});

} // namespace state
} // namespace vondrel
