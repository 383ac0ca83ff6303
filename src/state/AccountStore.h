#pragma once

#include "core/Account.h"
#include "core/Profile.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <utility>

namespace vondrel {

class UserDefaults;

// The accounts and profiles the user set up. The defaults document is their only copy, so
// what cannot be decoded is kept aside rather than overwritten, and a login a store refused
// to delete stays noted until a later try succeeds. Holds no signals: the state object
// publishes what it sets here.
class AccountStore {
public:
    static inline const QString accountsKey = QStringLiteral("com.kestrovane.accounts");
    static inline const QString profilesKey = QStringLiteral("com.kestrovane.profiles");
    static inline const QString activeProfileIdKey = QStringLiteral("com.kestrovane.activeProfileId");
    // Stored logins of removed accounts still to delete: [{"provider", "id"}]. A removal notes
    // its own in the save that shortens the list, so a kill before the deletion leaves it
    // to the next start.
    static inline const QString pendingCredentialRemovalsKey =
        QStringLiteral("com.kestrovane.pendingCredentialRemovals");
    // E-mail addresses of Claude logins the user removed: the tool may stay logged in with
    // one, and it must not come back as an account by itself. No secret is kept.
    static inline const QString removedClaudeLoginsKey = QStringLiteral("com.kestrovane.removedClaudeLogins");
    // Live accounts the user removed while their tool still holds their login:
    // [{"provider", "id", "email", "tried"}]. Each copy stays until its tool has another
    // account live, also across a restart; "tried": the hand-over to a remaining account
    // failed once, and the next start leaves it to the user's next switch.
    static inline const QString handOversOwedKey = QStringLiteral("com.kestrovane.handOversOwed");
    // Where an undecodable stored value is kept aside before a save replaces it.
    static QString unreadableKey(const QString& key) { return key + QStringLiteral(".unreadable"); }

    using PendingRemoval = std::pair<AIProviderType, QUuid>;
    struct HandOverOwed {
        AIProviderType provider = AIProviderType::claudeCode;
        QUuid id;
        QString email;
        bool tried = false;
        bool operator==(const HandOverOwed&) const = default;
    };

    explicit AccountStore(UserDefaults& defaults);

    // Reads the accounts, profiles and active profile id; an active id naming no profile is dropped.
    void load();
    // The stored accounts did not decode, and no save has replaced them yet.
    bool hasUnreadableAccounts() const { return m_unreadableValues.contains(accountsKey); }

    const QList<Account>& accounts() const { return m_accounts; }
    // Of one tool, in stored order.
    QList<Account> accounts(AIProviderType provider) const;
    const QList<Profile>& profiles() const { return m_profiles; }
    const std::optional<QUuid>& activeProfileId() const { return m_activeProfileId; }
    // In memory only; save*() writes them.
    void setAccounts(QList<Account> accounts) { m_accounts = std::move(accounts); }
    void setProfiles(QList<Profile> profiles) { m_profiles = std::move(profiles); }
    void setActiveProfileId(std::optional<QUuid> id) { m_activeProfileId = id; }

    // The first stored account of the tool marked live.
    std::optional<Account> liveAccount(AIProviderType provider) const;
    int indexOf(const QUuid& id) const;

    void saveAccounts();
    // The accounts and the hand-overs owed in one save: a removal's entry lands with the list
    // it shortened, never before it.
    void saveAccountsOwing(const QList<HandOverOwed>& owed);
    void saveProfiles();
    // Everything a removal writes, in one save with the shortened list: the profiles it left,
    // the hand-over it owes, the note of a removed Claude login, and `more`. A file never
    // holds the account listed but out of its profiles, nor owed while still listed.
    struct Removal {
        std::optional<QList<HandOverOwed>> owed;
        std::optional<PendingRemoval> pending;
        QString claudeLogin;
        QHash<QString, QJsonValue> more;
    };
    void saveRemoval(Removal removal);

    // Stored logins still to delete, in the order they were noted.
    QList<PendingRemoval> pendingRemovals() const;
    void writePendingRemovals(const QList<PendingRemoval>& pending);
    void addPendingRemoval(AIProviderType provider, const QUuid& id);

    // In the order the removals were made; one entry per id.
    QList<HandOverOwed> handOversOwed() const;
    void writeHandOversOwed(const QList<HandOverOwed>& owed);

    // A removal noted it (saveRemoval), until an account with the address is saved again.
    bool isRemovedClaudeLogin(const QString& email) const;

private:
    void saveAccountsWith(QHash<QString, QJsonValue> values, const QString& removedClaudeLogin = {});
    static QJsonValue handOversOwedValue(const QList<HandOverOwed>& owed);
    static QJsonValue pendingRemovalsValue(const QList<PendingRemoval>& pending);
    void keepUnreadableAside(const QString& key, QHash<QString, QJsonValue>& values);
    QHash<QString, QJsonValue> profileValues();
    QStringList removedClaudeLogins() const;

    UserDefaults& m_defaults;
    QList<Account> m_accounts;
    QList<Profile> m_profiles;
    std::optional<QUuid> m_activeProfileId;
    // Stored values that did not decode, kept aside before the first save over them.
    QHash<QString, QJsonValue> m_unreadableValues;
};

} // namespace vondrel
