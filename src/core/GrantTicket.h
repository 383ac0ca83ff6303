#pragma once

#include "core/QuitWaits.h"

#include <QString>
#include <optional>

namespace vondrel {

// The vendor spends a stored refresh token once it answers a renewal's grant: a quit waits
// for that answer to be stored, and sends no grant at all once asked. Taken just before the
// grant goes out and held until its answer is stored. Main thread only.
struct GrantTicket {
    std::optional<QuitWaits::Ticket> ticket;
    bool refused = false; // no grant may be sent now
    // Refused only while a session's save holds new work back: the renewal is owed once it ends.
    bool held = false;
};

// `waits` none: nothing waits for a quit. `tool` and `id` name the renewal in the quit's log
// line ("the <tool> renewal of <id>"); a refusal is logged under `category` as
// "<logPrefix> <id> not renewed: ...".
GrantTicket takeGrantTicket(QuitWaits* waits, const QString& tool, const QString& id, const QString& category,
                            const QString& logPrefix);

} // namespace vondrel
