#pragma once

#include "shared/WidgetData.h"
#include "widget/WidgetCanvas.h"

#include <QDateTime>

namespace vondrel {

// The main widget in the medium family: the account to show with its bars, reset times and
// extra usage on the left, today's figures on the right, the snapshot's age on top.
class MediumWidgetView {
public:
    static void draw(WidgetCanvas& canvas, const QRectF& rect, const WidgetData& data, const QDateTime& now);
};

} // namespace vondrel
