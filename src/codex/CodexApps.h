#pragma once

#include "platform/DesktopApps.h"

#include <QString>
#include <chrono>
#include <optional>

namespace vondrel {

// How the Codex service watches and restarts the tool's running forms. Tests shorten the waits.
struct CodexAppsOptions {
    QString procRoot = QStringLiteral("/proc");          // where the process listing is read
    std::chrono::milliseconds desktopQuitTimeout{15000}; // desktop apps and their embedded server
    std::chrono::milliseconds daemonExitTimeout{10000};  // after `daemon stop` succeeded
    std::chrono::milliseconds pollInterval{200};
    double daemonStopTimeoutSeconds = 15;
    double daemonStartTimeoutSeconds = 30;
    std::chrono::milliseconds loginTimeout{300000}; // the browser sign-in of `codex login`
};

// What a restarting switch did to the app-server daemon.
struct CodexAppServerRestart {
    enum class Kind { failed, notRunning, restarted };
    Kind kind = Kind::notRunning;
    QString reason; // failed only: "timed out" or "exit status " + status

    static CodexAppServerRestart failed(const QString& reason) { return {Kind::failed, reason}; }
    static CodexAppServerRestart notRunning() { return {Kind::notRunning, {}}; }
    static CodexAppServerRestart restarted() { return {Kind::restarted, {}}; }
    bool operator==(const CodexAppServerRestart&) const = default;
};

struct CodexSwitchOutcome {
    CodexAppServerRestart appServer;
    bool desktopReopened = false;              // apps were quit and every one was reopened
    std::optional<QString> desktopReopenError; // the last app that could not be reopened
    // A process that may be the app but is not known for sure ("pid N, PATH"): left alone, so
    // it keeps the previous login.
    std::optional<QString> desktopLeftAlone;
    // Nothing of the app was seen, but a start of it the user made may run unseen, for this
    // reason: if open, it keeps the previous login.
    std::optional<DesktopApps::UnseenStart> desktopUnseen;

    bool operator==(const CodexSwitchOutcome&) const = default;
};

} // namespace vondrel
