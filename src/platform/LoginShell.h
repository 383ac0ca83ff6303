#pragma once

#include <QString>
#include <QStringList>

namespace vondrel::LoginShell {

// The user's login shell: the password database's, else $SHELL, else /bin/sh.
QString path();
// Arguments that make it print where `tool` is: {"-ilc", "command -v <tool>"}. `tool` is
// one of our fixed names, never outside input.
QStringList lookupArguments(const QString& tool);

} // namespace vondrel::LoginShell
