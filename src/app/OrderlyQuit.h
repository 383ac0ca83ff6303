#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vondrel {

// Ends the app on request, but not in the middle of a switch's writes: while `busy` says they
// run, the quit waits for recheck() to find them done, or for the limit to pass. Once the
// event loop has ended, endBackgroundWork() ends what still runs off the main thread.
class OrderlyQuit : public QObject {
    Q_OBJECT
public:
    using Busy = std::function<bool()>;
    using Quit = std::function<void()>;
    static constexpr std::chrono::milliseconds defaultLimit{15000};
    // The most the work after the event loop may take.
    static constexpr std::chrono::milliseconds endLimit{2500};

    OrderlyQuit(Busy busy, Quit quit, std::chrono::milliseconds limit = defaultLimit,
                QObject* parent = nullptr);

    // Logs `reason` and quits now, or once the switch is done.
    void request(const QString& reason);
    // Called when the busy state may have changed.
    void recheck();
    bool isWaiting() const { return m_waiting; }

    // Ends every outside tool still running (its whole process group) and waits for the
    // worker pools, for `endLimit` at most and never past the limit counted from the request.
    // False when a job still runs: the objects it uses must not be destroyed then.
    bool endBackgroundWork();

private:
    void finish(const QString& how);

    Busy m_busy;
    Quit m_quit;
    QTimer m_limit;
    bool m_waiting = false;
    bool m_done = false;
    std::optional<std::chrono::steady_clock::time_point> m_requestedAt;
};

} // namespace vondrel
