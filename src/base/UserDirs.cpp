#include "base/UserDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel::UserDirs {

namespace {

QString envPath(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // XDG says relative values are invalid and must be ignored.
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return {};
    return QDir::cleanPath(value);
}

} // namespace

QString home()
{
    const QString h = envPath("HOME");
    if (!h.isEmpty())
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return QString::fromLocal8Bit(pw->pw_dir);
    return QDir::rootPath();
}

QString xdgConfigHome()
{
    const QString v = envPath("XDG_CONFIG_HOME");
    return v.isEmpty() ? home() + QStringLiteral("/.config") : v;
}

QString xdgDataHome()
{
    const QString v = envPath("XDG_DATA_HOME");
    return v.isEmpty() ? home() + QStringLiteral("/.local/share") : v;
}

QString xdgStateHome()
{
    const QString v = envPath("XDG_STATE_HOME");
    return v.isEmpty() ? home() + QStringLiteral("/.local/state") : v;
}

QString tempDir()
{
    const QString v = envPath("TMPDIR");
    return v.isEmpty() ? QStringLiteral("/tmp") : v;
}

bool ensurePrivateDir(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        // Parents are ordinary folders; the folder itself is never open to others, not even
        // for a moment.
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::stat(native.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode))
        return false;
    // One left open to the group or others (made by hand or by an older version) is closed.
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace vondrel::UserDirs
