/*
 * Keeps per-account backups of the Antigravity login in the credential store and switches the live
 * keychain login between them. Store calls run on the job pool through QtConcurrent and are
 * awaited by these coroutines. switchAccount checks the target's backup, can quit running apps,
 * files the live login under its owner through recaptureLive and saveBackup, writes the target's
 * backup under a switch journal entry, and reopens the apps. m_removedAccountIds stops saves for
 * accounts whose copy was removed, while m_pendingLoginUndo and m_undoDroppedByCapture carry an
 * undo from captureLive to takeBackCapture.
 */
#include "antigravity/AntigravityService.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "core/FileWriteError.h"
#include "core/JsonCoding.h"
#include "platform/CodexCredentialStore.h"
#include "platform/SwitchJournal.h"

#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace vondrel {

namespace {

using Kind = AntigravityServiceError::Kind;

// Store keys are this text form of the account id; recaptureLive only accepts keys that come back
// unchanged through it.
QString idText(const QUuid& id)
{
    return json::uuidText(id);
}

// Only the stored side is lowered here, so callers pass an email already lowered; a missing
// identity never matches.
bool sameEmail(const std::optional<AntigravityIdentity>& id, const QString& lowerEmail)
{
    return id && id->email.toLower() == lowerEmail;
}

} // namespace

// Throws noStoredCredentials for an id marked removed by removeStoredCopyIf, loginChanged when
// another held account already stores this login, and storeUnavailable when the store cannot be
// read or written.
QCoro::Task<> AntigravityService::saveBackup(QString raw, QUuid accountId)
{
    if (m_removedAccountIds.contains(accountId)) {
        FileLog::warn(logcat::kAntigravityService,
                      QStringLiteral("refusing to save a backup for removed account ") + idText(accountId));
        throw AntigravityServiceError(Kind::noStoredCredentials);
    }
    CodexCredentialStore* store = m_store.get();
    const QString key = idText(accountId);
    const std::optional<AntigravityIdentity> own = identity(raw);
    // Without a refresh token fingerprint no other copy is scanned and the login is simply saved.
    const std::optional<QString> refresh = own ? own->refreshTokenFingerprint : std::nullopt;
    const QString ownEmail = own ? own->email.toLower() : QString();
    enum class Result { saved, failed, storedForAnother };
    // The job captures copies of the key, text and fingerprint, and maps its outcome to Result so
    // the coroutine can throw after the await.
    auto pending =
        QtConcurrent::run(m_jobs.pool(), [store, raw, key, refresh, ownEmail, source = loginHoldersSource()] {
            // A login stored for another account is that account's: never filed under a second one.
            // A copy under an id no account holds is nobody's and never stands in the way.
            QStringList nobodys;
            std::optional<LoginHolders> holders;
            if (refresh) {
                const auto all = store->loadAll();
                // An unreadable store fails the whole save rather than risk filing a login already
                // held elsewhere.
                if (all.unreadable())
                    return Result::failed;
                for (auto it = all.map.constBegin(); it != all.map.constEnd(); ++it) {
                    const auto other = identity(*it);
                    if (it.key() == key || !other || other->refreshTokenFingerprint != refresh)
                        continue;
                    // Holders are loaded only once a matching copy turns up; with no source,
                    // holders stays empty and every matching copy counts as held.
                    if (!holders && source)
                        holders = source();
                    // Under an id no account holds it is nobody's, also when it is this account's
                    // login from a lost list; one account stored twice holds it twice.
                    const bool held = !holders || holders->holds(it.key());
                    // A copy held with the same email is the same account stored twice, so it does
                    // not block the save.
                    if (held && other->email.toLower() == ownEmail)
                        continue;
                    if (held)
                        return Result::storedForAnother;
                    nobodys.append(it.key());
                }
            }
            // Copies nobody holds are taken over only after this account's own copy is saved, so a
            // failed save leaves them in place.
            if (!store->save(raw, key))
                return Result::failed;
            takeOverCopiesNobodyHolds(nobodys, holders, *store, logcat::kAntigravityService);
            return Result::saved;
        });
    const Result result = co_await pending;
    if (result == Result::storedForAnother) {
        FileLog::error(logcat::kAntigravityService,
                       QStringLiteral("refusing to file a login stored for another account under ") + key);
        throw AntigravityServiceError(Kind::loginChanged);
    }
    if (result == Result::failed)
        throw AntigravityServiceError(Kind::storeUnavailable);
}

// A store that cannot be read gives false, the same as no copy.
QCoro::Task<bool> AntigravityService::hasStoredCredentials(QUuid accountId)
{
    CodexCredentialStore* store = m_store.get();
    const QString key = idText(accountId);
    auto pending = QtConcurrent::run(m_jobs.pool(), [store, key] { return store->lookup(key); });
    const auto lookup = co_await pending;
    co_return lookup.found();
}

