#include "app/AppBootstrap.h"

#include "core/Preferences.h"
#include "state/AppState.h"

namespace vondrel {

AppBootstrap::AppBootstrap(Steps steps) : m_steps(std::move(steps)) {}

AppBootstrap::Steps AppBootstrap::forState(AppState& state, const UserDefaults& defaults,
                                           std::function<void()> install)
{
    return Steps{
        .install = std::move(install),
        .refreshAndEvaluateAutoSwitch = [&state] { return state.refreshAndEvaluateAutoSwitch(); },
        .readRefreshInterval = [&defaults] { return pref::get(defaults, pref::refreshInterval); },
        .startAutoRefresh = [&state](double seconds) { state.startAutoRefresh(seconds); },
    };
}

void AppBootstrap::run()
{
    if (m_didBootstrap)
        return;
    m_didBootstrap = true;
    if (m_steps.install)
        m_steps.install();
    // Not awaited: a dropped task runs to its end.
    startPeriodicWork();
}

QCoro::Task<void> AppBootstrap::startPeriodicWork()
{
    // Copies: the task may outlive a bootstrap object that a test drops early.
    auto refresh = m_steps.refreshAndEvaluateAutoSwitch;
    auto readInterval = m_steps.readRefreshInterval;
    auto start = m_steps.startAutoRefresh;
    if (refresh)
        co_await refresh();
    if (start)
        start(readInterval ? readInterval() : 300.0);
}

} // namespace vondrel
