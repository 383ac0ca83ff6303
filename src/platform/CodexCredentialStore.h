#pragma once

#include "platform/CopyOwner.h"
#include "platform/Keychain.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <mutex>

namespace vondrel {

// The captured logins of one outside tool in a single keychain item: a JSON object from
// account id (upper-case UUID text) to that account's login text. Beside them, under
// "supersedes", the digests of the refresh tokens each account's renewals spent, as JSON text:
// a string, so versions that know nothing of it still read the item. An item that exists but
// cannot be read or decoded makes the store refuse every write, because a map rebuilt from
// nothing would destroy the other accounts' logins. Under "owners", JSON text as well, which
// settings stored each copy (CopyOwner). Nothing is cached: each call reads the item again.
// Calls block on the keychain and are safe from any thread.
class CodexCredentialStore {
public:
    static inline const QString CodexService = QStringLiteral("Kestrovane-codex-backups");
    static inline const QString AntigravityService = QStringLiteral("Kestrovane-antigravity-backups");
    static inline const QString DefaultAccount = QStringLiteral("all-accounts");

    struct Lookup {
        LookupStatus status = LookupStatus::notFound;
        QString text; // only when found

        bool found() const { return status == LookupStatus::found; }
        bool notFound() const { return status == LookupStatus::notFound; }
        bool unavailable() const { return status == LookupStatus::unavailable; }
    };

    struct Load {
        enum class Status { Loaded, Unreadable, Empty };
        Status status = Status::Empty;
        QMap<QString, QString> map;            // only when Loaded
        QMap<QString, QStringList> superseded; // id -> digests its renewals spent, newest first
        QString reason;                        // only when Unreadable; ids, counts and statuses only
        QMap<QString, QString> owners;         // id -> the settings that stored it, when known

        bool loaded() const { return status == Status::Loaded; }
        bool unreadable() const { return status == Status::Unreadable; }
        bool empty() const { return status == Status::Empty; }
    };

    CodexCredentialStore(Keychain& keychain, QString service, QString account = DefaultAccount);

    QString service() const { return m_item.service; }
    QString account() const { return m_item.account; }

    Lookup lookup(const QString& accountId);
    // Adds or replaces one entry; false when the store is unreadable or the write fails.
    bool save(const QString& rawAuth, const QString& accountId);
    // The same, noting `spentDigest` (RenewalNotes::digest) as spent by it, in one write.
    bool saveRenewal(const QString& rawAuth, const QString& accountId, const QString& spentDigest);
    // True when the entry is gone afterwards, with its digests; false when unreadable or the
    // write fails.
    bool remove(const QString& accountId);
    Load loadAll();
    // The settings the copies stored from now on belong to (empty: none).
    void setCopyOwner(const CopyOwner::Owner& owner) { m_copyOwner.set(owner); }
    CopyOwner::Owner copyOwner() const { return m_copyOwner.get(); }
    // Removes the entry only when `mayGo` allows it, asked with the owner it carries.
    CopyRemoval removeCopyIf(const QString& accountId, const CopyMayGo& mayGo);

private:
    Load load();
    bool write(const Load& load);
    // `spentDigest` empty: a plain save.
    bool saveEntry(const QString& rawAuth, const QString& accountId, const QString& spentDigest);

    Keychain& m_keychain;
    KeychainItem m_item;
    std::mutex m_storeLock;
    CopyOwner::Slot m_copyOwner;
};

} // namespace vondrel
