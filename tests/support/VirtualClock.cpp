#include "VirtualClock.h"

#include <QCoroTimer>

namespace vondrel::test {

VirtualClock::VirtualClock(QDateTime start)
    : m_now(std::move(start))
{
}

QDateTime VirtualClock::now() const
{
    return m_now;
}

QCoro::Task<void> VirtualClock::sleep(std::chrono::milliseconds duration)
{
    m_sleeps.append(duration);
    m_now = m_now.addMSecs(duration.count());
    // Yield once so other queued work can run, as a real sleep would allow.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

void VirtualClock::setNow(const QDateTime& now)
{
    m_now = now;
}

void VirtualClock::advance(std::chrono::milliseconds duration)
{
    m_now = m_now.addMSecs(duration.count());
}

} // namespace vondrel::test
