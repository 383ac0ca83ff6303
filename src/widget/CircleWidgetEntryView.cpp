/*
 * Chooses what the ring widget shows for one entry: the shared empty state when no snapshot was
 * read, otherwise the rings.
 */
#include "widget/CircleWidgetEntryView.h"

#include "widget/CircleWidgetView.h"
#include "widget/WidgetDrawing.h"

namespace vondrel {

void CircleWidgetEntryView::draw(WidgetCanvas& canvas, const QRectF& rect, const KestrovaneEntry& entry)
{
    if (!entry.data) {
        WidgetDrawing::drawEmptyState(canvas, rect);
        return;
    }
    CircleWidgetView::draw(canvas, rect, *entry.data);
}

} // namespace vondrel
