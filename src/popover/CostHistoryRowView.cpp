/*
 * Draws one day's row: a date label column, a rounded bar scaled against the card's maxCost, and a
 * right-aligned cost column. The three texts are formatted once in the constructor using the
 * model's helpers. The card may widen the date column through setLabelWidth so that bars line up
 * across rows. paintEvent places the three parts from m_labelWidth, kSpacing and kCostWidth.
 */
#include "popover/CostHistoryRowView.h"

#include "core/Colors.h"
#include "popover/CostFormat.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "ui/EscapedToolTip.h"

#include <QPainter>
#include <QFontMetrics>
#include <QPainterPath>
#include <algorithm>

namespace vondrel {

CostHistoryRowView::CostHistoryRowView(const CostHistoryRow& row, double maxCost, const QLocale& locale,
                                       const QTimeZone& zone, QWidget* parent)
    : QWidget(parent), m_row(row), m_maxCost(maxCost),
      m_label(CostHistoryModel::dateLabel(row.date, locale, zone)),
      m_costText(CostFormat::rowAmount(row.day.totalCost)),
      m_callout(CostHistoryModel::callout(row.day, locale, zone))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Model names come from the session logs: never let them be read as markup.
    setToolTip(unwrappedToolTip(m_callout));
}

QFont CostHistoryRowView::labelFont()
{
    return TextStyles::font(TextStyle::Caption2, std::nullopt, true);
}

int CostHistoryRowView::naturalLabelWidth() const
{
    // Returns the width the label needs in the label font, never less than kLabelWidth.
    return std::max(kLabelWidth, QFontMetrics(labelFont()).horizontalAdvance(m_label));
}

void CostHistoryRowView::setLabelWidth(int width)
{
    // Returning early on an equal width skips a needless geometry update and repaint.
    if (width == m_labelWidth)
        return;
    m_labelWidth = width;
    updateGeometry();
    update();
}

QSize CostHistoryRowView::sizeHint() const
{
    // The extra 100 gives the bar a default length; with the default label width this is 30 + 48 +
    // 12 + 100 = 190.
    return {m_labelWidth + kCostWidth + 2 * kSpacing + 100, kHeight};
}

QRectF CostHistoryRowView::barArea() const
{
    const double x = m_labelWidth + kSpacing;
    // The bar gets whatever is left between the label and cost columns, clamped to 0; a width of
    // 80 with a label of 30 gives x 36 and 80 - 36 - 6 - 48 = -10, so 0.
    const double w = std::max(0.0, double(width()) - x - kSpacing - kCostWidth);
    return {x, (height() - kBarHeight) / 2.0, w, double(kBarHeight)};
}

QRectF CostHistoryRowView::barRect() const
{
    const QRectF area = barArea();
    // The width comes from barWidth, so a zero-cost day still gets kMinBarWidth.
    return {area.x(), area.y(), CostHistoryModel::barWidth(m_row.day.totalCost, m_maxCost, area.width()),
            area.height()};
}

QColor CostHistoryRowView::barColor() const
{
    // Today's bar uses the brand colour; other days use system blue at 60% opacity, resolved
    // against the widget's palette at paint time.
    if (m_row.isToday)
        return Colors::brand();
    QColor blue = SystemColors::blue().resolve(palette());
    blue.setAlphaF(0.6f);
    return blue;
}

QColor CostHistoryRowView::costColor() const
{
    return m_row.isToday ? SystemColors::primary().resolve(palette())
                         : Colors::textSecondary().resolve(palette());
}

void CostHistoryRowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(labelFont());

    p.setPen(Colors::textSecondary().resolve(palette()));
    const QRectF labelRect(0, 0, m_labelWidth, height());
    // The date is elided on the right if it is wider than its column.
    p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_label, Qt::ElideRight, m_labelWidth));

    QPainterPath bar;
    bar.addRoundedRect(barRect(), 2, 2);
    p.fillPath(bar, barColor());

    p.setPen(costColor());
    const QRectF costRect(width() - kCostWidth, 0, kCostWidth, height());
    // The cost is elided from the left, keeping its last characters, and aligned to the widget's
    // right edge.
    p.drawText(costRect, Qt::AlignRight | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_costText, Qt::ElideLeft, kCostWidth));
}

} // namespace vondrel
