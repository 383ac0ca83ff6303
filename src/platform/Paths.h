#pragma once

#include <QString>

namespace vondrel {

// Every location the app touches, derived from HOME and the XDG variables at call time
// so that a test can move all of them by changing the environment.
namespace Paths {

QString home();
QString userName();

QString xdgConfigHome(); // ${XDG_CONFIG_HOME:-~/.config}
QString xdgDataHome();   // ${XDG_DATA_HOME:-~/.local/share}
QString xdgStateHome();  // ${XDG_STATE_HOME:-~/.local/state}
QString tempDir();

QString logsDir();               // stands in for ~/Library/Logs
QString appDataDir();            // stands in for Application Support/Kestrovane
QString applicationSupportDir(); // where Electron apps keep their data folders (Claude desktop)
QString defaultsFile();          // the user-defaults document
QString appGroupDir();           // shared with the widget host; empty when the group id is empty
QString autostartDir();
QStringList xdgApplicationDirs(); // folders holding .desktop entries, most specific first

// Creates the folder (and parents) with owner-only access when it is new, and takes group
// and other access away from one of the app's own that exists (never through a link). False
// when it is no folder or either fails.
bool ensurePrivateDir(const QString& path);
// For a tool's own folder: created owner-only when missing; one that exists keeps its mode.
bool ensureDir(const QString& path);

// A sign-in's own folder, where a tool writes a login before the app stores it: removed with
// what is in it; a link or file in its place is removed itself, never followed. When some of
// it stays, `problem` says which entry and why.
enum class Removal { nothingThere, removed, failed };
Removal removeSignInFolder(const QString& path, QString* problem = nullptr);
// The same folder made anew, empty and only this user's; whatever was there removed first.
bool makeSignInFolder(const QString& path);

} // namespace Paths
} // namespace vondrel
