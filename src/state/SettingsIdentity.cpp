#include "state/SettingsIdentity.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/BoundedFile.h"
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

// The identity kept beside the settings; empty when there is none, it cannot be read, or it
// was made for another folder (the folder was copied or moved).
QString identityBeside(const UserDefaults& defaults)
{
    const QString folder = settingsFolder(defaults);
    const BoundedFile::Result file =
        BoundedFile::read(QDir(folder).filePath(SettingsIdentity::fileName), BoundedFile::Limit::config);
    if (!file.ok())
        return {};
    const QJsonObject o = QJsonDocument::fromJson(file.bytes).object();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || o.value(folderMember).toString() != canonical)
        return {};
    return o.value(identityMember).toString();
}

bool writeIdentityBeside(const UserDefaults& defaults, const QString& identity, QString& why)
{
    const QString folder = settingsFolder(defaults);
    if (!Paths::ensurePrivateDir(folder)) {
        why = QStringLiteral("could not create the folder ") + folder;
        return false;
    }
    const QJsonObject o{{identityMember, identity}, {folderMember, QFileInfo(folder).canonicalFilePath()}};
    PrivateFile::WriteError error;
    if (PrivateFile::writeAtomically(QDir(folder).filePath(SettingsIdentity::fileName),
                                     QJsonDocument(o).toJson(QJsonDocument::Compact), &error))
        return true;
    why = error.text();
    return false;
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
    const QString beside = identityBeside(defaults);
    const QString inFile = defaults.string(key);
    // A file moved aside as corrupt took its copy of the identity along; the one beside stays.
    const bool movedAside = !defaults.movedAsidePath().isEmpty();
    if (!beside.isEmpty() && (beside == inFile || movedAside)) {
        // Written now: a run that saves nothing must not leave the next start without a file.
        if (inFile != beside)
            defaults.setValueWithNextSave(key, beside);
        return beside;
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString why;
    if (!writeIdentityBeside(defaults, made, why)) {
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

} // namespace vondrel::state
