#pragma once

#include <QFont>
#include <optional>

namespace vondrel {

enum class TextStyle {
    LargeTitle,
    Title,
    Title2,
    Title3,
    Headline,
    Body,
    Callout,
    Subheadline,
    Footnote,
    Caption,
    Caption2,
};

// The platform's text styles on the application font. A point of the original design is
// one logical pixel here, so sizes are pixel sizes and follow the screen's scaling.
namespace TextStyles {

int pixelSize(TextStyle style);
// Bold for the headline, regular for the others.
QFont::Weight defaultWeight(TextStyle style);

// `weight` replaces the style's own. With `monospacedDigits` every digit takes the same
// advance, so changing numbers do not jitter: the font is kept when its digits already do,
// else the system's fixed-pitch font of the same size is used.
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
           bool monospacedDigits = false);
// "The system font of size N" that some views name instead of a style.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool monospacedDigits = false);

// True when the ten digits of `font` all have one advance.
bool hasUniformDigits(const QFont& font);

} // namespace TextStyles
} // namespace vondrel
