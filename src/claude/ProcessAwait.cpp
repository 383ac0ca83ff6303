/*
 * Coroutine helpers that await a QProcess's start and end through its signals instead of blocking
 * the thread.
 */
#include "claude/ProcessAwait.h"

#include <QCoroSignal>
#include <QProcess>

#include <chrono>

namespace vondrel {

QCoro::Task<bool> startProcess(QProcess& process, QIODevice::OpenMode mode)
{
    process.start(mode);
    while (process.state() == QProcess::Starting) {
        auto changed = qCoro(&process, &QProcess::stateChanged);
        co_await changed;
    }
    // A process that started and already ended still counts as started; only FailedToStart gives
    // false.
    co_return !(process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart);
}

QCoro::Task<bool> waitForEnd(QProcess& process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        co_return true;
    auto finished = qCoro(&process, &QProcess::finished, std::chrono::milliseconds(timeoutMs));
    const auto ended = co_await finished;
    // The state check also gives true when the process has already stopped by the time the wait
    // gives up.
    co_return ended.has_value() || process.state() == QProcess::NotRunning;
}

} // namespace vondrel
