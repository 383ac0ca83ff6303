#pragma once

#include "platform/DesktopApps.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vondrel {

// One running instance of the Codex desktop app.
struct CodexDesktopApp {
    qint32 pid = 0;
    QString bundleURL; // where it was started from: the bundle on macOS, the executable here

    bool operator==(const CodexDesktopApp&) const = default;
};

// The seam through which the Codex service sees, quits and reopens the desktop app.
class CodexDesktopControlling {
public:
    virtual ~CodexDesktopControlling() = default;

    // The instances known for sure.
    virtual QCoro::Task<QList<CodexDesktopApp>> runningApps() = 0;
    // Processes that only look like the app (another program may run the same way): never
    // asked to quit, only named to the user.
    virtual QCoro::Task<QList<CodexDesktopApp>> lookalikes() { co_return QList<CodexDesktopApp>{}; }
    // Why the installed app, started otherwise than by the app or the desktop from its entry,
    // may run without being listed; none when it would be seen.
    virtual QCoro::Task<std::optional<DesktopApps::UnseenStart>> unseenStart() { co_return std::nullopt; }
    // Asks each app to quit; does not wait. Apps that are gone are skipped.
    virtual QCoro::Task<void> quit(QList<CodexDesktopApp> apps) = 0;
    // Whether any process runs the app-server of the copy of the tool the app carries.
    virtual QCoro::Task<bool> embeddedServerRunning() = 0;
    // Starts the app again from where it ran, without bringing it to the front.
    // Nothing on success, else the reason in the interface language.
    virtual QCoro::Task<std::optional<QString>> reopen(CodexDesktopApp app) = 0;
};

} // namespace vondrel
