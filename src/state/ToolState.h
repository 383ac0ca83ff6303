#pragma once

#include "core/Account.h"
#include "state/UsageErrorState.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>
#include <optional>

namespace vondrel {

// What the state knows of one tool. Every tool has the same seven values, so they are kept
// together and a flow written for one tool reads them the same way for another.
template <typename Usage, typename Sessions = int> struct ToolState {
    std::optional<Account> live;          // the stored account whose login is live
    QHash<QUuid, Usage> usage;            // last reading per account
    QHash<QUuid, QDateTime> sampledAt;    // when each reading was taken
    QHash<QUuid, UsageErrorState> errors; // per account, while its usage cannot be read
    bool available = false;               // the tool is installed
    bool isLoggingIn = false;             // a sign-in of this tool runs
    Sessions runningSessions{};           // the tool's sessions running now
};

} // namespace vondrel
