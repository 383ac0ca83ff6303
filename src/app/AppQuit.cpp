#include "app/AppQuit.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/ClaudeDesktopService.h"
#include "platform/TerminationSignals.h"
#include "state/AppState.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSessionManager>
#include <string.h>

namespace vondrel {

// A desktop app that follows an account gets its time to close and to start on the new
// folder: the quit's wait covers it, so the app the user had open is not left closed.
static_assert(OrderlyQuit::defaultLimit - OrderlyQuit::endLimit >=
              ClaudeDesktopService::defaultQuitTimeout + std::chrono::seconds(2));

OrderlyQuit::Quit AppQuit::defaultQuit()
{
    return [] {
        QCoreApplication::exit(0);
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
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(this);
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        // The app starts at log-in through its own autostart entry, as the user chose; a
        // session that started it again would not ask.
        connect(gui, &QGuiApplication::saveStateRequest, this,
                [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            manager.setRestartHint(QSessionManager::RestartNever);
            endSession();
        });
    }
}

void AppQuit::request(const QString& reason)
{
    // First, so nothing new starts that the quit would have to wait for or would cut short.
    m_state.beginQuit();
    const bool waitedBefore = m_orderly.isWaiting();
    m_orderly.request(reason);
    if (m_orderly.isWaiting() && !waitedBefore)
        FileLog::info(logcat::kApp, QStringLiteral("[quit] Waiting for: ") +
                                        m_state.quitWaitsFor().join(QStringLiteral("; ")));
}

void AppQuit::endSession()
{
    request(QStringLiteral("The session ends"));
    if (m_orderly.isDone())
        return;
    QEventLoop wait;
    connect(&m_orderly, &OrderlyQuit::done, &wait, &QEventLoop::quit);
    wait.exec();
}

bool AppQuit::eventFilter(QObject* watched, QEvent* event)
{
    // Once the quit has gone through, the event may end the loop as it would.
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || m_orderly.isDone())
        return QObject::eventFilter(watched, event);
    request(QStringLiteral("Received the application's quit event"));
    return true;
}

bool AppQuit::endAfterEventLoop()
{
    m_state.endSignIns(m_orderly.workEnd());
    return m_orderly.endBackgroundWork();
}

} // namespace vondrel
