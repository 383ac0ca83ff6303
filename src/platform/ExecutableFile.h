#pragma once

#include <QString>
#include <QStringList>

namespace vondrel {

// An absolute path to a regular file this user may execute (a folder never counts).
bool isExecutableFile(const QString& path);

// `tool` in each folder of a PATH-style list, in order. Relative entries (and the empty one,
// which means the working folder) are left out: where the app was started must not decide
// which program it runs.
QStringList searchPathCandidates(const QString& tool, const QString& searchPath);

// The PATH this process was started with.
QString processSearchPath();

} // namespace vondrel
