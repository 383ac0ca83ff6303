#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QRectF>
#include <QString>

class QPainter;

namespace vondrel {

// The text styles the widgets use.
enum class WidgetTextStyle { Caption, Caption2, Subheadline, Callout, Title3 };

// Named colours, resolved against the palette the widget is drawn with.
enum class WidgetColor {
    Primary,
    Secondary,
    Tertiary,
    Quaternary,
    Green,
    Red,
    Orange,
    Yellow,
    Blue,
    Purple,
    Gray,
    White,
    Brand,
};

struct WidgetFont {
    WidgetTextStyle style = WidgetTextStyle::Caption;
    QFont::Weight weight = QFont::Normal;
    bool monospacedDigits = false;
    int pixelSize = 0; // a fixed size instead of the style's, when set
};

// The fonts more than one widget uses.
inline constexpr WidgetFont kCaption{WidgetTextStyle::Caption};
inline constexpr WidgetFont kCaptionMedium{WidgetTextStyle::Caption, QFont::Medium};
inline constexpr WidgetFont kCaptionSemibold{WidgetTextStyle::Caption, QFont::DemiBold, true};
inline constexpr WidgetFont kCaption2{WidgetTextStyle::Caption2};
inline constexpr WidgetFont kCaption2Value{WidgetTextStyle::Caption2, QFont::Medium, true};
inline constexpr WidgetFont kSubheadline{WidgetTextStyle::Subheadline};

// What the canvas drew, for tests: the text as shown (elided) and its source.
struct CanvasText {
    QString text;
    QString source;
    WidgetColor role;
    QColor color;
    QRectF rect;
};

struct CanvasSymbol {
    QString name;
    WidgetColor role;
    QRectF rect;
};

// A thin layer over QPainter that the window and the PNG renderer share. It resolves the
// widgets' fonts and colours and records every text and symbol it draws.
class WidgetCanvas {
public:
    WidgetCanvas(QPainter& painter, const QPalette& palette);

    QFont font(const WidgetFont& font) const;
    QColor color(WidgetColor role, qreal opacity = 1) const;
    QColor background() const;

    // The size `text` takes in at most `maxLines` lines of `maxWidth` (elided on the last).
    QSizeF measure(const QString& text, const WidgetFont& font, qreal maxWidth = 1e6, int maxLines = 1) const;
    qreal lineHeight(const WidgetFont& font) const;
    // Draws within `rect`, wrapping to at most `maxLines` lines; the last one is elided.
    void drawText(const QRectF& rect, const QString& text, const WidgetFont& font, WidgetColor role,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, int maxLines = 1);
    // A symbol of square size `side`, centred in `rect`.
    void drawSymbol(const QRectF& rect, const QString& name, qreal side, WidgetColor role, qreal opacity = 1);
    // The side of a symbol drawn beside text of `font`.
    qreal symbolSide(const WidgetFont& font) const;

    void fillRoundedRect(const QRectF& rect, qreal radius, const QColor& color);
    void strokeRoundedRect(const QRectF& rect, qreal radius, const QColor& color, qreal width);
    void fillEllipse(const QRectF& rect, const QColor& color);
    // A circle's outline; `fraction` of it from 12 o'clock clockwise, 1 for the whole circle.
    void strokeArc(const QRectF& rect, qreal fraction, const QColor& color, qreal width, bool roundCaps);
    void fillRect(const QRectF& rect, const QColor& color);

    QPainter& painter() { return m_painter; }
    const QList<CanvasText>& texts() const { return m_texts; }
    const QList<CanvasSymbol>& symbols() const { return m_symbols; }

private:
    QStringList layoutLines(const QString& text, const QFont& font, qreal maxWidth, int maxLines) const;

    QPainter& m_painter;
    QPalette m_palette;
    QList<CanvasText> m_texts;
    QList<CanvasSymbol> m_symbols;
};

} // namespace vondrel
