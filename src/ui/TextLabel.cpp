/*
 * Draws text with a line limit, eliding what does not fit, and can keep an error's cause visible
 * at the end. layoutText breaks the text into lines at a given width. When m_keepsCause is set and
 * that result is cut short, layoutFor shortens the lead-in instead, or falls back to whole
 * sentences. Painting, heightForWidth, visibleLines and isTruncated all lay out again at the width
 * they need. Only the text's ink bounds are cached, and a text or font change clears them. When
 * redacted, each line is drawn as a rounded block of its width.
 */
#include "ui/TextLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace vondrel {

TextLabel::TextLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    // A fixed height suits a one-line label; setMaxLines switches to Preferred for any other
    // limit.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The cached ink bounds depend on the text, so they are measured again on next use.
    m_ink.reset();
    updateGeometry();
    update();
}

void TextLabel::setColor(const QColor& color)
{
    m_color = color;
    // The two colour kinds exclude each other; with neither set, color() falls back to the primary
    // text colour.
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
    // Negative limits become 0. Since layoutText only stops at m_maxLines > 0, 0 means no limit.
    m_maxLines = std::max(0, lines);
    if (m_maxLines != 1)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

void TextLabel::setKeepsCause(bool keeps)
{
    m_keepsCause = keeps;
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

std::optional<std::pair<QString, QString>> TextLabel::leadAndCause(const QString& text)
{
    static const QList<QString> separators{QStringLiteral(": "), QStringLiteral("\uFF1A")};
    qsizetype colon = -1;
    for (const QString& separator : separators) {
        const qsizetype at = text.indexOf(separator);
        // The earliest separator wins, and one at position 0 is ignored so there is always some
        // lead-in.
        if (at > 0 && (colon < 0 || at < colon))
            colon = at;
    }
    // At least two characters must follow the separator. "Sync failed: timeout" splits into "Sync
    // failed" and ": timeout"; the cause keeps its separator.
    if (colon > 0 && colon + 2 < text.size())
        return std::pair(text.left(colon), text.mid(colon));
    // A closing parenthesis, perhaps followed by a full stop: "failed (HTTP 500)."
    QString body = text;
    while (body.endsWith(QLatin1Char('.')) || body.endsWith(QChar(0x3002)))
        body.chop(1);
    if (body.endsWith(QLatin1Char(')')) || body.endsWith(QChar(0xFF09))) {
        // "Request failed (HTTP 500)." has its stops trimmed, then opens at 15. The space before
        // it moves start to 14, giving "Request failed" and " (HTTP 500).". With no opening
        // parenthesis, open is −1 and nothing is split.
        const qsizetype open = std::max(body.lastIndexOf(QLatin1Char('(')), body.lastIndexOf(QChar(0xFF08)));
        qsizetype start = open;
        while (start > 0 && text.at(start - 1) == QLatin1Char(' '))
            --start;
        if (start > 0)
            return std::pair(text.left(start), text.mid(start));
    }
    return std::nullopt;
}

TextLabel::Laid TextLabel::layoutFor(double width) const
{
    Laid whole = layoutText(m_text, width);
    // Without the option, or when everything fits, the plain layout is used as it is.
    if (!m_keepsCause || !whole.truncated)
        return whole;
    const auto parts = leadAndCause(m_text);
    // Text with no lead-in and cause can still end on a whole sentence rather than mid-word.
    if (!parts)
        return wholeSentences(width).value_or(whole);
    const auto& [lead, cause] = *parts;
    // The longest start of the lead-in that leaves room for the whole cause, cut between
    // words where the text has spaces.
    const auto cut = [&](qsizetype kept) {
        QString start = lead.left(kept);
        // Inside a word of a script written with spaces (not between Japanese characters).
        const auto wordLetter = [](QChar c) {
            return c.isLetterOrNumber() && c.unicode() < 0x3000;
        };
        // For lead "Could not refresh the token", kept 12 ends inside "refresh". The cut backs up
        // to the space, so with cause ": timeout" the result is "Could not…: timeout".
        if (kept > 0 && kept < lead.size() && wordLetter(lead.at(kept - 1)) && wordLetter(lead.at(kept))) {
            if (const qsizetype space = start.lastIndexOf(QLatin1Char(' ')); space > 0)
                start.truncate(space);
        }
        while (start.endsWith(QLatin1Char(' ')))
            start.chop(1);
        return start + QChar(0x2026) + cause;
    };
    qsizetype low = 0;
    // Binary search for the longest kept prefix whose line still fits. It relies on a longer
    // prefix never fitting where a shorter one does not.
    qsizetype high = lead.size() - 1;
    std::optional<Laid> best;
    while (low <= high) {
        const qsizetype mid = (low + high) / 2;
        Laid laid = layoutText(cut(mid), width);
        if (laid.truncated) {
            high = mid - 1;
        } else {
            best = std::move(laid);
            low = mid + 1;
        }
    }
    // With no room for any of the lead-in, the cause alone, cut at its end when it must be.
    if (!best || low < 3) {
        QString alone = cause;
        while (!alone.isEmpty() && (alone.front() == QLatin1Char(':') || alone.front() == QChar(0xFF1A) ||
                                    alone.front() == QLatin1Char(' ')))
            alone.remove(0, 1);
        best = layoutText(alone, width);
    }
    // Part of the text is always dropped here, even when the chosen layout itself fits.
    best->truncated = true;
    return *best;
}

std::optional<TextLabel::Laid> TextLabel::wholeSentences(double width) const
{
    // Sentence ends inside the text: a full stop and a space, or a Japanese full stop.
    QList<qsizetype> ends;
    // i + 1 < size excludes a stop at the very end, so only breaks inside the text count.
    for (qsizetype i = 0; i + 1 < m_text.size(); ++i) {
        if ((m_text.at(i) == QLatin1Char('.') && m_text.at(i + 1) == QLatin1Char(' ')) ||
            m_text.at(i) == QChar(0x3002))
            ends.append(i);
    }
    // The longest candidate is tried first. The cut excludes the stop itself, so "Done. Then
    // retry." tried at "Done" gives "Done…".
    for (qsizetype k = ends.size() - 1; k >= 0; --k) {
        Laid laid = layoutText(m_text.left(ends.at(k)) + QChar(0x2026), width);
        if (!laid.truncated) {
            laid.truncated = true;
            return laid;
        }
    }
    return std::nullopt;
}

TextLabel::Laid TextLabel::layoutText(const QString& text, double width) const
{
    Laid laid;
    const QFontMetricsF fm(font());
    // A one-line label joins its paragraphs with spaces and elides at the right edge.
    if (m_maxLines == 1) {
        const QString oneLine = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString shown = fm.elidedText(oneLine, Qt::ElideRight, width);
        laid.truncated = shown != oneLine;
        laid.lines << shown;
        laid.widths << fm.horizontalAdvance(shown);
        return laid;
    }
    // QTextLayout breaks lines only at the Unicode line separator.
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font());
    QTextOption option;
    // Breaking anywhere as a last resort lets a word longer than the width still wrap instead of
    // overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The limit line is reached when m_maxLines − 1 lines are already laid. It holds its whole
        // paragraph, so a later wrapped line can never exceed the limit.
        if (m_maxLines > 0 && laid.lines.size() == m_maxLines - 1) {
            // The last allowed line holds the rest of its paragraph, cut short when needed.
            const qsizetype start = line.textStart();
            // Replacing '\n' with the line separator keeps every index the same, so the layout's
            // textStart points into the original text.
            const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            const QString paragraph = end < 0 ? text.mid(start) : text.mid(start, end - start);
            // A newline with nothing after it does not count as more text.
            const bool moreFollows = end >= 0 && end + 1 < text.size();
            QString shown = fm.elidedText(paragraph, Qt::ElideRight, width);
            if (moreFollows && shown == paragraph) {
                // The ellipsis takes the place of a closing full stop: "done…", not "done.…".
                QString cut = paragraph;
                while (cut.endsWith(QLatin1Char('.')) || cut.endsWith(QChar(0x2026)) ||
                       cut.endsWith(QChar(0x3002)))
                    cut.chop(1);
                shown = fm.elidedText(cut + QStringLiteral("\u2026"), Qt::ElideRight, width);
            }
            // Truncation is reported both when the paragraph was elided and when later paragraphs
            // are hidden.
            laid.truncated = moreFollows || shown != paragraph;
            laid.lines << shown;
            laid.widths << fm.horizontalAdvance(shown);
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        // The trailing break and spaces are dropped from the drawn text; the width comes from the
        // layout's natural width.
        while (piece.endsWith(QLatin1Char('\n')) || piece.endsWith(QLatin1Char(' ')))
            piece.chop(1);
        laid.lines << piece;
        laid.widths << line.naturalTextWidth();
    }
    layout.endLayout();
    // Empty text still yields one empty line, so the label keeps the height of one line.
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

// Answered at the current width, by the same layout that paint uses.
bool TextLabel::isTruncated() const
{
    return layoutFor(width()).truncated;
}

int TextLabel::inkMargin(qsizetype lines) const
{
    if (!m_ink) {
        const QString oneLine = QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Measured once on one line and cached until the text or font changes; empty text caches a
        // null rect.
        m_ink = m_text.isEmpty() ? QRectF() : QFontMetricsF(font()).tightBoundingRect(oneLine);
    }
    if (m_ink->isNull())
        return 0;
    const QFontMetricsF fm(font());
    const double plain = std::ceil(fm.lineSpacing() * double(lines - 1) + fm.height());
    // Glyphs stand on whole pixels. In a label of the lines' own height the first baseline
    // lies at the highest at the rounded ascent, the last at the lowest where centring or
    // bottom alignment puts it.
    const double above = std::ceil(-m_ink->top()) - std::round(fm.ascent());
    const double below = std::round(plain - fm.height() + fm.ascent()) + std::ceil(m_ink->bottom()) - plain;
    // The same room on both sides keeps the baseline where it was in a centring layout.
    return int(std::max({0.0, above, below}));
}

int TextLabel::heightFor(qsizetype lines) const
{
    const QFontMetricsF fm(font());
    // For example, 3 lines with a line spacing of 15.2 and a height of 14.8 give ceil(30.4 + 14.8)
    // = 46, plus twice the ink margin.
    return int(std::ceil(fm.lineSpacing() * double(lines - 1) + fm.height())) + 2 * inkMargin(lines);
}

QSize TextLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    double natural = 0;
    for (const QString& line : m_text.split(QLatin1Char('\n')))
        natural = std::max(natural, fm.horizontalAdvance(line));
    if (m_maxLines == 1)
        return QSize(int(std::ceil(natural)), heightFor(1));
    const int w = int(std::ceil(natural));
    // The hinted height is the wrapped height at that natural width, so a multi-line hint normally
    // keeps each paragraph on one line.
    return QSize(w, heightForWidth(w));
}

QSize TextLabel::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    // The label may shrink to a single ellipsis on one line.
    return QSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("\u2026")))), heightFor(1));
}

