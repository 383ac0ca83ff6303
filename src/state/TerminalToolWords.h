#pragma once

#include "core/Account.h"

#include <QString>
#include <optional>

namespace vondrel::state {

// What sets one terminal tool's switch and live-account sync apart when the same steps run
// for it: the lines it logs, and two habits of its switch that callers rely on.
struct TerminalToolWords {
    AIProviderType provider = AIProviderType::codex;
    QString category;
    QString switchTag;                    // tag of the switch's lines
    QString switching;                    // the switch's first line, %1 the target's id
    QString switchFailed;                 // followed by the failure
    QString syncTag;                      // tag of the sync's lines
    QString unownedLive;                  // %1 the id no longer marked live
    QString ownedLive;                    // %1 the id now marked live
    QString backupRefreshed;              // followed by the id; empty logs nothing
    bool switchEndsBeforeRefresh = false; // the busy flag drops before the cycle after a switch
    bool loadingEndsWithoutRefresh = false;
};

// Whom the tool's live login belongs to: the key stored accounts are matched by, and the
// address shown while no stored account holds it.
struct LiveLoginOwner {
    std::optional<QString> key;
    QString email;
};

} // namespace vondrel::state
