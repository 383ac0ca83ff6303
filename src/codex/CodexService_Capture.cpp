// Reading the live identity, capturing the live login, and the account switch.

#include "base/BoolText.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "codex/CodexService.h"
#include "core/FileWriteError.h"
#include "core/JsonCoding.h"
#include "platform/SwitchJournal.h"

namespace vondrel {

// Yields no identity when the tool has no login file, and throws invalidAuthFile when the file
// exists but cannot be used. When the file reads as usable, the result is whatever identity()
// makes of its root, which may itself be empty.
QCoro::Task<std::optional<CodexIdentity>> CodexService::readCurrentIdentity()
{
    std::optional<CodexIdentity> result;
    // The job fills the coroutine's local `result`, which is read only after onService has been
    // awaited.
    const auto job = [&result] {
        const LiveLogin live = readLiveLogin();
        if (live.state == LiveLogin::State::Absent)
            return;
        if (live.state == LiveLogin::State::Unusable)
            throw CodexServiceError::invalidAuthFile(live.problem);
        result = identity(live.root);
    };
    co_await onService(job);
    co_return result;
}

// Stores the live login as the backup of `accountId`, but only when its account key equals
// `expectedKey`. An absent file, or one with no identity, reads as notLoggedIn. An unusable file
// throws invalidAuthFile.
QCoro::Task<CodexIdentity> CodexService::captureCurrentCredentials(QUuid accountId,
                                                                   std::optional<QString> expectedKey)
{
    CodexIdentity result;
    const auto job = [this, accountId, &expectedKey, &result] {
        // Refuses at once when config.toml says the tool keeps its login somewhere other than
        // auth.json, before anything is read or stored.
        requireAuthFileStore();
        // Settled before the live file is read, so the login captured is the one a finished switch
        // left live.
        resolveInterruptedSwitch();
        const LiveLogin live = readLiveLogin();
        if (live.state == LiveLogin::State::Absent)
            throw CodexServiceError::notLoggedIn();
        if (live.state == LiveLogin::State::Unusable)
            throw CodexServiceError::invalidAuthFile(live.problem);
        const auto id = identity(live.root);
        if (!id)
            throw CodexServiceError::notLoggedIn();
        // The login may have changed since the caller read it: never file it under another account.
        if (codexAccountKey(*id) != expectedKey) {
            FileLog::warn(logcat::kCodexService,
                          QStringLiteral("live auth.json is not the expected login; not capturing "
                                         "it for ") +
                              json::uuidText(accountId));
            throw CodexServiceError::loginMismatch();
        }
        // The canonical text is what gets stored, so later equality checks against the stored copy
        // compare like with like.
        saveBackup(canonicalText(live.root), accountId);
        FileLog::info(logcat::kCodexService, QStringLiteral("captured credentials for ") +
                                                 json::uuidText(accountId) + QStringLiteral(" (apiKey=") +
                                                 boolText(id->isApiKey) + QLatin1Char(')'));
        // Written only after saveBackup returned, so a failed save leaves the caller without an
        // identity.
        result = *id;
    };
    co_await onService(job);
    co_return result;
}

// Returns true only when an existing backup of `accountId` was rewritten from the live file. Every
// other outcome returns false quietly, except an unavailable store, which throws.
QCoro::Task<bool> CodexService::refreshLiveBackupIfChanged(QUuid accountId)
{
    bool refreshed = false;
    const auto job = [this, accountId, &refreshed] {
        resolveInterruptedSwitch();
        // A spent login in the tool is never stored: its renewal goes live instead.
        if (putRenewalLive() != RenewalLive::none)
            return;
        const LiveLogin live = readLiveLogin();
        // Absent and Unusable logins both end here without error: there is nothing to refresh
        // from.
        if (live.state != LiveLogin::State::Object)
            return;
        const auto liveKey = accountKey(identity(live.root));
        if (!liveKey)
            return;
        // The store is consulted only once the live login has an account key.
        const auto stored = m_store.lookup(json::uuidText(accountId));
        if (stored.unavailable())
            throw CodexServiceError::storeUnavailable();
        if (stored.notFound())
            return; // never creates a copy
        // A stored copy whose text gives no key compares unequal to the live key, so it is left as
        // it is.
        if (accountKeyOfText(stored.text) != liveKey)
            return; // another account's login, or an unusable copy
        const QString canonical = canonicalText(live.root);
        // Identical canonical text means nothing has changed: no write and no log line.
        if (canonical == stored.text)
            return;
        saveBackup(canonical, accountId);
        FileLog::info(logcat::kCodexService, QStringLiteral("refreshed backup of ") +
                                                 json::uuidText(accountId) +
                                                 QStringLiteral(" from live auth.json"));
        refreshed = true;
    };
    co_await onService(job);
    co_return refreshed;
}

// Any renewal the store holds for the live login goes live. The outcome of putRenewalLive is not
// reported to the caller.
QCoro::Task<void> CodexService::putStoredRenewalLive()
{
    const auto job = [this] {
        resolveInterruptedSwitch();
        putRenewalLive();
    };
    co_await onService(job);
}

// Puts the stored login of `to` into auth.json. Before anything is written, the login currently
// live is captured back into its owner's backup by recaptureLive. That call throws on a live login
// owned by no stored account, which aborts the switch before any journal entry.
QCoro::Task<void> CodexService::switchAccount(QUuid to, std::optional<QUuid> from)
{
    const auto job = [this, to, from] {
        requireAuthFileStore();
        // The "fresh copy" mark counts only for this target. It is cleared either way, so it
        // affects at most one switch call.
        const std::optional<QUuid> fresh = m_freshCopyOf == to ? m_freshCopyOf : std::nullopt;
        m_freshCopyOf.reset();
        const QString target = json::uuidText(to);
        const auto stored = storedLogin(to);
        // notFound is tested before unavailable, so a missing copy reads as noStoredCredentials.
        if (stored.notFound())
            throw CodexServiceError::noStoredCredentials();
        if (stored.unavailable())
            throw CodexServiceError::storeUnavailable();
        const QByteArray targetBytes = stored.text.toUtf8();
        // The target must parse as a JSON object before the live file is touched at all.
        if (!json::parseObject(targetBytes))
            throw CodexServiceError::invalidAuthFile(
                QStringLiteral("stored credentials for target are corrupt"));

        resolveInterruptedSwitch();
        // The tool may renew its token between our capture and our write: then the renewed
        // login is captured again before anything replaces it.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Read again on each attempt, so every round re-captures the file as it stands now.
            const auto liveBytes = readAuthFileData();
            // A spent login of the target is replaced by its renewal, as a newer sign-in is.
            bool spent = false;
            // Returns without writing only when the live login already is the target, is not a
            // superseded one, and no fresher copy of the target was just stored. For example, with
            // fresh == to, a live copy of the same account is still overwritten by the newer
            // stored one. When liveBytes is empty, the write goes ahead.
            if (liveBytes && recaptureLive(*liveBytes, from, fresh, &spent) == to && !fresh && !spent) {
                FileLog::info(logcat::kCodexService,
                              QStringLiteral("target ") + target +
                                  QStringLiteral(" is already live; backup refreshed"));
                return;
            }
            QString problem;
            // The journal entry brackets the write and names both accounts. It is finished on the
            // normal path and on the exception path alike.
            if (!SwitchJournal::begin(
                    {QStringLiteral("codex"), from ? json::uuidText(*from) : QString(), target}, &problem))
                throw FileWriteError(SwitchJournal::path(QStringLiteral("codex")), problem);
            bool written = false;
            try {
                written = writeAuthFileLocked(targetBytes, liveBytes);
            } catch (...) {
                SwitchJournal::finish(QStringLiteral("codex"));
                throw;
            }
            SwitchJournal::finish(QStringLiteral("codex"));
            // A false return starts another round: re-read, re-capture, write. After three such
            // rounds the switch fails with writeFailed.
            if (written) {
                FileLog::info(logcat::kCodexService, QStringLiteral("switched live auth.json to ") + target);
                return;
            }
        }
        throw CodexServiceError::writeFailed(QStringLiteral("auth.json kept changing"));
    };
    co_await onService(job);
}

