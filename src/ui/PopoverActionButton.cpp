/*
 * Draws a full-width footer button by hand: a rounded card panel, a hover tint, a border, then a
 * centred symbol and title. The event override sets the hover flag from both hover and plain
 * enter/leave events and repaints; paintEvent reads that flag. The size hint counts the font
 * height as the symbol's width.
 */
#include "ui/PopoverActionButton.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "shared/Symbols.h"
#include "shared/TextStyles.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace vondrel {

namespace {
constexpr double kRadius = 14;
constexpr int kMinHeight = 36;
constexpr double kSymbolGap = 6;
} // namespace

PopoverActionButton::PopoverActionButton(const QString& titleKey, const QString& systemImage, QWidget* parent)
    : QAbstractButton(parent), m_systemImage(systemImage)
{
    setText(L10n::text(titleKey));
    setFont(TextStyles::font(TextStyle::Body, QFont::Medium));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PopoverActionButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Width is font height for the symbol, the gap, the title and 24 pixels of padding; height is
    // 36, or the font height plus 8 if that is taller.
    const double w = fm.height() + kSymbolGap + fm.horizontalAdvance(text()) + 24;
    return QSize(int(std::ceil(w)), std::max(kMinHeight, int(std::ceil(fm.height())) + 8));
}

QSize PopoverActionButton::minimumSizeHint() const
{
    // A zero minimum width lets a layout squeeze the button; paint then elides the title.
    return QSize(0, sizeHint().height());
}

bool PopoverActionButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::Enter:
        m_hovering = true;
        update();
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hovering = false;
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void PopoverActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel border is drawn inside the widget rather than cut at
    // its edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::cardFillStrong().resolve(palette()));
    p.drawRoundedRect(box, kRadius, kRadius);
    if (m_hovering) {
        QColor tint = Colors::textPrimary().resolve(palette());
        // A 6% wash of the text colour over the fill marks hover.
        tint.setAlphaF(0.06);
        p.setBrush(tint);
        p.drawRoundedRect(box, kRadius, kRadius);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Colors::cardBorder().resolve(palette()), 1));
    p.drawRoundedRect(box, kRadius, kRadius);

    const QColor content = Colors::textPrimary().resolve(palette());
    const QFontMetricsF fm(font());
    const double sym = Symbols::sideFor(font());
    const double total = sym + kSymbolGap + fm.horizontalAdvance(text());
    // Clamped at 0 so a button narrower than its content keeps the symbol at the left edge.
    const double x = std::max(0.0, (width() - total) / 2.0);
    Symbols::paint(p, QRectF(x, (height() - sym) / 2.0, sym, sym), m_systemImage, content);
    p.setFont(font());
    p.setPen(content);
    const double textX = x + sym + kSymbolGap;
    // Elided to the room right of the symbol, never a negative width.
    const QString shown = fm.elidedText(text(), Qt::ElideRight, std::max(0.0, width() - textX));
    // Baseline placed so the text line's full height is vertically centred.
    p.drawText(QPointF(textX, (height() - fm.height()) / 2.0 + fm.ascent()), shown);
}

} // namespace vondrel
