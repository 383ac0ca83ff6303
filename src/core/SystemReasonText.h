#pragma once

#include <QString>

namespace vondrel {

// The system's reason for a failed file operation, as a banner shows it: the common ones (a
// full disk, a denied permission, a read-only file system) in the chosen language, any other
// as the system words it. A reason after a step ("write: No space left on device") shows
// without the step. The raw reason is the log's.
QString shownSystemReason(const QString& reason);

} // namespace vondrel
