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

// A desktop app that follows an account gets its time to close (its instances side by side,
// within one time-out) and to start on the new folder: the quit's wait covers it, so the app
// the user had open is not left closed.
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
    m_saveLimit.setObjectName(QStringLiteral("saveLimit"));
    m_saveLimit.setSingleShot(true);
    m_saveLimit.setTimerType(Qt::PreciseTimer);
    m_holdEnd.setObjectName(QStringLiteral("holdEnd"));
    m_holdEnd.setSingleShot(true);
    connect(&m_holdEnd, &QTimer::timeout, this, &AppQuit::holdTimeUp);
    m_usersPress.setObjectName(QStringLiteral("usersPress"));
    m_usersPress.setSingleShot(true);
    connect(&m_usersPress, &QTimer::timeout, this, &AppQuit::usersPressEnded);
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
            saveSession();
        });
    }
}

void AppQuit::request(const QString& reason)
{
    m_holdEnd.stop();
    // First, so nothing new starts that the quit would have to wait for or would cut short.
    m_state.beginQuit();
    const bool waitedBefore = m_orderly.isWaiting();
    m_orderly.request(reason);
    if (m_orderly.isWaiting() && !waitedBefore)
        FileLog::info(logcat::kApp, QStringLiteral("[quit] Waiting for: ") +
                                        m_state.quitWaitsFor().join(QStringLiteral("; ")));
}

void AppQuit::saveSession()
{
    if (m_orderly.isDone())
        return;
    FileLog::info(logcat::kApp, QStringLiteral("[session] The session manager asks the app to save"));
    const QuitDeadline::TimePoint asked = m_orderly.now();
    const bool resting = !m_state.isNewWorkHeld() && m_restUntil && asked < *m_restUntil;
    if (!m_state.isNewWorkHeld())
        m_holdBegan = asked;
    m_state.holdNewWork();
    const auto owed = [this] {
        return !m_orderly.isDone() && !m_state.quitWaitsFor().isEmpty();
    };
    if (owed()) {
        FileLog::info(logcat::kApp, QStringLiteral("[session] Answering once this is done: ") +
                                        m_state.quitWaitsFor().join(QStringLiteral("; ")));
        // The bound of a quit asked now, or of the one already waiting.
        const QuitDeadline deadline = m_orderly.deadline();
        QEventLoop wait;
        connect(&m_state, &AppState::quitWaitsChanged, &wait, [&] {
            if (!owed())
                wait.quit();
        });
        connect(&m_orderly, &OrderlyQuit::done, &wait, &QEventLoop::quit);
        connect(&m_saveLimit, &QTimer::timeout, &wait, [&] {
            // Woken before its time: wait for the rest.
            if (const auto left = deadline.switchWaitLeft(m_orderly.now());
                left > std::chrono::milliseconds(0))
                m_saveLimit.start(left);
            else
                wait.quit();
        });
        m_saveLimit.start(deadline.switchWaitLeft(m_orderly.now()));
        m_saving = true;
        wait.exec();
        m_saving = false;
        m_saveLimit.stop();
        if (owed())
            FileLog::warn(logcat::kApp, QStringLiteral("[session] Answering while this still runs: ") +
                                            m_state.quitWaitsFor().join(QStringLiteral("; ")));
    }
    FileLog::info(logcat::kApp, QStringLiteral("[session] Saved"));
    m_state.sessionSaveAnswered();
    if (!m_state.isNewWorkHeld())
        return; // the quit took over
    if (resting) {
        endHold(
            QStringLiteral("a hold reached its bound just before; this save holds nothing after its answer"));
        return;
    }
    m_holdEndsAt = std::min(m_holdBegan + holdBound, m_orderly.now() + saveHold);
    holdTimeUp();
}

void AppQuit::holdTimeUp()
{
    // Woken before its time: wait for the rest. A save that waits ends the hold as it answers.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_holdEndsAt - m_orderly.now());
    if (left > std::chrono::milliseconds(0)) {
        m_holdEnd.start(left);
        return;
    }
    if (m_saving)
        return;
    if (m_holdEndsAt - m_holdBegan >= holdBound) {
        m_restUntil = m_orderly.now() + holdRest;
        endHold(QStringLiteral("it has stood as long as a hold may"));
        return;
    }
    endHold(QStringLiteral("no end of the session came"));
}

void AppQuit::endHold(const QString& why, bool byUsersPress)
{
    m_holdEnd.stop();
    if (!m_state.isNewWorkHeld())
        return;
    FileLog::info(logcat::kApp, QStringLiteral("[session] The save's hold ends: ") + why);
    if (byUsersPress)
        m_usersPress.start(pressBound);
    m_state.liftNewWorkHold(byUsersPress);
}

void AppQuit::usersPressEnded()
{
    m_usersPress.stop();
    m_state.usersPressEnded();
}

bool AppQuit::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        // What the user does after the answer is theirs to start, as before the save.
        if (!m_saving && m_state.isNewWorkHeld())
            endHold(QStringLiteral("the user acts"), true);
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // Once the release has reached its widget: a click it makes has started its flow.
        if (m_usersPress.isActive())
            QMetaObject::invokeMethod(this, &AppQuit::usersPressEnded, Qt::QueuedConnection);
        break;
    default:
        break;
    }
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
