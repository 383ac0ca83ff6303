/*
 * Pure geometry for the popover: its size from the screen's available area, the rectangle it is
 * placed against, and a top-left point that keeps it inside the screen with a margin.
 */
#include "app/PopoverPlacement.h"

#include <algorithm>

namespace vondrel::PopoverPlacement {

QSize contentSize(const std::optional<QRect>& availableGeometry)
{
    if (!availableGeometry)
        return preferredSize;
    // Example: an available area of 1366 × 600 gives min(1342, 760) × min(576, 640) = 760 × 576.
    const int width = std::min(availableGeometry->width() - 2 * screenMargin, preferredSize.width());
    const int height = std::min(availableGeometry->height() - 2 * screenMargin, preferredSize.height());
    return QSize(std::max(1, width), std::max(1, height));
}

QRect anchor(const QRect& trayGeometry, const std::optional<QPoint>& cursor, const QRect& primaryScreen)
{
    if (trayGeometry.isValid() && !trayGeometry.isEmpty())
        return trayGeometry;
    if (cursor)
        return QRect(*cursor, QSize(1, 1));
    return QRect(primaryScreen.topRight(), QSize(1, 1));
}

QPoint position(const QRect& anchor, const QSize& size, const QRect& availableGeometry)
{
    const QRect area = availableGeometry.adjusted(screenMargin, screenMargin, -screenMargin, -screenMargin);
    const bool upperHalf = anchor.center().y() < availableGeometry.center().y();
    // QRect::bottom() is top + height − 1, so bottom() + 1 puts the popover right under the anchor
    // without overlap.
    int y = upperHalf ? anchor.bottom() + 1 : anchor.top() - size.height();
    int x = anchor.center().x() - size.width() / 2;
    // Keep inside; a popover wider than the area starts at its left margin.
    x = std::max(area.left(), std::min(x, area.right() + 1 - size.width()));
    y = std::max(area.top(), std::min(y, area.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

} // namespace vondrel::PopoverPlacement
