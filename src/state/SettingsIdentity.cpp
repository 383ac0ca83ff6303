#include "state/SettingsIdentity.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/BoundedFile.h"
#include "platform/CopyOwner.h"
#include "platform/FolderPresence.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace vondrel::state {

namespace {

const QString identityMember = QStringLiteral("identity");
const QString folderMember = QStringLiteral("folder");

QString settingsFolder(const UserDefaults& defaults)
{
    return QFileInfo(defaults.path()).absolutePath();
}

// The identity kept beside the settings; none when there is none, it cannot be read, or it was
// made for another folder that is still there (the folder was copied). A folder moved away
// from a place now gone keeps it, so a removal there still takes the copies its list names.
struct IdentityBeside {
    QString identity;
    QString movedFrom;
    BoundedFile::Result file;
};

IdentityBeside identityBeside(const UserDefaults& defaults)
{
    const QString folder = settingsFolder(defaults);
    IdentityBeside beside;
    beside.file =
        BoundedFile::read(QDir(folder).filePath(SettingsIdentity::fileName), BoundedFile::Limit::config);
    if (!beside.file.ok())
        return beside;
    const QJsonObject o = QJsonDocument::fromJson(beside.file.bytes).object();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString madeFor = o.value(folderMember).toString();
    if (canonical.isEmpty() || madeFor.isEmpty())
        return beside;
    // The same folder reached another way (moved, with a link left in its place) is the same
    // settings.
    if (madeFor != canonical) {
        const QString madeForNow = QFileInfo(madeFor).canonicalFilePath();
        if (!madeForNow.isEmpty() && madeForNow != canonical)
            return beside;
        beside.movedFrom = madeFor;
    }
    beside.identity = o.value(identityMember).toString();
    return beside;
}

// Kept beside the file from now on, rewritten with each save's count.
void keepIdentityBeside(UserDefaults& defaults, const BoundedFile::Result& read, const QString& identity)
{
    const QString folder = settingsFolder(defaults);
    UserDefaults::Beside beside;
    beside.fileName = SettingsIdentity::fileName;
    if (read.ok())
        beside.read = read.bytes;
    beside.unread = !read.ok() && !read.missing();
    beside.content = [identity, folder] {
        const QJsonObject o{{identityMember, identity},
                            {folderMember, QFileInfo(folder).canonicalFilePath()}};
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    defaults.keepBeside(std::move(beside));
}

} // namespace

QString SettingsIdentity::adopt(UserDefaults& defaults)
{
    if (defaults.savesSuspended()) {
        FileLog::warn(logcat::kAppState,
                      QStringLiteral("[init] Stored logins are kept for no settings in this "
                                     "run: the settings file could not be read"));
        return {};
    }
    const IdentityBeside beside = identityBeside(defaults);
    const QString inFile = defaults.string(key);
    // A file moved aside as corrupt took its copy of the identity along; the one beside stays.
    // A file put back from a backup keeps it too: its list may lack accounts added since, but
    // no copy goes for want of a list that names it.
    const bool movedAside = !defaults.movedAsidePath().isEmpty();
    if (!beside.identity.isEmpty() && (beside.identity == inFile || movedAside)) {
        keepIdentityBeside(defaults, beside.file, beside.identity);
        if (!beside.movedFrom.isEmpty()) {
            FileLog::info(logcat::kAppState,
                          QStringLiteral("[init] The settings moved here from %1; they keep their identity")
                              .arg(beside.movedFrom));
            // Beside now, naming this folder: a copy made of it later is new settings.
            QString why;
            if (!defaults.writeBeside(&why))
                FileLog::warn(logcat::kAppState,
                              QStringLiteral("[init] The settings' identity could not be written beside "
                                             "them (%1); the next start looks again")
                                  .arg(why));
        }
        // Written now: a run that saves nothing must not leave the next start without a file.
        if (inFile != beside.identity)
            defaults.setValueWithNextSave(key, beside.identity);
        return beside.identity;
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    keepIdentityBeside(defaults, beside.file, made);
    // Beside first: a run cut short before the file names it leaves the two apart, which the
    // next start reads as new settings again.
    QString why;
    if (!defaults.writeBeside(&why)) {
        FileLog::error(
            logcat::kAppState,
            QStringLiteral("[init] Stored logins are kept for no settings in this run: the settings' "
                           "identity could not be written (%1)")
                .arg(why));
        defaults.setValueWithNextSave(key, QString());
        return {};
    }
    // The copies stored for the identity before, if any, are never removed for lack of a holder.
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[init] The settings have a new identity: %1")
                      .arg(defaults.foundNoFile() ? QStringLiteral("no settings file was read")
                           : inFile.isEmpty()     ? QStringLiteral("none was kept in the file")
                                                  : QStringLiteral("the one beside differs")));
    // Saved now, so a login stored in this run is known as these settings' at the next start
    // even when no other save gets through; quietly, as a save that fails is shown by the
    // first save of the user's.
    defaults.setValueWithNextSave(key, made);
    return made;
}

QString SettingsIdentity::of(const UserDefaults& defaults)
{
    return defaults.string(key);
}

CopyOwner::Owner SettingsIdentity::owner(const UserDefaults& defaults)
{
    const QString identity = of(defaults);
    if (identity.isEmpty())
        return {};
    const QString folder = QFileInfo(settingsFolder(defaults)).canonicalFilePath();
    return {identity, folder, FolderPresence::deviceOf(folder)};
}

namespace {

// What the settings file or the identity beside it in `folder` names: none when neither is
// there, nullopt when one cannot be read.
std::optional<QStringList> identitiesIn(const QString& folder, const QString& settingsFileName)
{
    QStringList named;
    const BoundedFile::Result beside =
        BoundedFile::read(QDir(folder).filePath(SettingsIdentity::fileName), BoundedFile::Limit::config);
    if (!beside.ok() && !beside.missing())
        return std::nullopt;
    if (beside.ok())
        named.append(QJsonDocument::fromJson(beside.bytes).object().value(identityMember).toString());
    const BoundedFile::Result file =
        BoundedFile::read(QDir(folder).filePath(settingsFileName), BoundedFile::Limit::defaults);
    if (!file.ok() && !file.missing())
        return std::nullopt;
    if (file.ok()) {
        const QJsonDocument doc = QJsonDocument::fromJson(file.bytes);
        // Cut short or not yet whole: what it names cannot be told.
        if (!doc.isObject())
            return std::nullopt;
        named.append(doc.object().value(SettingsIdentity::key).toString());
    }
    return named;
}

} // namespace

QString SettingsIdentity::stillThere(const CopyOwner::Owner& owner, const QString& settingsFileName)
{
    // Not known where they are kept (an older mark): nobody can tell they are gone.
    if (owner.folder.isEmpty())
        return QStringLiteral("settings %1 hold it too, kept where it is not known").arg(owner.identity);
    switch (FolderPresence::of(owner.folder, owner.device)) {
    case FolderPresence::State::gone:
        return {};
    case FolderPresence::State::unknown:
        return QStringLiteral("the settings in %1 hold it too, on a volume that is not there now")
            .arg(owner.folder);
    case FolderPresence::State::there:
        break;
    }
    const std::optional<QStringList> named =
        identitiesIn(owner.folder, settingsFileName);
    if (!named)
        return QStringLiteral("the settings in %1 hold it too, and could not be read").arg(owner.folder);
    if (!named->contains(owner.identity))
        return {}; // other settings took the folder
    return QStringLiteral("the settings in %1 hold it too").arg(owner.folder);
}

} // namespace vondrel::state
