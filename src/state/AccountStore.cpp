/*
 * Keeps the account list, the profiles and the active profile id in memory, and reads and writes
 * them in the UserDefaults document. Three side lists live there too and are read back from the
 * defaults on every call: credential removals still to carry out, hand-overs owed for removed live
 * accounts, and removed claudeCode login addresses. load() decodes each value once. A value that
 * is present but fails to decode is parked in m_unreadableValues, and the first save over its key
 * copies it to unreadableKey(key). Every account save goes through saveAccountsWith, which sends
 * all keys in one setValues call, so a removal's side effects land with the shortened list.
 */
#include "state/AccountStore.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "core/JsonCoding.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace vondrel {

AccountStore::AccountStore(UserDefaults& defaults) : m_defaults(defaults) {}

void AccountStore::load()
{
    const QJsonValue stored = m_defaults.value(accountsKey);
    // An absent key (Undefined) is not decoded at all and counts as having no accounts. Only a
    // present value that decodeAccounts rejects ends up parked below.
    const std::optional<QList<Account>> decoded =
        stored.isUndefined() ? std::nullopt : decodeAccounts(stored);
    // When decoding fails, m_accounts keeps whatever it held before; on a fresh store that is the
    // empty list.
    if (decoded) {
        m_accounts = *decoded;
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[loadAccounts] Loaded %1 accounts").arg(m_accounts.size()));
    } else {
        // Parking the raw value makes the next saveAccountsWith copy it aside before the new list
        // replaces it.
        if (!stored.isUndefined())
            m_unreadableValues.insert(accountsKey, stored);
        FileLog::info(logcat::kAppState, QStringLiteral("[loadAccounts] No saved accounts found"));
    }

    // Profiles follow the same rule as accounts. An absent key leaves m_profiles untouched and
    // logs nothing of its own.
    const QJsonValue storedProfiles = m_defaults.value(profilesKey);
    if (!storedProfiles.isUndefined()) {
        if (const std::optional<QList<Profile>> profiles = decodeProfiles(storedProfiles))
            m_profiles = *profiles;
        else
            m_unreadableValues.insert(profilesKey, storedProfiles);
    }
    // This check uses the profiles just decoded, so it must run after them. The id is restored
    // only if it is a string that parses to a non-null UUID and names a loaded profile; otherwise
    // m_activeProfileId is left as it was.
    const QJsonValue storedId = m_defaults.value(activeProfileIdKey);
    if (storedId.isString()) {
        const QUuid id = QUuid::fromString(storedId.toString());
        if (!id.isNull()) {
            for (const Profile& profile : std::as_const(m_profiles)) {
                if (profile.id == id) {
                    m_activeProfileId = id;
                    break;
                }
            }
        }
    }
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[loadProfiles] Loaded %1 profiles, active: %2")
                      .arg(m_profiles.size())
                      .arg(m_activeProfileId ? json::uuidText(*m_activeProfileId) : QStringLiteral("none")));
}

// A linear filter that keeps the stored order. It returns copies, so editing the result does not
// change the store.
QList<Account> AccountStore::accounts(AIProviderType provider) const
{
    QList<Account> result;
    for (const Account& account : m_accounts) {
        if (account.provider == provider)
            result.append(account);
    }
    return result;
}

// The first match in list order wins. Any later account of the same provider also flagged isActive
// is ignored.
std::optional<Account> AccountStore::liveAccount(AIProviderType provider) const
{
    for (const Account& account : m_accounts) {
        if (account.isActive && account.provider == provider)
            return account;
    }
    return std::nullopt;
}

// Returns -1 when no account has the id, so callers must test the index before passing it to at().
int AccountStore::indexOf(const QUuid& id) const
{
    for (int i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts.at(i).id == id)
            return i;
    }
    return -1;
}

// Moves a parked undecodable value into the outgoing batch under unreadableKey(key), then forgets
// it. The copy is therefore made once: a later save of the same key just writes over it. If the
// key decoded or was absent, the batch is left unchanged.
void AccountStore::keepUnreadableAside(const QString& key, QHash<QString, QJsonValue>& values)
{
    const auto it = m_unreadableValues.constFind(key);
    if (it == m_unreadableValues.constEnd())
        return;
    values.insert(unreadableKey(key), *it);
    FileLog::warn(
        logcat::kAppState,
        QStringLiteral("[save] The stored %1 could not be read; kept as %2").arg(key, unreadableKey(key)));
    m_unreadableValues.erase(it);
}

