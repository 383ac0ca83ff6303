/*
 * Draws a short text centred on a rounded capsule. Its size is taken from the font metrics plus
 * fixed padding.
 */
#include "popover/PlanChip.h"

#include "core/Colors.h"
#include "shared/TextStyles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vondrel {

namespace {
constexpr double kHorizontalPadding = 5;
constexpr double kVerticalPadding = 1;
} // namespace

PlanChip::PlanChip(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    // Set before any sizeHint call, so the hint measures this font.
    setFont(TextStyles::systemFont(9, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlanChip::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QSize PlanChip::sizeHint() const
{
    const QFontMetricsF fm(font());
    // A text 20.3 wide gives ceil(20.3 + 10) = 31. Height adds 1 above and 1 below.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text) + 2 * kHorizontalPadding)),
                 int(std::ceil(fm.height() + 2 * kVerticalPadding)));
}

void PlanChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    QColor fill = Colors::brand();
    // The fill is brand colour at 15% opacity; the text is drawn in full brand colour.
    fill.setAlphaF(0.15);
    p.fillPath(capsule, fill);
    p.setPen(Colors::brand());
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

} // namespace vondrel
