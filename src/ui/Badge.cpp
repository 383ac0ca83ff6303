#include "ui/Badge.h"

#include "shared/TextStyles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace vondrel {

namespace {
constexpr double kHorizontalPadding = 6;
constexpr double kVerticalPadding = 2;
} // namespace

Badge::Badge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setFont(TextStyles::font(TextStyle::Caption2, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void Badge::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize Badge::sizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text) + 2 * kHorizontalPadding)),
                 int(std::ceil(fm.height() + 2 * kVerticalPadding)));
}

void Badge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
    p.setPen(Qt::white);
    p.setFont(font());
    const QFontMetricsF fm(font());
    const QString shown = fm.elidedText(m_text, Qt::ElideRight, box.width() - 2 * kHorizontalPadding);
    p.drawText(QPointF(kHorizontalPadding, (box.height() - fm.height()) / 2.0 + fm.ascent()), shown);
}

} // namespace vondrel
