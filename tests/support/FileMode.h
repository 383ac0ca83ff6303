#pragma once

#include <QString>

namespace vondrel::test {

// The permission bits of a file or folder (e.g. 0600), -1 when it cannot be read.
int fileMode(const QString& path);

} // namespace vondrel::test
