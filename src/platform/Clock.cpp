#include "platform/Clock.h"

#include <QCoroTimer>
#include <QTimer>

namespace vondrel {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

QCoro::Task<void> SystemClock::sleep(std::chrono::milliseconds duration)
{
    // A coarse timer may fire up to 5 % early; a wait here is a promise of at least this long.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace vondrel
