#include "base/UserDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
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

namespace {

enum class Existing { keepMode, makePrivate };

bool ensureDirectory(const QString& path, Existing existing)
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
    if (existing == Existing::keepMode || (st.st_mode & 0077) == 0)
        return true;
    // One left open to the group or others (made by hand or by an older version) is closed,
    // but only the folder itself: through a link it would be someone else's.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR;
    const bool closed = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return closed;
}

} // namespace

bool ensurePrivateDir(const QString& path)
{
    return ensureDirectory(path, Existing::makePrivate);
}

bool ensureDir(const QString& path)
{
    return ensureDirectory(path, Existing::keepMode);
}

} // namespace vondrel::UserDirs
