/*
 * Reads files only within a size limit and without blocking on FIFOs. open checks the path through
 * the open descriptor and returns it in an Opened that closes it when destroyed. read builds on
 * open and reads until end of file, refusing content that has grown past the limit. Each failure
 * comes back as a Result whose status gives the kind and whose error names the path.
 */
#include "platform/BoundedFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vondrel::BoundedFile {

namespace {

Result failure(Result::Status status, QString error)
{
    Result r;
    r.status = status;
    r.error = std::move(error);
    return r;
}

QString systemReason(int code)
{
    // A zero errno would yield a success message, so EIO's text is used instead.
    return QString::fromLocal8Bit(std::strerror(code ? code : EIO));
}

Result tooLarge(const QString& path, qint64 limit)
{
    return failure(Result::Status::tooLarge,
                   QStringLiteral("%1 is larger than %2 bytes and was not read").arg(path).arg(limit));
}

} // namespace

Opened open(const QString& path, qint64 limit)
{
    Opened opened;
    // opened.fd is set before the later checks, so on those failures the returned Opened still
    // owns the descriptor and closes it.
    const auto fail = [&opened](Result r) {
        opened.result = std::move(r);
        return std::move(opened);
    };
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return fail(failure(Result::Status::missing, QStringLiteral("no file named")));
    // Non-blocking so that a FIFO cannot hold the open; the kind is checked on the open file,
    // so a file swapped in between cannot slip past.
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT)
            return fail(failure(Result::Status::missing, path + QStringLiteral(" does not exist")));
        // Opening some kinds of file, such as a socket, fails with ENXIO, so this is reported as
        // notRegular rather than unreadable.
        if (code == ENXIO)
            return fail(failure(Result::Status::notRegular, path + QStringLiteral(" is not a regular file")));
        return fail(failure(Result::Status::unreadable,
                            QStringLiteral("%1 cannot be read: %2").arg(path, systemReason(code))));
    }
    opened.fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(failure(Result::Status::unreadable,
                            QStringLiteral("%1 cannot be read: %2").arg(path, systemReason(errno))));
    if (!S_ISREG(st.st_mode))
        return fail(failure(Result::Status::notRegular, path + QStringLiteral(" is not a regular file")));
    // This checks the size seen at the open; read checks again for growth while it reads.
    if (st.st_size > limit)
        return fail(tooLarge(path, limit));
    opened.size = st.st_size;
    opened.result.status = Result::Status::ok;
    return opened;
}

Opened::~Opened()
{
    if (fd >= 0)
        ::close(fd);
}

// Setting other.fd to -1 means only the new Opened closes the descriptor.
Opened::Opened(Opened&& other) noexcept
    : result(std::move(other.result)), fd(std::exchange(other.fd, -1)), size(other.size)
{
}

Result read(const QString& path, qint64 limit, qsizetype padding)
{
    Opened opened = open(path, limit);
    // On failure the Opened's destructor closes any descriptor it holds.
    if (!opened.result.ok())
        return std::move(opened.result);
    const int fd = opened.fd;
    const qint64 size = opened.size;

    // The file may grow after the fstat; reading one byte past the limit tells.
    QByteArray bytes;
    // The reservation includes padding, so spare room can follow the content.
    bytes.reserve(qsizetype(std::min<qint64>(size, limit)) + 1 + padding);
    bytes.resize(qsizetype(std::min<qint64>(size, limit)) + 1);
    qint64 total = 0;
    for (;;) {
        // For size 100 and limit 4096: the first buffer is 101 bytes. If the file grew and fills
        // it, the buffer grows to min(4097, max(202, 4096)) = 4096, then to 4097. Filling those
        // 4097 bytes means total > limit, so the read is refused.
        if (total == bytes.size()) {
            if (total > limit)
                return tooLarge(path, limit);
            bytes.resize(qsizetype(std::min<qint64>(limit + 1, std::max<qint64>(total * 2, 4096))));
        }
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(Result::Status::unreadable,
                           QStringLiteral("%1 cannot be read: %2").arg(path, systemReason(errno)));
        if (n == 0)
            break;
        total += n;
    }
    if (total > limit)
        return tooLarge(path, limit);
    // Cuts the buffer down to the bytes actually read.
    bytes.truncate(qsizetype(total));
    Result r;
    r.status = Result::Status::ok;
    r.bytes = std::move(bytes);
    return r;
}

} // namespace vondrel::BoundedFile
