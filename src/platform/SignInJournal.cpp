/*
 * Keeps, for each provider, a JSON note of pending sign-in ids, each with an optional list of
 * names under "asideSeen" and a settings string. Every change reads the note through pendingNotes,
 * edits the list and has writeNote rewrite it whole. writeNote writes atomically into the app data
 * folder, or deletes the file once no id is left. readNote accepts a file only when its provider
 * matches and it has "ids". setAsideUnreadable renames a note that cannot be read out of the way.
 */
#include "platform/SignInJournal.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vondrel::SignInJournal {

namespace {

const QString kIds = QStringLiteral("ids");
// Older notes also carry "notedAt", when each id was noted: read past, as nothing needs it.
const QString kAsideSeen = QStringLiteral("asideSeen");
const QString kSettings = QStringLiteral("settings");

// The same form is used for the "ids" entries and as the key into both maps, so a lookup in
// readNote finds what writeNote stored.
QString idKey(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool writeNote(const QString& provider, const QList<Noted>& ids, QString* problem)
{
    PrivateFile::WriteError why;
    // No ids means no file: a missing note reads back as an empty list.
    if (ids.isEmpty()) {
        if (PrivateFile::remove(path(provider), &why))
            return true;
    } else {
        // The folder is made first, because writeAtomically needs it to exist.
        if (!Paths::ensurePrivateDir(Paths::appDataDir())) {
            why.reason = QStringLiteral("cannot create ") + Paths::appDataDir();
        } else {
            QJsonArray array;
            QJsonObject seen;
            QJsonObject settings;
            for (const Noted& noted : ids) {
                array.append(idKey(noted.id));
                // Only a set list is written; an empty list becomes an empty array, which readNote
                // reads back as set but empty, not as absent.
                if (noted.asideSeen)
                    seen.insert(idKey(noted.id), QJsonArray::fromStringList(*noted.asideSeen));
                if (!noted.settings.isEmpty())
                    settings.insert(idKey(noted.id), noted.settings);
            }
            const QJsonObject o{{QStringLiteral("provider"), provider},
                                {kIds, array},
                                {kAsideSeen, seen},
                                {kSettings, settings}};
            if (PrivateFile::writeAtomically(path(provider), QJsonDocument(o).toJson(QJsonDocument::Compact),
                                             &why))
                return true;
        }
    }
    // The step is empty when the folder could not be made, since only the reason is set; the
    // message then has no step before it.
    FileLog::error(logcat::kSwitchJournal,
                   QStringLiteral("cannot write the sign-in journal %1: %2")
                       .arg(path(provider), why.step.isEmpty() ? why.reason : why.text()));
    if (problem)
        *problem = why.reason;
    return false;
}

// The ids noted; none with `unreadable` saying why when there is a note that cannot be read.
QList<Noted> readNote(const QString& provider, QString* unreadable)
{
    // A missing file is no note: an empty list, with nothing reported as unreadable.
    const BoundedFile::Result file = BoundedFile::read(path(provider), BoundedFile::Limit::config);
    if (file.missing())
        return {};
    if (!file.ok()) {
        *unreadable = file.error;
        return {};
    }
    // Text that is not a JSON object gives an empty object, which then fails the provider check
    // below.
    const QJsonObject o = QJsonDocument::fromJson(file.bytes).object();
    const QJsonObject seen = o.value(kAsideSeen).toObject();
    const QJsonObject settings = o.value(kSettings).toObject();
    QList<Noted> ids;
    for (const QJsonValue& entry : o.value(kIds).toArray()) {
        const QUuid id = QUuid::fromString(entry.toString());
        // Ids that do not parse, or repeat an earlier one, are skipped, so the first entry of an
        // id wins.
        if (id.isNull() || std::any_of(ids.begin(), ids.end(), [&id](const Noted& n) { return n.id == id; }))
            continue;
        std::optional<QStringList> asideSeen;
        if (const QJsonValue names = seen.value(idKey(id)); names.isArray()) {
            asideSeen.emplace();
            for (const QJsonValue& name : names.toArray())
                asideSeen->append(name.toString());
        }
        ids.append({id, asideSeen, settings.value(idKey(id)).toString()});
    }
    // A matching provider with an empty "ids" array is a valid empty note; a missing "ids" member
    // is not.
    if (o.value(QStringLiteral("provider")).toString() != provider || (ids.isEmpty() && !o.contains(kIds))) {
        *unreadable = QStringLiteral("%1 is not a sign-in journal").arg(path(provider));
        return {};
    }
    return ids;
}

} // namespace

QString path(const QString& provider)
{
    return Paths::appDataDir() + QStringLiteral("/sign-in-journal-%1.json").arg(provider);
}

bool note(const QString& provider, const QUuid& id, QString* problem,
          const std::optional<QStringList>& asideSeen, const QString& settings)
{
    // When the note cannot be read this starts from an empty list, and the write below replaces
    // that file with one holding only this id.
    QList<Noted> ids = pendingNotes(provider);
    // For an id already noted, its entry stays as it was and this call's names and settings are
    // dropped; the note is still rewritten.
    if (std::none_of(ids.begin(), ids.end(), [&id](const Noted& noted) { return noted.id == id; }))
        ids.append({id, asideSeen, settings});
    return writeNote(provider, ids, problem);
}

QList<QUuid> pending(const QString& provider)
{
    QList<QUuid> ids;
    for (const Noted& noted : pendingNotes(provider))
        ids.append(noted.id);
    return ids;
}

QList<Noted> pendingNotes(const QString& provider)
{
    QString unreadable;
    QList<Noted> ids = readNote(provider, &unreadable);
    if (!unreadable.isEmpty())
        FileLog::warn(logcat::kSwitchJournal, QStringLiteral("sign-in journal skipped: ") + unreadable);
    return ids;
}

void setAsideUnreadable(const QString& provider, qint64 stamp)
{
    QString why;
    // Read only for the reason; a missing or readable note gives none and is left in place.
    readNote(provider, &why);
    if (why.isEmpty())
        return;
    const QString from = path(provider);
    // With a stamp of 42 the note goes to "….json.unreadable-42".
    const QString aside = from + QStringLiteral(".unreadable-") + QString::number(stamp);
    // A rename moves a link, FIFO or folder as it is, without opening it; QFile never renames
    // over a file already there under that name.
    QFile note(from);
    if (note.rename(aside))
        FileLog::warn(
            logcat::kSwitchJournal,
            QStringLiteral("sign-in journal could not be read (%1); set aside as %2").arg(why, aside));
    else
        FileLog::error(logcat::kSwitchJournal,
                       QStringLiteral("sign-in journal could not be read (%1) nor set aside: %2")
                           .arg(why, note.errorString()));
}

bool forget(const QString& provider, const QUuid& id)
{
    QList<Noted> ids = pendingNotes(provider);
    const qsizetype before = ids.size();
    ids.removeIf([&id](const Noted& noted) { return noted.id == id; });
    // An id that was not noted leaves the file untouched and counts as success.
    if (ids.size() == before)
        return true;
    // Forgetting the last id deletes the file through writeNote.
    return writeNote(provider, ids, nullptr);
}

} // namespace vondrel::SignInJournal
