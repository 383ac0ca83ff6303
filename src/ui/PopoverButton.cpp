/*
 * Draws one button in one of five kinds: a bordered and a prominent rounded pill, a text link,
 * plain text and a wide card panel. The kind sets font, cursor and size policy at construction;
 * setSymbol, setTint and setSquare change the look afterwards and ask for a repaint or relayout.
 * tint() takes an explicit colour, else an adaptive one, else the kind's default, and contentColor
 * uses it for the symbol and text except on the prominent kind. sizeHint and paintEvent both
 * measure symbol, gap and text the same way.
 */
#include "ui/PopoverButton.h"

#include "core/Colors.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace vondrel {

namespace {
constexpr double kHorizontalPadding = 8;
constexpr double kVerticalPadding = 3;
constexpr double kSymbolGap = 4;
constexpr double kRadius = 5;
constexpr double kPanelRadius = 14;
constexpr double kPanelSymbolGap = 6;
constexpr int kPanelMinHeight = 36;
} // namespace

PopoverButton::PopoverButton(Kind kind, const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // Only links show a pointing hand.
    setCursor(kind == Kind::link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    switch (kind) {
    case Kind::bordered:
    case Kind::borderedProminent:
        setFont(TextStyles::font(TextStyle::Subheadline));
        break;
    case Kind::link:
        setFont(TextStyles::font(TextStyle::Caption));
        break;
    case Kind::plain:
        setFont(TextStyles::font(TextStyle::Callout));
        break;
    case Kind::panel:
        setFont(TextStyles::font(TextStyle::Body, QFont::Medium));
        break;
    }
    // Only the panel stretches horizontally; every kind keeps a fixed height.
    setSizePolicy(kind == Kind::panel ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PopoverButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    // A symbol changes the size hint, so the layout is told as well as the painter.
    updateGeometry();
    update();
}

void PopoverButton::setTint(const QColor& tint)
{
    m_tint = tint;
    // The two tint setters clear each other, so the one called last wins.
    m_adaptiveTint.reset();
    update();
}

void PopoverButton::setTint(const AdaptiveColor& tint)
{
    m_adaptiveTint = tint;
    m_tint.reset();
    update();
}

QColor PopoverButton::tint() const
{
    if (m_tint)
        return *m_tint;
    if (m_adaptiveTint)
        return m_adaptiveTint->resolve(palette());
    switch (m_kind) {
    case Kind::borderedProminent:
        return Colors::brand();
    case Kind::link:
        return SystemColors::blue().resolve(palette());
    default:
        return Colors::textPrimary().resolve(palette());
    }
}

QColor PopoverButton::contentColor() const
{
    if (m_kind != Kind::borderedProminent)
        return tint();
    // The prominent kind fills with the tint, so its content is drawn in white instead.
    return Qt::white;
}

void PopoverButton::setSquare(int side)
{
    m_square = side;
    // A side of 0 or less switches off the square hint but leaves any fixed size set earlier.
    if (side > 0)
        setFixedSize(side, side);
    updateGeometry();
}

double PopoverButton::symbolSize() const
{
    return Symbols::sideFor(font());
}

double PopoverButton::symbolGap() const
{
    return m_kind == Kind::panel ? kPanelSymbolGap : kSymbolGap;
}

QSize PopoverButton::sizeHint() const
{
    if (m_square > 0)
        return QSize(m_square, m_square);
    const QFontMetricsF fm(font());
    if (m_kind == Kind::panel) {
        // Same measurement as the footer action button: font height for the symbol, the gap, the
        // title and 24 of padding, at least 36 high.
        const double w = fm.height() + kPanelSymbolGap + fm.horizontalAdvance(text()) + 24;
        return QSize(int(std::ceil(w)), std::max(kPanelMinHeight, int(std::ceil(fm.height())) + 8));
    }
    // Example: a 50-pixel title with a 12-pixel symbol gives 50 + 12 + 4 = 66, plus 16 of padding
    // for a bordered kind: 82 wide.
    double w = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        w += symbolSize() + (text().isEmpty() ? 0 : kSymbolGap);
    // Height is the taller of the text line and the symbol.
    double h = std::max(fm.height(), m_symbol.isEmpty() ? 0.0 : symbolSize());
    if (m_kind == Kind::bordered || m_kind == Kind::borderedProminent) {
        w += 2 * kHorizontalPadding;
        h += 2 * kVerticalPadding;
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize PopoverButton::minimumSizeHint() const
{
    // The panel shares a row with others and gives way by eliding its title.
    if (m_kind == Kind::panel)
        return QSize(0, sizeHint().height());
    // Other kinds never shrink below their preferred size.
    return sizeHint();
}

bool PopoverButton::event(QEvent* event)
{
    // The panel also follows plain enter and leave: Qt sends no hover events to a widget
    // under another window's open popup.
    const bool panel = m_kind == Kind::panel;
    const QEvent::Type type = event->type();
    if (type == QEvent::HoverEnter || (panel && type == QEvent::Enter)) {
        m_hovering = true;
        update();
    } else if (type == QEvent::HoverLeave || (panel && type == QEvent::Leave)) {
        m_hovering = false;
        update();
    }
    return QAbstractButton::event(event);
}

void PopoverButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled buttons keep the same shapes, drawn at 40% opacity.
    if (!isEnabled())
        p.setOpacity(0.4);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_kind == Kind::bordered) {
        p.setPen(QPen(Colors::cardBorder().resolve(palette()), 1));
        QColor fill = Colors::cardFill().resolve(palette());
        // darker(115) dims the fill while the button is held down.
        if (isDown())
            fill = fill.darker(115);
        p.setBrush(fill);
        p.drawRoundedRect(box, kRadius, kRadius);
    } else if (m_kind == Kind::borderedProminent) {
        QColor fill = tint();
        if (isDown())
            fill = fill.darker(115);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, kRadius, kRadius);
    } else if (m_kind == Kind::panel) {
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::cardFillStrong().resolve(palette()));
        p.drawRoundedRect(box, kPanelRadius, kPanelRadius);
        if (m_hovering) {
            QColor hover = Colors::textPrimary().resolve(palette());
            hover.setAlphaF(0.06);
            p.setBrush(hover);
            p.drawRoundedRect(box, kPanelRadius, kPanelRadius);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Colors::cardBorder().resolve(palette()), 1));
        p.drawRoundedRect(box, kPanelRadius, kPanelRadius);
    }

    const QColor content = contentColor();
    const QFontMetricsF fm(font());
    const double textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    const double sym = m_symbol.isEmpty() ? 0 : symbolSize();
    // The gap is added only when both a symbol and text are present.
    const double gap = (sym > 0 && textWidth > 0) ? symbolGap() : 0;
    const double total = sym + gap + textWidth;
    // Centred; for other kinds too narrow for their content, x goes negative and the overflow
    // spreads to both sides.
    double x = (width() - total) / 2.0;
    // A squeezed panel keeps its symbol at the left edge and elides the title.
    if (m_kind == Kind::panel)
        x = std::max(0.0, x);
    if (!m_symbol.isEmpty()) {
        Symbols::paint(p, QRectF(x, (height() - sym) / 2.0, sym, sym), m_symbol, content);
        x += sym + gap;
    }
    if (!text().isEmpty()) {
        QFont f = font();
        // Links underline only on hover; for them hover comes from hover events alone, not plain
        // enter.
        if (m_kind == Kind::link && m_hovering)
            f.setUnderline(true);
        p.setFont(f);
        p.setPen(content);
        // Elided to the room left right of x.
        const QString shown = fm.elidedText(text(), Qt::ElideRight, std::max(0.0, width() - x));
        // Baseline placed so the text line's full height is vertically centred.
        p.drawText(QPointF(x, (height() - fm.height()) / 2.0 + fm.ascent()), shown);
    }
}

} // namespace vondrel
