#include "state/AppState.h"

#include "core/FileLog.h"

namespace vondrel {

// Placeholder bodies until the flows of this file are built.

void AppState::removeAccount(const Account& account)
{
    Q_UNUSED(account);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[removeAccount] Not available yet"));
    return;
}

void AppState::updateAccountLabel(const Account& account, const std::optional<QString>& label)
{
    Q_UNUSED(account);
    Q_UNUSED(label);
    FileLog::warn(QStringLiteral("AppState"), QStringLiteral("[updateAccountLabel] Not available yet"));
    return;
}

void AppState::setExcludedFromAutoSwitch(const Account& account, bool excluded)
{
    Q_UNUSED(account);
    Q_UNUSED(excluded);
    FileLog::warn(QStringLiteral("AppState"),
                  QStringLiteral("[setExcludedFromAutoSwitch] Not available yet"));
    return;
}

} // namespace vondrel
