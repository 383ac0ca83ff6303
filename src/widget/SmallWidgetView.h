#pragma once

#include "shared/WidgetData.h"
#include "widget/WidgetCanvas.h"

namespace vondrel {

// The main widget in the small family: the account to show with two compact bars and
// today's cost.
class SmallWidgetView {
public:
    static void draw(WidgetCanvas& canvas, const QRectF& rect, const WidgetData& data);
};

} // namespace vondrel