// Removes, off the calling thread, every stored copy that no account holds, using the current
// holders source.
QCoro::Task<void> AntigravityService::removeCopiesNobodyHolds()
{
    CodexCredentialStore* store = m_store.get();
    auto pending = QtConcurrent::run(m_jobs.pool(), [store, source = loginHoldersSource()] {
        vondrel::removeCopiesNobodyHolds(*store, source, logcat::kAntigravityService);
    });
    co_await pending;
}

void AntigravityService::setCopyOwner(const CopyOwner::Owner& owner)
{
    m_store->setCopyOwner(owner);
}

QCoro::Task<bool> AntigravityService::removeStoredCredentials(QUuid accountId)
{
    // Any copy may go, so the only false result is a copy that was not removed.
    const CopyMayGo any = [](const QString&) {
        return true;
    };
    auto removal = removeStoredCopyIf(accountId, any);
    const CopyRemoval removed = co_await removal;
    co_return removed == CopyRemoval::removed;
}

// The id is marked removed before the store job runs, and the mark stays even when mayGo keeps the
// copy, so a later saveBackup for it throws.
QCoro::Task<CopyRemoval> AntigravityService::removeStoredCopyIf(QUuid accountId, CopyMayGo mayGo)
{
    m_removedAccountIds.insert(accountId);
    CodexCredentialStore* store = m_store.get();
    const QString key = idText(accountId);
    const auto job = [store, key, mayGo] {
        return store->removeCopyIf(key, mayGo);
    };
    auto pending = QtConcurrent::run(m_jobs.pool(), job);
    const CopyRemoval removal = co_await pending;
    // Without its copy no sign-in finds the login its own; one holding it now keeps the mark.
    if (removal == CopyRemoval::removed && m_takenOutOwner != accountId)
        m_forgottenOwners.remove(accountId);
    co_return removal;
}

// Returns true when no entry is pending for this provider; otherwise it logs the cut-short switch
// and returns whether the entry was cleared. Because writeLive replaces the item whole, the live
// item is one login, so the entry only needs clearing.
bool AntigravityService::resolveInterruptedSwitch()
{
    const auto entry = SwitchJournal::pending(QStringLiteral("antigravity"));
    if (!entry || entry->provider != QStringLiteral("antigravity"))
        return true;
    FileLog::warn(logcat::kAntigravityService,
                  QStringLiteral("[recover] switch from %1 to %2 was cut short; the live item is "
                                 "one whole login")
                      .arg(entry->from, entry->to));
    return SwitchJournal::finish(QStringLiteral("antigravity"));
}

// expectedKey is compared with the lowered live email, so callers pass a lowercase email. The live
// login is saved as this account's backup before the undo state changes.
QCoro::Task<AntigravityIdentity> AntigravityService::captureLive(QUuid accountId, QString expectedKey)
{
    resolveInterruptedSwitch();
    const AntigravityKeychain::Read live = co_await readLive();
    if (live.status == LookupStatus::notFound)
        throw AntigravityServiceError(Kind::notLoggedIn);
    if (live.status == LookupStatus::unavailable)
        throw AntigravityServiceError(Kind::storeUnavailable);
    const auto id = identity(live.value);
    if (!id)
        throw AntigravityServiceError::invalidCredentials(
            QStringLiteral("the keychain item does not hold a Google login"));
    // The login may have changed since the caller read it: never file it under another account.
    if (id->email.toLower() != expectedKey) {
        FileLog::warn(logcat::kAntigravityService,
                      QStringLiteral("live login is not the expected one; not capturing it for ") +
                          idText(accountId));
        throw AntigravityServiceError(Kind::loginChanged);
    }
    co_await saveBackup(live.value, accountId);
    // Committed only once saved: a failed capture keeps the undo, or a previous login that
    // belongs to no stored account would be lost.
    m_undoDroppedByCapture.reset();
    if (m_pendingLoginUndo)
        m_undoDroppedByCapture = DroppedUndo{accountId, *m_pendingLoginUndo};
    m_pendingLoginUndo.reset();
    FileLog::info(logcat::kAntigravityService,
                  QStringLiteral("captured live login for ") + idText(accountId));
    co_return *id;
}

