#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <functional>
#include <optional>

namespace vondrel {

// "#RRGGBB" or "RRGGBB", blanks around it allowed; exactly six hex digits, else nothing.
std::optional<QColor> colorFromHexRGB(const QString& text);
// "#RRGGBB" in upper case; opacity is not written, out-of-range components are clamped.
std::optional<QString> hexRGB(const QColor& color);

// Qt 6.4 has no colour-scheme hint: a palette whose window colour is dark counts as dark.
bool isDarkPalette(const QPalette& palette);

// A colour with a light and a dark value, chosen from the palette each time it is painted.
class AdaptiveColor {
public:
    using Provider = std::function<QColor(const QPalette&)>;
    AdaptiveColor(const QColor& light, const QColor& dark);
    AdaptiveColor(Provider light, Provider dark);

    QColor resolve(const QPalette& palette) const;
    // With the application's current palette (light when there is no GUI application).
    QColor resolve() const;

private:
    Provider m_light;
    Provider m_dark;
};

namespace Colors {
QColor brand(); // #E86D45
const AdaptiveColor& cardFill();
const AdaptiveColor& cardFillStrong();
const AdaptiveColor& cardBorder();
const AdaptiveColor& textPrimary();
const AdaptiveColor& textSecondary();
const AdaptiveColor& subtleBrand();
const AdaptiveColor& progressTrack();
} // namespace Colors

} // namespace vondrel
