// The live login file, its tokens and identity, and the account copies in the store.

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "codex/CodexJWT.h"
#include "codex/CodexService.h"
#include "core/FileWriteError.h"
#include "core/JsonCoding.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/RenewalNotes.h"
#include "platform/SwitchJournal.h"
#include "platform/ToolLock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

namespace vondrel {

namespace {

QString authFilePath()
{
    return CodexService::codexHome() + QStringLiteral("/auth.json");
}

} // namespace

// A missing file gives nullopt and leaves refused untouched; any other failure, such as one
// against the login size limit, is logged and its text put in refused, so callers can tell no
// login from an unreadable one.
std::optional<QByteArray> CodexService::readAuthFileData(QString* refused)
{
    BoundedFile::Result read = BoundedFile::read(authFilePath(), BoundedFile::Limit::login);
    if (read.ok())
        return std::move(read.bytes);
    if (!read.missing()) {
        FileLog::error(logcat::kCodexService, QStringLiteral("[readAuthFile] ") + read.error);
        if (refused)
            *refused = read.error;
    }
    return std::nullopt;
}

// bytes nullopt removes the file. With expected absent the write is unconditional; expected
// holding nullopt writes only while readAuthFileData finds nothing, which also matches an
// unreadable file; expected holding bytes writes only while the file still holds exactly those
// bytes. It returns false only when that check fails, and throws on any other failure.
bool CodexService::writeAuthFileLocked(const std::optional<QByteArray>& bytes,
                                       const std::optional<std::optional<QByteArray>>& expected)
{
    using namespace std::chrono_literals;
    const QString home = codexHome();
    const auto failed = [](const QString& why) {
        FileLog::error(logcat::kCodexService, QStringLiteral("[writeAuthFile] failed: ") + why);
        return CodexServiceError::writeFailed(why);
    };
    if (!Paths::ensureDir(home))
        throw failed(QStringLiteral("could not create ") + home);
    // The tool's protocol: auth.lock first, then the lock beside the file it really replaces.
    const QFileInfo info(authFilePath());
    // With a symlinked auth.json the inner lock sits beside the target, so a link to
    // /data/auth.json locks /data/auth.json.lock.
    const QString resolved = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    // A lock file that cannot even be created is no other process's doing.
    const auto cannotCreate = [](const QString& lockPath, const QString& why) {
        FileLog::error(logcat::kCodexService,
                       QStringLiteral("[writeAuthFile] failed: cannot create %1: %2").arg(lockPath, why));
        return FileWriteError(lockPath, why);
    };
    const QString outerPath = home + QStringLiteral("/auth.lock");
    // Each lock waits up to 5 s; the outer one is taken first and the inner one only while the
    // outer is held.
    const FileLock outer(outerPath, 0644, 5s);
    // This path throws FileWriteError, not CodexServiceError, so callers need a catch clause for
    // each, as writeOverSpentLogin has.
    if (!outer.openProblem().isEmpty())
        throw cannotCreate(outerPath, outer.openProblem());
    if (!outer.held())
        throw failed(QStringLiteral("auth.lock is held by another process"));
    const QString innerPath = resolved + QStringLiteral(".lock");
    const FileLock inner(innerPath, 0600, 5s);
    if (!inner.openProblem().isEmpty())
        throw cannotCreate(innerPath, inner.openProblem());
    if (!inner.held())
        throw failed(QStringLiteral("auth.json.lock is held by another process"));
    // Read again under the locks: a token the tool renewed since the caller read it is never undone.
    if (expected && readAuthFileData() != *expected) {
        FileLog::warn(logcat::kCodexService,
                      QStringLiteral("[writeAuthFile] auth.json changed meanwhile; not replaced"));
        return false;
    }
    PrivateFile::WriteError error;
    // The replacement goes through PrivateFile::writeAtomically; its failure reason becomes the
    // writeFailed text.
    if (!(bytes ? PrivateFile::writeAtomically(authFilePath(), *bytes, &error)
                : PrivateFile::remove(authFilePath(), &error)))
        throw failed(error.reason);
    return true;
}

// Only logs what auth.json now holds and closes the journal entry; neither login is restored. With
// no entry, or an entry for another provider, it returns true; otherwise it returns what
// SwitchJournal::finish reports.
bool CodexService::resolveInterruptedSwitch()
{
    const auto entry = SwitchJournal::pending(QStringLiteral("codex"));
    if (!entry || entry->provider != QStringLiteral("codex"))
        return true;
    const auto live = readLiveLogin();
    FileLog::warn(logcat::kCodexService,
                  QStringLiteral("[recover] switch from %1 to %2 was cut short; auth.json holds %3")
                      .arg(entry->from, entry->to,
                           accountKey(identity(live.root)) ? QStringLiteral("a whole login")
                                                           : QStringLiteral("no usable login")));
    return SwitchJournal::finish(QStringLiteral("codex"));
}

CodexService::LiveLogin CodexService::readLiveLogin()
{
    LiveLogin live;
    QString refused;
    const auto bytes = readAuthFileData(&refused);
    // A missing file leaves live at its default state with no problem text; an unreadable one
    // becomes Unusable with the read error.
    if (!bytes) {
        if (!refused.isEmpty()) {
            live.state = LiveLogin::State::Unusable;
            live.problem = refused;
        }
        return live;
    }
    const auto root = json::parseObject(*bytes);
    // Bytes that read fine but are not a JSON object give Unusable with an empty problem.
    live.state = root ? LiveLogin::State::Object : LiveLogin::State::Unusable;
    if (root)
        live.root = *root;
    return live;
}

// Returns an empty string when the bytes are not an object or lack any of the three tokens;
// callers treat empty as no refresh token.
QString CodexService::refreshTokenOf(const QByteArray& loginBytes)
{
    const auto root = json::parseObject(loginBytes);
    const auto t = root ? tokens(*root) : std::nullopt;
    return t ? t->refreshToken : QString();
}

std::optional<CodexService::Tokens> CodexService::tokens(const QJsonObject& root)
{
    const QJsonValue t = root.value(QStringLiteral("tokens"));
    if (!t.isObject())
        return std::nullopt;
    const QJsonObject o = t.toObject();
    const QJsonValue id = o.value(QStringLiteral("id_token"));
    const QJsonValue access = o.value(QStringLiteral("access_token"));
    const QJsonValue refresh = o.value(QStringLiteral("refresh_token"));
    // All three tokens must be strings or the login counts as having no tokens; account_id is
    // optional, and a non-string value counts as absent.
    if (!id.isString() || !access.isString() || !refresh.isString())
        return std::nullopt;
    const QJsonValue account = o.value(QStringLiteral("account_id"));
    return Tokens{id.toString(), access.toString(), refresh.toString(),
                  account.isString() ? std::optional<QString>(account.toString()) : std::nullopt};
}

std::optional<CodexIdentity> CodexService::identity(const QJsonObject& root)
{
    // Tokens win over an API key when a file holds both; the id_token's claims supply the
    // identity, and tokens.account_id is used only when the claims carry no account id.
    if (const auto t = tokens(root)) {
        const CodexJWT::Claims c = CodexJWT::claims(t->idToken);
        return CodexIdentity{c.email, c.planType, c.accountId ? c.accountId : t->accountId, false, c.userId};
    }
    const QJsonValue apiKey = root.value(QStringLiteral("OPENAI_API_KEY"));
    // An empty key counts as no login, so {"OPENAI_API_KEY": ""} gives nullopt.
    if (apiKey.isString() && !apiKey.toString().isEmpty())
        return CodexIdentity{std::nullopt, QStringLiteral("api_key"), std::nullopt, true, std::nullopt};
    return std::nullopt;
}

std::optional<QString> CodexService::accountKey(const std::optional<CodexIdentity>& identity)
{
    // No identity means no key, so an unusable login never matches any account.
    return identity ? codexAccountKey(*identity) : std::nullopt;
}

std::optional<QString> CodexService::accountKeyOfText(const QString& loginText)
{
    const auto root = json::parseObject(loginText.toUtf8());
    if (!root)
        return std::nullopt;
    return accountKey(identity(*root));
}

QString CodexService::canonicalText(const QJsonObject& root)
{
    // The JSON writer sorts keys and leaves "/" unescaped.
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

// Refuses removed accounts. A token login then passes two checks against the whole store: a spent
// refresh token, and the same refresh token stored under another held account. API-key or
// unparsable text skips both checks and is saved as it is.
void CodexService::saveBackup(const QString& raw, const QUuid& accountId, const QString& spentRefresh)
{
    const QString id = json::uuidText(accountId);
    if (m_removedAccountIds.contains(accountId)) {
        FileLog::warn(logcat::kCodexService,
                      QStringLiteral("refusing to save a backup for removed account ") + id);
        throw CodexServiceError::noStoredCredentials();
    }
    // A login stored for another account is that account's: never filed under a second one. A
    // copy under an id no account holds is nobody's and never stands in the way.
    QStringList nobodys;
    std::optional<LoginHolders> rule;
    QString refresh;
    if (const auto root = json::parseObject(raw.toUtf8()); root && tokens(*root)) {
        const auto all = m_store.loadAll();
        // The checks need every stored copy, so an unreadable store refuses the save rather than
        // filing blind.
        if (all.unreadable())
            throw CodexServiceError::storeUnavailable();
        refresh = tokens(*root)->refreshToken;
        // Its refresh token is spent: stored, it would take the place of the only login that works.
        if (const auto renewal = renewalOf(refresh, all)) {
            // The offered login's token was spent by this account's own stored renewal, so the
            // newer stored copy is kept and the call returns without an error.
            if (renewal->accountId == accountId) {
                FileLog::warn(logcat::kCodexService,
                              QStringLiteral("kept the stored login of ") + id +
                                  QStringLiteral(": the one offered is the login its renewal superseded"));
                return;
            }
            FileLog::error(logcat::kCodexService,
                           QStringLiteral("refusing to file a login that a renewal of ") +
                               json::uuidText(renewal->accountId) + QStringLiteral(" superseded under ") +
                               id);
            throw CodexServiceError::loginMismatch();
        }
        const auto key = accountKey(identity(*root));
        std::optional<LoginHolders> holders;
        bool asked = false;
        for (auto it = all.map.constBegin(); it != all.map.constEnd(); ++it) {
            const auto other = json::parseObject(it->toUtf8());
            const auto otherTokens = other ? tokens(*other) : std::nullopt;
            // Only other ids whose copy shares this refresh token are weighed.
            if (it.key() == id || !otherTokens || otherTokens->refreshToken != refresh)
                continue;
            // The holder list is asked for at most once, and only when a matching copy turns up.
            if (!asked) {
                if (const LoginHoldersSource source = loginHoldersSource())
                    holders = source();
                asked = true;
            }
            // Under an id no account holds it is nobody's, also when it is this account's login
            // from a lost list.
            const bool held = !holders || holders->holds(it.key());
            // One account stored twice holds the same login twice; only another account's counts.
            if (held && accountKey(identity(*other)) == key)
                continue;
            if (held) {
                FileLog::error(logcat::kCodexService, QStringLiteral("refusing to file a login stored for ") +
                                                          it.key() + QStringLiteral(" under ") + id);
                throw CodexServiceError::loginMismatch();
            }
            nobodys.append(it.key());
        }
        rule = holders;
    }
    // When spentRefresh is spent by the offered token, the save carries a digest of the spent one,
    // which renewalOf later follows from that token to this entry.
    if (!(RenewalNotes::spends(spentRefresh, refresh)
              ? m_store.saveRenewal(raw, id, RenewalNotes::digest(spentRefresh))
              : m_store.save(raw, id)))
        throw CodexServiceError::storeUnavailable();
    // Copies no account holds are taken over only after the save succeeded, using the same holder
    // list the checks used.
    takeOverCopiesNobodyHolds(nobodys, rule, m_store, logcat::kCodexService);
    // What was just saved is the newest login of the account.
    m_unsavedLogins.remove(accountId);
    // One successful store write also retries every login refused earlier.
    saveUnsavedLogins();
}

void CodexService::saveUnsavedLogins()
{
    // erase returns the next iterator; entries whose save fails stay for the next call.
    for (auto it = m_unsavedLogins.begin(); it != m_unsavedLogins.end();) {
        const QString id = json::uuidText(it.key());
        // A removed account's pending login is dropped without being written.
        if (m_removedAccountIds.contains(it.key())) {
            it = m_unsavedLogins.erase(it);
        } else if (it->spentRefresh.isEmpty()
                       ? m_store.save(it->text, id)
                       : m_store.saveRenewal(it->text, id, RenewalNotes::digest(it->spentRefresh))) {
            FileLog::info(logcat::kCodexService,
                          QStringLiteral("[refresh] ") + id +
                              QStringLiteral(" renewed login saved after an earlier refusal"));
            it = m_unsavedLogins.erase(it);
        } else {
            ++it;
        }
    }
}

CodexCredentialStore::Lookup CodexService::storedLogin(const QUuid& accountId)
{
    saveUnsavedLogins();
    // A pending login that still could not be saved wins over the store's copy.
    if (const auto it = m_unsavedLogins.constFind(accountId); it != m_unsavedLogins.constEnd())
        return {LookupStatus::found, it->text};
    return m_store.lookup(json::uuidText(accountId));
}

// Finds the stored login that renewed refreshToken and returns its account and text; an empty
// token never matches.
std::optional<CodexService::StoredRenewal>
CodexService::renewalOf(const QString& refreshToken, const CodexCredentialStore::Load& all) const
{
    if (refreshToken.isEmpty())
        return std::nullopt;
    const auto refreshOf = [](const QString& text) {
        return refreshTokenOf(text.toUtf8());
    };
    for (auto it = m_unsavedLogins.constBegin(); it != m_unsavedLogins.constEnd(); ++it) {
        // A pending entry still holding the same refresh token renewed nothing, so it is skipped.
        if (it->spentRefresh == refreshToken && refreshOf(it->text) != refreshToken)
            return StoredRenewal{it.key(), it->text};
    }
    // A renewal the store refused stands in for the copy it renews.
    const auto copyOf = [this, &all](const QString& idText) -> std::optional<StoredRenewal> {
        const auto id = json::uuidFromText(idText);
        if (!id)
            return std::nullopt;
        const auto unsaved = m_unsavedLogins.constFind(*id);
        // An id missing from both the pending logins and the store gives empty text and so no
        // renewal.
        const QString text = unsaved != m_unsavedLogins.constEnd() ? unsaved->text : all.map.value(idText);
        if (text.isEmpty())
            return std::nullopt;
        return StoredRenewal{*id, text};
    };
    const QString id = RenewalNotes::renewalOf(
        refreshToken, all.superseded, [&](const QString& idText) -> std::optional<QString> {
            const auto copy = copyOf(idText);
            return copy ? std::optional(refreshOf(copy->text)) : std::nullopt;
        });
    return id.isEmpty() ? std::nullopt : copyOf(id);
}

// When auth.json still holds a token whose renewal is stored, that renewal is written over it;
// none means no live token or no renewal found.
RenewalLive CodexService::putRenewalLive()
{
    const auto liveBytes = readAuthFileData();
    const QString liveRefresh = liveBytes ? refreshTokenOf(*liveBytes) : QString();
    if (liveRefresh.isEmpty())
        return RenewalLive::none;
    const auto renewal = renewalOf(liveRefresh, m_store.loadAll());
    if (!renewal)
        return RenewalLive::none;
    // retried is true here, so a failure's log says the next cycle tries again.
    const RenewalLive put = writeOverSpentLogin(*liveBytes, *renewal, true);
    if (put == RenewalLive::written)
        FileLog::info(logcat::kCodexService,
                      QStringLiteral("[refresh] auth.json held a login whose renewal ") +
                          json::uuidText(renewal->accountId) +
                          QStringLiteral(" stores; that renewal is live now"));
    return put;
}

RenewalLive CodexService::writeOverSpentLogin(const QByteArray& spentBytes, const StoredRenewal& renewal,
                                              bool retried)
{
    QString problem;
    try {
        // Only over the spent login the caller read: whatever replaced it meanwhile is newer.
        if (writeAuthFileLocked(renewal.text.toUtf8(), spentBytes))
            return RenewalLive::written;
        problem = QStringLiteral("auth.json changed meanwhile");
    } catch (const CodexServiceError& e) {
        problem = QString::fromUtf8(e.what());
    } catch (const FileWriteError& e) {
        problem = QString::fromUtf8(e.what());
    }
    FileLog::error(logcat::kCodexService,
                   QStringLiteral("[refresh] auth.json holds a login whose renewal ") +
                       json::uuidText(renewal.accountId) +
                       QStringLiteral(" stores, and that renewal could not be written there (") + problem +
                       (retried ? QStringLiteral("); the next cycle tries again")
                                : QStringLiteral("); its refresh token still works")));
    return RenewalLive::failed;
}

QJsonObject CodexService::loadBackupRoot(const QUuid& accountId)
{
    // storedLogin flushes pending logins first, so this lookup can also write to the store.
    const auto lookup = storedLogin(accountId);
    // A missing copy, an unusable store and text that is not a JSON object each throw their own
    // error.
    if (lookup.notFound())
        throw CodexServiceError::noStoredCredentials();
    if (lookup.unavailable())
        throw CodexServiceError::storeUnavailable();
    const auto root = json::parseObject(lookup.text.toUtf8());
    if (!root)
        throw CodexServiceError::invalidAuthFile(QStringLiteral("not a JSON object"));
    return *root;
}

QCoro::Task<bool> CodexService::removeStoredCredentials(QUuid accountId)
{
    // Accepts every copy, so only a store failure stops the removal; the result is true only for
    // CopyRemoval::removed.
    const CopyMayGo any = [](const QString&) {
        return true;
    };
    auto removal = removeStoredCopyIf(accountId, any);
    const CopyRemoval removed = co_await removal;
    co_return removed == CopyRemoval::removed;
}

QCoro::Task<CopyRemoval> CodexService::removeStoredCopyIf(QUuid accountId, CopyMayGo mayGo)
{
    CopyRemoval removal = CopyRemoval::failed;
    // The account is marked removed and its pending login dropped even when the store then fails,
    // so saveBackup and saveUnsavedLogins refuse it afterwards.
    const auto job = [this, accountId, &mayGo, &removal] {
        // Noted first: an unreadable store keeps the entry, but nothing is saved under it again.
        m_removedAccountIds.insert(accountId);
        m_unsavedLogins.remove(accountId);
        removal = m_store.removeCopyIf(json::uuidText(accountId), mayGo);
    };
    // removal is read only after the job has run on the service.
    co_await onService(job);
    co_return removal;
}

QCoro::Task<bool> CodexService::hasStoredCredentials(QUuid accountId)
{
    bool found = false;
    const auto job = [this, accountId, &found] {
        // A login still pending in memory counts as found, and the lookup may first write earlier
        // refused logins to the store.
        found = storedLogin(accountId).found();
    };
    co_await onService(job);
    co_return found;
}

QCoro::Task<void> CodexService::removeCopiesNobodyHolds()
{
    const auto job = [this] {
        // Runs the shared removal with the current holders source on the service.
        vondrel::removeCopiesNobodyHolds(m_store, loginHoldersSource(), logcat::kCodexService);
    };
    co_await onService(job);
}

} // namespace vondrel
