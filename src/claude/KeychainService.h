#pragma once

#include "claude/AccountBackup.h"
#include "claude/ClaudeLiveCredential.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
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

    static KeychainItem backupItem(); // service bundleIdentifier + ".backups", account "all-accounts"
    QString claudeAccount() const { return m_claudeAccount; }
    QString claudeJsonPath() const { return m_claudeJsonPath; }
    QString backupsFilePath() const { return m_backupsFilePath; }

    std::optional<QString> readClaudeToken();
    bool writeClaudeToken(const QString& credential);
    // Only to undo a half-done switch that found no credential before it.
    bool removeClaudeToken();
    std::optional<QJsonObject> readOAuthAccount();
    // Replaces `oauthAccount` keeping every other member; never creates the file.
    bool writeOAuthAccount(const QJsonObject& oauthAccount);

    BackupLookup lookupAccountBackup(const QString& accountId);
    bool saveAccountBackup(const QString& token, const QJsonObject& oauthAccount, const QString& accountId);
    bool removeAccountBackup(const QString& accountId);

    enum class LoadState { loaded, unreadable, empty };
    struct BackupStoreLoad {
        LoadState state = LoadState::empty;
        QMap<QString, AccountBackup> backups; // when loaded
        QString reason;                       // when unreadable
    };
    // The whole store in one read, for callers that look up several accounts in a row.
    BackupStoreLoad readBackupStore();
    // What lookupAccountBackup would answer from that read, with its log lines.
    static BackupLookup lookupIn(const BackupStoreLoad& load, const QString& accountId);

private:
    BackupStoreLoad loadBackupStore();
    BackupStoreLoad importLegacyBackups();
    bool saveBackupStore(const QMap<QString, AccountBackup>& backups);

    Keychain& m_keychain;
    ClaudeLiveCredential& m_liveCredential;
    ClockRef m_clock;
    QString m_claudeAccount;
    QString m_backupsFilePath;
    QString m_claudeJsonPath;
    std::mutex m_storeLock;
};

} // namespace vondrel
