/*
 * Picks the sentence a removal confirmation shows, based on whether the account is live and which
 * other stored account would take over the tool's login.
 */
#include "ui/RemovalText.h"

#include "core/EmailMasking.h"
#include "core/L10n.h"

#include <optional>

namespace vondrel {

QString removalText(const Account& account, bool live, const QList<Account>& profileAccounts,
                    const QList<Account>& accounts, const QString& toolName, bool showFullEmail)
{
    // An account that is not live only loses its stored login, so no successor is looked for.
    if (!live)
        return L10n::text("Its stored login is deleted from Vondrel.");
    const auto firstOther = [&account](const QList<Account>& list) -> std::optional<Account> {
        for (const Account& other : list) {
            if (other.id != account.id)
                return other;
        }
        return std::nullopt;
    };
    std::optional<Account> successor;
    // Except for AIProviderType::claudeCode, the active profile's accounts are tried first. Its
    // provider, or a profile with no other account, falls back to the full list.
    if (account.provider != AIProviderType::claudeCode)
        successor = firstOther(profileAccounts);
    if (!successor)
        successor = firstOther(accounts);
    if (successor)
        return L10n::text("Its stored login is deleted from Vondrel, and %1 switches to %2.")
            .arg(toolName, showFullEmail ? successor->email : maskedAsEmailAddress(successor->email));
    // With no other account to switch to, the tool keeps its current login.
    return L10n::text("Its stored login is deleted from Vondrel; %1 stays logged in with it, without a "
                      "stored copy.")
        .arg(toolName);
}

} // namespace vondrel
