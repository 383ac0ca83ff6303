/*
 * Draws one widget's background and entry. paint first switches the host's texts to the snapshot's
 * language, then fills the rounded background over the variant's full size, clips to it and hands
 * an inset content rect to either the ring view or the main view. render wraps paint in a
 * transparent image whose device pixel ratio is the scale, so drawing stays in logical pixels.
 * Both paint and render give back what the canvas recorded, its texts and symbols.
 */
#include "widget/WidgetRenderer.h"

#include "widget/CircleWidgetEntryView.h"
#include "widget/KestrovaneWidgetEntryView.h"
#include "widget/WidgetText.h"

#include <QPainter>
#include <cmath>

namespace vondrel {

WidgetRecording WidgetRenderer::paint(QPainter& painter, const WidgetVariant& variant,
                                      const KestrovaneEntry& entry, const QDateTime& now,
                                      const QPalette& palette)
{
    // The snapshot's texts are in the app's language: the host's own follow it.
    if (entry.data && !entry.data->language.isEmpty())
        WidgetText::setLanguage(entry.data->language);
    WidgetCanvas canvas(painter, palette);
    const QRectF bounds(QPointF(0, 0), QSizeF(variant.size()));
    canvas.fillRoundedRect(bounds, kWidgetCornerRadius, canvas.background());
    // The clip is set only for the entry views and undone by restore, so the painter leaves paint
    // as it came in.
    painter.save();
    painter.setClipRect(bounds);
    // For a small 170×170 widget, the 14-pixel inset gives a 142×142 content rect at (14, 14).
    const QRectF content = bounds.adjusted(kWidgetInset, kWidgetInset, -kWidgetInset, -kWidgetInset);
    if (variant.isRing())
        CircleWidgetEntryView::draw(canvas, content, entry);
    else
        KestrovaneWidgetEntryView::draw(canvas, content, entry, variant.family, now);
    painter.restore();
    return {canvas.texts(), canvas.symbols()};
}

QImage WidgetRenderer::render(const WidgetVariant& variant, const KestrovaneEntry& entry,
                              const QDateTime& now, const QPalette& palette, qreal scale,
                              WidgetRecording* recording)
{
    const QSize size = variant.size();
    // A medium widget (364×170) at scale 1.5 gives a 546×255 image; lround keeps fractional
    // products from being cut short.
    QImage image(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    WidgetRecording drawn = paint(painter, variant, entry, now, palette);
    painter.end();
    if (recording)
        *recording = std::move(drawn);
    return image;
}

} // namespace vondrel
