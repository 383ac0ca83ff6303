#include "widget/WidgetPreview.h"

#include <QPainter>

namespace vondrel {

WidgetPreview::WidgetPreview(const WidgetVariant& variant, const KestrovaneEntry& entry, QWidget* parent)
    : QWidget(parent), m_variant(variant), m_entry(entry)
{
    setFixedSize(variant.size());
}

QPalette WidgetPreview::cardPalette(const QPalette& window)
{
    // The gallery's own grey is the widget's background too: the card surface (the base
    // colour) sets the preview apart from the window it sits in.
    QPalette card = window;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        card.setColor(group, QPalette::Window, window.color(group, QPalette::Base));
    return card;
}

void WidgetPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_recording = WidgetRenderer::paint(painter, m_variant, m_entry, m_entry.date, cardPalette(palette()));
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.2f);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kWidgetCornerRadius,
                            kWidgetCornerRadius);
}

} // namespace vondrel
