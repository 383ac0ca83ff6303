#include "platform/TerminalLauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace vondrel {

namespace {

struct Known {
    const char* name;
    QStringList lead; // arguments before the script; each takes the command as separate words
};

const QList<Known>& commonTerminals()
{
    static const QList<Known> list = {
        {"gnome-terminal", {QStringLiteral("--")}},
        {"konsole", {QStringLiteral("-e")}},
        {"xfce4-terminal", {QStringLiteral("-x")}},
        {"mate-terminal", {QStringLiteral("-x")}},
        {"kitty", {}},
        {"alacritty", {QStringLiteral("-e")}},
        {"foot", {}},
        {"wezterm", {QStringLiteral("start"), QStringLiteral("--")}},
        {"xterm", {QStringLiteral("-e")}},
    };
    return list;
}

} // namespace

std::optional<SystemTerminalLauncher::Command> SystemTerminalLauncher::commandFor(const QString& scriptPath)
{
    const QString debian = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (!debian.isEmpty())
        return Command{debian, {QStringLiteral("-e"), scriptPath}};
    // $TERMINAL names one program; it is not split or run through a shell.
    const QString fromEnv = qEnvironmentVariable("TERMINAL").trimmed();
    if (!fromEnv.isEmpty()) {
        const QString program =
            QFileInfo(fromEnv).isAbsolute() ? fromEnv : QStandardPaths::findExecutable(fromEnv);
        if (!program.isEmpty() && QFileInfo(program).isExecutable()) {
            // A terminal we know gets its own form: for some "-e" takes one string that
            // they split at blanks, and the script's path has one.
            const QString name = QFileInfo(program).fileName();
            for (const Known& t : commonTerminals()) {
                if (name == QLatin1String(t.name))
                    return Command{program, t.lead + QStringList{scriptPath}};
            }
            return Command{program, {QStringLiteral("-e"), scriptPath}};
        }
    }
    for (const Known& t : commonTerminals()) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(t.name));
        if (!program.isEmpty())
            return Command{program, t.lead + QStringList{scriptPath}};
    }
    return std::nullopt;
}

bool SystemTerminalLauncher::open(const QString& scriptPath)
{
    const auto command = commandFor(scriptPath);
    return command && QProcess::startDetached(command->program, command->arguments);
}

} // namespace vondrel
