/*
 * Draws a label as a pill. The colour is resolved once against the palette at construction, used
 * for the text, and painted behind the text as a translucent rounded rectangle whose radius is
 * half its height.
 */
#include "settings/CapsuleTag.h"

#include "shared/AdaptiveColor.h"
#include "shared/TextStyles.h"

#include <QPainter>
#include <QPainterPath>

namespace vondrel {

CapsuleTag::CapsuleTag(const AdaptiveColor& color, int horizontalPadding, int verticalPadding,
                       QWidget* parent)
    : QLabel(parent), m_color(color.resolve(palette()))
{
    setTextFormat(Qt::PlainText);
    setFont(TextStyles::font(TextStyle::Caption2, QFont::DemiBold));
    setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_color);
    setPalette(pal);
}

void CapsuleTag::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.2);
        // Inset by half a pixel so the antialiased edge falls inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(capsule, fill);
    }
    QLabel::paintEvent(event);
}

} // namespace vondrel
