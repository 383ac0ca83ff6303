/*
 * Shows a clock symbol and an age text while GroupStatusRows::staleHintText finds the sample
 * stale, and hides itself otherwise. A one-second timer re-reads the clock. The timer runs only
 * while a sample is set and the watched parent is visible, because refresh toggles the hint's own
 * visibility. The hint filters its parent's show and hide events and moves that filter when it is
 * reparented.
 */
#include "popover/StaleHintView.h"

#include "core/Colors.h"
#include "platform/Clock.h"
#include "popover/GroupStatusRows.h"
#include "shared/Symbols.h"
#include "shared/TextStyles.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include <QEvent>
#include <QHBoxLayout>

namespace vondrel {

StaleHintView::StaleHintView(Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    const QFont caption = TextStyles::font(TextStyle::Caption);
    row->addWidget(
        new SymbolView(QStringLiteral("clock"), Colors::textSecondary(), Symbols::sideFor(caption), this), 0,
        Qt::AlignVCenter);
    m_label = new TextLabel(QString(), this);
    m_label->setFont(caption);
    m_label->setColor(Colors::textSecondary());
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    // Ticks every second so the age text advances while it is on screen.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &StaleHintView::refresh);
    // Hidden until a refresh finds a stale sample.
    setVisible(false);
    watchParent();
}

void StaleHintView::setSampledAt(const std::optional<QDateTime>& sampledAt)
{
    m_sampledAt = sampledAt;
    refresh();
    syncTimer();
}

bool StaleHintView::event(QEvent* event)
{
    // Reparenting moves the filter to the new parent and re-checks whether the timer should run
    // there.
    if (event->type() == QEvent::ParentChange) {
        watchParent();
        syncTimer();
    }
    return QWidget::event(event);
}

bool StaleHintView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched) {
        if (event->type() == QEvent::Show) {
            // Time moved on while hidden.
            refresh();
            syncTimer();
        } else if (event->type() == QEvent::Hide) {
            m_timer.stop();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StaleHintView::watchParent()
{
    // With the same parent, nothing changes, so the filter is not installed twice.
    if (m_watched == parentWidget())
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = parentWidget();
    if (m_watched)
        m_watched->installEventFilter(this);
}

void StaleHintView::syncTimer()
{
    // A hint without a parent is driven by whoever holds it.
    const bool ticking = m_sampledAt.has_value() && (!m_watched || m_watched->isVisible());
    if (ticking && !m_timer.isActive())
        m_timer.start();
    else if (!ticking)
        m_timer.stop();
}

void StaleHintView::refresh()
{
    const auto text = GroupStatusRows::staleHintText(m_sampledAt, m_clock.now());
    m_stale = text.has_value();
    // With no text, the old label text stays but the widget is hidden, so that text is never seen.
    if (text)
        m_label->setText(*text);
    setVisible(m_stale);
}

} // namespace vondrel
