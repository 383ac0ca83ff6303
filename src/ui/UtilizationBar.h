#pragma once

#include <QColor>
#include <QRectF>
#include <optional>

class QPainter;

namespace vondrel {

// The strip's small capsule gauge: usage fill, and optionally a marker at the share of the
// window's time already gone, so usage running ahead of the clock shows at a glance.
struct UtilizationBar {
    std::optional<double> utilization;   // percent; clamped when drawn
    std::optional<double> markerPercent; // elapsed share of the window, percent
    QColor fillColor;
    qreal trackWidth = 26;
    qreal trackHeight = 8;
    qreal strokeWidth = 1;
    qreal innerInset = 1.5;

    // Relative to the gauge's top-left corner. Empty when not drawn.
    QRectF fillRect() const;
    QRectF markerRect() const;

    // `primary` is the foreground colour the outline is drawn in; `brand` the marker's.
    void paint(QPainter& painter, QPointF topLeft, const QColor& primary, const QColor& brand) const;
};

} // namespace vondrel
