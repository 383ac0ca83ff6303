#pragma once

#include "app/OrderlyQuit.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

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
//
// A session manager's save is no quit: it comes for a log-out and for a checkpoint alike, and
// a log-out may still be cancelled. The save holds new work back and is answered once nothing
// a quit would wait for is out; the end of the session, if it comes, is the quit event.
class AppQuit : public QObject {
    Q_OBJECT
public:
    // How long a save holds new work back when no end of the session follows (a checkpoint,
    // a cancelled log-out): enough for a log-out's confirmation, which desktops give a minute.
    static constexpr std::chrono::milliseconds saveHold{90000};
    // A hold ends at most this long after the save that began it, however often the session
    // saves meanwhile (a save still waiting then ends it as it answers); the saves of the rest
    // after it hold new work back only until their answer, so what was put off gets its turn.
    static constexpr std::chrono::milliseconds holdBound{120000};
    static constexpr std::chrono::milliseconds holdRest{60000};
    // The press that ended a hold counts as over once released, or after this at the latest
    // (its release may go to another program): what the hold put off waits for it.
    static constexpr std::chrono::milliseconds pressBound{5000};

    // Watches the application object for its quit event and the user's input from now on.
    // `now`: the steady clock unless a test hands in its own; it times the quit, the wait of a
    // save and its hold.
    AppQuit(AppState& state, TerminationSignals& termination, OrderlyQuit::Quit quit = defaultQuit(),
            std::chrono::milliseconds limit = OrderlyQuit::defaultLimit, OrderlyQuit::Now now = {});

    void request(const QString& reason);
    OrderlyQuit& orderly() { return m_orderly; }

    // The session manager asks the app to save its data, as it does before it ends the
    // session and for a checkpoint: new work is held back, and this returns once nothing is
    // out that a quit would wait for (within the quit's bound). The app does not quit here.
    // The hold ends at the quit, at the user's next input, or saveHold after the answer, within
    // holdBound of the save that began it. Ended by the user's press, what it put off waits
    // for that press's release and for what the release started (the user's click wins).
    void saveSession();

    // After the event loop, however it ended: every sign-in ends (its tool, and the login it
    // took out goes back), then what still runs off the main thread. False when a job still
    // runs: the objects it uses must not be destroyed then.
    bool endAfterEventLoop();

    // Ends the event loop without the quit event, which this object holds back.
    static OrderlyQuit::Quit defaultQuit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endHold(const QString& why, bool byUsersPress = false);
    void usersPressEnded();
    void holdTimeUp();

    AppState& m_state;
    OrderlyQuit m_orderly;
    // The bound of a save's wait, and the end of its hold when nothing else ends it first.
    QTimer m_saveLimit{this};
    QTimer m_holdEnd{this};
    // Runs from the press that ended a hold until it is released.
    QTimer m_usersPress{this};
    QuitDeadline::TimePoint m_holdEndsAt;
    QuitDeadline::TimePoint m_holdBegan;
    // Saves before this hold nothing after their answer: a hold reached its bound.
    std::optional<QuitDeadline::TimePoint> m_restUntil;
    bool m_saving = false;
};

} // namespace vondrel
