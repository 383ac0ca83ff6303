#pragma once

#include <QDateTime>
#include <QCoro/QCoroTask>

#include <chrono>

namespace vondrel {

// The one source of "now" and of waits, handed to every service and to the state object,
// so that tests of spacing, parking and quiet periods run instantly on a virtual clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Suspends the calling coroutine for `duration` (on the calling thread's event loop).
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration) = 0;
};

// Wall-clock time and real timers.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;
};

} // namespace vondrel
