#pragma once

#include "core/Account.h"

#include <QList>
#include <QString>

namespace vondrel {

// What removing an account does, as its confirmation says it. The tool's login goes to the
// account the removal switches to: for Claude Code the first other stored one, for Codex and
// Antigravity the first other one of the active profile, else of all.
QString removalText(const Account& account, bool live, const QList<Account>& profileAccounts,
                    const QList<Account>& accounts, const QString& toolName, bool showFullEmail);

} // namespace vondrel