// Finds the stored account that owns the live login and refreshes that account's backup from it.
// Returns empty when the live file is unusable. Throws storeUnavailable or unmanagedLogin.
// `*spent` is only ever set to true, so the caller must initialise it.
std::optional<QUuid> CodexService::recaptureLive(const QByteArray& liveBytes,
                                                 const std::optional<QUuid>& preferring,
                                                 const std::optional<QUuid>& keep, bool* spent)
{
    const auto root = json::parseObject(liveBytes);
    const auto liveIdentity = root ? identity(*root) : std::nullopt;
    if (!liveIdentity) {
        FileLog::warn(logcat::kCodexService,
                      QStringLiteral("live auth.json unusable; nothing to re-capture"));
        return std::nullopt;
    }
    const auto all = m_store.loadAll();
    if (all.unreadable())
        throw CodexServiceError::storeUnavailable();
    // A login whose renewal is stored is that renewal's account's, and stays unstored.
    if (const auto renewal = renewalOf(refreshTokenOf(liveBytes), all)) {
        FileLog::info(logcat::kCodexService,
                      QStringLiteral("live auth.json is a login that the stored renewal of ") +
                          json::uuidText(renewal->accountId) +
                          QStringLiteral(" superseded; not re-captured"));
        *spent = true;
        return renewal->accountId;
    }
    const auto liveKey = accountKey(liveIdentity);
    // A login without an account key cannot be matched to an owner, so it is refused rather than
    // left to be overwritten.
    if (!liveKey) {
        FileLog::warn(logcat::kCodexService,
                      QStringLiteral("live auth.json has no account key; refusing to overwrite it"));
        throw CodexServiceError::unmanagedLogin(liveIdentity->email);
    }

    std::optional<QUuid> owner;
    QString ownerText;
    // The caller's preferred account wins when it holds the same key, even if another stored copy
    // also matches.
    if (preferring) {
        const auto it = all.map.constFind(json::uuidText(*preferring));
        if (it != all.map.constEnd() && accountKeyOfText(*it) == liveKey) {
            owner = *preferring;
            ownerText = *it;
        }
    }
    // The map iterates in ascending id text: with one account stored twice, the first wins.
    for (auto it = all.map.constBegin(); !owner && it != all.map.constEnd(); ++it) {
        const auto id = json::uuidFromText(it.key());
        if (id && accountKeyOfText(it.value()) == liveKey) {
            owner = *id;
            ownerText = it.value();
        }
    }
    if (!owner) {
        FileLog::warn(
            logcat::kCodexService,
            QStringLiteral("live auth.json belongs to no stored account; refusing to overwrite it"));
        throw CodexServiceError::unmanagedLogin(liveIdentity->email);
    }

    const QString canonical = canonicalText(*root);
    // Saved only when the text differs from the owner's copy. It is also skipped when the owner is
    // `keep`, whose stored copy is newer than this live login.
    if (canonical != ownerText && owner != keep)
        saveBackup(canonical, *owner);
    return owner;
}

} // namespace vondrel