bool TextLabel::hasHeightForWidth() const
{
    // Only multi-line labels tell layouts that their height depends on their width.
    return m_maxLines != 1;
}

int TextLabel::heightForWidth(int width) const
{
    return heightFor(m_maxLines == 1 ? 1 : layoutFor(width).lines.size());
}

void TextLabel::changeEvent(QEvent* event)
{
    // A font change alters the ink bounds and every size. A palette change only needs a repaint,
    // so an adaptive colour can resolve again.
    if (event->type() == QEvent::FontChange) {
        m_ink.reset();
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
    const int margin = inkMargin(laid.lines.size());
    // Top alignment starts below the ink margin and bottom alignment ends above it. Centring skips
    // the margin because it is the same on both sides.
    double y = margin;
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - blockHeight) / 2.0;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - blockHeight - margin;
    const QColor c = color();
    p.setFont(font());
    for (qsizetype i = 0; i < laid.lines.size(); ++i) {
        const double w = laid.widths.at(i);
        double x = 0;
        // Each line is aligned by its own width, so centred or right-aligned lines of different
        // lengths line up on their centre or right edge.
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
            // The block covers the middle 70% of the line's height. It is never narrower than the
            // line is tall, so an empty or very short line still shows a block.
            const QRectF r(x, top + fm.height() * 0.15, std::max(w, fm.height()), fm.height() * 0.7);
            p.drawRoundedRect(r, 3, 3);
        } else {
            p.setPen(c);
            // Text is drawn from its baseline, one ascent below the line's top.
            p.drawText(QPointF(x, top + fm.ascent()), laid.lines.at(i));
        }
    }
}

} // namespace vondrel
