#include "app/OrderlyQuit.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/ToolProcessGroups.h"
#include "platform/WorkerPool.h"

#include <algorithm>

namespace vondrel {

OrderlyQuit::OrderlyQuit(Busy busy, Quit quit, std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), m_busy(std::move(busy)), m_quit(std::move(quit))
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(limit);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("the switch still runs after %1 s; quitting anyway")
                   .arg(m_limit.interval() / 1000.0));
    });
}

void OrderlyQuit::request(const QString& reason)
{
    if (m_done || m_waiting)
        return;
    FileLog::info(logcat::kApp, QStringLiteral("[quit] ") + reason);
    m_requestedAt = std::chrono::steady_clock::now();
    if (!m_busy()) {
        finish(QStringLiteral("quitting"));
        return;
    }
    FileLog::info(logcat::kApp, QStringLiteral("[quit] A switch runs; quitting once it is done"));
    m_waiting = true;
    m_limit.start();
}

void OrderlyQuit::recheck()
{
    if (m_waiting && !m_busy())
        finish(QStringLiteral("the switch is done; quitting"));
}

bool OrderlyQuit::endBackgroundWork()
{
    using std::chrono::steady_clock;
    steady_clock::time_point deadline = steady_clock::now() + endLimit;
    if (m_requestedAt)
        deadline = std::min(deadline, *m_requestedAt + std::chrono::milliseconds(m_limit.interval()));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    // Tools first: a job may be waiting for one.
    ToolProcessGroups::endAll(
        std::clamp(left / 2, std::chrono::milliseconds(0), std::chrono::milliseconds(1000)));
    if (WorkerPool::waitForAll(deadline))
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
    FileLog::info(logcat::kApp, QStringLiteral("[quit] ") + how);
    FileLog::flush();
    m_quit();
}

} // namespace vondrel
