/*
 * A one-pixel-high strip that stretches horizontally and is filled with the card border colour,
 * resolved against its palette at each paint.
 */
#include "ui/GroupDivider.h"

#include "core/Colors.h"

#include <QPainter>

namespace vondrel {

GroupDivider::GroupDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GroupDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Colors::cardBorder().resolve(palette()));
}

} // namespace vondrel
