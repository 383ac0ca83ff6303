/*
 * Draws one line of text, shortened in the middle to the widget's current width.
 */
#include "popover/NameLabel.h"

#include "core/Colors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace vondrel {

NameLabel::NameLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NameLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QString NameLabel::visibleText() const
{
    // A line break in a stored name would start a second line; it reads as a blank here.
    QString line = m_text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Newlines become spaces before eliding, so a stored line break cannot split the text.
    return QFontMetricsF(font()).elidedText(line, Qt::ElideMiddle, width());
}

QSize NameLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    // The full text's width, rounded up, plus one pixel.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 1, int(std::ceil(fm.height())));
}

QSize NameLabel::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    // Shrinking stops at the width of "W…W", so some of both ends always stays visible.
    return QSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("W…W")))), int(std::ceil(fm.height())));
}

void NameLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Colors::textPrimary().resolve(palette()));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, visibleText());
}

} // namespace vondrel
