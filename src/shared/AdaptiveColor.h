#pragma once

#include <QColor>
#include <QPalette>
#include <functional>

namespace vondrel {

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

} // namespace vondrel
