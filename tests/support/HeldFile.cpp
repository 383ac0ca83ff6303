#include "HeldFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel::test {

HeldFile::HeldFile(QString path) : m_path(std::move(path))
{
    m_made = QDir().mkpath(QFileInfo(m_path).absolutePath()) &&
             ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
}

HeldFile::~HeldFile()
{
    if (m_writer >= 0)
        ::close(m_writer);
    if (!m_made)
        return;
    // Opened for both ends, the pipe never blocks: a reader waiting in its open comes through,
    // and, once the pipe is gone, finds its end.
    const QByteArray native = QFile::encodeName(m_path);
    const int both = ::open(native.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ::unlink(native.constData());
    if (both >= 0)
        ::close(both);
}

bool HeldFile::reached()
{
    // Opening the writing end without a reader fails at once (ENXIO) instead of waiting.
    if (m_writer < 0 && m_made)
        m_writer = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return m_writer >= 0;
}

bool HeldFile::release(const QByteArray& content)
{
    if (m_writer < 0)
        return false;
    // The reader drains what does not fit in the pipe at once.
    ::fcntl(m_writer, F_SETFL, ::fcntl(m_writer, F_GETFL) & ~O_NONBLOCK);
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(m_writer, content.constData() + written, size_t(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(m_writer);
    m_writer = -1;
    return written == content.size();
}

} // namespace vondrel::test
