#pragma once

#include <QtGlobal>

namespace vondrel {

// kill(pid, 0) succeeds or says EPERM, and the process is not a zombie that only waits to
// be reaped (it can no longer write anything).
bool processExists(qint64 pid);

} // namespace vondrel
