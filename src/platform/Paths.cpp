/*
 * Builds the app's file locations from the home folder, the XDG variables and the build's group id
 * at each call, and removes or recreates a sign-in folder. Most functions forward to UserDirs or
 * FileLog. removeSignInFolder deletes a tree using lstat, so links are removed and never followed,
 * and makeSignInFolder calls it before creating the folder afresh with owner-only access.
 */
#include "platform/Paths.h"

#include "base/FileLog.h"
#include "base/UserDirs.h"
#include "platform/BuildInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel::Paths {

QString home()
{
    return UserDirs::home();
}

QString userName()
{
    // The password database's name comes first; USER is used only when the entry or its name is
    // missing.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString xdgConfigHome()
{
    return UserDirs::xdgConfigHome();
}

QString xdgDataHome()
{
    return UserDirs::xdgDataHome();
}

QString xdgStateHome()
{
    return UserDirs::xdgStateHome();
}

QString tempDir()
{
    return UserDirs::tempDir();
}

QString logsDir()
{
    return FileLog::logsDir();
}

QString appDataDir()
{
    return xdgDataHome() + QStringLiteral("/Kestrovane");
}

QString applicationSupportDir()
{
    return xdgConfigHome();
}

QString defaultsFile()
{
    return xdgConfigHome() + QStringLiteral("/Kestrovane/defaults.json");
}

QString appGroupDir()
{
    const QString id = QString::fromUtf8(BuildInfo::appGroupId);
    // An empty group id gives an empty path, never the data folder itself.
    if (id.isEmpty())
        return {};
    return xdgDataHome() + QLatin1Char('/') + id;
}

QString autostartDir()
{
    return xdgConfigHome() + QStringLiteral("/autostart");
}

QStringList xdgApplicationDirs()
{
    QStringList dirs{xdgDataHome() + QStringLiteral("/applications")};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS takes the usual default.
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative entries are dropped: "share:/opt/x/" adds only /opt/x/applications.
        if (QDir::isAbsolutePath(d))
            dirs << QDir::cleanPath(d) + QStringLiteral("/applications");
    }
    return dirs;
}

bool ensurePrivateDir(const QString& path)
{
    return UserDirs::ensurePrivateDir(path);
}

bool ensureDir(const QString& path)
{
    return UserDirs::ensureDir(path);
}

namespace {

// Removes the entry and, for a folder that is no link, all below it first. The walk goes on
// past a failure, so as much as possible goes; the first failure is kept in `problem`.
bool removeEntry(const QString& path, QString& problem)
{
    const QByteArray native = QFile::encodeName(path);
    // Keeps only the first failure's path and error text, and returns false so each || chain below
    // ends as a failure.
    const auto failed = [&path, &problem] {
        if (problem.isEmpty())
            problem = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    struct stat st {};
    // A path already gone counts as removed.
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT || failed();
    if (!S_ISDIR(st.st_mode))
        return ::unlink(native.constData()) == 0 || errno == ENOENT || failed();
    bool emptied = true;
    const QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        emptied = removeEntry(path + QLatin1Char('/') + name, problem) && emptied;
    // The folder itself is tried only when every child went.
    return emptied && (::rmdir(native.constData()) == 0 || errno == ENOENT || failed());
}

} // namespace

Removal removeSignInFolder(const QString& path, QString* problem)
{
    const QFileInfo info(path);
    // A dangling link does not exist by this test but is still something to remove.
    if (!info.exists() && !info.isSymLink())
        return Removal::nothingThere;
    QString why;
    if (removeEntry(path, why))
        return Removal::removed;
    if (problem)
        *problem = why.isEmpty() ? path + QStringLiteral(": not removed") : why;
    return Removal::failed;
}

bool makeSignInFolder(const QString& path)
{
    // Its result is ignored: anything left over makes the mkdir below fail instead.
    removeSignInFolder(path);
    if (!ensurePrivateDir(QFileInfo(path).absolutePath()))
        return false;
    // mkdir fails on anything that came back meanwhile, so nobody else's folder is used.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0;
}

} // namespace vondrel::Paths
