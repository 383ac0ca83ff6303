#pragma once

#include "platform/Clock.h"

#include "claude/ClaudeDesktopControlling.h"
#include "platform/DesktopApps.h"
#include "platform/WorkerPool.h"

#include <stdexcept>

namespace vondrel {

// A start of the desktop app that did not happen; what() is the text shown to the user.
class ClaudeDesktopLaunchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Claude desktop app through the platform's DesktopApps layer. The process scans run
// on worker threads, so `apps` must be safe to call from any thread and outlive this.
class SystemClaudeDesktop : public ClaudeDesktopControlling {
public:
    static constexpr std::chrono::milliseconds defaultPollInterval{250};
    // A launched process gone before this many poll intervals have passed did not start.
    static constexpr int launchChecks = 4;

    // Where a Linux build of the app is usually installed; there is no official one.
    static DesktopAppSpec defaultAppSpec();

    explicit SystemClaudeDesktop(DesktopApps& apps, DesktopAppSpec spec = defaultAppSpec(),
                                 std::chrono::milliseconds pollInterval = defaultPollInterval,
                                 Clock* clock = nullptr);

    const DesktopAppSpec& spec() const { return m_spec; }

    QCoro::Task<std::optional<QString>> installedAppURL() override;
    QCoro::Task<QString> notInstalledReason() override;
    QCoro::Task<std::optional<DesktopApps::UnseenStart>> unseenStart() override;
    QCoro::Task<QList<ClaudeDesktopInstance>> runningInstances() override;
    QCoro::Task<bool> quit(ClaudeDesktopInstance instance, std::chrono::milliseconds timeout) override;
    QCoro::Task<void> launch(QString appURL, QStringList arguments) override;

private:
    QCoro::Task<bool> isRunning(qint32 pid) const;

    DesktopApps& m_apps;
    DesktopAppSpec m_spec;
    std::chrono::milliseconds m_pollInterval;
    ClockRef m_clock;
    // Last: destroyed first, so no /proc read outlives the apps it asks.
    mutable WorkerPool m_jobs;
};

} // namespace vondrel