void AccountStore::saveAccounts()
{
    saveAccountsWith({});
}

// The owed list rides in the same batch as the accounts. An empty list is encoded as an Undefined
// value.
void AccountStore::saveAccountsOwing(const QList<HandOverOwed>& owed)
{
    saveAccountsWith({{handOversOwedKey, handOversOwedValue(owed)}});
}

// The batch is built in layers, and later inserts override earlier keys of the same name. Profile
// values go in first, then removal.more, then the owed and pending lists, and saveAccountsWith
// adds the accounts key last.
void AccountStore::saveRemoval(Removal removal)
{
    QHash<QString, QJsonValue> values = profileValues();
    for (auto it = removal.more.cbegin(); it != removal.more.cend(); ++it)
        values.insert(it.key(), it.value());
    if (removal.owed)
        values.insert(handOversOwedKey, handOversOwedValue(*removal.owed));
    if (removal.pending) {
        // The stored list is read fresh, and the new pair is appended only if absent. For example,
        // stored [(codex, A)] with pending (codex, A) stays a single entry.
        QList<PendingRemoval> pending = pendingRemovals();
        if (!pending.contains(*removal.pending))
            pending.append(*removal.pending);
        values.insert(pendingCredentialRemovalsKey, pendingRemovalsValue(pending));
    }
    saveAccountsWith(std::move(values), removal.claudeLogin);
}

// Every account save passes through here. The accounts, any parked unreadable copy, the
// removed-login list and the caller's keys all reach the defaults in one setValues call.
void AccountStore::saveAccountsWith(QHash<QString, QJsonValue> values, const QString& removedClaudeLogin)
{
    keepUnreadableAside(accountsKey, values);
    // Inserted after the caller's keys, so a same-named entry in values is overwritten by the
    // current list.
    values.insert(accountsKey, encodeAccounts(m_accounts));
    // The removed-login key is written only when the list differs from the stored one. Example:
    // stored [a@x] while m_accounts holds a claudeCode account with a@x gives removed = [], which
    // differs, so the key is written as Undefined.
    const QStringList before = removedClaudeLogins();
    QStringList removed = before;
    if (!removedClaudeLogin.isEmpty() && !removed.contains(removedClaudeLogin))
        removed.append(removedClaudeLogin);
    // A removed login the user stored again is an account like any other.
    for (const Account& account : std::as_const(m_accounts)) {
        if (account.provider == AIProviderType::claudeCode)
            removed.removeAll(account.email);
    }
    if (removed != before)
        values.insert(removedClaudeLoginsKey, removed.isEmpty()
                                                  ? QJsonValue(QJsonValue::Undefined)
                                                  : QJsonValue(QJsonArray::fromStringList(removed)));
    m_defaults.setValues(values);
    // This reports on the setValues above. On failure the in-memory accounts stay as set; only the
    // log level and text change.
    if (m_defaults.lastSaveSucceeded())
        FileLog::debug(
            logcat::kAppState,
            QStringLiteral("[saveAccounts] Saved %1 accounts to UserDefaults").arg(m_accounts.size()));
    else
        FileLog::error(logcat::kAppState,
                       QStringLiteral("[saveAccounts] %1 accounts kept in memory only; the save failed")
                           .arg(m_accounts.size()));
}

// Shared by saveProfiles and saveRemoval, so both write the profiles, the active id and any parked
// profile value the same way. No active id is sent as Undefined.
QHash<QString, QJsonValue> AccountStore::profileValues()
{
    QHash<QString, QJsonValue> values;
    keepUnreadableAside(profilesKey, values);
    values.insert(profilesKey, encodeProfiles(m_profiles));
    values.insert(activeProfileIdKey, m_activeProfileId ? QJsonValue(json::uuidText(*m_activeProfileId))
                                                        : QJsonValue(QJsonValue::Undefined));
    return values;
}

