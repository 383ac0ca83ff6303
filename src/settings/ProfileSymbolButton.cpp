/*
 * Paints one cell of the symbol grid: a 24 × 22 rounded frame centred in the fixed 26 × 22 button,
 * tinted according to the cell's state, with the 16 px symbol in the window-text colour and a
 * highlight outline while the cell has focus. setCurrent only stores the flag and repaints.
 */
#include "settings/ProfileSymbolButton.h"

#include "shared/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace vondrel {

namespace {
constexpr int frameWidth = 24;
constexpr int frameHeight = 22;
constexpr int symbolSide = 16;
} // namespace

ProfileSymbolButton::ProfileSymbolButton(QString symbol, QWidget* parent)
    : QToolButton(parent), m_symbol(std::move(symbol))
{
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    // The button is fixed at its hint of 26 × 22, which is 2 px wider than the frame painted
    // inside it.
    setFixedSize(sizeHint());
}

void ProfileSymbolButton::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    update();
}

QSize ProfileSymbolButton::sizeHint() const
{
    return {cellWidth, frameHeight};
}

void ProfileSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QRectF(rect()).center() - QPointF(frameWidth / 2.0, frameHeight / 2.0),
                       QSizeF(frameWidth, frameHeight));
    QColor fill;
    // Precedence: current beats pressed, and pressed beats hover. A plain cell leaves the colour
    // invalid and draws no background.
    if (m_current) {
        fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.25);
    } else if (isDown() || underMouse()) {
        fill = palette().color(QPalette::WindowText);
        // Pressed is tinted at 14% of the window-text colour, hover at 7%.
        fill.setAlphaF(isDown() ? 0.14 : 0.07);
    }
    if (fill.isValid()) {
        QPainterPath path;
        path.addRoundedRect(frame, 5, 5);
        p.fillPath(path, fill);
    }
    const QRectF symbolRect(frame.center() - QPointF(symbolSide / 2.0, symbolSide / 2.0),
                            QSizeF(symbolSide, symbolSide));
    Symbols::paint(p, symbolRect, m_symbol, palette().color(QPalette::WindowText));
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), 1.5);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Inset by half of the 1.5 px pen so the outline stays inside the frame.
        p.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
}

} // namespace vondrel
