#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace vondrel::state {

// The login a tool holds itself, as read from the tool: the key its stored accounts are
// matched by (Claude: the address; none: no account's) and the address for the log.
struct HeldLogin {
    std::optional<QString> key;
    QString email;
};

// Reads the tool's live login; none when it holds none. May throw when it cannot be read.
using HeldLoginRead = std::function<QCoro::Task<std::optional<HeldLogin>>()>;

// Whether a switch to the account the list marks live has nothing left to do: only when the
// tool itself holds that account's login. The mark can be older than the tool's login (a
// sign-in made in a terminal, a switch cut short between the tool's write and the list's
// save). Each tool's switch asks this before it says done or skips, and the profile
// activation and the automatic switch go through that switch; false is logged.
QCoro::Task<bool> holdsMarkedTarget(HeldLoginRead read, std::optional<QString> targetKey, QString targetEmail,
                                    QString category, QString tag);

} // namespace vondrel::state
