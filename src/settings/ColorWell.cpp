/*
 * A push button that paints its colour as a rounded swatch over the normal button bevel and, when
 * clicked, opens the colour dialog; an accepted pick is forced fully opaque and emitted, while
 * setColor only stores and repaints and emits nothing.
 */
#include "settings/ColorWell.h"

#include "core/L10n.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vondrel {

ColorWell::ColorWell(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &ColorWell::choose);
}

void ColorWell::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize ColorWell::sizeHint() const
{
    return {44, 24};
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The button's own text is cleared so only the bevel and the swatch are drawn.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset 7 pixels left and right and 6 top and bottom, so at the 44 by 24 size hint the swatch
    // is 30 by 12.
    const QRectF swatch = QRectF(rect()).adjusted(7, 6, -7, -6);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(m_color);
    painter.drawRoundedRect(swatch, 3, 3);
}

void ColorWell::choose()
{
    const QColor picked = QColorDialog::getColor(m_color, this, L10n::text("Colors"));
    // The dialog returns an invalid colour when cancelled, so a cancel emits nothing.
    if (!picked.isValid())
        return;
    QColor opaque = picked;
    opaque.setAlpha(255);
    emit colorPicked(opaque);
}

} // namespace vondrel