// The undo comes back only for the same account and only when no newer undo is pending; the
// dropped undo is cleared either way, and the stored copy is then removed.
QCoro::Task<bool> AntigravityService::takeBackCapture(QUuid accountId)
{
    if (m_undoDroppedByCapture && m_undoDroppedByCapture->accountId == accountId && !m_pendingLoginUndo)
        m_pendingLoginUndo = m_undoDroppedByCapture->undo;
    m_undoDroppedByCapture.reset();
    CodexCredentialStore* store = m_store.get();
    const QString key = idText(accountId);
    auto pending = QtConcurrent::run(m_jobs.pool(), [store, key] { return store->remove(key); });
    const bool gone = co_await pending;
    FileLog::info(logcat::kAntigravityService,
                  (gone ? QStringLiteral("took back the login captured for ")
                        : QStringLiteral("could not take back the login captured for ")) +
                      key);
    co_return gone;
}

// Returns false, without saving, when nothing is live, the live item is no Google login, the
// account has no backup, or the backup is another email or identical text; only unreadable stores
// throw.
QCoro::Task<bool> AntigravityService::refreshLiveBackupIfChanged(QUuid accountId)
{
    resolveInterruptedSwitch();
    const AntigravityKeychain::Read live = co_await readLive();
    if (live.status == LookupStatus::notFound)
        co_return false;
    if (live.status == LookupStatus::unavailable)
        throw AntigravityServiceError(Kind::storeUnavailable);
    const auto liveId = identity(live.value);
    if (!liveId)
        co_return false;

    CodexCredentialStore* store = m_store.get();
    const QString key = idText(accountId);
    auto pending = QtConcurrent::run(m_jobs.pool(), [store, key] { return store->lookup(key); });
    const auto backup = co_await pending;
    if (backup.notFound())
        co_return false;
    if (backup.unavailable())
        throw AntigravityServiceError(Kind::storeUnavailable);
    // Somebody else's login, or nothing new: the backup stays.
    if (!sameEmail(identity(backup.text), liveId->email.toLower()) || live.value == backup.text)
        co_return false;

    co_await saveBackup(live.value, accountId);
    FileLog::info(logcat::kAntigravityService,
                  QStringLiteral("refreshed backup of ") + key + QStringLiteral(" from the live login"));
    co_return true;
}

// Picks the account whose backup holds the live login's email and refreshes that backup. An
// account named by preferring wins if its backup matches; otherwise the first matching key in map
// order wins, and no match throws unmanagedLogin.
QCoro::Task<std::optional<QUuid>> AntigravityService::recaptureLive(QString raw,
                                                                    std::optional<QUuid> preferring)
{
    const auto liveId = identity(raw);
    if (!liveId) {
        FileLog::warn(logcat::kAntigravityService,
                      QStringLiteral("live login unusable; nothing to re-capture"));
        co_return std::nullopt;
    }
    CodexCredentialStore* store = m_store.get();
    auto pending = QtConcurrent::run(m_jobs.pool(), [store] { return store->loadAll(); });
    const auto load = co_await pending;
    if (load.unreadable())
        throw AntigravityServiceError(Kind::storeUnavailable);
    // A load that is neither unreadable nor loaded counts as an empty store, so no owner is found
    // and the call throws.
    const QMap<QString, QString> map = load.loaded() ? load.map : QMap<QString, QString>();
    const QString email = liveId->email.toLower();

    std::optional<QUuid> owner;
    if (preferring) {
        const auto it = map.constFind(idText(*preferring));
        if (it != map.constEnd() && sameEmail(identity(*it), email))
            owner = preferring;
    }
    if (!owner) {
        // QMap iterates in key order, so the smallest id text wins among equals.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const auto id = json::uuidFromText(it.key());
            // Keys that parse as ids but are not in canonical text form are skipped, since saving
            // under them would use a different key.
            if (id && idText(*id) == it.key() && sameEmail(identity(*it), email)) {
                owner = *id;
                break;
            }
        }
    }
    if (!owner) {
        FileLog::warn(logcat::kAntigravityService,
                      QStringLiteral("live login belongs to no stored account; refusing to overwrite it"));
        throw AntigravityServiceError::unmanagedLogin(liveId->email);
    }
    // Saving is skipped when the stored text already equals the live one.
    if (map.value(idText(*owner)) != raw)
        co_await saveBackup(raw, *owner);
    co_return owner;
}

