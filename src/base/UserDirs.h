#pragma once

#include <QString>

namespace vondrel {

// The user's own folders, from HOME and the XDG variables at call time (a test moves them by
// changing the environment). They sit on the floor because the diagnostic log lives in one;
// the platform's Paths names every location of the app on top of them.
namespace UserDirs {

QString home();          // $HOME, else the password database's, else "/"
QString xdgConfigHome(); // ${XDG_CONFIG_HOME:-~/.config}
QString xdgDataHome();   // ${XDG_DATA_HOME:-~/.local/share}
QString xdgStateHome();  // ${XDG_STATE_HOME:-~/.local/state}
QString tempDir();       // ${TMPDIR:-/tmp}

// Creates the folder (and parents) with owner-only access when it is new, and takes group
// and other access away from one of the app's own that exists; a link to a folder is taken
// as it is, its target's mode untouched. False when it is no folder or either fails.
bool ensurePrivateDir(const QString& path);
// For a folder another program owns (a tool's home): created as above when it is missing,
// but one that exists keeps its mode.
bool ensureDir(const QString& path);

} // namespace UserDirs
} // namespace vondrel
