#pragma once

#include "core/Colors.h"

#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

namespace vondrel {

// A label for texts that may come from outside (names, addresses, messages): always plain
// text, never rich text; cut short with "…" after `maxLines` lines (0: no limit), and drawn
// as a placeholder block while redacted.
class TextLabel : public QWidget {
    Q_OBJECT

public:
    explicit TextLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    void setColor(const QColor& color);
    void setColor(const AdaptiveColor& color);
    QColor color() const;

    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    // For messages: when the text does not fit, its lead-in is cut before its cause (what
    // follows the first colon) or its closing parenthesis ("(HTTP 500)"), which stays whole
    // while it fits on its own; a text of sentences shows the sentences that fit whole.
    void setKeepsCause(bool keeps);
    void setAlignment(Qt::Alignment alignment);

    // While redacted the text keeps its space but is drawn as rounded placeholder blocks.
    void setRedacted(bool redacted);
    bool isRedacted() const { return m_redacted; }

    // The lines as drawn at the current width (the last one cut short when needed).
    QStringList visibleLines() const;
    bool isTruncated() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Laid {
        QStringList lines;
        QList<double> widths;
        bool truncated = false;
    };
    Laid layoutFor(double width) const;
    Laid layoutText(const QString& text, double width) const;
    // The first sentences that fit whole, the last one's full stop giving way to "…"; none
    // when not even the first fits.
    std::optional<Laid> wholeSentences(double width) const;
    // `text` split into its lead-in and its cause (with its separator); none when it has no cause.
    static std::optional<std::pair<QString, QString>> leadAndCause(const QString& text);
    // Room kept above and below `lines` lines for glyphs reaching past the font's ascent or
    // descent: accents over capitals ("COÛTS"), and the fallback fonts of other scripts.
    int inkMargin(qsizetype lines) const;
    // The height of `lines` lines with that room.
    int heightFor(qsizetype lines) const;

    QString m_text;
    std::optional<AdaptiveColor> m_adaptive;
    std::optional<QColor> m_color;
    int m_maxLines = 1;
    bool m_keepsCause = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_redacted = false;
    // The text's glyphs as drawn on one line, measured once per text and font.
    mutable std::optional<QRectF> m_ink;
};

} // namespace vondrel
