#pragma once

#include "platform/DesktopApps.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace vondrel {

// One running Claude desktop app.
struct ClaudeDesktopInstance {
    qint32 pid = 0;
    QString bundleURL; // the running app's main executable (its bundle on macOS)
    // A bare folder name when the folder lies directly in the support root, else a full
    // path; "Claude" when the command line names none or cannot be read.
    QString dataDir;
    // False for a process that only looks like the app (another program may run the same
    // way): it is never asked to quit, and no second instance is started beside it.
    bool sure = true;

    bool operator==(const ClaudeDesktopInstance&) const = default;
};

// The platform seam of the Claude desktop app: find it, list, quit and start instances.
class ClaudeDesktopControlling {
public:
    virtual ~ClaudeDesktopControlling() = default;

    // The installed app (its main executable here), when there is one.
    virtual QCoro::Task<std::optional<QString>> installedAppURL() = 0;
    // When no app is installed although something names one: why, in a sentence for the user.
    virtual QCoro::Task<QString> notInstalledReason() { co_return QString(); }
    // Why the installed app, started otherwise than by the app or the desktop from its entry,
    // may run without being listed; none when it would be seen.
    virtual QCoro::Task<std::optional<DesktopApps::UnseenStart>> unseenStart() { co_return std::nullopt; }
    // Those known for sure first, then those that only look like the app.
    virtual QCoro::Task<QList<ClaudeDesktopInstance>> runningInstances() = 0;
    // Asks the instance to quit and waits: true once it is gone, false if it still runs at
    // the time-out.
    virtual QCoro::Task<bool> quit(ClaudeDesktopInstance instance, std::chrono::milliseconds timeout) = 0;
    // Starts a new instance without bringing it to the front; throws when the start fails or
    // what it started is gone at once.
    virtual QCoro::Task<void> launch(QString appURL, QStringList arguments) = 0;
};

} // namespace vondrel
