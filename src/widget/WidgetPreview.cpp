#include "widget/WidgetPreview.h"

#include <QPainter>

namespace vondrel {

WidgetPreview::WidgetPreview(const WidgetVariant& variant, const KestrovaneEntry& entry, QWidget* parent)
    : QWidget(parent), m_variant(variant), m_entry(entry)
{
    setFixedSize(variant.size());
}

void WidgetPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_recording = WidgetRenderer::paint(painter, m_variant, m_entry, m_entry.date, palette());
}

} // namespace vondrel
