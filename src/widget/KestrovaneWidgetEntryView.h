#pragma once

#include "widget/KestrovaneEntry.h"
#include "widget/WidgetCanvas.h"
#include "widget/WidgetVariant.h"

namespace vondrel {

// What the main widget draws for an entry: the empty state without a snapshot, else the
// view of its family.
class KestrovaneWidgetEntryView {
public:
    static void draw(WidgetCanvas& canvas, const QRectF& rect, const KestrovaneEntry& entry,
                     WidgetFamily family, const QDateTime& now);
};

} // namespace vondrel
