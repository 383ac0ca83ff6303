/*
 * Keeps every captured login of one tool in a single keychain item, and reads, edits and rewrites
 * the whole item on each call. load() turns the item into a Load: the account map, plus the
 * "supersedes" and owners notes, which are taken out of the map and decoded from their JSON text.
 * write() does the reverse and keeps notes only for ids still in the map. Each public call holds
 * m_storeLock across its whole read, change and write. A change is refused whenever the item
 * exists but does not decode.
 */
#include "platform/CodexCredentialStore.h"

#include "base/BoolText.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/RenewalNotes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cctype>
#include <optional>

namespace vondrel {

namespace {

// The item's value as JSON bytes: the text itself when it starts with "{", else an even
// run of hexadecimal digits (the form some keychain tools print values in).
std::optional<QByteArray> decodePayload(const QByteArray& trimmed)
{
    // Text starting with "{" is handed on as JSON without any hex check.
    if (trimmed.startsWith('{'))
        return trimmed;
    // Empty text, or an odd count of characters (such as "abc"), cannot be whole hex bytes, so it
    // is refused.
    if (trimmed.isEmpty() || trimmed.size() % 2 != 0)
        return std::nullopt;
    for (char c : trimmed) {
        // The cast keeps bytes above 0x7F from reaching isxdigit as negative values where char is
        // signed.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return QByteArray::fromHex(trimmed);
}

std::optional<QMap<QString, QString>> decodeMap(const QByteArray& bytes)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // A parse error, a top-level array or a scalar all give nullopt, and load() then reports
    // Unreadable.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QMap<QString, QString> map;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // A single non-string member makes the whole item undecodable instead of being skipped, so
        // every write is refused. The note members pass this check because write() stores them as
        // strings.
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

// Unreadable notes are dropped: they only ever keep a spent login from being stored again.
QMap<QString, QStringList> decodeSuperseded(const QString& text)
{
    QMap<QString, QStringList> out;
    // There is no parse-error check. Bad text, a non-object, or the empty string take() gives for
    // a missing member all yield an empty object.
    const QJsonObject obj = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QStringList digests = RenewalNotes::read(it.value());
        // An account with no readable digests gets no entry.
        if (!digests.isEmpty())
            out.insert(it.key(), digests);
    }
    return out;
}

const QString ownersKey = QStringLiteral("owners");

// Unreadable marks are dropped: a copy without one is only never removed for lack of a holder.
QMap<QString, QString> decodeOwners(const QString& text)
{
    QMap<QString, QString> out;
    const QJsonObject obj = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // Only non-empty strings are kept as marks.
        if (it.value().isString() && !it.value().toString().isEmpty())
            out.insert(it.key(), it.value().toString());
    }
    return out;
}

} // namespace

CodexCredentialStore::CodexCredentialStore(Keychain& keychain, QString service, QString account)
    : m_keychain(keychain), m_item{std::move(service), std::move(account)}
{
}

CodexCredentialStore::Load CodexCredentialStore::load()
{
    // The item is read again on every call, because nothing is cached.
    const KeychainRead read = m_keychain.read(m_item);
    // A missing item is Empty rather than an error, so a save starts a fresh map.
    if (read.notFound())
        return {Load::Status::Empty, {}, {}, {}, {}};
    // The item exists but cannot be read: reporting Unreadable makes every writer refuse instead
    // of overwriting it.
    if (read.unavailable()) {
        FileLog::error(logcat::kCodexStore, QStringLiteral("[load] keychain read failed: ") + read.reason);
        return {Load::Status::Unreadable, {}, {}, QStringLiteral("keychain read failed"), {}};
    }
    // Trimming keeps surrounding whitespace or a trailing newline from defeating the "{" test and
    // the even-length test.
    const QByteArray trimmed = read.secret.trimmed();
    std::optional<QMap<QString, QString>> map;
    if (const auto bytes = decodePayload(trimmed))
        map = decodeMap(*bytes);
    if (!map) {
        // Only the size is logged, never the item's text, since the item holds logins.
        FileLog::error(logcat::kCodexStore, QStringLiteral("[load] Item exists (%1 chars) but did not decode")
                                                .arg(QString::fromUtf8(trimmed).size()));
        return {Load::Status::Unreadable, {}, {}, QStringLiteral("undecodable store data"), {}};
    }
    // take() removes the note members, so the map holds accounts only. A missing member decodes to
    // an empty map.
    const QMap<QString, QStringList> superseded = decodeSuperseded(map->take(RenewalNotes::member));
    const QMap<QString, QString> owners = decodeOwners(map->take(ownersKey));
    return {Load::Status::Loaded, *map, superseded, {}, owners};
}

