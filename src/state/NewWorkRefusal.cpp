#include "state/NewWorkRefusal.h"

#include "base/FileLog.h"
#include "core/L10n.h"

namespace vondrel::state {

QString refusalReason(bool held)
{
    return held ? QStringLiteral("the session's save holds new work back")
                : QStringLiteral("the app is quitting");
}

void logRefusal(const QString& category, const QString& tag, bool held, const BannerHooks* banner)
{
    FileLog::warn(category, tag + QStringLiteral(" Skipped: ") + refusalReason(held));
    // The popover offers none of it while the save waits; a click that came anyway is answered.
    if (held && banner)
        banner->set([] {
            return L10n::text(
                "Nothing was changed: the desktop session is being saved. Try again in a moment.");
        });
}

} // namespace vondrel::state
