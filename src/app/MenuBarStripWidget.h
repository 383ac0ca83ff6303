#pragma once

#include "ui/LimitBarColors.h"
#include "ui/MenuBarState.h"

#include <QTimer>
#include <QWidget>

namespace vondrel {

class Clock;

// The strip: an optional head glyph followed by the enabled modules, side by side. Drawn
// from plain copies; a 3-second tick moves countdowns and markers and switches the glyph to
// its filled form while the double-usage promotion runs.
class MenuBarStripWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal stripHeight = 22;
    static constexpr qreal horizontalPadding = 6;
    static constexpr qreal spacing = 8;
    static constexpr qreal glyphSize = 16;
    static constexpr int tickMilliseconds = 3000;

    explicit MenuBarStripWidget(const Clock& clock, QWidget* parent = nullptr);

    void setValues(const MenuBarState& state, const MenuBarConfigValues& config);
    const MenuBarState& state() const { return m_state; }
    const MenuBarConfigValues& config() const { return m_config; }

    qreal stripWidth() const;
    bool iconFilled() const { return m_iconFilled; }
    QSize sizeHint() const override;

    // Lays the strip out for `now`: the x position of each child (glyph first when shown).
    static qreal stripWidth(const MenuBarState& state, const MenuBarConfigValues& config,
                            const QDateTime& now);

public Q_SLOTS:
    void tick();

Q_SIGNALS:
    // The strip's width changed; never 0.
    void widthChanged(qreal width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reportWidth();

    const Clock& m_clock;
    MenuBarState m_state;
    MenuBarConfigValues m_config;
    QDateTime m_tick;
    bool m_iconFilled = false;
    qreal m_reportedWidth = 0;
    QTimer m_timer;
};

} // namespace vondrel
