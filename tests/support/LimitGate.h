#pragma once

#include <QObject>
#include <QString>

#include <chrono>

namespace vondrel::test {

// Holds a run's time limit until the fake says it is ready. While it lives, a timer of this
// thread whose interval is `limit` that comes due first waits (the thread blocks, the fake
// runs on) until the file `ready` exists, at most `atMost`; so a limit that started with the
// run ends it only after the fake got where the test needs it, however busy the machine.
// Pick a limit that no other timer of the test uses.
class LimitGate : public QObject {
public:
    LimitGate(std::chrono::milliseconds limit, QString ready,
              std::chrono::milliseconds atMost = std::chrono::seconds(60));
    ~LimitGate() override;

    // True once a limit waited here and the fake was ready in time.
    bool heldALimit() const { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_limitMs;
    QString m_ready;
    std::chrono::milliseconds m_atMost;
    bool m_held = false;
};

} // namespace vondrel::test
