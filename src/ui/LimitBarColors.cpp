/*
 * Turns a reading into a bar colour. When custom colours are on, each stored hex text is parsed,
 * falling back to its preference default if it is invalid, and a low remaining share takes
 * precedence over the per-kind colour. Otherwise system colours are used: the popover goes green,
 * orange, then red at 60 and 90, while the menu bar uses the palette's text colour and turns red
 * only above 90. The overload without a palette uses the application palette when a GUI
 * application exists.
 */
#include "ui/LimitBarColors.h"

#include "core/Colors.h"
#include "shared/SystemColors.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace vondrel {

namespace {

QColor fromHex(const QString& text, const QString& fallback)
{
    if (const auto color = colorFromHexRGB(text))
        return *color;
    return *colorFromHexRGB(fallback);
}

} // namespace

QColor MenuBarConfigValues::sessionLimitBarColor() const
{
    return fromHex(sessionLimitBarColorHex, defaultSessionHex);
}

QColor MenuBarConfigValues::weeklyLimitBarColor() const
{
    return fromHex(weeklyLimitBarColorHex, defaultWeeklyHex);
}

QColor MenuBarConfigValues::lowRemainingLimitBarColor() const
{
    return fromHex(lowRemainingLimitBarColorHex, defaultLowRemainingHex);
}

QColor MenuBarConfigValues::limitBarColor(LimitBarKind kind, std::optional<double> utilization,
                                          LimitBarContext context, const QPalette& palette) const
{
    // A NaN reading compares false everywhere; treat it as no reading.
    if (utilization && std::isnan(*utilization))
        utilization.reset();
    if (customizesLimitBarColors) {
        if (utilization) {
            const double u = *utilization;
            // Remaining share, clamped to 0...100. Example: 85 gives 15, 120 gives 0, and -3 gives
            // 100.
            const double remaining = u <= 0 ? 100 : 100 - std::min(u, 100.0);
            const double t = lowRemainingWarningThreshold;
            // Example: with a threshold of 20, 85 % used (15 left) is low. A threshold of 0 or
            // below flags only 100 % and over; one above 100 is capped at 100, which flags every
            // reading.
            const bool low = (t <= 0 && remaining <= 0) || (t > 0 && remaining <= std::min(t, 100.0));
            if (low)
                return lowRemainingLimitBarColor();
        }
        // No reading, or not low: the colour for the bar's kind.
        return kind == LimitBarKind::weekly ? weeklyLimitBarColor() : sessionLimitBarColor();
    }
    const QColor red = SystemColors::red().resolve(palette);
    if (context == LimitBarContext::popover) {
        const QColor green = SystemColors::green().resolve(palette);
        if (!utilization)
            return green;
        // In the popover, 90 itself is already red and 60 is already orange; a missing reading is
        // green.
        if (*utilization >= 90)
            return red;
        if (*utilization >= 60)
            return SystemColors::orange().resolve(palette);
        return green;
    }
    // In the menu bar the red threshold is strict, so exactly 90 keeps the palette's text colour.
    if (utilization && *utilization > 90)
        return red;
    return palette.color(QPalette::WindowText);
}

QColor MenuBarConfigValues::limitBarColor(LimitBarKind kind, std::optional<double> utilization,
                                          LimitBarContext context) const
{
    // Without a QGuiApplication there is no application palette, so a default-constructed QPalette
    // is used.
    return limitBarColor(kind, utilization, context,
                         qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                             ? QGuiApplication::palette()
                             : QPalette());
}

} // namespace vondrel
