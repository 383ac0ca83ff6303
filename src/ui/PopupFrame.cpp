/*
 * Paints and places the popover's small popup windows. paint fills with the window colour and
 * draws a hairline in low-strength text colour. position centres the window below an anchor, flips
 * it above when there is no room below, and pushes it inside the screen area.
 */
#include "ui/PopupFrame.h"

#include "core/Colors.h"

#include <QPainter>
#include <algorithm>

namespace vondrel {

QColor PopupFrame::frameColor(const QPalette& palette)
{
    // Text colour at low strength: dark on a light window, light on a dark one.
    QColor c = Colors::textPrimary().resolve(palette);
    c.setAlphaF(0.28f);
    return c;
}

void PopupFrame::paint(QPainter& painter, const QRect& rect, const QPalette& palette)
{
    painter.fillRect(rect, palette.color(QPalette::Window));
    painter.setPen(frameColor(palette));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel line on whole pixels inside the rect, so it is
    // neither blurred nor clipped.
    painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
}

QPoint PopupFrame::position(const QRect& anchor, const QSize& size, const QRect& area)
{
    const QRect inside = area.isValid()
                             ? area.adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin)
                             : QRect();
    QPoint at(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + kGap);
    if (!inside.isValid())
        return at;
    const auto clamp = [](int v, int low, int high) {
        // max(low, high) keeps the clamp defined when the window is larger than the area; the
        // window is then pinned to the low edge.
        return std::clamp(v, low, std::max(low, high));
    };
    at.setX(clamp(at.x(), inside.left(), inside.right() + 1 - size.width()));
    // On a 1920×1080 area, the inner bottom edge is 1071. An anchor spanning y 880–900 puts a
    // 200-high window at 905, and 905 + 200 > 1072. So it goes above, at 880 − 4 − 200 = 676.
    if (at.y() + size.height() > inside.bottom() + 1) {
        const int above = anchor.top() - kGap - size.height();
        // When there is no room above either, the window sits flush with the inner bottom edge.
        at.setY(above >= inside.top() ? above : inside.bottom() + 1 - size.height());
    }
    // The last clamp keeps the top edge inside even when the window is taller than the area.
    at.setY(clamp(at.y(), inside.top(), inside.bottom() + 1 - size.height()));
    return at;
}

} // namespace vondrel
