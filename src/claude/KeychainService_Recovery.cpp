// Finishing or undoing a switch of the live login that was cut short.

#include "claude/KeychainService.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/SwitchJournal.h"

#include <QJsonDocument>

namespace vondrel {

namespace {

// The same login: the whole credential, or the refresh token that outlives access tokens.
bool sameLogin(const std::optional<QString>& live, const std::optional<AccountBackup>& stored)
{
    if (!live || !stored)
        return false;
    if (live->trimmed() == stored->token.trimmed())
        return true;
    const QString refresh = KeychainService::refreshTokenOf(*live);
    return !refresh.isEmpty() && refresh == KeychainService::refreshTokenOf(stored->token);
}

} // namespace

const QString KeychainService::journalProvider = QStringLiteral("claude");

bool KeychainService::beginSwitch(const QString& fromId, const QString& toId, QString* problem)
{
    // Never between a settling's check of the flag and its removal of the note.
    std::lock_guard lock(m_journalLock);
    m_switching = true;
    if (SwitchJournal::begin({journalProvider, fromId, toId}, problem))
        return true;
    m_switching = false;
    return false;
}

bool KeychainService::finishSwitch()
{
    const bool done = SwitchJournal::finish(journalProvider);
    // A note left behind is resolved later, like one left by a crash.
    m_switching = false;
    return done;
}

bool KeychainService::resolveInterruptedSwitch()
{
    // Held to the end: a switch that began after the check would otherwise lose its note.
    std::lock_guard lock(m_journalLock);
    if (m_switching)
        return false;
    const std::optional<SwitchJournal::Entry> entry = SwitchJournal::pending(journalProvider);
    if (!entry || entry->provider != journalProvider)
        return true;
    FileLog::warn(logcat::kKeychain,
                  QStringLiteral("[recover] Switch from %1 to %2 was cut short; resolving it")
                      .arg(entry->from, entry->to));
    const BackupStoreLoad store = readBackupStore();
    const BackupLookup target = lookupIn(store, entry->to);
    const BackupLookup source = entry->from.isEmpty() ? BackupLookup{} : lookupIn(store, entry->from);
    if (target.status == LookupStatus::unavailable || source.status == LookupStatus::unavailable) {
        FileLog::error(logcat::kKeychain, QStringLiteral("[recover] Store unreadable; trying again later"));
        return false;
    }
    const std::optional<QString> live = m_liveCredential.read();
    // The credential is written first: whichever account's credential is live, its identity
    // goes with it.
    std::optional<AccountBackup> owner;
    if (sameLogin(live, target.backup)) {
        FileLog::info(logcat::kKeychain,
                      QStringLiteral("[recover] Target credential is live: finishing the switch"));
        owner = target.backup;
    } else if (sameLogin(live, source.backup)) {
        FileLog::info(logcat::kKeychain,
                      QStringLiteral("[recover] Source credential is live: undoing the switch"));
        owner = source.backup;
    } else {
        FileLog::warn(
            logcat::kKeychain,
            QStringLiteral("[recover] Live credential is neither account's stored one; left as it is"));
    }
    if (owner && readOAuthAccount() != owner->oauthAccount && !writeOAuthAccount(owner->oauthAccount)) {
        FileLog::error(logcat::kKeychain,
                       QStringLiteral("[recover] Could not write the identity; trying again later"));
        return false;
    }
    return SwitchJournal::finish(journalProvider);
}

} // namespace vondrel