bool CodexCredentialStore::write(const Load& l)
{
    // The whole item is rebuilt from `l`, and anything not in `l` is gone after the write.
    QJsonObject obj;
    for (auto it = l.map.begin(); it != l.map.end(); ++it)
        obj.insert(it.key(), it.value());
    QJsonObject superseded;
    for (auto it = l.superseded.begin(); it != l.superseded.end(); ++it) {
        // Notes of ids no longer in the map, and empty digest lists, are dropped. Removing an
        // account therefore also removes its notes.
        if (l.map.contains(it.key()) && !it->isEmpty())
            superseded.insert(it.key(), QJsonArray::fromStringList(*it));
    }
    // The member is written only when something is in it, as compact JSON text, so decodeMap reads
    // it as a string value.
    if (!superseded.isEmpty())
        obj.insert(RenewalNotes::member,
                   QString::fromUtf8(QJsonDocument(superseded).toJson(QJsonDocument::Compact)));
    QJsonObject owners;
    for (auto it = l.owners.begin(); it != l.owners.end(); ++it) {
        if (l.map.contains(it.key()) && !it->isEmpty())
            owners.insert(it.key(), *it);
    }
    if (!owners.isEmpty())
        obj.insert(ownersKey, QString::fromUtf8(QJsonDocument(owners).toJson(QJsonDocument::Compact)));
    const QByteArray bytes = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    const KeychainWrite result = m_keychain.write(m_item, bytes);
    // The reason goes only to the log; the caller gets just false.
    if (!result.ok)
        FileLog::error(logcat::kCodexStore,
                       QStringLiteral("[write] keychain write failed: ") + result.reason);
    return result.ok;
}

CodexCredentialStore::Lookup CodexCredentialStore::lookup(const QString& accountId)
{
    // The lock orders this read after any save or removal in progress on this instance.
    std::lock_guard lock(m_storeLock);
    const Load l = load();
    if (l.unreadable()) {
        FileLog::error(logcat::kCodexStore, QStringLiteral("[lookup] Store unreadable (") + l.reason +
                                                QStringLiteral("); ") + accountId +
                                                QStringLiteral(" unavailable until it recovers"));
        return {LookupStatus::unavailable, {}};
    }
    // An empty item and a missing id both give notFound. Only an unreadable item gives
    // unavailable, so callers can tell the two apart.
    if (l.empty()) {
        FileLog::error(logcat::kCodexStore, QStringLiteral("[lookup] No backup for accountId=") + accountId +
                                                QStringLiteral(" (store is empty)"));
        return {LookupStatus::notFound, {}};
    }
    const auto it = l.map.constFind(accountId);
    if (it == l.map.constEnd()) {
        FileLog::error(logcat::kCodexStore, QStringLiteral("[lookup] No backup for accountId=") + accountId);
        return {LookupStatus::notFound, {}};
    }
    return {LookupStatus::found, *it};
}

bool CodexCredentialStore::save(const QString& rawAuth, const QString& accountId)
{
    return saveEntry(rawAuth, accountId, {});
}

bool CodexCredentialStore::saveRenewal(const QString& rawAuth, const QString& accountId,
                                       const QString& spentDigest)
{
    return saveEntry(rawAuth, accountId, spentDigest);
}

