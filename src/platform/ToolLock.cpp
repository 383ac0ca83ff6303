/*
 * Takes an outside tool's lock around a login-file write in one of two ways. FolderLock retries
 * mkdir with growing pauses until it makes the folder, takes over a folder older than staleAfter
 * by removing it, or gives up at the deadline and lets the caller write without the lock. FileLock
 * opens, or creates, a lock file and polls a non-blocking flock until it gets the lock or patience
 * runs out, keeping the descriptor open while it holds it. Success shows only through held(), and
 * failures are logged through FileLog.
 */
#include "platform/ToolLock.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/StepHook.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace vondrel {

namespace {

using Clock = std::chrono::steady_clock;

// Compares the folder's modification time with the wall clock in whole seconds. If lstat fails,
// for example because the folder just vanished, the folder counts as not old and the loop goes on
// to wait and retry.
bool olderThan(const QByteArray& path, std::chrono::seconds age)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return ::time(nullptr) - st.st_mtime > age.count();
}

} // namespace

FolderLock::FolderLock(QString path, std::chrono::milliseconds patience, std::chrono::seconds staleAfter)
    : m_path(std::move(path))
{
    const QByteArray name = QFile::encodeName(m_path);
    const auto deadline = Clock::now() + patience;
    // The tool's own back-off: 100, 200, 400, 800 ms, then every second.
    std::chrono::milliseconds pause(100);
    for (;;) {
        // mkdir either creates the folder or fails, so only one caller can make it. EEXIST means
        // someone else holds the lock.
        if (::mkdir(name.constData(), 0700) == 0) {
            m_held = true;
            return;
        }
        if (errno != EEXIST) {
            FileLog::warn(logcat::kToolLock,
                          QStringLiteral("cannot create lock %1: %2").arg(m_path, qt_error_string(errno)));
            return;
        }
        // A stale lock that cannot be removed (not an empty folder) is waited out like a live one.
        if (olderThan(name, staleAfter)) {
            FileLog::warn(logcat::kToolLock, QStringLiteral("taking over stale lock ") + m_path);
            // ENOENT means another process removed the folder first. Either way mkdir is retried
            // at once, with no pause. A folder that cannot be removed falls through to waiting.
            if (::rmdir(name.constData()) == 0 || errno == ENOENT)
                continue;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            FileLog::warn(logcat::kToolLock,
                          QStringLiteral("lock %1 still held; writing without it").arg(m_path));
            return;
        }
        // With the default 2000 ms patience, the pauses are 100, 200, 400 and 800 ms, then about
        // 500 ms (the time left), after which the lock is given up. A pause never exceeds the time
        // left or 1000 ms.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}

FolderLock::~FolderLock()
{
    // The folder is removed only when this lock made it, so a failed lock never deletes another
    // process's folder.
    if (m_held)
        ::rmdir(QFile::encodeName(m_path).constData());
}

FileLock::FileLock(const QString& path, int mode, std::chrono::milliseconds patience,
                   std::chrono::milliseconds pollEvery)
{
    // Creating the lock file is a write like any other (a full disk refuses it).
    struct stat st {};
    // True only when the lock file is missing. Only creating it counts as a write step, and an
    // existing file is opened without going through the hook.
    const bool creates = ::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
    int fd = -1;
    // Setting errno to ENOSPC makes the failure path below report it as a real full disk.
    if (creates && StepHook::before("write", path))
        errno = ENOSPC;
    else
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        m_openProblem = qt_error_string(errno);
        FileLog::warn(logcat::kToolLock, QStringLiteral("cannot open lock %1: %2").arg(path, m_openProblem));
        return;
    }
    const auto deadline = Clock::now() + patience;
    for (;;) {
        // LOCK_NB keeps each try from blocking, so the wait is bounded by the deadline.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        // Any error other than EWOULDBLOCK or EINTR gives up at once. Giving up closes the
        // descriptor, so held() is false while openProblem() stays empty.
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
            FileLog::warn(logcat::kToolLock,
                          QStringLiteral("lock %1 not taken: %2").arg(path, qt_error_string(errno)));
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(pollEvery);
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

} // namespace vondrel
