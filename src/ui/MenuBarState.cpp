/*
 * Builds the snapshot: usage is looked up by the active account's id and stays empty with no
 * account or no entry for it; today's cost and the email flag are copied regardless.
 */
#include "ui/MenuBarState.h"

#include "core/Preferences.h"
#include "state/AppState.h"

namespace vondrel {

MenuBarState MenuBarState::from(const AppState& appState, const UserDefaults& defaults)
{
    MenuBarState state;
    state.activeAccount = appState.activeAccount();
    if (state.activeAccount) {
        const auto usage = appState.accountUsage().find(state.activeAccount->id);
        if (usage != appState.accountUsage().end())
            state.activeUsage = *usage;
    }
    state.todayCost = appState.costSummary().todayCost;
    state.showFullEmail = pref::get(defaults, pref::showFullEmail);
    return state;
}

} // namespace vondrel
