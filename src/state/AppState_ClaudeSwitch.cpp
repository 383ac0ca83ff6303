/*
 * Switches the Claude CLI from its live stored account to another and handles what follows.
 * switchClaudeTo refuses when the live login is not stored and looks up the target's credential
 * backup. It then asks the Claude service to write that backup into the tool, marks the target
 * live, saves, optionally refreshes and evaluates auto-switching, and lets Claude Desktop follow.
 * If the target was removed while the service ran, undoClaudeSwitchToRemoved restores the previous
 * account or marks the live login unstored. The remaining helpers mask emails and build the texts
 * shown when a login is unstored or an auth setting hides the stored identity.
 */
#include "state/AppState.h"

#include "base/FileLog.h"
#include "claude/ClaudeBackupStore.h"
#include "claude/ClaudeDesktopService.h"
#include "claude/ClaudeService.h"
#include "core/EmailMasking.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "core/UserFacingError.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "state/StateHelpers.h"

#include <QScopeGuard>

namespace vondrel {

namespace {
const QString category = QStringLiteral("AppState");
} // namespace

QString AppState::shownEmail(const QString& email) const
{
    // Gives the full address only when the showFullEmail preference is on; otherwise it gives the
    // masked form.
    return pref::get(m_defaults, pref::showFullEmail) ? email : maskedAsEmailAddress(email);
}

QCoro::Task<bool> AppState::switchClaude(Account target, bool refreshAfter)
{
    auto task = switchClaudeTo(std::move(target), refreshAfter, std::nullopt);
    co_return co_await task;
}

AppState::TextRender AppState::unstoredClaudeLoginMessage(const QString& email) const
{
    // The email is masked now, when the render is built, while the text is looked up through L10n
    // each time the render is called.
    return [shown = shownEmail(email)] {
        return L10n::text("Claude Code is logged in as %1, which is not stored. Add it first (Add current "
                          "login) so switching does not discard it.")
            .arg(shown);
    };
}

QCoro::Task<bool> AppState::switchClaudeTo(Account target, bool refreshAfter,
                                           std::optional<QString> removedEmail)
{
    const bool successorOfRemoved = removedEmail.has_value();
    // The removal marked its successor live; a cycle that ran since may have unmarked it
    // again, as the tool still held the removed login.
    const OptionalAccount live = successorOfRemoved ? OptionalAccount(target) : m_claude.live;
    // No stored account is live because the tool holds a login nobody stored: writing the
    // target would lose it.
    if (const OptionalText unstored = unstoredLiveLogin(AIProviderType::claudeCode); !live && unstored) {
        FileLog::warn(category,
                      QStringLiteral("[switchTo] Refused: the live login (%1) is not stored").arg(*unstored));
        setErrorMessage(unstoredClaudeLoginMessage(*unstored));
        co_return false;
    }
    // Nothing is done when no account is live, or when the target is already live outside a
    // successor move. It returns true only in the latter case, so with no live account the caller
    // gets false.
    if (!live || (live->id == target.id && !successorOfRemoved)) {
        FileLog::info(category,
                      QStringLiteral("[switchTo] No switch needed (same account or no active account)"));
        co_return live.has_value();
    }
    const Account from = *live;
    FileLog::info(
        category,
        QStringLiteral("[switchTo] ===== Switching from %1 to %2 =====").arg(from.email, target.email));
    // Refused while another switch or any login runs; from here the switching flag is raised, and
    // the scope guard lowers it on every exit.
    if (m_isSwitching || anyLoginRunning()) {
        FileLog::warn(category,
                      QStringLiteral("[switchTo] Skipped: another switch or a login is in progress"));
        co_return false;
    }
    setIsSwitching(true);
    const auto endSwitch = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->setIsSwitching(false);
    });

    // The target's backup must exist and be readable before anything in the tool is touched; each
    // failure aborts with its own message.
    auto lookupTask = m_claudeBackups.lookup(target.id);
    const KeychainService::BackupLookup lookup = co_await lookupTask;
    switch (lookup.status) {
    case KeychainService::BackupLookupStatus::notFound:
        FileLog::error(category, QStringLiteral("[switchTo] ABORT: no backup for target account"));
        setErrorMessage([shown = shownEmail(target.email)] {
            return L10n::text("No stored credentials for %1. Use re-authenticate to fix.").arg(shown);
        });
        co_return false;
    case KeychainService::BackupLookupStatus::unavailable:
        FileLog::error(category, QStringLiteral("[switchTo] ABORT: backup store unreadable right now"));
        setErrorMessage(
            [] { return L10n::text("Credential storage is temporarily unavailable. Try again shortly."); });
        co_return false;
    case KeychainService::BackupLookupStatus::found:
        break;
    }

    // Set before the service call and kept even when the switch then fails.
    m_lastAutoSwitchAt = m_clock.now();
    setIsLoading(true);
    // Logins the switch may overwrite: those the store keeps, and the removed account's.
    QStringList storedEmails;
    for (const Account& account : accounts(AIProviderType::claudeCode))
        storedEmails.append(account.email);
    if (removedEmail)
        storedEmails.append(*removedEmail);
    ClaudeService::SwitchOutcome outcome;
    TextRender failure;
    std::optional<QString> unstoredEmail;
    try {
        auto serviceSwitch = m_claudeService.switchAccount(from, target, *lookup.backup, storedEmails);
        outcome = co_await serviceSwitch;
    } catch (const ClaudeServiceError& error) {
        failure = state::failureWording(std::current_exception());
        if (error.kind() == ClaudeServiceError::Kind::unmanagedLogin)
            unstoredEmail = error.payload();
    } catch (const std::exception&) {
        failure = state::failureWording(std::current_exception());
    }
    if (unstoredEmail) {
        markUnstoredLive(AIProviderType::claudeCode, *unstoredEmail);
        failure = unstoredClaudeLoginMessage(*unstoredEmail);
    }
    if (failure) {
        setErrorMessage(failure);
        setIsLoading(false);
        FileLog::error(category, QStringLiteral("[switchTo] Switch failed: ") + failure());
        co_return false;
    }

    // The service suspended: the list may have changed meanwhile, so the target is marked
    // in the list as it is now.
    const int index = m_store.indexOf(target.id);
    // The target is gone, so the tool now holds a login no row keeps; the switch is undone before
    // failure is returned.
    if (index < 0) {
        FileLog::warn(category, QStringLiteral("[switchTo] Target was removed during the switch"));
        auto undo = undoClaudeSwitchToRemoved(from, target);
        co_await undo;
        setIsLoading(false);
        co_return false;
    }
    {
        QList<Account> list = m_store.accounts();
        list[index].lastUsed = m_clock.now();
        setAccounts(std::move(list));
        markClaudeLive(target.id);
        saveAccounts(false);
        // Recorded from the stored list after saving, so it carries the new lastUsed stamp.
        recordLastActive(m_store.accounts().at(index));
    }

    // Auto-switch is evaluated only when a refresh cycle actually ran.
    if (refreshAfter) {
        auto cycle = refreshData();
        const bool ran = co_await cycle;
        if (ran) {
            auto evaluation = evaluateAutoSwitch();
            co_await evaluation;
        }
    }
    // Claude Desktop follows after the refresh; the returned text is a message to show, empty when
    // following is off.
    auto follow = followClaudeDesktop(target);
    const TextRender desktopText = co_await follow;
    // The switch wrote the login, but the CLI authenticates through another method, so the user is
    // told the account will not be used.
    if (outcome.identityHiddenBy) {
        setErrorMessage([shown = shownEmail(target.email), method = *outcome.identityHiddenBy] {
            return L10n::text("Switched to %1, but the Claude CLI is authenticating via %2 instead of the "
                              "stored login, so it will not use this account.")
                .arg(shown, method);
        });
    }
    if (desktopText) {
        // Joins any earlier message, such as the identity warning, with the desktop text on
        // separate lines instead of replacing it.
        setErrorMessage([earlier = errorMessageRender(), desktopText] {
            QStringList parts;
            if (earlier)
                parts.append(earlier());
            parts.append(desktopText());
            return parts.join(QLatin1Char('\n'));
        });
    }
    FileLog::info(category, QStringLiteral("[switchTo] ===== Switch completed ====="));
    co_return true;
}

