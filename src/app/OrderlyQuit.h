#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vondrel {

// The bounds of one quit, all counted from its request, so that the process has ended `limit`
// after it whatever runs: a switch may hold the event loop until `endLimit` before that, and
// the work after the loop has `endLimit` at most and never goes past `limit`.
struct QuitDeadline {
    using TimePoint = std::chrono::steady_clock::time_point;
    TimePoint requestedAt;
    std::chrono::milliseconds limit;
    std::chrono::milliseconds endLimit;

    TimePoint end() const { return requestedAt + limit; }
    // How long a running switch may still hold the event loop at `now`; never below zero.
    std::chrono::milliseconds switchWaitLeft(TimePoint now) const;
    // When the work after the event loop, begun at `loopEnded`, must be done.
    TimePoint workEnd(TimePoint loopEnded) const;
};

// Ends the app on request, but not in the middle of work that must not be cut short (a
// switch's writes, a renewal's grant): while `busy` says it runs, the quit waits for recheck()
// to find it done, or for its deadline. Once the event loop has ended, endBackgroundWork()
// ends what still runs off the main thread.
class OrderlyQuit : public QObject {
    Q_OBJECT
public:
    using Busy = std::function<bool()>;
    using Quit = std::function<void()>;
    using Now = std::function<QuitDeadline::TimePoint()>;
    // From the request to the end of the process. What holds the event loop has all of it
    // but the end's share: enough for a desktop app asked to close (15 s) to start again.
    static constexpr std::chrono::milliseconds defaultLimit{20000};
    // The most the work after the event loop may take.
    static constexpr std::chrono::milliseconds endLimit{2500};

    // `now`: the steady clock unless a test hands in its own.
    OrderlyQuit(Busy busy, Quit quit, std::chrono::milliseconds limit = defaultLimit,
                QObject* parent = nullptr, Now now = {});

    // Logs `reason` and quits now, or once that work is done.
    void request(const QString& reason);
    // Called when the busy state may have changed.
    void recheck();
    bool isWaiting() const { return m_waiting; }
    // The quit has gone through (quit() was called).
    bool isDone() const { return m_done; }
    // The bounds of the quit requested (or, with none, of one requested now).
    QuitDeadline deadline() const;
    // When everything after the event loop must be done.
    QuitDeadline::TimePoint workEnd() const;
    // By the clock the quit is timed with.
    QuitDeadline::TimePoint now() const { return m_now(); }

    // Ends every outside tool still running (its whole process group) and waits for the
    // worker pools, until workEnd() at most. False when a job still runs: the objects it uses
    // must not be destroyed then.
    bool endBackgroundWork();

Q_SIGNALS:
    // Right after quit() was called.
    void done();

private:
    void limitReached();
    void finish(const QString& how);

    Busy m_busy;
    Quit m_quit;
    Now m_now;
    std::chrono::milliseconds m_limitLength;
    QTimer m_limit{this};
    bool m_waiting = false;
    bool m_done = false;
    std::optional<QuitDeadline> m_deadline;
    std::optional<QuitDeadline::TimePoint> m_loopEndedAt;
};

} // namespace vondrel
