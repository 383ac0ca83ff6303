#pragma once

#include "widget/KestrovaneEntry.h"
#include "widget/WidgetCanvas.h"
#include "widget/WidgetVariant.h"

#include <QImage>
#include <QPalette>

class QPainter;

namespace vondrel {

// What one paint drew, for tests.
struct WidgetRecording {
    QList<CanvasText> texts;
    QList<CanvasSymbol> symbols;
};

// Draws one widget (background and entry) for a window or into an image.
class WidgetRenderer {
public:
    // Paints at the painter's origin, the widget's size in logical pixels.
    static WidgetRecording paint(QPainter& painter, const WidgetVariant& variant,
                                 const KestrovaneEntry& entry, const QDateTime& now, const QPalette& palette);
    // An image of the widget's size times `scale`, transparent outside the rounded corners.
    static QImage render(const WidgetVariant& variant, const KestrovaneEntry& entry, const QDateTime& now,
                         const QPalette& palette, qreal scale = 1, WidgetRecording* recording = nullptr);
};

} // namespace vondrel
