/*
 * Writes the process log to a file through one background thread: the level functions cut each
 * message and queue it on a writer created on first use, and the worker stamps and appends lines
 * in order. Counters of submitted and handled lines let flush wait for everything queued before
 * it. The file is created private, must be a regular file, and is rotated into two numbered copies
 * past the size limit.
 */
#include "base/FileLog.h"

#include "base/UserDirs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vondrel::FileLog {

namespace {

// UTC with milliseconds, taken when the worker writes the line rather than when it was queued.
QString timestamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

class FileLogWriter {
public:
    FileLogWriter() : m_logsDir(logsDir()), m_basePath(m_logsDir + QStringLiteral("/Kestrovane-app.log"))
    {
        QFile::remove(m_logsDir + QStringLiteral("/Kestrovane.log"));
        UserDirs::ensurePrivateDir(m_logsDir); // a failure shows as a log that cannot be opened
        openHandle();
        // The banner is written before the worker starts, so until then only this thread touches
        // the descriptor.
        writeRaw(QStringLiteral("====== Kestrovane launched %1 ======\n").arg(timestamp()).toUtf8());
        m_worker = std::thread([this] { run(); });
    }

    // The worker exits only once the queue is empty, so every line queued before destruction is
    // written before join returns.
    ~FileLogWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_worker.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    QString basePath() const { return m_basePath; }

    void write(QString level, QString category, QString message)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending.push_back({std::move(level), std::move(category), std::move(message)});
            ++m_submitted;
        }
        m_wake.notify_all();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_submitted;
        // Only lines submitted before this call are awaited. Dropped lines still count as handled,
        // so a missing file never blocks here.
        m_drained.wait(lock, [&] { return m_handled >= target; });
    }

private:
    struct Line {
        QString level, category, message;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_pending.empty(); });
            if (m_pending.empty() && m_stopping)
                return;
            Line line = std::move(m_pending.front());
            m_pending.pop_front();
            // The lock is released during file work, so callers of write and flush are not held up
            // by a slow disk.
            lock.unlock();
            writeLine(line);
            lock.lock();
            ++m_handled;
            m_drained.notify_all();
        }
    }

    void writeLine(const Line& line)
    {
        const QByteArray bytes =
            (QLatin1Char('[') + timestamp() + QStringLiteral("] [") + line.level + QStringLiteral("] [") +
             line.category + QStringLiteral("] ") + line.message + QLatin1Char('\n'))
                .toUtf8();
        if (m_fd < 0)
            return;
        writeRaw(bytes);
        // Checked after the write, so a file can pass the limit by one line before it is rotated.
        if (m_bytesWritten >= quint64(RotationBytes))
            rotate();
    }

    void writeRaw(const QByteArray& bytes)
    {
        if (m_fd < 0)
            return;
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        // Partial writes resume where they stopped and interrupted calls are retried; any other
        // error abandons the rest of the line, which is then left out of the size count.
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return; // the line is dropped
            }
            p += n;
            left -= n;
        }
        m_bytesWritten += quint64(bytes.size());
    }

    void openHandle()
    {
        const QByteArray path = QFile::encodeName(m_basePath);
        m_bytesWritten = 0;
        // Non-blocking, so a FIFO in the log's place cannot hold the open (and with it the first
        // log line of the app); only a regular file, also behind a link, is ever written.
        m_fd =
            ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
        if (m_fd < 0)
            return;
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        // Counting resumes at the existing size, so bytes from earlier runs count toward rotation;
        // after the type check, blocking writes are restored.
        m_bytesWritten = quint64(st.st_size);
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    }

    void rotate()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // The oldest copy is deleted, the first moves to the second and the live file to the
        // first, keeping at most two old files. QFile::rename does not replace an existing target,
        // which is why the first is removed again before the live file moves.
        const QString one = m_basePath + QStringLiteral(".1");
        const QString two = m_basePath + QStringLiteral(".2");
        QFile::remove(two);
        if (QFile::exists(one))
            QFile::rename(one, two);
        QFile::remove(one);
        if (QFile::exists(m_basePath))
            QFile::rename(m_basePath, one);
        openHandle();
        writeRaw(QStringLiteral("====== rotated at %1 ======\n").arg(timestamp()).toUtf8());
    }

    const QString m_logsDir;
    const QString m_basePath;
    int m_fd = -1;
    quint64 m_bytesWritten = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Line> m_pending;
    quint64 m_submitted = 0;
    quint64 m_handled = 0;
    bool m_stopping = false;
    std::thread m_worker;
};

std::mutex g_sharedMutex;
// Never destroyed at exit: lines still queued at exit may be lost, as with any async log.
FileLogWriter* g_shared = nullptr;

FileLogWriter& shared()
{
    // Created under the mutex, so concurrent first calls make a single writer.
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared)
        g_shared = new FileLogWriter();
    return *g_shared;
}

QString cut(const QString& message)
{
    if (message.size() <= MaxMessageLength)
        return message;
    // Keeps MaxMessageLength UTF-16 units, one fewer if that would split a surrogate pair: a
    // 10000-unit message keeps 8192 and notes 1808 more cut.
    qsizetype keep = MaxMessageLength;
    if (message.at(keep - 1).isHighSurrogate())
        --keep;
    return message.left(keep) + QStringLiteral("… [%1 more characters cut]").arg(message.size() - keep);
}

void submit(const char* level, const QString& category, const QString& message)
{
    shared().write(QString::fromLatin1(level), category, cut(message));
}

} // namespace

void debug(const QString& category, const QString& message)
{
    submit("DEBUG", category, message);
}
void info(const QString& category, const QString& message)
{
    submit("INFO", category, message);
}
void warn(const QString& category, const QString& message)
{
    submit("WARN", category, message);
}
void error(const QString& category, const QString& message)
{
    submit("ERROR", category, message);
}

QString logFilePath()
{
    {
        std::lock_guard lock(g_sharedMutex);
        // Once a writer exists its own path is reported, so later changes to the environment do
        // not move the answer.
        if (g_shared)
            return g_shared->basePath();
    }
    return logsDir() + QStringLiteral("/Kestrovane-app.log");
}

QString logsDir()
{
    return UserDirs::xdgStateHome() + QStringLiteral("/Kestrovane");
}

void flush()
{
    std::lock_guard lock(g_sharedMutex);
    if (g_shared)
        g_shared->flush();
}

void resetForTesting()
{
    std::lock_guard lock(g_sharedMutex);
    if (g_shared) {
        g_shared->flush();
        delete g_shared;
        g_shared = nullptr;
    }
}

} // namespace vondrel::FileLog
