#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vondrel {

// Runs a script in a new terminal window. A script is never handed to a generic opener:
// it runs only where the user sees it.
class TerminalLauncher {
public:
    virtual ~TerminalLauncher() = default;
    // True when a terminal accepted the script; does not wait for it.
    virtual bool open(const QString& scriptPath) = 0;
};

class SystemTerminalLauncher : public TerminalLauncher {
public:
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };

    // x-terminal-emulator -e, else $TERMINAL -e, else the first common terminal on PATH.
    static std::optional<Command> commandFor(const QString& scriptPath);

    bool open(const QString& scriptPath) override;
};

} // namespace vondrel
