#pragma once

#include "app/OrderlyQuit.h"

#include <QObject>
#include <QString>

namespace vondrel {

class AppState;
class TerminationSignals;

// The quit of the app, as its entry runs it: every way it ends (the menu, the popover, a
// termination signal, the application's quit event that a session manager's end of the
// session and QCoreApplication::quit() send) goes through one OrderlyQuit that waits for what
// the state says must not be cut short (a switch's last write, a renewal whose grant is out,
// the desktop app following an account), and from the request on no such work and no switch,
// sign-in or activation starts; once the event loop has ended, the sign-ins and the
// background work end, all by the one deadline counted from the request.
class AppQuit : public QObject {
    Q_OBJECT
public:
    // Watches the application object for its quit event from now on.
    AppQuit(AppState& state, TerminationSignals& termination, OrderlyQuit::Quit quit = defaultQuit(),
            std::chrono::milliseconds limit = OrderlyQuit::defaultLimit, OrderlyQuit::Now now = {});

    void request(const QString& reason);
    OrderlyQuit& orderly() { return m_orderly; }

    // The session ends (a log-out): the quit is asked, and this returns once it has gone
    // through. The session manager waits for the app's answer before it ends the session and
    // the display with it, so the work that holds the quit is done by then.
    void endSession();

    // After the event loop, however it ended: every sign-in ends (its tool, and the login it
    // took out goes back), then what still runs off the main thread. False when a job still
    // runs: the objects it uses must not be destroyed then.
    bool endAfterEventLoop();

    // Ends the event loop without the quit event, which this object holds back.
    static OrderlyQuit::Quit defaultQuit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppState& m_state;
    OrderlyQuit m_orderly;
};

} // namespace vondrel
