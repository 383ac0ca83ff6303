#include "app/AppQuit.h"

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
    : m_state(state),
      m_orderly([&state] { return state.isSwitchWriting(); }, std::move(quit), limit, nullptr, std::move(now))
{
    connect(&state, &AppState::isSwitchWritingChanged, &m_orderly, &OrderlyQuit::recheck);
    connect(&termination, &TerminationSignals::received, this, [this](int signal) {
        request(QStringLiteral("Received SIG%1").arg(QString::fromLatin1(sigabbrev_np(signal))));
    });
}

void AppQuit::request(const QString& reason)
{
    m_orderly.request(reason);
}

bool AppQuit::endAfterEventLoop()
{
    m_state.endSignIns(m_orderly.workEnd());
    return m_orderly.endBackgroundWork();
}

} // namespace vondrel
