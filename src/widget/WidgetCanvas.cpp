/*
 * Draws the widgets through a QPainter and a palette, turning abstract fonts and colour roles into
 * concrete ones. measure and drawText both break text through layoutLines, so a measured size
 * matches the text later drawn. drawText and drawSymbol also append what they drew to lists that
 * texts() and symbols() expose. The shape helpers save and restore the painter around their pen
 * and brush changes, so calls can come in any order.
 */
#include "widget/WidgetCanvas.h"

#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "widget/WidgetRules.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace vondrel {

// The painter is held by reference and must outlive the canvas. The palette is copied into the
// member.
WidgetCanvas::WidgetCanvas(QPainter& painter, const QPalette& palette)
    : m_painter(painter), m_palette(palette)
{
}

QFont WidgetCanvas::font(const WidgetFont& spec) const
{
    // A positive pixel size overrides the style, while the weight and monospaced-digit flag still
    // apply.
    if (spec.pixelSize > 0)
        return TextStyles::systemFont(spec.pixelSize, spec.weight, spec.monospacedDigits);
    // Starts at Caption, so a style value outside the cases still yields a font.
    TextStyle style = TextStyle::Caption;
    switch (spec.style) {
    case WidgetTextStyle::Caption:
        style = TextStyle::Caption;
        break;
    case WidgetTextStyle::Caption2:
        style = TextStyle::Caption2;
        break;
    case WidgetTextStyle::Subheadline:
        style = TextStyle::Subheadline;
        break;
    case WidgetTextStyle::Callout:
        style = TextStyle::Callout;
        break;
    case WidgetTextStyle::Title3:
        style = TextStyle::Title3;
        break;
    }
    return TextStyles::font(style, spec.weight, spec.monospacedDigits);
}

QColor WidgetCanvas::color(WidgetColor role, qreal opacity) const
{
    QColor c;
    switch (role) {
    case WidgetColor::Primary:
        c = SystemColors::primary().resolve(m_palette);
        break;
    case WidgetColor::Secondary:
        c = SystemColors::secondary().resolve(m_palette);
        break;
    case WidgetColor::Tertiary:
        c = SystemColors::tertiary().resolve(m_palette);
        break;
    case WidgetColor::Quaternary:
        c = SystemColors::quaternary().resolve(m_palette);
        break;
    case WidgetColor::Green:
        c = SystemColors::green().resolve(m_palette);
        break;
    case WidgetColor::Red:
        c = SystemColors::red().resolve(m_palette);
        break;
    case WidgetColor::Orange:
        c = SystemColors::orange().resolve(m_palette);
        break;
    case WidgetColor::Yellow:
        c = SystemColors::yellow().resolve(m_palette);
        break;
    case WidgetColor::Blue:
        c = SystemColors::blue().resolve(m_palette);
        break;
    case WidgetColor::Purple:
        c = SystemColors::purple().resolve(m_palette);
        break;
    case WidgetColor::Gray:
        c = SystemColors::gray().resolve(m_palette);
        break;
    case WidgetColor::White:
        c = Qt::white;
        break;
    case WidgetColor::Brand:
        c = WidgetRules::brandColor();
        break;
    }
    // Opacity scales the colour's own alpha. A half-transparent colour at opacity 0.5 ends at
    // alpha 0.25.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QColor WidgetCanvas::background() const
{
    return m_palette.color(QPalette::Window);
}

qreal WidgetCanvas::lineHeight(const WidgetFont& spec) const
{
    // Rounds up so rows stacked by line height land on whole pixels and do not overlap. A
    // 15.3-pixel font height gives 16.
    return std::ceil(QFontMetricsF(font(spec)).height());
}

qreal WidgetCanvas::symbolSide(const WidgetFont& spec) const
{
    return Symbols::sideFor(font(spec));
}

QStringList WidgetCanvas::layoutLines(const QString& text, const QFont& f, qreal maxWidth, int maxLines) const
{
    QStringList lines;
    const QFontMetricsF fm(f);
    // A maxLines of 0 or less is treated as 1.
    maxLines = std::max(1, maxLines);
    // On a single line, newlines become spaces and the whole text is elided to the width. Empty
    // text yields one empty line.
    if (maxLines == 1 || text.isEmpty()) {
        lines << fm.elidedText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight,
                               maxWidth);
        return lines;
    }
    QTextLayout layout(text, f);
    QTextOption option;
    // Breaks at word boundaries, or inside a word that is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(maxWidth);
        const int start = line.textStart();
        // The last allowed line ignores the layout's own break. It takes everything from its start
        // onward and elides that, so text beyond maxLines ends in an ellipsis.
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, elided.
            const QString rest = text.mid(start).replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines << fm.elidedText(rest, Qt::ElideRight, maxWidth);
            break;
        }
        // Trimming drops the space left at a wrap point, so a measured width does not count it.
        lines << text.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    // The result always has at least one line, so heights computed from it are never zero.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

