#pragma once

#include <QCoroTask>
#include <QIODevice>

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

} // namespace vondrel
