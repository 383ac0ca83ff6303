/*
 * Starts child processes as leaders of their own process groups, awaits their start and end from
 * coroutines, and caps how much standard output is kept. startInOwnProcessGroup has the child call
 * setpgid(0, 0), so its pid is also its group id, and keeps that id in ToolProcessGroups from
 * `started` until `finished` or destruction. signalProcessGroup sends to the negated pid, which
 * names that group. endProcessGroup sends SIGTERM, then SIGKILL, waiting through waitForEnd after
 * each. CappedOutput drains standard output on each readyRead and, once the total would pass the
 * limit, drops what it kept and kills the group.
 */
#include "platform/ProcessAwait.h"

#include "platform/ToolProcessGroups.h"

#include <QCoroSignal>
#include <QProcess>

#include <chrono>
#include <coroutine>
#include <csignal>
#include <memory>
#include <unistd.h>
#include <utility>

namespace vondrel {

namespace {

// Resumes on the next event-loop turn after `started` or a failed start, never inside the
// process's own signal emission, so the caller may destroy the process at once.
struct StartAwaiter {
    QProcess* process;
    QMetaObject::Connection started;
    QMetaObject::Connection failed;

    // A start that already ended inside `start()`, such as a failure found at once, needs no
    // suspension.
    bool await_ready() const noexcept { return process->state() != QProcess::Starting; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // `this` stays valid because the awaiter lives in startProcess's coroutine frame until it
        // resumes. Both connections are cut first, so a later `errorOccurred` after `started`
        // cannot resume the coroutine a second time.
        auto resume = [this, handle] {
            QObject::disconnect(started);
            QObject::disconnect(failed);
            QMetaObject::invokeMethod(
                process, [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        started = QObject::connect(process, &QProcess::started, process, resume);
        failed = QObject::connect(process, &QProcess::errorOccurred, process,
                                  [resume](QProcess::ProcessError error) {
                                      // Only FailedToStart ends the wait; the other errors come
                                      // from a process that has already started.
                                      if (error == QProcess::FailedToStart)
                                          resume();
                                  });
    }
    void await_resume() const noexcept {}
};

} // namespace

void startInOwnProcessGroup(QProcess& process)
{
    // Runs in the child between fork and exec, so the group exists before the program runs.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // Noted while it runs, so a quit ends the group too.
    auto leader = std::make_shared<qint64>(0);
    QObject::connect(&process, &QProcess::started, &process, [&process, leader] {
        *leader = process.processId();
        ToolProcessGroups::add(*leader);
    });
    // Exchanging with 0 means only the first of `finished` and `destroyed` removes the group; the
    // second finds 0 and does nothing.
    const auto forget = [leader] {
        if (*leader > 0)
            ToolProcessGroups::remove(std::exchange(*leader, 0));
    };
    QObject::connect(&process, &QProcess::finished, &process, forget);
    QObject::connect(&process, &QObject::destroyed, forget);
}

void signalProcessGroup(const QProcess& process, int signal)
{
    const qint64 pid = process.processId();
    // A pid of 0 means the process has not started.
    if (pid <= 0 || process.state() == QProcess::NotRunning)
        return;
    // The group may not exist yet in the instant after the fork: then the child alone.
    if (::kill(-pid_t(pid), signal) != 0)
        ::kill(pid_t(pid), signal);
}

QCoro::Task<bool> startProcess(QProcess& process, QIODevice::OpenMode mode)
{
    process.start(mode);
    StartAwaiter awaiter{&process, {}, {}};
    co_await awaiter;
    // True also when the process started and has already exited; only a failed start gives false.
    co_return !(process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart);
}

QCoro::Task<bool> waitForEnd(QProcess& process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        co_return true;
    // The result is empty when the time-out passes first.
    auto finished = qCoro(&process, &QProcess::finished, std::chrono::milliseconds(timeoutMs));
    const auto ended = co_await finished;
    // The state check also counts a process that stopped running while no `finished` was received
    // in time.
    co_return ended.has_value() || process.state() == QProcess::NotRunning;
}

QCoro::Task<void> endProcessGroup(QProcess& process, int graceMs)
{
    // The wait can last up to twice `graceMs`: with the default 200, about 400 ms before SIGKILL
    // has been waited out.
    signalProcessGroup(process, SIGTERM);
    auto terminated = waitForEnd(process, graceMs);
    if (co_await terminated)
        co_return;
    signalProcessGroup(process, SIGKILL);
    auto killed = waitForEnd(process, graceMs);
    co_await killed;
}

CappedOutput::CappedOutput(QProcess& process, qint64 limit) : m_process(process), m_limit(limit)
{
    // The destructor cuts this connection, because its context is the process, not this object,
    // and it would otherwise call a destroyed collector.
    m_connection =
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] { collect(); });
}

CappedOutput::~CappedOutput()
{
    QObject::disconnect(m_connection);
}

void CappedOutput::collect()
{
    // Read even after an overflow, so QProcess's own buffer keeps being emptied.
    const QByteArray chunk = m_process.readAllStandardOutput();
    if (m_overflowed)
        return;
    // With a limit of 100, 80 bytes held and a chunk of 30, the total of 110 overflows; exactly
    // 100 is still kept.
    if (m_bytes.size() + chunk.size() > m_limit) {
        m_overflowed = true;
        m_bytes = QByteArray();
        signalProcessGroup(m_process, SIGKILL);
        return;
    }
    m_bytes += chunk;
}

QByteArray CappedOutput::take()
{
    // Collects what is still buffered, since `finished` can arrive before the last readyRead is
    // handled. A second call returns only what came after the first.
    collect();
    return m_overflowed ? QByteArray() : std::exchange(m_bytes, {});
}

} // namespace vondrel
