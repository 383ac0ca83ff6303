/*
 * Installs itself as an event filter on the application. For each timer event that belongs to a
 * QTimer with exactly the chosen interval, it blocks in a polling loop until the ready file
 * appears or atMost runs out. It then lets the event through.
 */
#include "LimitGate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace vondrel::test {

LimitGate::LimitGate(std::chrono::milliseconds limit, QString ready, std::chrono::milliseconds atMost)
    : m_limitMs(int(limit.count())), m_ready(std::move(ready)), m_atMost(atMost)
{
    QCoreApplication::instance()->installEventFilter(this);
}

LimitGate::~LimitGate()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool LimitGate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Timer)
        return false;
    const auto* timer = qobject_cast<QTimer*>(watched);
    if (!timer || timer->interval() != m_limitMs)
        return false;
    // Blocking here keeps every timer of the thread back; the fake is another process.
    const QDeadlineTimer deadline(m_atMost);
    // Polls every 5 ms, checking the file and the deadline on each pass.
    while (!QFile::exists(m_ready) && !deadline.hasExpired())
        QThread::msleep(5);
    // Once set, m_held stays true; it is also set when the file turns up just as the deadline
    // passes.
    m_held = m_held || QFile::exists(m_ready);
    // Returning false lets the timer fire normally after the wait.
    return false;
}

} // namespace vondrel::test