bool CodexCredentialStore::saveEntry(const QString& rawAuth, const QString& accountId,
                                     const QString& spentDigest)
{
    // Without the lock around load and write, two saves of different accounts could each load the
    // old map, and the second write would drop the first one's entry.
    std::lock_guard lock(m_storeLock);
    Load l = load();
    if (l.unreadable()) {
        FileLog::error(logcat::kCodexStore,
                       QStringLiteral("[save] REFUSED: store unreadable (") + l.reason +
                           QStringLiteral("); writing now would destroy the other accounts' backups"));
        return false;
    }
    // `before` is the id's existing mark when a copy is already there (an empty string if it has
    // none), and nullopt for a new copy. For a new copy stored without an identity, afterStore
    // returns empty and no mark is kept.
    const auto before = l.map.contains(accountId) ? std::optional(l.owners.value(accountId)) : std::nullopt;
    // An empty result removes the mark, so the item never holds an empty owners value.
    if (const QString owner = CopyOwner::afterStore(before, copyOwner()); owner.isEmpty())
        l.owners.remove(accountId);
    else
        l.owners.insert(accountId, owner);
    l.map.insert(accountId, rawAuth);
    // The spent digest is noted in the same write as the new login. operator[] creates the id's
    // list when absent.
    if (!spentDigest.isEmpty())
        RenewalNotes::note(l.superseded[accountId], spentDigest);
    const bool ok = write(l);
    const QString what = spentDigest.isEmpty() ? QStringLiteral("[save] accountId=")
                                               : QStringLiteral("[save] renewal of accountId=");
    // The log line carries the id and the result, never the login text.
    FileLog::info(logcat::kCodexStore, what + accountId + QStringLiteral(" result=") + boolText(ok));
    return ok;
}

bool CodexCredentialStore::remove(const QString& accountId)
{
    std::lock_guard lock(m_storeLock);
    Load l = load();
    if (l.unreadable()) {
        FileLog::error(logcat::kCodexStore,
                       QStringLiteral("[remove] REFUSED: store unreadable (") + l.reason + QLatin1Char(')'));
        return false;
    }
    // Nothing to remove counts as success, and no item is written or created.
    if (l.empty() || !l.map.contains(accountId))
        return true;
    // The notes and the mark go with the login, although write() would drop them anyway once the
    // id is out of the map.
    l.map.remove(accountId);
    l.superseded.remove(accountId);
    l.owners.remove(accountId);
    // The item stays, holding "{}" at worst.
    return write(l);
}

CopyRemoval CodexCredentialStore::removeCopyIf(const QString& accountId, const CopyMayGo& mayGo)
{
    std::lock_guard lock(m_storeLock);
    Load l = load();
    if (l.unreadable()) {
        FileLog::error(logcat::kCodexStore,
                       QStringLiteral("[remove] REFUSED: store unreadable (") + l.reason + QLatin1Char(')'));
        return CopyRemoval::failed;
    }
    // An absent copy counts as removed. An Empty item also ends here, since its map is empty.
    if (!l.map.contains(accountId))
        return CopyRemoval::removed;
    // weighCopy asks `mayGo` with the id's mark and, when the copy stays under a changed mark,
    // rewrites `l.owners`.
    switch (weighCopy(l.owners, accountId, mayGo)) {
    case CopyVerdict::stays:
        return CopyRemoval::kept;
    case CopyVerdict::staysRemarked:
        // Only the new mark needs saving. If that write fails, the result is failed even though
        // the copy stayed.
        return write(l) ? CopyRemoval::kept : CopyRemoval::failed;
    case CopyVerdict::goes:
        break;
    }
    l.map.remove(accountId);
    l.superseded.remove(accountId);
    l.owners.remove(accountId);
    return write(l) ? CopyRemoval::removed : CopyRemoval::failed;
}

CodexCredentialStore::Load CodexCredentialStore::loadAll()
{
    // The Load is returned as it is, Unreadable status included, so callers must check it.
    std::lock_guard lock(m_storeLock);
    return load();
}

} // namespace vondrel
