#include "widget/WidgetSnapshotReader.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel::WidgetSnapshotReader {

namespace {

std::optional<QByteArray> readRegularFile(const QString& path)
{
    // Non-blocking, so a FIFO put in the file's place cannot stall the host on open.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxBytes) {
        QByteArray bytes;
        bytes.resize(kMaxBytes + 1);
        qint64 total = 0;
        bool failed = false;
        // Read to the end even if the size changed since fstat, but never past the limit.
        while (total <= kMaxBytes) {
            const ssize_t n = ::read(fd, bytes.data() + total, size_t(kMaxBytes + 1 - total));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            total += n;
        }
        if (!failed && total <= kMaxBytes) {
            bytes.truncate(total);
            result = bytes;
        }
    }
    ::close(fd);
    return result;
}

} // namespace

std::optional<WidgetData> loadFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const auto bytes = readRegularFile(path);
    if (!bytes)
        return std::nullopt;
    return WidgetData::decode(*bytes);
}

std::optional<WidgetData> load(const WidgetChannel& channel)
{
    return loadFile(channel.filePath());
}

} // namespace vondrel::WidgetSnapshotReader
