#pragma once

#include "platform/CopyOwner.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace vondrel {

class CodexCredentialStore;

// Who may hold a copy in a tool's login store: the ids the account list holds (with those of
// logins being added), and whether that list is whole. The stores know no accounts, so the
// state hands this in; a copy under any other id is nobody's and never keeps a login from
// being stored. Whether such a copy may go is the store's to say: only its copy owner's do
// (CopyOwner).
struct LoginHolders {
    QSet<QString> ids; // upper-case UUID text, as the stores file logins
    // False while part of the list lies set aside unread, or no settings file was read: any id
    // may then be an account's there, so a copy under it stays and a new one goes beside it.
    bool listWhole = false;

    bool holds(const QString& id) const { return ids.contains(id); }
};

// Asked at each store, from the store's own thread; unset, every id counts as held.
using LoginHoldersSource = std::function<LoginHolders()>;

// After a login is stored, the copies of it under ids no account holds: each is taken over
// when `takeOver` removes it (it may not: see CopyOwner), and stays beside the new copy
// otherwise. Each gets a line in the log.
void takeOverCopiesNobodyHolds(const QStringList& ids, const std::function<bool(const QString&)>& takeOver,
                               const QString& logCategory);
// The same over a map store (the Codex and Antigravity logins): a copy is taken over only while
// the list is whole and it is the store's copy owner's. Blocks.
void takeOverCopiesNobodyHolds(const QStringList& ids, bool listWhole, CodexCredentialStore& store,
                               const QString& logCategory);

// At start, with the list whole: every copy of `storedIds` that nobody holds is removed when
// `removeOwn` finds it the copy owner's, with one line each; one that cannot be removed yet
// stays for the next start. Nothing while the list is not whole.
void removeCopiesNobodyHolds(const QStringList& storedIds, const LoginHolders& holders,
                             const std::function<CopyRemoval(const QString&)>& removeOwn,
                             const QString& logCategory);
// The same over a map store (the Codex and Antigravity logins), read in one go. Blocks.
void removeCopiesNobodyHolds(CodexCredentialStore& store, const LoginHoldersSource& source,
                             const QString& logCategory);

} // namespace vondrel
