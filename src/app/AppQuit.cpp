#include "app/AppQuit.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/TerminationSignals.h"
#include "state/AppState.h"

#include <QCoreApplication>
#include <string.h>

namespace vondrel {

OrderlyQuit::Quit AppQuit::defaultQuit()
{
    return [] {
        QCoreApplication::quit();
    };
}

AppQuit::AppQuit(AppState& state, TerminationSignals& termination, OrderlyQuit::Quit quit,
                 std::chrono::milliseconds limit, OrderlyQuit::Now now)
    : m_state(state), m_orderly([&state] { return !state.quitWaitsFor().isEmpty(); }, std::move(quit), limit,
                                nullptr, std::move(now))
{
    connect(&state, &AppState::quitWaitsChanged, &m_orderly, &OrderlyQuit::recheck);
    connect(&termination, &TerminationSignals::received, this, [this](int signal) {
        request(QStringLiteral("Received SIG%1").arg(QString::fromLatin1(sigabbrev_np(signal))));
    });
}

void AppQuit::request(const QString& reason)
{
    // First, so nothing new starts that the quit would have to wait for or would cut short.
    m_state.refuseWorkThatHoldsQuit();
    const bool waitedBefore = m_orderly.isWaiting();
    m_orderly.request(reason);
    if (m_orderly.isWaiting() && !waitedBefore)
        FileLog::info(logcat::kApp, QStringLiteral("[quit] Waiting for: ") +
                                        m_state.quitWaitsFor().join(QStringLiteral("; ")));
}

bool AppQuit::endAfterEventLoop()
{
    m_state.endSignIns(m_orderly.workEnd());
    return m_orderly.endBackgroundWork();
}

} // namespace vondrel
