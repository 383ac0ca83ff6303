/*
 * Asks the quit tracker for permission to send a token-renewal grant. It returns either a ticket
 * to keep until the answer is stored, or a refusal marked as due to a hold or to quitting. With no
 * tracker, the renewal proceeds without a ticket.
 */
#include "core/GrantTicket.h"

#include "base/FileLog.h"

namespace vondrel {

GrantTicket takeGrantTicket(QuitWaits* waits, const QString& tool, const QString& id, const QString& category,
                            const QString& logPrefix)
{
    GrantTicket taken;
    // Without a tracker, the result has no ticket and is not refused.
    if (!waits)
        return taken;
    taken.ticket = waits->begin(QStringLiteral("the %1 renewal of %2").arg(tool, id));
    // An empty ticket means the tracker refused. isHolding() separates a temporary hold, after
    // which the renewal is still owed, from a quit, in which the stored login is kept as it is.
    if (!taken.ticket) {
        taken.refused = true;
        taken.held = waits->isHolding();
        FileLog::info(category, taken.held
                                    ? QStringLiteral("%1 %2 not renewed yet: the session's save holds new "
                                                     "work back; renewed once the hold ends")
                                          .arg(logPrefix, id)
                                    : QStringLiteral("%1 %2 not renewed: the app is quitting; its stored "
                                                     "login stays")
                                          .arg(logPrefix, id));
    }
    return taken;
}

} // namespace vondrel
