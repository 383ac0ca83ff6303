#include "platform/PrivateFile.h"

#include "platform/StepHook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel::PrivateFile {

namespace {

bool fail(WriteError* error, const char* step, int code)
{
    if (error)
        *error = {QLatin1String(step), QString::fromLocal8Bit(std::strerror(code ? code : EIO))};
    return false;
}

// Follows a chain of links to the name it ends at, which may not exist yet.
std::optional<QString> finalTarget(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        const QByteArray native = QFile::encodeName(current);
        QByteArray buffer(4096, '\0');
        const ssize_t n = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
        if (n < 0 || n >= buffer.size())
            return std::nullopt;
        buffer.truncate(n);
        const QString next = QFile::decodeName(buffer);
        current = QFileInfo(next).isAbsolute()
                      ? QDir::cleanPath(next)
                      : QDir::cleanPath(info.absolutePath() + QLatin1Char('/') + next);
    }
    return std::nullopt;
}

} // namespace

std::optional<DanglingLink> linkToNothing(const QString& path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (;;) {
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0) {
            // What stands here decides: a folder or file below which the rest is simply not
            // there yet, a link that leads somewhere, or one that leads nowhere.
            if (!S_ISLNK(st.st_mode) || ::stat(native.constData(), &st) == 0 || errno != ENOENT)
                return std::nullopt;
            const std::optional<QString> target = finalTarget(current);
            if (!target)
                return std::nullopt;
            return DanglingLink{current, *target};
        }
        if (errno != ENOENT)
            return std::nullopt;
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current)
            return std::nullopt;
        current = parent;
    }
}

QString DanglingLink::text() const
{
    return QStringLiteral("%1 is a link to %2, which does not exist").arg(link, target);
}

bool writeAtomically(const QString& path, const QByteArray& content, WriteError* error, Options options)
{
    return writeAtomically(
        path, [&](const Sink& sink) { return sink(std::string_view(content.constData(), size_t(content.size()))); },
        error, options);
}

bool writeAtomically(const QString& path, const std::function<bool(const Sink&)>& produce, WriteError* error,
                     Options options)
{
    QFileInfo info(path);
    if (options.throughSymlink && info.isSymLink()) {
        // A link is written through only to a regular file: never over a device, FIFO or
        // folder it happens to point at, and never to make a file where it leads to nothing
        // (a synced or mounted place not there yet would get a file of ours in its place).
        const std::optional<QString> target = finalTarget(path);
        if (!target)
            return fail(error, "target", ELOOP);
        struct stat st {};
        if (::lstat(QFile::encodeName(*target).constData(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return fail(error, "target", errno);
            if (error)
                *error = {QStringLiteral("target"), DanglingLink{info.absoluteFilePath(), *target}.text()};
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            if (error)
                *error = {QStringLiteral("target"), QStringLiteral("%1 is not a regular file").arg(*target)};
            return false;
        }
        info = QFileInfo(*target);
    }
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    const QByteArray tmp = dir + "/." + QFile::encodeName(info.fileName()) + ".kestrovane-" +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    if (StepHook::before("write", info.absoluteFilePath()))
        return fail(error, "write", ENOSPC);
    // Created 0600 and exclusively, so the content is never readable by others.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(error, "create", errno);
    const auto abandon = [&](const char* step, int code) {
        ::close(fd);
        ::unlink(tmp.constData());
        return fail(error, step, code);
    };
    int writeError = 0;
    const Sink sink = [&](std::string_view piece) {
        writeError = writeAll(fd, piece);
        return writeError == 0;
    };
    if (!produce(sink))
        return abandon("write", writeError ? writeError : ECANCELED);
    if (options.durable && ::fsync(fd) != 0)
        return abandon("fsync", errno);
    ::close(fd);
    StepHook::before("rename", info.absoluteFilePath());
    if (::rename(tmp.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(tmp.constData());
        return fail(error, "rename", code);
    }
    // The rename itself survives a crash only once the folder is flushed too.
    if (options.durable) {
        if (const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return true;
}

int writeAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += size_t(n);
    }
    return 0;
}

bool remove(const QString& path, WriteError* error)
{
    StepHook::before("remove", path);
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    return fail(error, "remove", errno);
}

bool isTemporaryName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\..+\\.kestrovane-[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(fileName).hasMatch();
}

int removeStaleTemporaries(const QString& dir)
{
    int removed = 0;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isTemporaryName(name))
            continue;
        const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name);
        struct stat st {};
        // lstat: a link named like a temporary file is left alone, and so is what it points to.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace vondrel::PrivateFile
