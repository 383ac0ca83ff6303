#include "platform/PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace vondrel::PrivateFile {

namespace {

bool fail(WriteError* error, const char* step, int code)
{
    if (error)
        *error = {QLatin1String(step), QString::fromLocal8Bit(std::strerror(code ? code : EIO))};
    return false;
}

} // namespace

bool writeAtomically(const QString& path, const QByteArray& content, WriteError* error, Options options)
{
    QFileInfo info(path);
    if (options.throughSymlink && info.isSymLink())
        info = QFileInfo(info.symLinkTarget());
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    QByteArray tmp = target + ".tmp-XXXXXX";
    // mkostemp creates the file 0600 and exclusively, so the content is never readable by others.
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, "create", errno);
    const auto abandon = [&](const char* step, int code) {
        ::close(fd);
        ::unlink(tmp.constData());
        return fail(error, step, code);
    };
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon("write", n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (options.durable && ::fsync(fd) != 0)
        return abandon("fsync", errno);
    ::close(fd);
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

} // namespace vondrel::PrivateFile
