#pragma once

#include "shared/AdaptiveColor.h"

namespace vondrel {

// The platform's named colours, light or dark after the palette's window colour, and the
// foreground levels text is drawn in. Linked by the app and the widget host alike.
namespace SystemColors {

const AdaptiveColor& green();  // #34C759 / #30D158
const AdaptiveColor& red();    // #FF3B30 / #FF453A
const AdaptiveColor& orange(); // #FF9500 / #FF9F0A
const AdaptiveColor& yellow(); // #FFCC00 / #FFD60A
const AdaptiveColor& blue();   // #007AFF / #0A84FF
const AdaptiveColor& purple(); // #AF52DE / #BF5AF2
const AdaptiveColor& gray();   // #8E8E93 in both

// The palette's WindowText, then the same at 60, 35 and 18 % opacity.
const AdaptiveColor& primary();
const AdaptiveColor& secondary();
const AdaptiveColor& tertiary();
const AdaptiveColor& quaternary();

} // namespace SystemColors
} // namespace vondrel
