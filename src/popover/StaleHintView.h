#pragma once

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace vondrel {

class Clock;
class TextLabel;

// "Updated … ago" under a reading that is 90 seconds old or older; hidden otherwise. The age
// is taken from the clock on each update and kept current while the hint's parent is shown.
class StaleHintView : public QWidget {
    Q_OBJECT
public:
    explicit StaleHintView(Clock& clock, QWidget* parent = nullptr);

    void setSampledAt(const std::optional<QDateTime>& sampledAt);
    // Re-reads the clock: shows, hides or rewrites the hint.
    void refresh();

    TextLabel* label() const { return m_label; }
    bool isStale() const { return m_stale; }
    bool isTicking() const { return m_timer.isActive(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The hint hides itself while fresh, so the parent's visibility says whether anyone looks.
    void watchParent();
    void syncTimer();

    Clock& m_clock;
    QWidget* m_watched = nullptr;
    std::optional<QDateTime> m_sampledAt;
    TextLabel* m_label;
    QTimer m_timer;
    bool m_stale = false;
};

} // namespace vondrel
