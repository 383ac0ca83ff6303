#include "state/AppState.h"

#include "core/FileLog.h"

namespace vondrel {

// Placeholder bodies until the flows of this file are built.

QCoro::Task<void> AppState::activateProfile(std::optional<Profile> profile)
{
    Q_UNUSED(profile);
    FileLog::warn(QStringLiteral("AppState+Profiles"), QStringLiteral("[activateProfile] Not available yet"));
    co_return;
}

} // namespace vondrel