void AccountStore::saveProfiles()
{
    m_defaults.setValues(profileValues());
}

// Entries with an unknown provider, an id that does not parse, or a repeat of an earlier pair are
// skipped. A missing or non-array value yields an empty list.
QList<AccountStore::PendingRemoval> AccountStore::pendingRemovals() const
{
    QList<PendingRemoval> result;
    const QJsonValue stored = m_defaults.value(pendingCredentialRemovalsKey);
    for (const QJsonValue& entry : stored.toArray()) {
        const std::optional<AIProviderType> provider =
            providerFromRawValue(entry.toObject().value(QStringLiteral("provider")).toString());
        const QUuid id = QUuid::fromString(entry.toObject().value(QStringLiteral("id")).toString());
        if (provider && !id.isNull() && !result.contains(std::pair(*provider, id)))
            result.append({*provider, id});
    }
    return result;
}

// An empty list encodes as Undefined instead of an empty array.
QJsonValue AccountStore::pendingRemovalsValue(const QList<PendingRemoval>& pending)
{
    if (pending.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonArray array;
    for (const auto& [provider, id] : pending)
        array.append(QJsonObject{{QStringLiteral("provider"), rawValue(provider)},
                                 {QStringLiteral("id"), json::uuidText(id)}});
    return array;
}

// Empty means the key is removed outright, not stored as an empty array.
void AccountStore::writePendingRemovals(const QList<PendingRemoval>& pending)
{
    if (pending.isEmpty()) {
        m_defaults.remove(pendingCredentialRemovalsKey);
        return;
    }
    m_defaults.setValue(pendingCredentialRemovalsKey, pendingRemovalsValue(pending));
}

void AccountStore::addPendingRemoval(AIProviderType provider, const QUuid& id)
{
    QList<PendingRemoval> pending = pendingRemovals();
    if (!pending.contains(std::pair(provider, id)))
        pending.append({provider, id});
    writePendingRemovals(pending);
}

// Deduplicated by id alone, keeping the first entry. A missing "tried" reads as false, and a
// missing "email" as an empty string.
QList<AccountStore::HandOverOwed> AccountStore::handOversOwed() const
{
    QList<HandOverOwed> result;
    for (const QJsonValue& value : m_defaults.value(handOversOwedKey).toArray()) {
        const QJsonObject entry = value.toObject();
        const std::optional<AIProviderType> provider =
            providerFromRawValue(entry.value(QStringLiteral("provider")).toString());
        const QUuid id = QUuid::fromString(entry.value(QStringLiteral("id")).toString());
        const bool known = std::any_of(result.cbegin(), result.cend(),
                                       [&id](const HandOverOwed& owed) { return owed.id == id; });
        if (provider && !id.isNull() && !known)
            result.append({*provider, id, entry.value(QStringLiteral("email")).toString(),
                           entry.value(QStringLiteral("tried")).toBool()});
    }
    return result;
}

QJsonValue AccountStore::handOversOwedValue(const QList<HandOverOwed>& owed)
{
    if (owed.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonArray array;
    for (const HandOverOwed& entry : owed)
        array.append(QJsonObject{{QStringLiteral("provider"), rawValue(entry.provider)},
                                 {QStringLiteral("id"), json::uuidText(entry.id)},
                                 {QStringLiteral("email"), entry.email},
                                 {QStringLiteral("tried"), entry.tried}});
    return array;
}

// Unlike writePendingRemovals, an empty list is passed to setValue as Undefined rather than
// removed with remove().
void AccountStore::writeHandOversOwed(const QList<HandOverOwed>& owed)
{
    m_defaults.setValue(handOversOwedKey, handOversOwedValue(owed));
}

bool AccountStore::isRemovedClaudeLogin(const QString& email) const
{
    return removedClaudeLogins().contains(email);
}

// Non-string entries and repeated addresses are dropped, and the stored order is kept.
QStringList AccountStore::removedClaudeLogins() const
{
    QStringList result;
    for (const QJsonValue& entry : m_defaults.value(removedClaudeLoginsKey).toArray()) {
        if (entry.isString() && !result.contains(entry.toString()))
            result.append(entry.toString());
    }
    return result;
}

} // namespace vondrel