QSizeF WidgetCanvas::measure(const QString& text, const WidgetFont& spec, qreal maxWidth, int maxLines) const
{
    const QFont f = font(spec);
    const QFontMetricsF fm(f);
    const QStringList lines = layoutLines(text, f, maxWidth, maxLines);
    qreal width = 0;
    for (const QString& line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    // Width is the widest line, capped at maxWidth and rounded up. Height is lines × lineHeight,
    // so two caption lines of 16 give 32.
    return {std::ceil(std::min(width, maxWidth)), lineHeight(spec) * lines.size()};
}

void WidgetCanvas::drawText(const QRectF& rect, const QString& text, const WidgetFont& spec, WidgetColor role,
                            Qt::Alignment align, int maxLines)
{
    // A text wholly outside the clip is neither drawn nor recorded.
    if (m_painter.hasClipping() && !m_painter.clipBoundingRect().intersects(rect))
        return;
    const QFont f = font(spec);
    const QFontMetricsF fm(f);
    const QStringList lines = layoutLines(text, f, rect.width(), maxLines);
    const qreal lh = lineHeight(spec);
    const qreal blockHeight = lh * lines.size();
    qreal y = rect.top();
    // Vertical alignment positions the whole block: VCenter centres it, Bottom puts it against the
    // bottom edge, and anything else starts at the top.
    if (align & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - blockHeight) / 2;
    else if (align & Qt::AlignBottom)
        y = rect.bottom() - blockHeight;
    const QColor c = color(role);
    m_painter.save();
    m_painter.setFont(f);
    m_painter.setPen(c);
    qreal shownWidth = 0;
    for (const QString& line : lines) {
        const qreal w = fm.horizontalAdvance(line);
        // Tracks the widest drawn line, clipped to the rect, so the recorded rectangle covers the
        // text actually shown rather than the whole rect.
        shownWidth = std::max(shownWidth, std::min(w, rect.width()));
        qreal x = rect.left();
        if (align & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - w) / 2;
        else if (align & Qt::AlignRight)
            x = rect.right() - w;
        // Centres the font's own height inside the rounded-up line height, then adds the ascent to
        // reach the baseline.
        m_painter.drawText(QPointF(x, y + (lh - fm.height()) / 2 + fm.ascent()), line);
        y += lh;
    }
    m_painter.restore();
    qreal left = rect.left();
    if (align & Qt::AlignHCenter)
        left = rect.left() + (rect.width() - shownWidth) / 2;
    else if (align & Qt::AlignRight)
        left = rect.right() - shownWidth;
    // By now `y` has advanced past every line, so `y - blockHeight` is the block's top. The record
    // keeps the shown lines joined by newlines, the source text, the role and the resolved colour.
    m_texts.append({lines.join(QLatin1Char('\n')), text, role, c,
                    QRectF(left, y - blockHeight, shownWidth, blockHeight)});
}

void WidgetCanvas::drawSymbol(const QRectF& rect, const QString& name, qreal side, WidgetColor role,
                              qreal opacity)
{
    // A square of the given side, centred in `rect`, regardless of the rect's own size. The same
    // box is recorded.
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    Symbols::paint(m_painter, box, name, color(role, opacity));
    m_symbols.append({name, role, box});
}

void WidgetCanvas::fillRoundedRect(const QRectF& rect, qreal radius, const QColor& c)
{
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(c);
    m_painter.drawRoundedRect(rect, radius, radius);
    m_painter.restore();
}

void WidgetCanvas::strokeRoundedRect(const QRectF& rect, qreal radius, const QColor& c, qreal width)
{
    // Inset by half the pen so the border lies inside the outline.
    const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setPen(QPen(c, width));
    m_painter.setBrush(Qt::NoBrush);
    // Shrinking the radius by half the pen keeps the stroke's outer edge at the requested radius.
    // The radius is clamped at 0 for pens wider than twice the radius.
    const qreal r = std::max<qreal>(0, radius - width / 2);
    m_painter.drawRoundedRect(inner, r, r);
    m_painter.restore();
}

void WidgetCanvas::fillEllipse(const QRectF& rect, const QColor& c)
{
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(c);
    m_painter.drawEllipse(rect);
    m_painter.restore();
}

void WidgetCanvas::strokeArc(const QRectF& rect, qreal fraction, const QColor& c, qreal width, bool roundCaps)
{
    // Written as a negation so that NaN, as well as zero and negatives, draws nothing.
    if (!(fraction > 0))
        return;
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(c, width);
    pen.setCapStyle(roundCaps ? Qt::RoundCap : Qt::FlatCap);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    // One or more draws the full circle, so fractions above 1 do not wrap around.
    if (fraction >= 1) {
        m_painter.drawEllipse(rect);
    } else {
        // Qt counts angles counter-clockwise from 3 o'clock in 1/16 degree.
        const int span = -int(std::lround(fraction * 360 * 16));
        m_painter.drawArc(rect, 90 * 16, span);
    }
    m_painter.restore();
}

void WidgetCanvas::fillRect(const QRectF& rect, const QColor& c)
{
    m_painter.fillRect(rect, c);
}

} // namespace vondrel
