/*
 * Draws one colour choice as a 16 px disc in the colour that ProfileDetail::profileColor resolves
 * from the stored text. The swatch with no text also gets a white slashed circle. A ring around
 * the disc shows whether it is the chosen swatch or has keyboard focus.
 */
#include "settings/ProfileSwatchButton.h"

#include "settings/ProfileDetail.h"
#include "shared/Symbols.h"

#include <QPainter>

namespace vondrel {

namespace {
constexpr double discSide = 16;
constexpr double ringWidth = 2;
constexpr double slashSide = 11;
} // namespace

ProfileSwatchButton::ProfileSwatchButton(std::optional<QString> hex, QWidget* parent)
    : QToolButton(parent), m_hex(std::move(hex))
{
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void ProfileSwatchButton::setCurrent(bool current)
{
    // Repaints only when the flag actually changes.
    if (m_current == current)
        return;
    m_current = current;
    update();
}

QColor ProfileSwatchButton::fillColor() const
{
    return ProfileDetail::profileColor(m_hex, palette());
}

QSize ProfileSwatchButton::sizeHint() const
{
    return {side, side};
}

void ProfileSwatchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawEllipse(centre, discSide / 2, discSide / 2);
    if (!m_hex) {
        const QRectF slash(centre - QPointF(slashSide / 2, slashSide / 2), QSizeF(slashSide, slashSide));
        Symbols::paint(p, slash, QStringLiteral("slash.circle"), Qt::white);
    }
    QColor ring = palette().color(QPalette::WindowText);
    // Ring opacity: 0.8 when chosen, 0.35 when only focused, otherwise 0, in which case no ring is
    // drawn.
    ring.setAlphaF(m_current ? 0.8 : (hasFocus() ? 0.35 : 0.0));
    if (ring.alphaF() > 0) {
        p.setPen(QPen(ring, ringWidth));
        p.setBrush(Qt::NoBrush);
        // Radius 22 / 2 − 1 = 10 px, so the outer edge of the 2 px stroke meets the button's edge.
        const double r = side / 2.0 - ringWidth / 2;
        p.drawEllipse(centre, r, r);
    }
}

} // namespace vondrel
