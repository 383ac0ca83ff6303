#include "app/OrderlyQuit.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/ToolProcessGroups.h"
#include "platform/WorkerPool.h"

#include <algorithm>

namespace vondrel {

using std::chrono::milliseconds;

namespace {

milliseconds atLeastZero(QuitDeadline::TimePoint::duration d)
{
    // Rounded up, so a wait for what is left never ends before it.
    return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(d));
}

} // namespace

milliseconds QuitDeadline::switchWaitLeft(TimePoint now) const
{
    return atLeastZero(end() - std::min(endLimit, limit) - now);
}

QuitDeadline::TimePoint QuitDeadline::workEnd(TimePoint loopEnded) const
{
    return std::min(end(), loopEnded + endLimit);
}

OrderlyQuit::OrderlyQuit(Busy busy, Quit quit, milliseconds limit, QObject* parent, Now now)
    : QObject(parent), m_busy(std::move(busy)), m_quit(std::move(quit)),
      m_now(now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); })), m_limitLength(limit)
{
    m_limit.setSingleShot(true);
    // A coarse timer may fire a twentieth early or late; the deadline is to the millisecond.
    m_limit.setTimerType(Qt::PreciseTimer);
    connect(&m_limit, &QTimer::timeout, this, &OrderlyQuit::limitReached);
}

QuitDeadline OrderlyQuit::deadline() const
{
    return m_deadline.value_or(QuitDeadline{m_now(), m_limitLength, endLimit});
}

QuitDeadline::TimePoint OrderlyQuit::workEnd() const
{
    return deadline().workEnd(m_loopEndedAt.value_or(m_now()));
}

void OrderlyQuit::request(const QString& reason)
{
    if (m_done || m_waiting)
        return;
    FileLog::info(logcat::kApp, QStringLiteral("[quit] ") + reason);
    m_deadline = QuitDeadline{m_now(), m_limitLength, endLimit};
    if (!m_busy()) {
        finish(QStringLiteral("quitting"));
        return;
    }
    FileLog::info(logcat::kApp,
                  QStringLiteral("[quit] Work that must not be cut short runs; quitting once it is done"));
    m_waiting = true;
    m_limit.start(m_deadline->switchWaitLeft(m_now()));
}

void OrderlyQuit::limitReached()
{
    if (!m_waiting)
        return;
    // Woken before its time: wait for the rest, still counted from the request.
    const milliseconds left = m_deadline->switchWaitLeft(m_now());
    if (left > milliseconds(0)) {
        m_limit.start(left);
        return;
    }
    const double waited =
        std::chrono::duration_cast<milliseconds>(m_now() - m_deadline->requestedAt).count() / 1000.0;
    finish(QStringLiteral("that work still runs after %1 s; quitting anyway").arg(waited, 0, 'f', 1));
}

void OrderlyQuit::recheck()
{
    if (m_waiting && !m_busy())
        finish(QStringLiteral("that work is done; quitting"));
}

bool OrderlyQuit::endBackgroundWork()
{
    const QuitDeadline::TimePoint end = workEnd();
    const milliseconds left = atLeastZero(end - m_now());
    WorkerPool::askAllToStop(); // also when the event loop ended without a request
    // Tools first: a job may be waiting for one.
    ToolProcessGroups::endAll(std::clamp(left / 2, milliseconds(0), milliseconds(1000)));
    if (WorkerPool::waitForAll(end))
        return true;
    FileLog::error(logcat::kApp,
                   QStringLiteral("[quit] Background work still runs; ending without waiting for it"));
    FileLog::flush();
    return false;
}

void OrderlyQuit::finish(const QString& how)
{
    m_waiting = false;
    m_done = true;
    m_limit.stop();
    m_loopEndedAt = m_now();
    // What still reads for the views is shown to no one now.
    WorkerPool::askAllToStop();
    FileLog::info(logcat::kApp, QStringLiteral("[quit] ") + how);
    FileLog::flush();
    m_quit();
    Q_EMIT done();
}

} // namespace vondrel
