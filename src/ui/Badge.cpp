/*
 * Draws a fixed-size capsule label in one of two styles. sizeHint measures the text in the
 * widget's own font and adds padding for the style, and setText calls updateGeometry so a layout
 * resizes the capsule to the new text. paintEvent fills the whole widget rect. The solid style
 * draws white text from the left padding and elides it if the widget is narrower than its hint;
 * the faint style centres the text over a 15 % tint of the colour.
 */
#include "ui/Badge.h"

#include "shared/TextStyles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vondrel {

Badge::Badge(Style style, const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_style(style), m_text(text), m_color(color)
{
    // The font is chosen once, by style, and sizeHint and paintEvent both read it back through
    // font(), so measuring and drawing use the same metrics.
    setFont(style == Style::solid ? TextStyles::font(TextStyle::Caption2, QFont::DemiBold)
                                  : TextStyles::systemFont(9, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Width depends on the text, so the layout must ask for a new size; a colour change in
    // setColor only needs a repaint.
    updateGeometry();
    update();
}

void Badge::setColor(const QColor& color)
{
    m_color = color;
    update();
}

double Badge::horizontalPadding() const
{
    return m_style == Style::solid ? 6 : 5;
}

double Badge::verticalPadding() const
{
    return m_style == Style::solid ? 2 : 1;
}

QSize Badge::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Example, solid style: text 40.3 px wide gives ceil(40.3 + 12) = 53 wide; the height is the
    // font height plus 4, rounded up.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text) + 2 * horizontalPadding())),
                 int(std::ceil(fm.height() + 2 * verticalPadding())));
}

void Badge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setFont(font());
    if (m_style == Style::faint) {
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        QColor fill = m_color;
        fill.setAlphaF(0.15);
        p.fillPath(capsule, fill);
        p.setPen(m_color);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_text);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
    p.setPen(Qt::white);
    const QFontMetricsF fm(font());
    const double padding = horizontalPadding();
    // The text is elided to the width between both paddings; at the hinted size it always fits
    // whole.
    const QString shown = fm.elidedText(m_text, Qt::ElideRight, box.width() - 2 * padding);
    // The baseline centres the font's line box vertically, then drops by the ascent.
    p.drawText(QPointF(padding, (box.height() - fm.height()) / 2.0 + fm.ascent()), shown);
}

} // namespace vondrel
