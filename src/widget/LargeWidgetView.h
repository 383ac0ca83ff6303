#pragma once

#include "shared/WidgetData.h"
#include "widget/WidgetCanvas.h"

#include <QDateTime>

namespace vondrel {

// The main widget in the large family: today's figures, uses per model, and one card per
// account. Cards that do not fit are cut off at the bottom.
class LargeWidgetView {
public:
    static void draw(WidgetCanvas& canvas, const QRectF& rect, const WidgetData& data, const QDateTime& now);
};

} // namespace vondrel