QCoro::Task<void> AppState::undoClaudeSwitchToRemoved(Account from, Account removed)
{
    // The tool now holds a login nobody stores: put the source's back, or mark the live login
    // as the unstored one it is, so no row is polled or switched from with its token.
    bool restored = false;
    // Switching back is tried only when the source is a different account still in the store and
    // its backup is found. The store is checked again after each suspension because the source may
    // be removed meanwhile.
    if (from.id != removed.id && m_store.indexOf(from.id) >= 0) {
        auto lookupTask = m_claudeBackups.lookup(from.id);
        const KeychainService::BackupLookup lookup = co_await lookupTask;
        if (lookup.status == KeychainService::BackupLookupStatus::found && m_store.indexOf(from.id) >= 0) {
            std::optional<QString> failure;
            try {
                // The live login carries the removed account's address, so nothing is captured.
                auto back = m_claudeService.switchAccount(from, from, *lookup.backup);
                co_await back;
            } catch (const std::exception& error) {
                failure = userFacingText(error);
            }
            // Counts as restored only if the switch back threw nothing and the source is still
            // stored.
            restored = !failure && m_store.indexOf(from.id) >= 0;
            if (failure)
                FileLog::error(category, QStringLiteral("[switchTo] Switching back failed: ") + *failure);
        }
    }
    if (restored) {
        markClaudeLive(from.id);
        saveAccounts(false);
        FileLog::info(category, QStringLiteral("[switchTo] Switched back to ") + from.email);
        setErrorMessage([removedShown = shownEmail(removed.email), fromShown = shownEmail(from.email)] {
            return L10n::text("%1 was removed during the switch. The Claude CLI uses %2 again.")
                .arg(removedShown, fromShown);
        });
        co_return;
    }
    // The removed account's email is recorded as the live unstored login, so a later switch is
    // refused until that login is added.
    markUnstoredLive(AIProviderType::claudeCode, removed.email);
    FileLog::warn(category,
                  QStringLiteral("[switchTo] Live login belongs to no stored account; marked as unstored"));
    setErrorMessage([shown = shownEmail(removed.email)] {
        return L10n::text("%1 was removed during the switch. The %2 login now in use belongs to no stored "
                          "account.")
            .arg(shown, QStringLiteral("Claude CLI"));
    });
}

