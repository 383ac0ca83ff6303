#pragma once

#include "claude/AccountBackup.h"
#include "claude/ClaudeLiveCredential.h"
#include "core/LoginHolders.h"
#include "platform/Clock.h"
#include "platform/CopyOwner.h"
#include "platform/Keychain.h"
#include "platform/RenewalNotes.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>

namespace vondrel {

// The Claude tool's live login (its credential and the `oauthAccount` object of
// ~/.claude.json) and the app's store of captured Claude logins: one keychain item holding
// a JSON object from account id to AccountBackup. Every call blocks and is safe from any
// thread; nothing is cached, so each call sees what the tool or another call last wrote.
class KeychainService {
public:
    using BackupLookupStatus = LookupStatus;
    struct BackupLookup {
        LookupStatus status = LookupStatus::notFound;
        std::optional<AccountBackup> backup; // only when found
    };

    // Creates the legacy folder and drops a stale tokens.json there.
    KeychainService(Keychain& keychain, ClaudeLiveCredential& liveCredential, Clock* clock = nullptr);

    // The refresh token of a live credential, empty when it has none: what tells one login
    // from another, since access tokens are renewed.
    static QString refreshTokenOf(const QString& credential);
    static KeychainItem backupItem(); // service bundleIdentifier + ".backups", account "all-accounts"
    QString claudeAccount() const { return m_claudeAccount; }
    QString claudeJsonPath() const { return m_claudeJsonPath; }
    QString backupsFilePath() const { return m_backupsFilePath; }

    std::optional<QString> readClaudeToken();
    const ClaudeLiveCredential& liveCredential() const { return m_liveCredential; }
    // With `expected`, only while the tool still holds that credential (ClaudeLiveCredential::write).
    bool writeClaudeToken(const QString& credential, QString* problem = nullptr,
                          const std::optional<QString>& expected = std::nullopt);
    // Only to undo a half-done switch that found no credential before it.
    bool removeClaudeToken();
    std::optional<QJsonObject> readOAuthAccount();
    // Replaces `oauthAccount` keeping every other member; never creates the file.
    bool writeOAuthAccount(const QJsonObject& oauthAccount);

    BackupLookup lookupAccountBackup(const QString& accountId);
    // Refused while the login is stored for another account (`heldBy` then names its id). A
    // copy of it under an id no account holds is taken over when it is the copy owner's and the
    // account list is whole; kept beside otherwise.
    // A login the stored copy superseded (its refresh token spent by a renewal) is never stored
    // over that copy: the copy is kept and the call counts as saved.
    bool saveAccountBackup(const QString& token, const QJsonObject& oauthAccount, const QString& accountId,
                           QString* heldBy = nullptr);
    // A renewal's login in place of the one whose refresh token it spent, which the copy then
    // notes as superseded. Refused (false) unless the copy still holds `spent`'s refresh token.
    bool saveRenewedBackup(const QString& renewed, const QString& spent, const QJsonObject& oauthAccount,
                           const QString& accountId);
    // The id of the stored copy that holds this login, as it is or renewed since; empty when
    // none does, or only copies no account holds.
    QString holderOf(const QString& token);
    // Who holds the stored copies; asked under the store lock, so once this returns no save
    // still uses the source it replaced.
    void setLoginHolders(LoginHoldersSource source);
    bool removeAccountBackup(const QString& accountId);
    // The settings the copies stored from now on belong to (empty: none; see CopyOwner).
    void setCopyOwner(const CopyOwner::Owner& owner) { m_copyOwner.set(owner); }
    CopyOwner::Owner copyOwner() const { return m_copyOwner.get(); }
    // Removes the copy only when `mayGo` allows it, asked with the owner it carries.
    CopyRemoval removeBackupIf(const QString& accountId, const CopyMayGo& mayGo);
    // The copies no account holds that the rule (LoginHolders) lets go, removed.
    void removeCopiesNobodyHolds();

    // A switch notes itself (after the live login was saved, before the first live write) and
    // is done with the note after its last live write. False: the note could not be written,
    // and nothing may be switched.
    bool beginSwitch(const QString& fromId, const QString& toId, QString* problem = nullptr);
    bool finishSwitch();
    // The switch stops with its note kept, for resolveInterruptedSwitch() to settle.
    void endSwitchUnfinished() { m_switching = false; }
    // Finishes or undoes a switch that was cut short, so the live credential and identity are
    // one account's again. True when none is pending; false while one is running here or the
    // live login could not be made whole: nothing may then be captured from it.
    bool resolveInterruptedSwitch();
    static const QString journalProvider; // "claude"

    enum class LoadState { loaded, unreadable, empty };
    struct BackupStoreLoad {
        LoadState state = LoadState::empty;
        QMap<QString, AccountBackup> backups; // when loaded
        // Per id, the digests of refresh tokens that renewals of its copy spent.
        QMap<QString, QStringList> superseded;
        QString reason; // when unreadable
        QMap<QString, QString> owners; // per id, the settings that stored it, when known
    };
    // The whole store in one read, for callers that look up several accounts in a row.
    BackupStoreLoad readBackupStore();
    // What lookupAccountBackup would answer from that read, with its log lines.
    static BackupLookup lookupIn(const BackupStoreLoad& load, const QString& accountId);
    // When the tool's live credential is a login whose renewal is stored, that renewal is
    // written live, over that login only. Call with holdLiveLogin() held. `known`: a read of
    // the store taken when backupStoreWrites() was `knownAt`, used while no write came since.
    RenewalLive putRenewalLive(const BackupStoreLoad* known = nullptr, quint64 knownAt = 0);
    // Counts up around every write of the backup store (whoever writes), so a kept read can
    // tell that it is stale.
    quint64 backupStoreWrites() const { return m_storeWrites.load(); }

    // Held while the live login is read and a stored copy saved from it, while a switch writes
    // a stored login live, and while a renewed login is stored and made live: none of them may
    // come between another's read and its write. Taken before any other lock here.
    [[nodiscard]] std::unique_lock<std::mutex> holdLiveLogin();

private:
    BackupStoreLoad loadBackupStore();
    BackupStoreLoad importLegacyBackups();
    bool saveBackupStore(const BackupStoreLoad& load);
    void setOwnerOnceStored(BackupStoreLoad& load, const QString& accountId,
                            const std::optional<QString>& before) const;
    // The id whose copy renews the login `token`, under m_storeLock; empty when none does.
    static QString renewalOf(const BackupStoreLoad& load, const QString& token);

    Keychain& m_keychain;
    ClaudeLiveCredential& m_liveCredential;
    ClockRef m_clock;
    QString m_claudeAccount;
    QString m_backupsFilePath;
    QString m_claudeJsonPath;
    std::mutex m_storeLock;
    LoginHoldersSource m_loginHolders; // under m_storeLock
    CopyOwner::Slot m_copyOwner;
    std::atomic<quint64> m_storeWrites{0};
    std::atomic<bool> m_switching{false};
    std::mutex m_journalLock; // a switch's note against the settling of a cut-short one
    std::mutex m_liveLoginLock;
};

} // namespace vondrel
