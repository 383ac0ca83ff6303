/*
 * Computes and paints a small capsule gauge with an outlined track, a fill sized to the usage and
 * a thin marker. fillRect and markerRect give the geometry relative to the gauge's top-left
 * corner. paint translates to topLeft, strokes the track, and then draws the fill and marker from
 * those same rects, so painting and any caller measuring them agree. Without a usage value the
 * outline is fainter and dashed, and neither the fill nor the marker is drawn.
 */
#include "ui/UtilizationBar.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vondrel {

namespace {

// Maps a percent to 0..1, with NaN giving 0: 42 gives 0.42, 150 gives 1, and -20 gives 0.
double fraction(double percent)
{
    if (std::isnan(percent))
        return 0;
    return std::clamp(percent / 100.0, 0.0, 1.0);
}

// The radius is half the shorter side, so the ends are fully round: a 26×8 rect gets radius 4.
QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// The fill is inset by innerInset on every side and centred vertically, and its width is scaled by
// the fraction. With the defaults and 50%, the inner width is 23 and the height 5, giving (1.5,
// 1.5, 11.5, 5). The max(0) keeps a track thinner than twice the inset from yielding negative
// sizes.
QRectF UtilizationBar::fillRect() const
{
    if (!utilization)
        return {};
    const qreal innerWidth = std::max<qreal>(0, trackWidth - 2 * innerInset);
    const qreal height = std::max<qreal>(0, trackHeight - 2 * innerInset);
    return QRectF(innerInset, (trackHeight - height) / 2, innerWidth * fraction(*utilization), height);
}

// The marker needs both values. It is 1.5 wide, centred on the share, and as tall as the track
// minus the stroke: with the defaults and 50%, the centre is 1.5 + 11.5 = 13, giving (12.25, 0.5,
// 1.5, 7).
QRectF UtilizationBar::markerRect() const
{
    if (!utilization || !markerPercent)
        return {};
    const qreal innerWidth = std::max<qreal>(0, trackWidth - 2 * innerInset);
    const qreal centre = innerInset + innerWidth * fraction(*markerPercent);
    const qreal height = trackHeight - strokeWidth;
    return QRectF(centre - 0.75, (trackHeight - height) / 2, 1.5, height);
}

void UtilizationBar::paint(QPainter& painter, QPointF topLeft, const QColor& primary,
                           const QColor& brand) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);

    QColor outline = primary;
    // A fainter outline marks a gauge with no usage value.
    outline.setAlphaF(outline.alphaF() * (utilization ? 0.55 : 0.25));
    QPen pen(outline, strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (!utilization) {
        // Dash lengths are in units of the pen width.
        const qreal unit = strokeWidth > 0 ? strokeWidth : 1;
        pen.setDashPattern({2 / unit, 2 / unit});
        pen.setDashOffset(0);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the path is inset by half the stroke to keep the line
    // inside the track: with the defaults it is (0.5, 0.5, 25, 7).
    const qreal half = strokeWidth / 2;
    painter.drawPath(capsule(QRectF(half, half, trackWidth - strokeWidth, trackHeight - strokeWidth)));

    const QRectF fill = fillRect();
    // A fill of zero width, as at 0%, is skipped rather than drawn as a degenerate capsule.
    if (fill.width() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fillColor);
        painter.drawPath(capsule(fill));
    }
    const QRectF marker = markerRect();
    if (!marker.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.fillRect(marker, brand);
    }
    // Undoes the translation, render hint, pen and brush, so the caller's painter is left as it
    // was.
    painter.restore();
}

} // namespace vondrel
