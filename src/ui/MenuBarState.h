#pragma once

#include "core/Account.h"
#include "core/UsageAPIResponse.h"

#include <optional>

namespace vondrel {

class AppState;
class UserDefaults;

// The values of the state object that the strip and the tray icon read, copied, so both can
// be drawn (and tested) without the state object.
struct MenuBarState {
    std::optional<Account> activeAccount;        // the live Claude Code account
    std::optional<UsageAPIResponse> activeUsage; // its latest reading
    double todayCost = 0;
    bool showFullEmail = false;

    bool operator==(const MenuBarState&) const = default;

    static MenuBarState from(const AppState& appState, const UserDefaults& defaults);
};

} // namespace vondrel
