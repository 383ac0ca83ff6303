/*
 * Paints the menu bar strip: an optional head glyph, then one view per configured module, left to
 * right with padding and spacing, centred vertically. A precise timer ticks every
 * tickMilliseconds, refreshing the time the module views use and whether the glyph is filled, then
 * relayouts, repaints and reports the width. The static stripWidth and paintEvent must walk the
 * same elements in the same order with the same spacing, or the paint overflows or leaves a gap.
 */
#include "app/MenuBarStripWidget.h"

#include "core/DoubleUsagePromo.h"
#include "platform/Clock.h"
#include "ui/HeadGlyph.h"
#include "ui/MenuBarModuleView.h"

#include <QPainter>
#include <cmath>

namespace vondrel {

MenuBarStripWidget::MenuBarStripWidget(const Clock& clock, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_tick(clock.now())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(tickMilliseconds);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MenuBarStripWidget::tick);
    m_timer.start();
}

void MenuBarStripWidget::setValues(const MenuBarState& state, const MenuBarConfigValues& config)
{
    m_state = state;
    m_config = config;
    updateGeometry();
    update();
    reportWidth();
}

qreal MenuBarStripWidget::stripWidth(const MenuBarState& state, const MenuBarConfigValues& config,
                                     const QDateTime& now)
{
    // Spacing goes only between elements; the head icon plus two modules gives 2·padding + glyph +
    // both module widths + 2·spacing.
    qreal width = 2 * horizontalPadding;
    int children = 0;
    if (config.showsHeadIcon) {
        width += glyphSize;
        ++children;
    }
    for (MenuBarModule module : config.modules) {
        width += MenuBarModuleView(module, state, config, now).size().width();
        ++children;
    }
    if (children > 1)
        width += spacing * (children - 1);
    return width;
}

qreal MenuBarStripWidget::stripWidth() const
{
    return stripWidth(m_state, m_config, m_tick);
}

QSize MenuBarStripWidget::sizeHint() const
{
    // Rounds up so a fractional width never clips the last module.
    return QSize(int(std::ceil(stripWidth())), int(stripHeight));
}

void MenuBarStripWidget::tick()
{
    m_tick = m_clock.now();
    // Recomputed on every tick so the fill flips when the promotion starts or ends without a new
    // setValues.
    m_iconFilled = DoubleUsagePromo::isActive(m_tick);
    updateGeometry();
    update();
    reportWidth();
}

void MenuBarStripWidget::showEvent(QShowEvent* event)
{
    // Refreshes the fill at once on showing instead of waiting for the next tick; the module time
    // stays at the last tick.
    m_iconFilled = DoubleUsagePromo::isActive(m_clock.now());
    QWidget::showEvent(event);
}

void MenuBarStripWidget::reportWidth()
{
    const qreal width = stripWidth();
    // Only a positive, changed width is emitted, so listeners are not signalled on every tick.
    if (width > 0 && width != m_reportedWidth) {
        m_reportedWidth = width;
        Q_EMIT widthChanged(width);
    }
}

void MenuBarStripWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPalette& pal = palette();
    qreal x = horizontalPadding;
    // Centres the strip's band within the widget's height.
    const qreal top = (this->height() - stripHeight) / 2;
    if (m_config.showsHeadIcon) {
        HeadGlyph::paint(painter, QRectF(x, top + (stripHeight - glyphSize) / 2, glyphSize, glyphSize),
                         m_iconFilled, pal.color(QPalette::WindowText));
        x += glyphSize + spacing;
    }
    for (MenuBarModule module : m_config.modules) {
        const MenuBarModuleView view(module, m_state, m_config, m_tick);
        const QSizeF size = view.size();
        view.paint(painter, QPointF(x, top + (stripHeight - size.height()) / 2), pal);
        x += size.width() + spacing;
    }
}

} // namespace vondrel
