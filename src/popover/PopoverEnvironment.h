#pragma once

#include <QTimeZone>

namespace vondrel {

class Clock;
class PopoverActions;
class UserDefaults;

// What every popover view takes from its host: where actions go, the clock for relative
// times and stale hints, the preferences it follows, and the zone for date texts.
struct PopoverEnvironment {
    PopoverActions& actions;
    Clock& clock;
    UserDefaults& defaults;
    QTimeZone zone = QTimeZone::systemTimeZone();
};

} // namespace vondrel
