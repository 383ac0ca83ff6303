#pragma once

#include "app/OrderlyQuit.h"

#include <QObject>
#include <QString>

namespace vondrel {

class AppState;
class TerminationSignals;

// The quit of the app, as its entry runs it: every request (the menu, the popover, a
// termination signal) goes through one OrderlyQuit that waits for what the state says must
// not be cut short (a switch's last write, a renewal whose grant is out, the desktop app
// following an account), and from the request on no such work starts; once the event loop
// has ended, the sign-ins and the background work end, all by the one deadline counted from
// the request.
class AppQuit : public QObject {
    Q_OBJECT
public:
    AppQuit(AppState& state, TerminationSignals& termination, OrderlyQuit::Quit quit = defaultQuit(),
            std::chrono::milliseconds limit = OrderlyQuit::defaultLimit, OrderlyQuit::Now now = {});

    void request(const QString& reason);
    OrderlyQuit& orderly() { return m_orderly; }

    // After the event loop, however it ended: every sign-in ends (its tool, and the login it
    // took out goes back), then what still runs off the main thread. False when a job still
    // runs: the objects it uses must not be destroyed then.
    bool endAfterEventLoop();

    static OrderlyQuit::Quit defaultQuit();

private:
    AppState& m_state;
    OrderlyQuit m_orderly;
};

} // namespace vondrel
