/*
 * Replaces a file by writing a private temporary file beside it, flushing it, renaming it over the
 * target and then flushing the folder. The two local helpers turn the current errno into a message
 * and report failures through the optional error string. Every failure after the temporary file
 * exists unlinks it, so no temporary is left behind and the target keeps its old content.
 */
#include "claude/PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace vondrel::PrivateFile {

namespace {

// Reads errno at once, so it must be called before any close or unlink that could change it.
QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Always returns false, so a failing step can report and return in one statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool writeAtomically(const QString& path, const QByteArray& content, QString* error)
{
    const QFileInfo info(path);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    // The temporary name sits in the target's own folder, so the rename below stays within one
    // file system; mkostemp replaces the six X characters in place.
    QByteArray tmp = QFile::encodeName(info.absoluteFilePath()) + ".tmp-XXXXXX";
    // mkstemp creates the file 0600, so the content is never readable by others.
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, errnoText("create"));
    qsizetype done = 0;
    // write may store only part of the buffer, so the loop resumes from the count written so far.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return is treated as a failure too; otherwise the loop could spin without making
        // progress.
        if (n <= 0) {
            const QString why = errnoText("write");
            ::close(fd);
            ::unlink(tmp.constData());
            return fail(error, why);
        }
        done += n;
    }
    // The content must be on disk before the name points to it, or a crash could leave the new
    // name with empty or partial content.
    if (::fsync(fd) != 0) {
        const QString why = errnoText("fsync");
        ::close(fd);
        ::unlink(tmp.constData());
        return fail(error, why);
    }
    ::close(fd);
    if (::rename(tmp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const QString why = errnoText("rename");
        ::unlink(tmp.constData());
        return fail(error, why);
    }
    // The rename itself survives a crash only once the folder is flushed too.
    if (const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace vondrel::PrivateFile
