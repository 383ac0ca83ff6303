#pragma once

#include <QString>

namespace vondrel {

// An absolute path to a regular file this user may execute (a folder never counts).
bool isExecutableFile(const QString& path);

} // namespace vondrel
