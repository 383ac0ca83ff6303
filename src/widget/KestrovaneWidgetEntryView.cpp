/*
 * Picks the main widget's drawing for one entry: the empty state without a snapshot, otherwise the
 * medium, large or small view according to the family. Only the medium and large views are given
 * the current time.
 */
#include "widget/KestrovaneWidgetEntryView.h"

#include "widget/LargeWidgetView.h"
#include "widget/MediumWidgetView.h"
#include "widget/SmallWidgetView.h"
#include "widget/WidgetDrawing.h"

namespace vondrel {

void KestrovaneWidgetEntryView::draw(WidgetCanvas& canvas, const QRectF& rect, const KestrovaneEntry& entry,
                                     WidgetFamily family, const QDateTime& now)
{
    if (!entry.data) {
        WidgetDrawing::drawEmptyState(canvas, rect);
        return;
    }
    switch (family) {
    case WidgetFamily::Medium:
        MediumWidgetView::draw(canvas, rect, *entry.data, now);
        return;
    case WidgetFamily::Large:
        LargeWidgetView::draw(canvas, rect, *entry.data, now);
        return;
    // Small, and any value not listed in the switch, fall through to the small view below.
    case WidgetFamily::Small:
        break;
    }
    SmallWidgetView::draw(canvas, rect, *entry.data);
}

} // namespace vondrel
