#include "state/AppState.h"

#include "core/FileLog.h"

namespace vondrel {

// Placeholder bodies until the flows of this file are built.

QCoro::Task<void> AppState::evaluateAutoSwitch()
{
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[autoSwitch] Not available yet"));
    co_return;
}

} // namespace vondrel
