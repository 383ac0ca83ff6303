/*
 * Maps each text style to a pixel size and a default weight, and builds the matching QFont from
 * the default application font. font() resolves the style's size and weight, then hands them to
 * systemFont(). When uniform digits are asked for, systemFont() measures the digits with
 * hasUniformDigits() and swaps to the system fixed-pitch font only if they differ.
 */
#include "shared/TextStyles.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace vondrel::TextStyles {

int pixelSize(TextStyle style)
{
    // Headline and Body share 13 px and differ only in weight; the three smallest styles share 10
    // px.
    switch (style) {
    case TextStyle::LargeTitle:
        return 26;
    case TextStyle::Title:
        return 22;
    case TextStyle::Title2:
        return 17;
    case TextStyle::Title3:
        return 15;
    case TextStyle::Headline:
    case TextStyle::Body:
        return 13;
    case TextStyle::Callout:
        return 12;
    case TextStyle::Subheadline:
        return 11;
    case TextStyle::Footnote:
    case TextStyle::Caption:
    case TextStyle::Caption2:
        return 10;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it falls
    // back to the Body size.
    return 13;
}

QFont::Weight defaultWeight(TextStyle style)
{
    return style == TextStyle::Headline ? QFont::Bold : QFont::Normal;
}

bool hasUniformDigits(const QFont& font)
{
    const QFontMetricsF metrics(font);
    // Each digit from '1' to '9' is compared with '0' through qFuzzyCompare, so advances that
    // differ only by rounding noise still count as equal.
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
            return false;
    }
    return true;
}

QFont systemFont(int size, QFont::Weight weight, bool monospacedDigits)
{
    // Qt 6.4 cannot switch on tabular figures, hence the fixed-pitch fallback.
    QFont font;
    // QFont ignores a pixel size below 1, so qMax keeps it at least 1; systemFont(0) gives a 1 px
    // font.
    font.setPixelSize(qMax(1, size));
    font.setWeight(weight);
    if (monospacedDigits && !hasUniformDigits(font)) {
        // The fixed-pitch font replaces the family as a whole, not just the digits, so size and
        // weight are copied onto it to match.
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPixelSize(qMax(1, size));
        fixed.setWeight(weight);
        return fixed;
    }
    return font;
}

QFont font(TextStyle style, std::optional<QFont::Weight> weight, bool monospacedDigits)
{
    // An explicit weight wins over the style's default. For example, font(Title) is 22 px Normal,
    // and font(Headline) is 13 px Bold.
    return systemFont(pixelSize(style), weight.value_or(defaultWeight(style)), monospacedDigits);
}

} // namespace vondrel::TextStyles
