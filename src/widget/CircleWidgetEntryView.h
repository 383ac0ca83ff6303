#pragma once

#include "widget/KestrovaneEntry.h"
#include "widget/WidgetCanvas.h"

namespace vondrel {

// What the ring widget draws for an entry: the empty state or the rings.
class CircleWidgetEntryView {
public:
    static void draw(WidgetCanvas& canvas, const QRectF& rect, const KestrovaneEntry& entry);
};

} // namespace vondrel
