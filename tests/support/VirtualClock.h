#pragma once

#include "platform/Clock.h"

#include <QList>
#include <QTimeZone>

namespace vondrel::test {

// A clock whose sleeps return on the next event-loop turn and move "now" forward by the
// time slept; every sleep is recorded so tests can check spacing and parking.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));

    QDateTime now() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;

    void setNow(const QDateTime& now);
    void advance(std::chrono::milliseconds duration);
    const QList<std::chrono::milliseconds>& sleeps() const { return m_sleeps; }
    void clearSleeps() { m_sleeps.clear(); }

private:
    QDateTime m_now;
    QList<std::chrono::milliseconds> m_sleeps;
};

} // namespace vondrel::test
