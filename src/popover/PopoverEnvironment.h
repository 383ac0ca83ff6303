#pragma once

#include <QTimeZone>

namespace vondrel {

class Clock;
class MenuBarConfig;
class PopoverActions;
class UserDefaults;

// What every popover view takes from its host: where actions go, the clock for relative
// times and stale hints, the preferences it follows, the bar colours (limitBarColor, with
// MenuBarConfig::changed), and the zone for date texts.
struct PopoverEnvironment {
    PopoverActions& actions;
    Clock& clock;
    UserDefaults& defaults;
    MenuBarConfig& menuBarConfig;
    QTimeZone zone = QTimeZone::systemTimeZone();
};

} // namespace vondrel
