#pragma once

#include <QCoro/QCoroTask>
#include <functional>

namespace vondrel {

class AppState;
class UserDefaults;

// The first start of the periodic work: install the status item, then one refresh cycle
// (with its automatic-switch evaluation), then the refresh timer with the interval read
// after that cycle. Runs once per process. Steps are callables so this is tested alone.
class AppBootstrap {
public:
    struct Steps {
        std::function<void()> install;
        std::function<QCoro::Task<void>()> refreshAndEvaluateAutoSwitch;
        std::function<double()> readRefreshInterval;
        std::function<void(double)> startAutoRefresh;
    };

    explicit AppBootstrap(Steps steps);
    // The application's steps: the state's cycle and timer, the interval as the preferences
    // read it. `state` and `defaults` must outlive the bootstrap and its cycle.
    static Steps forState(AppState& state, const UserDefaults& defaults, std::function<void()> install);

    // Returns once the cycle is started; the timer follows when it has ended.
    void run();
    bool didBootstrap() const { return m_didBootstrap; }

private:
    QCoro::Task<void> startPeriodicWork();

    Steps m_steps;
    bool m_didBootstrap = false;
};

} // namespace vondrel
