#pragma once

#include <QString>

namespace vondrel::test {

// QProcess reports a start while the exec is still under way, and /proc may show the new
// command line only a moment later. Waits until the process's first argument is `program`;
// false when that never happens (the process gone, or running something else).
bool waitUntilListed(qint64 pid, const QString& program);

} // namespace vondrel::test
