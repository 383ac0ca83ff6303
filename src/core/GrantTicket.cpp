#include "core/GrantTicket.h"

#include "base/FileLog.h"

namespace vondrel {

GrantTicket takeGrantTicket(QuitWaits* waits, const QString& tool, const QString& id, const QString& category,
                            const QString& logPrefix)
{
    GrantTicket taken;
    if (!waits)
        return taken;
    taken.ticket = waits->begin(QStringLiteral("the %1 renewal of %2").arg(tool, id));
    if (!taken.ticket) {
        taken.refused = true;
        FileLog::info(category,
                      QStringLiteral("%1 %2 not renewed: the app is quitting; its stored login stays")
                          .arg(logPrefix, id));
    }
    return taken;
}

} // namespace vondrel
