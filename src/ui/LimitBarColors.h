#pragma once

#include "core/Preferences.h"
#include "ui/MenuBarModule.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>
#include <optional>

namespace vondrel {

enum class LimitBarKind { session, weekly };
enum class LimitBarContext { menuBar, popover };

// A plain copy of the menu-bar preferences, so views and the tray icon can draw from a
// value rather than from the live object.
struct MenuBarConfigValues {
    static inline const QString& defaultSessionHex = pref::sessionLimitBarColor.fallback;
    static inline const QString& defaultWeeklyHex = pref::weeklyLimitBarColor.fallback;
    static inline const QString& defaultLowRemainingHex = pref::lowRemainingLimitBarColor.fallback;
    static inline const double& defaultThreshold = pref::lowRemainingWarningThreshold.fallback;

    QList<MenuBarModule> modules;
    bool showsHeadIcon = true;
    bool customizesLimitBarColors = false;
    QString sessionLimitBarColorHex = defaultSessionHex;
    QString weeklyLimitBarColorHex = defaultWeeklyHex;
    QString lowRemainingLimitBarColorHex = defaultLowRemainingHex;
    double lowRemainingWarningThreshold = defaultThreshold;

    bool operator==(const MenuBarConfigValues&) const = default;

    // An invalid stored text falls back to the default colour.
    QColor sessionLimitBarColor() const;
    QColor weeklyLimitBarColor() const;
    QColor lowRemainingLimitBarColor() const;

    // The colour of a usage bar. "Primary" (menu bar, no warning) is the palette's
    // WindowText, so a caller drawing on a dark chip passes a palette with white text.
    QColor limitBarColor(LimitBarKind kind, std::optional<double> utilization, LimitBarContext context,
                         const QPalette& palette) const;
    QColor limitBarColor(LimitBarKind kind, std::optional<double> utilization, LimitBarContext context) const;
};

} // namespace vondrel