// Asks the apps to quit, then polls every quitPollMs until no app process and no helper is alive,
// throwing appStillRunning once quitTimeoutMs has passed. The log divides by 1000 with integers,
// so a 2500 ms timeout reads as 2 s.
QCoro::Task<> AntigravityService::quit(QList<AntigravityApp> apps)
{
    if (apps.isEmpty())
        co_return;
    FileLog::info(logcat::kAntigravityService,
                  QStringLiteral("[app] quitting Antigravity before changing the login"));
    co_await m_app.quit(apps);
    const auto deadline = m_clock->now().addMSecs(m_options.quitTimeoutMs);
    for (;;) {
        bool running = std::any_of(apps.cbegin(), apps.cend(), [this](const AntigravityApp& app) {
            return m_app.isProcessAlive(app.pid);
        });
        // Helpers of a quit app may still write the login; wait for them too.
        if (!running)
            running = co_await m_app.helpersRunning();
        if (!running)
            co_return;
        if (m_clock->now() >= deadline) {
            FileLog::error(logcat::kAntigravityService,
                           QStringLiteral("[app] Antigravity still running after %1 s")
                               .arg(m_options.quitTimeoutMs / 1000));
            throw AntigravityServiceError(Kind::appStillRunning);
        }
        co_await m_clock->sleep(std::chrono::milliseconds(m_options.quitPollMs));
    }
}

// Every app is tried even after a failure; only the last error is returned.
QCoro::Task<std::optional<QString>> AntigravityService::reopen(QList<AntigravityApp> apps)
{
    std::optional<QString> lastError;
    for (const AntigravityApp& app : apps) {
        const std::optional<QString> error = co_await m_app.reopen(app);
        if (!error) {
            FileLog::info(logcat::kAntigravityService, QStringLiteral("[app] reopened Antigravity"));
        } else {
            FileLog::error(logcat::kAntigravityService, QStringLiteral("[app] reopen failed: ") + *error);
            lastError = error;
        }
    }
    co_return lastError;
}

// Target checks come before any app is quit, so a missing, unreadable or corrupt backup ends the
// switch with nothing touched.
QCoro::Task<AntigravityService::SwitchOutcome>
AntigravityService::switchAccount(QUuid target, std::optional<QUuid> from, bool restartApp)
{
    // A pending undo from an earlier sign-in is dropped at the start of every switch.
    m_pendingLoginUndo.reset();
    CodexCredentialStore* store = m_store.get();
    const QString targetKey = idText(target);
    auto pending = QtConcurrent::run(m_jobs.pool(), [store, targetKey] { return store->lookup(targetKey); });
    const auto backup = co_await pending;
    if (backup.notFound())
        throw AntigravityServiceError(Kind::noStoredCredentials);
    if (backup.unavailable())
        throw AntigravityServiceError(Kind::storeUnavailable);
    if (!identity(backup.text))
        throw AntigravityServiceError::invalidCredentials(
            QStringLiteral("stored credentials for the target are corrupt"));

    QList<AntigravityApp> apps;
    if (restartApp)
        apps = co_await m_app.runningApps();
    co_await quit(apps); // an app that will not quit ends the switch with nothing touched

    // The failure is kept and handled after the try block because co_await may not appear inside a
    // catch handler, and reopening the apps needs it.
    std::exception_ptr failure;
    try {
        const AntigravityKeychain::Read live = co_await readLive();
        if (live.status == LookupStatus::unavailable)
            throw AntigravityServiceError(Kind::storeUnavailable);
        std::optional<QUuid> owner;
        // The live login goes into its owner's backup first, so the write below loses nothing.
        if (live.status == LookupStatus::found)
            owner = co_await recaptureLive(live.value, from);
        // The live login already belongs to the target, so its refreshed backup stands and no
        // keychain write or journal entry is made.
        if (owner == target) {
            FileLog::info(logcat::kAntigravityService,
                          QStringLiteral("target ") + targetKey +
                              QStringLiteral(" is already live; backup refreshed"));
        } else {
            QString problem;
            // The journal entry is written before the keychain; if it cannot be written, a
            // FileWriteError ends the switch before the live item changes.
            if (!SwitchJournal::begin(
                    {QStringLiteral("antigravity"), from ? idText(*from) : QString(), targetKey}, &problem))
                throw FileWriteError(SwitchJournal::path(QStringLiteral("antigravity")), problem);
            // The item is replaced whole or not at all: the note is done with either way.
            const bool written = co_await writeLive(backup.text);
            SwitchJournal::finish(QStringLiteral("antigravity"));
            if (!written)
                throw AntigravityServiceError(Kind::keychainWriteFailed);
            FileLog::info(logcat::kAntigravityService,
                          QStringLiteral("switched the live Antigravity login to ") + targetKey);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Apps are reopened before the original failure is rethrown; any reopen error is only
        // logged.
        co_await reopen(apps);
        std::rethrow_exception(failure);
    }

    // With no apps to restart, the default outcome is returned.
    if (apps.isEmpty())
        co_return SwitchOutcome{};
    const std::optional<QString> reopenError = co_await reopen(apps);
    co_return SwitchOutcome{!reopenError, reopenError};
}

} // namespace vondrel
