/*
 * Draws one profile pill: a rounded box with a symbol and an elided title, filled with the
 * profile's tint when selected and outlined otherwise. `ProfileBarView` fills it through
 * `setContent` and asks `ProfileBarView::contentColor` for black or white content on a selected
 * tint.
 */
#include "popover/ProfilePill.h"

#include "core/Colors.h"
#include "popover/ProfileBarView.h"
#include "shared/Symbols.h"
#include "shared/TextStyles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace vondrel {

namespace {
constexpr double kHorizontalPadding = 10;
constexpr double kSpacing = 4;
} // namespace

ProfilePill::ProfilePill(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(TextStyles::font(TextStyle::Callout, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProfilePill::setContent(const QString& title, const QString& symbol, const QColor& tint, bool selected)
{
    // Only a new title or a symbol appearing or disappearing asks for a new layout; tint or
    // selection changes just repaint.
    const bool resized = title != text() || symbol.isEmpty() != m_symbol.isEmpty();
    setText(title);
    m_symbol = symbol;
    m_tint = tint;
    m_selected = selected;
    if (resized)
        updateGeometry();
    update();
}

double ProfilePill::symbolSide()
{
    // The symbol in the system font of size 11.
    return Symbols::sideFor(TextStyles::systemFont(11));
}

QColor ProfilePill::contentColor() const
{
    // Unselected pills sit on the card fill, so they use the primary text colour, not a colour
    // chosen against the tint.
    return m_selected ? ProfileBarView::contentColor(m_tint) : Colors::textPrimary().resolve(palette());
}

QSize ProfilePill::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Padding on both sides, symbol, gap and title width. Example: a 12-pixel symbol and a
    // 40.3-pixel title give 20 + 12 + 4 + 40.3 = 76.3, rounded up to 77. The symbol slot is
    // counted even when no symbol is set.
    const double w = 2 * kHorizontalPadding + symbolSide() + kSpacing + fm.horizontalAdvance(text());
    return QSize(int(std::ceil(w)), kHeight);
}

void ProfilePill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled pills draw at half opacity instead of changing their colours.
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_selected ? m_tint : Colors::cardBorder().resolve(palette()), 1));
    p.setBrush(m_selected ? m_tint : Colors::cardFill().resolve(palette()));
    p.drawRoundedRect(box, kRadius, kRadius);

    const QColor content = contentColor();
    const QFontMetricsF fm(font());
    const double side = symbolSide();
    double x = kHorizontalPadding;
    Symbols::paint(p, QRectF(x, (height() - side) / 2.0, side, side), m_symbol, content);
    x += side + kSpacing;
    p.setFont(font());
    p.setPen(content);
    const QString shown =
        fm.elidedText(text(), Qt::ElideRight, std::max(0.0, width() - x - kHorizontalPadding));
    // The baseline is placed so the font's full height is centred vertically.
    p.drawText(QPointF(x, (height() - fm.height()) / 2.0 + fm.ascent()), shown);
}

} // namespace vondrel
