/*
 * Makes awkward files for tests and drops root's permission-bypass capabilities for a while.
 * makeHostile() clears the path, then builds the kind it is asked for. WithoutPermissionOverride
 * is a scoped guard: its constructor saves the thread's effective capabilities and lowers two, and
 * its destructor puts the saved ones back. hostileKinds() lists five kinds and leaves out
 * "dangling".
 */
#include "HostileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vondrel::test {

bool makeHostile(const QString& path, const QString& kind, qint64 hugeBytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // mkfifo, link and O_EXCL creation all fail on an existing entry, so whatever is there is
    // removed first.
    QFile::remove(path);
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(native.constData(), 0600) == 0;
    if (kind == QLatin1String("endless"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("dangling"))
        return QFile::link(path + QStringLiteral(".nothing-here"), path);
    if (kind == QLatin1String("huge")) {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Extending the file with ftruncate writes no data; a hugeBytes of 0 leaves it empty.
        const bool ok = ::ftruncate(fd, hugeBytes) == 0;
        ::close(fd);
        return ok;
    }
    if (kind == QLatin1String("unreadable")) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write("{}") != 2)
            return false;
        f.close();
        // The "{}" is written before the mode drops to 000, so the file has content that only root
        // could still read.
        return ::chmod(native.constData(), 0) == 0;
    }
    return false;
}

WithoutPermissionOverride::WithoutPermissionOverride()
{
    // Without root there are no override powers to drop; m_lowered stays false and the destructor
    // does nothing.
    if (::geteuid() != 0)
        return;
    // Version 3 uses two 32-bit data words; pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // Capability sets belong to each thread: only this one is lowered.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_lowered = ::syscall(SYS_capset, &header, data) == 0;
    // waitForDone() also removes the pool's threads, so workers started later are made from this
    // thread and inherit the lowered set.
    QThreadPool::globalInstance()->waitForDone();
}

WithoutPermissionOverride::~WithoutPermissionOverride()
{
    if (!m_lowered)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    // Only the effective sets saved in the constructor are restored; the permitted set was never
    // changed, so raising them again is allowed.
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    ::syscall(SYS_capset, &header, data);
    QThreadPool::globalInstance()->waitForDone();
}

QStringList hostileKinds()
{
    return {QStringLiteral("fifo"), QStringLiteral("endless"), QStringLiteral("folder"),
            QStringLiteral("huge"), QStringLiteral("unreadable")};
}

} // namespace vondrel::test
