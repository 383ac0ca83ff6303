#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <memory>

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

// A service's clock: the one handed in, or a SystemClock of its own when none was.
class ClockRef {
public:
    explicit ClockRef(Clock* clock = nullptr)
        : m_own(clock ? nullptr : std::make_unique<SystemClock>()), m_clock(clock ? clock : m_own.get())
    {
    }
    ClockRef(const ClockRef&) = delete;
    ClockRef& operator=(const ClockRef&) = delete;

    Clock& operator*() const { return *m_clock; }
    Clock* operator->() const { return m_clock; }

private:
    std::unique_ptr<SystemClock> m_own;
    Clock* m_clock;
};

} // namespace vondrel
