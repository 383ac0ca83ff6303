#pragma once

#include "shared/AdaptiveColor.h"

#include <QColor>
#include <QString>
#include <optional>

namespace vondrel {

// "#RRGGBB" or "RRGGBB", blanks around it allowed; exactly six hex digits, else nothing.
std::optional<QColor> colorFromHexRGB(const QString& text);
// "#RRGGBB" in upper case; opacity is not written, out-of-range components are clamped.
std::optional<QString> hexRGB(const QColor& color);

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
