#pragma once

#include "shared/WidgetData.h"
#include "widget/WidgetCanvas.h"

namespace vondrel {

// The ring widget: the account to show with its session and weekly usage as two rings.
class CircleWidgetView {
public:
    static void draw(WidgetCanvas& canvas, const QRectF& rect, const WidgetData& data);
};

} // namespace vondrel
