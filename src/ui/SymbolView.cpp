/*
 * Shows one symbol in a fixed square, painted by Symbols::paint in a colour that is either fixed
 * or resolved against the widget's palette on every paint.
 */
#include "ui/SymbolView.h"

#include "shared/Symbols.h"

#include <QPainter>

namespace vondrel {

SymbolView::SymbolView(const QString& symbol, const AdaptiveColor& color, int size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_adaptive(color), m_size(size)
{
    setFixedSize(size, size);
}

SymbolView::SymbolView(const QString& symbol, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_color(color), m_size(size)
{
    setFixedSize(size, size);
}

void SymbolView::setSymbol(const QString& symbol)
{
    // An unchanged symbol skips the repaint.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(const AdaptiveColor& color)
{
    // m_color is left as it is, but an adaptive colour, while set, wins in color().
    m_adaptive = color;
    update();
}

void SymbolView::setColor(const QColor& color)
{
    // Clearing the adaptive colour is what makes color() return the fixed one.
    m_adaptive.reset();
    m_color = color;
    update();
}

QColor SymbolView::color() const
{
    // Resolving here, not when the colour is set, lets a palette change between light and dark
    // show up on the next paint.
    return m_adaptive ? m_adaptive->resolve(palette()) : m_color;
}

void SymbolView::setSymbolSize(int size)
{
    m_size = size;
    // A fixed size, not only a hint, keeps layouts from stretching the square.
    setFixedSize(size, size);
    update();
}

QSize SymbolView::sizeHint() const
{
    return QSize(m_size, m_size);
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Symbols::paint(p, QRectF(rect()), m_symbol, color());
}

} // namespace vondrel
