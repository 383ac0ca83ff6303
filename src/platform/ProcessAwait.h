#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QIODevice>
#include <QMetaObject>

class QProcess;

namespace vondrel {

// Makes the child lead a process group of its own, so that ending it on a time-out or a
// cancel also ends what it started (a login shell's commands, a tool's helpers); the quit
// ends the group while it runs (ToolProcessGroups). Call before starting the process.
void startInOwnProcessGroup(QProcess& process);
// Sends `signal` to the whole group the child leads; nothing when it is not running.
void signalProcessGroup(const QProcess& process, int signal);

// Starts `process` (program, arguments and channels already set) and resumes once it runs
// or has failed to start. QCoro's own start waits out its whole time-out on a failure, and
// its signal awaiter must not be given signals with a private argument (`started`,
// `stateChanged`), so this listens with plain connections and resumes from the event loop.
QCoro::Task<bool> startProcess(QProcess& process, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// Resumes once the process has ended, or after `timeoutMs` (-1: never); true when it ended.
QCoro::Task<bool> waitForEnd(QProcess& process, int timeoutMs = -1);

// Ends the group with SIGTERM, then SIGKILL after `graceMs`, and waits for the child.
QCoro::Task<void> endProcessGroup(QProcess& process, int graceMs = 200);

// Takes the process's standard output as it comes (both channels when they are merged), up
// to `limit` bytes. Past that nothing more is kept and the group gets SIGKILL: a tool that
// floods its output must neither fill memory nor run on. Create it before the process starts
// and let it go before the process.
class CappedOutput {
public:
    CappedOutput(QProcess& process, qint64 limit);
    ~CappedOutput();
    CappedOutput(const CappedOutput&) = delete;
    CappedOutput& operator=(const CappedOutput&) = delete;

    // All that was kept, once the process has ended; empty after an overflow.
    QByteArray take();
    bool overflowed() const { return m_overflowed; }
    qint64 limit() const { return m_limit; }

private:
    void collect();

    QProcess& m_process;
    const qint64 m_limit;
    QByteArray m_bytes;
    bool m_overflowed = false;
    QMetaObject::Connection m_connection;
};

} // namespace vondrel
