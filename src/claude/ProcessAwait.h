#pragma once

#include <QCoroTask>
#include <QIODevice>

class QProcess;

namespace vondrel {

// Starts `process` (program, arguments and channels already set) and resumes once it runs
// or has failed to start. QCoro's own start waits out its whole time-out on a failure.
QCoro::Task<bool> startProcess(QProcess& process, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// Resumes once the process has ended, or after `timeoutMs` (-1: never); true when it ended.
QCoro::Task<bool> waitForEnd(QProcess& process, int timeoutMs = -1);

} // namespace vondrel
