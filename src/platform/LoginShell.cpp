/*
 * Finds the user's login shell and the arguments that make it print where a tool is.
 */
#include "platform/LoginShell.h"

#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace vondrel::LoginShell {

QString path()
{
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_shell && *pw->pw_shell) {
        const QString shell = QString::fromLocal8Bit(pw->pw_shell);
        // A shell the password database names that cannot be run falls through to $SHELL, then
        // /bin/sh.
        if (QFileInfo(shell).isExecutable())
            return shell;
    }
    const QString env = qEnvironmentVariable("SHELL");
    if (!env.isEmpty() && QFileInfo(env).isAbsolute() && QFileInfo(env).isExecutable())
        return env;
    return QStringLiteral("/bin/sh");
}

QStringList lookupArguments(const QString& tool)
{
    return {QStringLiteral("-ilc"), QStringLiteral("command -v ") + tool};
}

} // namespace vondrel::LoginShell
