#pragma once

#include "platform/CopyOwner.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vondrel {

class CodexCredentialStore;

// Who may hold a copy in a tool's login store: the ids the account list holds (with those of
// logins being added). The stores know no accounts, so the state hands this in; a copy under
// any other id is nobody's and never keeps a login from being stored. Whether such a copy may
// go is never the store's to say: it asks `whyKept` (the state's rule for stored copies) with
// the owner the copy carries (CopyOwner).
struct LoginHolders {
    QSet<QString> ids; // upper-case UUID text, as the stores file logins
    // Empty when the copy may go, else why it stays.
    std::function<QString(const QString& id, const QString& mark)> whyKept;
    // Whether a copy found staying is news for the log (unset: always).
    std::function<bool(const QString& id)> firstKept;

    bool holds(const QString& id) const { return ids.contains(id); }
    // Unasked (no rule handed in), nothing goes.
    QString whyStays(const QString& id, const QString& mark) const
    {
        return whyKept ? whyKept(id, mark) : QStringLiteral("nobody said which copies may go");
    }
    bool allowsGoing(const QString& id, const QString& mark) const { return whyStays(id, mark).isEmpty(); }
};

// Asked at each store, from the store's own thread; unset, every id counts as held.
using LoginHoldersSource = std::function<LoginHolders()>;

// After a login is stored, the copies of it under ids no account holds: each is taken over
// when `takeOver` removes it (it may not: the rule decides), and stays beside the new copy
// otherwise. Each gets a line in the log.
void takeOverCopiesNobodyHolds(const QStringList& ids, const std::function<bool(const QString&)>& takeOver,
                               const QString& logCategory);
// The same over a map store (the Codex and Antigravity logins): a copy is taken over only when
// `holders` allows it to go. Blocks.
void takeOverCopiesNobodyHolds(const QStringList& ids, const std::optional<LoginHolders>& holders,
                               CodexCredentialStore& store, const QString& logCategory);

// At start: every copy of `storedIds` that nobody holds is removed when `removeIf` finds the
// rule allows it (given the owner the copy carries), with one line each; one that cannot be
// removed yet stays for the next start.
void removeCopiesNobodyHolds(const QStringList& storedIds, const LoginHolders& holders,
                             const std::function<CopyRemoval(const QString&, const CopyMayGo&)>& removeIf,
                             const QString& logCategory);
// The same over a map store (the Codex and Antigravity logins), read in one go. Blocks.
void removeCopiesNobodyHolds(CodexCredentialStore& store, const LoginHoldersSource& source,
                             const QString& logCategory);

} // namespace vondrel
