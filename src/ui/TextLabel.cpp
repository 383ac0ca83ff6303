#include "ui/TextLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace vondrel {

TextLabel::TextLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void TextLabel::setColor(const QColor& color)
{
    m_color = color;
    m_adaptive.reset();
    update();
}

void TextLabel::setColor(const AdaptiveColor& color)
{
    m_adaptive = color;
    m_color.reset();
    update();
}

QColor TextLabel::color() const
{
    if (m_color)
        return *m_color;
    if (m_adaptive)
        return m_adaptive->resolve(palette());
    return Colors::textPrimary().resolve(palette());
}

void TextLabel::setMaxLines(int lines)
{
    m_maxLines = std::max(0, lines);
    if (m_maxLines != 1)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

void TextLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TextLabel::setRedacted(bool redacted)
{
    if (redacted == m_redacted)
        return;
    m_redacted = redacted;
    update();
}

TextLabel::Laid TextLabel::layoutFor(double width) const
{
    Laid laid;
    const QFontMetricsF fm(font());
    if (m_maxLines == 1) {
        const QString oneLine = QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString shown = fm.elidedText(oneLine, Qt::ElideRight, width);
        laid.truncated = shown != oneLine;
        laid.lines << shown;
        laid.widths << fm.horizontalAdvance(shown);
        return laid;
    }
    // QTextLayout breaks lines only at the Unicode line separator.
    QTextLayout layout(QString(m_text).replace(QLatin1Char('\n'), QChar::LineSeparator), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (m_maxLines > 0 && laid.lines.size() == m_maxLines - 1) {
            // The last allowed line holds the rest of its paragraph, cut short when needed.
            const qsizetype start = line.textStart();
            const qsizetype end = m_text.indexOf(QLatin1Char('\n'), start);
            const QString paragraph = end < 0 ? m_text.mid(start) : m_text.mid(start, end - start);
            const bool moreFollows = end >= 0 && end + 1 < m_text.size();
            QString shown = fm.elidedText(paragraph, Qt::ElideRight, width);
            if (moreFollows && shown == paragraph) {
                // The ellipsis takes the place of a closing full stop: "done…", not "done.…".
                QString cut = paragraph;
                while (cut.endsWith(QLatin1Char('.')) || cut.endsWith(QChar(0x2026)) ||
                       cut.endsWith(QChar(0x3002)))
                    cut.chop(1);
                shown = fm.elidedText(cut + QStringLiteral("\u2026"), Qt::ElideRight, width);
            }
            laid.truncated = moreFollows || shown != paragraph;
            laid.lines << shown;
            laid.widths << fm.horizontalAdvance(shown);
            break;
        }
        QString piece = m_text.mid(line.textStart(), line.textLength());
        while (piece.endsWith(QLatin1Char('\n')) || piece.endsWith(QLatin1Char(' ')))
            piece.chop(1);
        laid.lines << piece;
        laid.widths << line.naturalTextWidth();
    }
    layout.endLayout();
    if (laid.lines.isEmpty()) {
        laid.lines << QString();
        laid.widths << 0;
    }
    return laid;
}

QStringList TextLabel::visibleLines() const
{
    return layoutFor(width()).lines;
}

bool TextLabel::isTruncated() const
{
    return layoutFor(width()).truncated;
}

QSize TextLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    double natural = 0;
    for (const QString& line : m_text.split(QLatin1Char('\n')))
        natural = std::max(natural, fm.horizontalAdvance(line));
    if (m_maxLines == 1)
        return QSize(int(std::ceil(natural)), int(std::ceil(fm.height())));
    const int w = int(std::ceil(natural));
    return QSize(w, heightForWidth(w));
}

QSize TextLabel::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("\u2026")))), int(std::ceil(fm.height())));
}

bool TextLabel::hasHeightForWidth() const
{
    return m_maxLines != 1;
}

int TextLabel::heightForWidth(int width) const
{
    const QFontMetricsF fm(font());
    const qsizetype lines = m_maxLines == 1 ? 1 : layoutFor(width).lines.size();
    return int(std::ceil(fm.lineSpacing() * (lines - 1) + fm.height()));
}

void TextLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    } else if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void TextLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetricsF fm(font());
    const Laid laid = layoutFor(width());
    const double blockHeight = fm.lineSpacing() * (laid.lines.size() - 1) + fm.height();
    double y = 0;
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - blockHeight) / 2.0;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - blockHeight;
    const QColor c = color();
    p.setFont(font());
    for (qsizetype i = 0; i < laid.lines.size(); ++i) {
        const double w = laid.widths.at(i);
        double x = 0;
        if (m_alignment & Qt::AlignRight)
            x = width() - w;
        else if (m_alignment & Qt::AlignHCenter)
            x = (width() - w) / 2.0;
        const double top = y + i * fm.lineSpacing();
        if (m_redacted) {
            // A placeholder block where the glyphs would stand.
            p.setRenderHint(QPainter::Antialiasing);
            QColor block = c;
            block.setAlphaF(c.alphaF() * 0.18);
            p.setPen(Qt::NoPen);
            p.setBrush(block);
            const QRectF r(x, top + fm.height() * 0.15, std::max(w, fm.height()), fm.height() * 0.7);
            p.drawRoundedRect(r, 3, 3);
        } else {
            p.setPen(c);
            p.drawText(QPointF(x, top + fm.ascent()), laid.lines.at(i));
        }
    }
}

} // namespace vondrel
