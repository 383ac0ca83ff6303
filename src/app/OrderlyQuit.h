#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace vondrel {

// Ends the app on request, but not in the middle of a switch: while `busy` says one runs, the
// quit waits for recheck() to find it done, or for the limit to pass.
class OrderlyQuit : public QObject {
    Q_OBJECT
public:
    using Busy = std::function<bool()>;
    using Quit = std::function<void()>;
    static constexpr std::chrono::milliseconds defaultLimit{15000};

    OrderlyQuit(Busy busy, Quit quit, std::chrono::milliseconds limit = defaultLimit,
                QObject* parent = nullptr);

    // Logs `reason` and quits now, or once the switch is done.
    void request(const QString& reason);
    // Called when the busy state may have changed.
    void recheck();
    bool isWaiting() const { return m_waiting; }

private:
    void finish(const QString& how);

    Busy m_busy;
    Quit m_quit;
    QTimer m_limit;
    bool m_waiting = false;
    bool m_done = false;
};

} // namespace vondrel