QCoro::Task<void> AppState::switchAccount(Account account)
{
    // Dispatches by provider; each switch's bool result is dropped.
    switch (account.provider) {
    case AIProviderType::claudeCode: {
        auto task = switchClaude(account, true);
        co_await task;
        break;
    }
    case AIProviderType::codex: {
        auto task = switchCodex(account, true);
        co_await task;
        break;
    }
    case AIProviderType::antigravity: {
        auto task = switchAntigravity(account, true);
        co_await task;
        break;
    }
    }
}

QCoro::Task<AppState::TextRender> AppState::followClaudeDesktop(Account account)
{
    // Returns an empty render when following is off, which callers treat as no message.
    if (!claudeDesktopFollowEnabled())
        co_return TextRender();
    auto follow = m_desktopFolders.follow(std::move(account));
    const TextRender text = co_await follow;
    co_return text;
}

AppState::TextRender AppState::shadowedIdentityMessage(const AuthStatus& status) const
{
    // A missing method, or the web subscription method itself, is shown as unknown; any other
    // reported method is named in the message.
    const QString& web = ClaudeService::webSubscriptionAuthMethod;
    const QString method =
        !status.authMethod || *status.authMethod == web ? QStringLiteral("unknown") : *status.authMethod;
    return [method, web] {
        return L10n::text(
                   "Claude CLI is authenticating via %1 instead of a stored %2 login, so it reports no "
                   "account. Unset ANTHROPIC_AUTH_TOKEN / CLAUDE_CODE_OAUTH_TOKEN / ANTHROPIC_PROFILE "
                   "and remove any apiKeyHelper, then try again.")
            .arg(method, web);
    };
}

} // namespace vondrel
