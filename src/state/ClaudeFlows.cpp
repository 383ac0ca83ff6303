/*
 * Runs the Claude account flows that change which login the Claude CLI holds: switching to a
 * stored account, signing in new or known accounts, re-authenticating, adding the login the CLI
 * already holds, and moving the desktop app after a switch. It reads the account store and the
 * Claude state, but changes them only through its owner's hooks. Flags such as switching,
 * switch-writing, loading and logging-in therefore live with the owner and are raised and lowered
 * around each flow by scope guards or LoginFlag. Every flow suspends on keychain, CLI or pool
 * work, so after each wait it looks accounts up again by id or email. A login is saved in the
 * backup store under an account id before that account is stored, and is dropped again through
 * dropUnsavedLogin when the account ends up elsewhere or nowhere.
 */
#include "state/ClaudeFlows.h"

#include "base/BoolText.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/AccountBackup.h"
#include "claude/ClaudeBackupStore.h"
#include "claude/KeychainService.h"
#include "core/EmailMasking.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "core/UserFacingError.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "state/AccountStore.h"
#include "state/ClaudeDesktopFolders.h"
#include "state/HeldLoginRule.h"
#include "state/SignInOutcome.h"
#include "state/StateHelpers.h"

#include <QCoroFuture>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace vondrel {

// All references belong to the owner and must outlive this object.
ClaudeFlows::ClaudeFlows(ClaudeService& claude, ClaudeBackupStore& backups,
                         ClaudeDesktopFolders& desktopFolders, Clock& clock, UserDefaults& defaults,
                         const AccountStore& store, const ClaudeState& state,
                         std::optional<QDateTime>& lastSwitchAt, Hooks hooks)
    : m_claude(claude), m_backups(backups), m_desktopFolders(desktopFolders), m_clock(clock),
      m_defaults(defaults), m_store(store), m_state(state), m_lastSwitchAt(lastSwitchAt),
      m_hooks(std::move(hooks))
{
}

// Formats the address as the user's settings say, through the shared helper.
QString ClaudeFlows::shownEmail(const QString& email) const
{
    return state::shownEmail(m_defaults, email);
}

// ---- Switch ---------------------------------------------------------------------------------

ClaudeFlows::TextRender ClaudeFlows::unstoredLoginMessage(const QString& email) const
{
    // The address is formatted once, when the message is made. Only the wording follows the
    // language at render time.
    return [shown = shownEmail(email)] {
        return L10n::text("Claude Code is logged in as %1, which is not stored. Add it first (Add current "
                          "login) so switching does not discard it.")
            .arg(shown);
    };
}

// Returns true only when the target is live at the end, either already or by this switch. Every
// refusal, failure or undo returns false.
QCoro::Task<bool> ClaudeFlows::switchTo(Account target, bool refreshAfter,
                                        std::optional<QString> removedEmail, SwitchCause cause)
{
    // No switch starts while the app is quitting. logRefusal is given the banner to tell the user.
    if (m_hooks.quitting()) {
        state::logRefusal(logcat::kAppState, QStringLiteral("[switchTo]"), isHeldBack(), &m_hooks.banner);
        co_return false;
    }
    // Only a user's pick of an already live target is skipped. Any other cause, such as a sign-in
    // or re-authentication, writes the target's login even then.
    const bool evenIfLive = cause != SwitchCause::pick;
    // removedEmail is set when this switch replaces an account being removed. The target then
    // counts as live, whatever the state says now.
    const bool successorOfRemoved = removedEmail.has_value();
    // The removal marked its successor live; a cycle that ran since may have unmarked it
    // again, as the tool still held the removed login.
    const std::optional<Account> live = successorOfRemoved ? std::optional<Account>(target) : m_state.live;
    // No stored account is live because the tool holds a login nobody stored: writing the
    // target would lose it.
    bool unstoredIdentityOnly = false;
    // This applies only when no stored account is live and the tool holds a login nobody stored.
    if (const std::optional<QString> unstored = m_hooks.unstoredLiveLogin(); !live && unstored) {
        // The identity names nobody, but the credential beside it may be a stored account's.
        auto holding = m_backups.liveCredentialHolder();
        const QString holder = co_await holding;
        // An empty holder means no stored account holds the live credential, so switching would
        // overwrite a login kept nowhere.
        if (holder.isEmpty()) {
            FileLog::warn(
                logcat::kAppState,
                QStringLiteral("[switchTo] Refused: the live login (%1) is not stored").arg(*unstored));
            m_hooks.banner.set(unstoredLoginMessage(*unstored));
            co_return false;
        }
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[switchTo] The live identity (%1) is no account's, but its credential is "
                           "stored under %2; nothing of it is lost")
                .arg(*unstored, holder));
        // The switch may go ahead: from becomes the target itself, so nothing is captured over it.
        unstoredIdentityOnly = true;
    }
    bool markedOnly = false;
    // The target is marked live for a plain pick. The switch checks whether the tool really holds
    // its login; if it does not, the mark alone is wrong and the switch goes ahead to make it
    // true.
    if (!evenIfLive && !unstoredIdentityOnly && live && live->id == target.id && !successorOfRemoved) {
        // A removal cut short before this start's first cycle leaves such a mark too.
        auto holding =
            state::holdsMarkedTarget([this] { return readHeldLogin(); }, target.email, target.email,
                                     logcat::kAppState, QStringLiteral("[switchTo]"));
        const bool held = co_await holding;
        markedOnly = !held;
    }
    // The no-op cases: with no live account this returns false; with the target already live and
    // held it returns true.
    if (!evenIfLive && !unstoredIdentityOnly && !markedOnly &&
        (!live || (live->id == target.id && !successorOfRemoved))) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[switchTo] No switch needed (same account or no active account)"));
        co_return live.has_value();
    }
    // Another switch or a login owns the tool's login, so this one stands down rather than
    // interleave writes with it.
    if (m_hooks.switchOrLoginRunning()) {
        FileLog::warn(logcat::kAppState,
                      QStringLiteral("[switchTo] Skipped: another switch or a login is in progress"));
        co_return false;
    }
    // With no stored account live the target starts from itself: nothing is captured over it.
    const Account from = live ? *live : target;
    FileLog::info(
        logcat::kAppState,
        QStringLiteral("[switchTo] ===== Switching from %1 to %2 =====").arg(from.email, target.email));
    // Both flags go up before the first wait after the busy check. The guard lowers them on every
    // exit, including early returns and exceptions. The QPointer keeps it from touching a
    // destroyed object.
    m_hooks.setSwitching(true);
    m_hooks.setSwitchWriting(true);
    const auto endSwitch = qScopeGuard([self = QPointer<ClaudeFlows>(this)] {
        if (self) {
            self->m_hooks.setSwitchWriting(false);
            self->m_hooks.setSwitching(false);
        }
    });

    // The target's stored login is looked up before anything is written. A missing or unreadable
    // one aborts with nothing changed.
    auto lookupTask = m_backups.lookup(target.id);
    const KeychainService::BackupLookup lookup = co_await lookupTask;
    switch (lookup.status) {
    case KeychainService::BackupLookupStatus::notFound:
        FileLog::error(logcat::kAppState, QStringLiteral("[switchTo] ABORT: no backup for target account"));
        m_hooks.banner.set([shown = shownEmail(target.email)] {
            return L10n::text("No stored credentials for %1. Use re-authenticate to fix.").arg(shown);
        });
        co_return false;
    case KeychainService::BackupLookupStatus::unavailable:
        FileLog::error(logcat::kAppState,
                       QStringLiteral("[switchTo] ABORT: backup store unreadable right now"));
        m_hooks.banner.set(
            [] { return L10n::text("Credential storage is temporarily unavailable. Try again shortly."); });
        co_return false;
    case KeychainService::BackupLookupStatus::found:
        break;
    }

    // lastSwitchAt is shared with the owner's other switching. It is stamped once the target's
    // login is found, before the service writes, and stays set even if the switch then fails.
    m_lastSwitchAt = m_clock.now();
    m_hooks.setLoading(true);
    // Logins the switch may find live: the stored accounts' and the removed ones still owed a
    // hand-over (kept under theirs first), and the removed account's (overwritten).
    QList<ClaudeService::KnownLogin> knownLogins;
    // Each stored Claude account is listed with its id, so a live login the service finds can be
    // kept under its account.
    for (const Account& account : m_store.accounts(AIProviderType::claudeCode))
        knownLogins.append({account.email, account.id});
    if (m_hooks.loginsOwedAHandOver)
        knownLogins.append(m_hooks.loginsOwedAHandOver());
    // The removed account's address comes with no id, so its live login is overwritten and not
    // kept.
    if (removedEmail)
        knownLogins.append({*removedEmail, std::nullopt});
    ClaudeService::SwitchOutcome outcome;
    TextRender failure;
    std::optional<QString> unstoredEmail;
    std::optional<QString> unkeptEmail;
    try {
        // Passing `from` lets the service keep the outgoing login under its account before writing
        // the target's.
        auto serviceSwitch = m_claude.switchAccount(from, target, *lookup.backup, knownLogins);
        outcome = co_await serviceSwitch;
    } catch (const ClaudeServiceError& error) {
        failure = state::failureWording(std::current_exception());
        if (error.kind() == ClaudeServiceError::Kind::unmanagedLogin)
            unstoredEmail = error.payload();
        else if (error.kind() == ClaudeServiceError::Kind::liveLoginNotKept)
            unkeptEmail = error.payload();
    } catch (const std::exception&) {
        failure = state::failureWording(std::current_exception());
    }
    // An unmanaged login is marked as the unstored live one, and the generic wording is replaced
    // by the add-it-first message.
    if (unstoredEmail) {
        m_hooks.markUnstoredLive(*unstoredEmail);
        failure = unstoredLoginMessage(*unstoredEmail);
    }
    if (unkeptEmail) {
        // Worded here, in the chosen language and with the address shown as the settings say.
        failure = [shown = shownEmail(*unkeptEmail)] {
            return L10n::text("Claude Code is logged in as %1, whose login could not be saved to its stored "
                              "account, so nothing was switched. Try again shortly.")
                .arg(shown);
        };
    }
    // Any failure shows its text, drops the loading flag and logs the rendered text. The guard
    // drops the switch flags.
    if (failure) {
        m_hooks.banner.set(failure);
        m_hooks.setLoading(false);
        FileLog::error(logcat::kAppState, QStringLiteral("[switchTo] Switch failed: ") + failure());
        co_return false;
    }

    // The service suspended: the list may have changed meanwhile, so the target is marked
    // in the list as it is now.
    const int index = m_store.indexOf(target.id);
    // The target was removed while the service ran, so its login is live but nobody stores it.
    // undoSwitchToRemoved restores the source or marks that login unstored.
    if (index < 0) {
        FileLog::warn(logcat::kAppState, QStringLiteral("[switchTo] Target was removed during the switch"));
        auto undo = undoSwitchToRemoved(from, target);
        co_await undo;
        m_hooks.setLoading(false);
        co_return false;
    }
    {
        QList<Account> list = m_store.accounts();
        // A re-authentication leaves lastUsed and the recorded last-active account unchanged.
        if (cause != SwitchCause::reauth)
            list[index].lastUsed = m_clock.now();
        m_hooks.setAccounts(std::move(list));
        m_hooks.markLive(target.id);
        m_hooks.saveAccounts();
        if (cause != SwitchCause::reauth)
            m_hooks.recordLastActive(m_store.accounts().at(index));
    }
    // Switch-writing ends once the list records the new live account. The switching flag stays up
    // through the refresh and the desktop follow.
    m_hooks.setSwitchWriting(false);

    if (refreshAfter) {
        auto refresh = m_hooks.refreshAfter();
        co_await refresh;
    }
    // The refresh and the desktop follow both suspend, so the target may be removed during either.
    // Each check undoes the switch and returns false in that case.
    if (auto removedMeanwhile = settleIfTargetRemoved(from, target); co_await removedMeanwhile)
        co_return false;
    auto follow = followDesktop(target);
    const TextRender desktopText = co_await follow;
    if (auto removedMeanwhile = settleIfTargetRemoved(from, target); co_await removedMeanwhile)
        co_return false;
    // The switch itself succeeded, but the CLI authenticates another way. The user is told, and
    // the result stays true.
    if (outcome.identityHiddenBy) {
        m_hooks.banner.set([shown = shownEmail(target.email), method = *outcome.identityHiddenBy] {
            return L10n::text("Switched to %1, but the Claude CLI is authenticating via %2 instead of the "
                              "stored login, so it will not use this account.")
                .arg(shown, method);
        });
    }
    // The desktop text goes beneath any banner already set, such as the identity-hidden one,
    // joined by a newline. That earlier renderer is captured now and run at display time.
    if (desktopText) {
        m_hooks.banner.set([earlier = m_hooks.banner.render(), desktopText] {
            QStringList parts;
            if (earlier)
                parts.append(earlier());
            parts.append(desktopText());
            return parts.join(QLatin1Char('\n'));
        });
    }
    FileLog::info(logcat::kAppState, QStringLiteral("[switchTo] ===== Switch completed ====="));
    co_return true;
}

QCoro::Task<std::optional<state::HeldLogin>> ClaudeFlows::readHeldLogin()
{
    auto reading = m_backups.readLiveAccount();
    const std::optional<QJsonObject> account = co_await reading;
    // A live account with no address counts as no held login.
    const std::optional<QString> email = account ? emailAddress(*account) : std::nullopt;
    if (!email)
        co_return std::nullopt;
    // Both fields get the address, matching holdsMarkedTarget, which is given target.email for
    // both.
    co_return state::HeldLogin{*email, *email};
}

// A target removed once its login went live: that removal could not switch away, as this
// switch still held the flag.
QCoro::Task<bool> ClaudeFlows::settleIfTargetRemoved(Account from, Account target)
{
    // If the target is still stored, there is nothing to settle.
    if (m_store.indexOf(target.id) >= 0)
        co_return false;
    FileLog::warn(logcat::kAppState,
                  QStringLiteral("[switchTo] Target was removed after its login went live"));
    auto undo = undoSwitchToRemoved(std::move(from), std::move(target));
    co_await undo;
    m_hooks.setLoading(false);
    co_return true;
}

QCoro::Task<void> ClaudeFlows::undoSwitchToRemoved(Account from, Account removed)
{
    // The tool now holds a login nobody stores: put the source's back, or mark the live login
    // as the unstored one it is, so no row is polled or switched from with its token.
    bool restored = false;
    // The switch goes back only to a source that is another account and is still stored. When no
    // account was live, from is the target itself, so this always ends with the unstored mark
    // below.
    if (from.id != removed.id && m_store.indexOf(from.id) >= 0) {
        auto lookupTask = m_backups.lookup(from.id);
        const KeychainService::BackupLookup lookup = co_await lookupTask;
        // The store is checked again because the lookup suspended.
        if (lookup.status == KeychainService::BackupLookupStatus::found && m_store.indexOf(from.id) >= 0) {
            std::optional<QString> failure;
            try {
                // The live login carries the removed account's address, so nothing is captured.
                auto back = m_claude.switchAccount(from, from, *lookup.backup);
                co_await back;
            } catch (const std::exception& error) {
                failure = userFacingText(error);
            }
            // Restored only if the switch back did not throw and the source is still stored after
            // it.
            restored = !failure && m_store.indexOf(from.id) >= 0;
            if (failure)
                FileLog::error(logcat::kAppState,
                               QStringLiteral("[switchTo] Switching back failed: ") + *failure);
        }
    }
    if (restored) {
        m_hooks.markLive(from.id);
        m_hooks.saveAccounts();
        FileLog::info(logcat::kAppState, QStringLiteral("[switchTo] Switched back to ") + from.email);
        m_hooks.banner.set([removedShown = shownEmail(removed.email), fromShown = shownEmail(from.email)] {
            return L10n::text("%1 was removed during the switch. The Claude CLI uses %2 again.")
                .arg(removedShown, fromShown);
        });
        co_return;
    }
    // Marking the login unstored keeps the removed account's token from being polled or switched
    // from under any row.
    m_hooks.markUnstoredLive(removed.email);
    FileLog::warn(logcat::kAppState,
                  QStringLiteral("[switchTo] Live login belongs to no stored account; marked as unstored"));
    m_hooks.banner.set([shown = shownEmail(removed.email)] {
        return L10n::text("%1 was removed during the switch. The %2 login now in use belongs to no stored "
                          "account.")
            .arg(shown, QStringLiteral("Claude CLI"));
    });
}

std::optional<QuitWaits::Ticket> ClaudeFlows::holdQuitForDesktop(const Account& account)
{
    // The ticket keeps the app's quit waiting while the desktop app moves. There is none while
    // quitting or while a save holds new work back.
    std::optional<QuitWaits::Ticket> ticket =
        m_hooks.holdQuit(QStringLiteral("the desktop app moving to the folder of ") + account.email);
    // A missing ticket is logged only when quitting. The held-back case is handled by each caller.
    if (!ticket && !isHeldBack())
        FileLog::info(logcat::kClaudeDesktop,
                      QStringLiteral("[follow] The app is quitting; the desktop app is left as it is"));
    return ticket;
}

QCoro::Task<void> ClaudeFlows::followAfterHold(QUuid id)
{
    const int index = m_store.indexOf(id);
    // Runs only if the account is still stored and still live. Otherwise a later switch moves the
    // desktop app to its own account.
    if (index < 0 || !m_state.live || m_state.live->id != id) {
        FileLog::info(
            logcat::kClaudeDesktop,
            QStringLiteral("[follow] Another account is live since the save's hold; the desktop app "
                           "follows it instead"));
        co_return;
    }
    // A switch or an opening that runs now moves the desktop app itself.
    if (m_hooks.switching() || m_hooks.quitting()) {
        FileLog::info(
            logcat::kClaudeDesktop,
            QStringLiteral("[follow] Another switch or opening of the desktop app runs; it moves the "
                           "desktop app"));
        co_return;
    }
    // The switching flag keeps a switch or an opening from starting while the desktop app moves.
    // The guard lowers it on every exit.
    m_hooks.setSwitching(true);
    const auto endFollow = qScopeGuard([self = QPointer<ClaudeFlows>(this)] {
        if (self)
            self->m_hooks.setSwitching(false);
    });
    // The account is read as stored now, so a folder chosen during the hold counts. No wait
    // separates this from the index lookup.
    auto follow = followDesktop(m_store.accounts().at(index));
    const TextRender text = co_await follow;
    if (text)
        m_hooks.banner.set(text);
}

// Renames the quit ticket as the service reports each step, so a quit waiting on it names what it
// waits for. The lambda shares ownership of the ticket for as long as the service keeps the
// callback.
ClaudeDesktopService::StepTold ClaudeFlows::namingSteps(std::shared_ptr<QuitWaits::Ticket> ticket,
                                                        QString email)
{
    return [ticket = std::move(ticket), email = std::move(email)](ClaudeDesktopService::Step step) {
        ticket->rename((step == ClaudeDesktopService::Step::closing
                            ? QStringLiteral("the desktop app closing to start on the folder of ")
                            : QStringLiteral("the desktop app starting on the folder of ")) +
                       email);
    };
}

QCoro::Task<ClaudeFlows::TextRender> ClaudeFlows::followDesktop(Account account)
{
    // With the follow preference off, the desktop app is never moved.
    if (!pref::get(m_defaults, pref::claudeDesktopFollow))
        co_return TextRender();
    std::optional<QuitWaits::Ticket> following = holdQuitForDesktop(account);
    // While a save holds work back, the follow is queued for when the hold ends. If this object is
    // gone by then, the queued task completes at once and does nothing.
    if (!following && isHeldBack() && m_hooks.runAfterHold) {
        FileLog::info(
            logcat::kClaudeDesktop,
            QStringLiteral("[follow] The session's save holds new work back; the desktop app follows "
                           "once the hold ends"));
        m_hooks.runAfterHold(QStringLiteral("the desktop app following the live Claude account"),
                             [self = QPointer<ClaudeFlows>(this), id = account.id]() -> QCoro::Task<void> {
                                 if (self)
                                     return self->followAfterHold(id);
                                 return []() -> QCoro::Task<void> {
                                     co_return;
                                 }();
                             });
    }
    // With no ticket, nothing moves now: the app is quitting, or the follow was queued above.
    if (!following)
        co_return TextRender();
    // The email is copied before the account is moved into the call.
    const QString email = account.email;
    auto follow = m_desktopFolders.follow(
        std::move(account), namingSteps(std::make_shared<QuitWaits::Ticket>(std::move(*following)), email));
    const TextRender text = co_await follow;
    co_return text;
}

QCoro::Task<void> ClaudeFlows::openDesktop(Account account)
{
    // Only Claude accounts are opened, and never while a switch or another opening runs.
    if (account.provider != AIProviderType::claudeCode || m_hooks.switching())
        co_return;
    // Up before the first wait: no switch or second opening starts while the app is looked up.
    m_hooks.setSwitching(true);
    const auto endOpening = qScopeGuard([self = QPointer<ClaudeFlows>(this)] {
        if (self)
            self->m_hooks.setSwitching(false);
    });
    // Without a ticket, the opening does not start. When held back, logRefusal tells the user;
    // while quitting, holdQuitForDesktop has already logged it.
    std::optional<QuitWaits::Ticket> opening = holdQuitForDesktop(account);
    if (!opening && isHeldBack())
        state::logRefusal(logcat::kClaudeDesktop, QStringLiteral("[openDesktop]"), true, &m_hooks.banner);
    if (!opening)
        co_return;
    // Held to the end of the opening, also where it returns early.
    const auto ticket = std::make_shared<QuitWaits::Ticket>(std::move(*opening));
    auto installedTask = m_desktopFolders.desktop().isInstalled();
    const bool installed = co_await installedTask;
    // doubt supplies the reason shown beside the not-installed text.
    if (!installed) {
        auto doubtTask = m_desktopFolders.desktop().doubt();
        const ClaudeDesktopService::Doubt doubt = co_await doubtTask;
        m_hooks.banner.set([why = doubt.why] { return ClaudeDesktopFolders::notInstalledText(why); });
        co_return;
    }
    QString folder;
    // A missing or empty folder name gets a fresh name stored first, so an explicit opening always
    // runs on a named folder.
    if (account.claudeDesktopDataDir && !account.claudeDesktopDataDir->isEmpty()) {
        folder = *account.claudeDesktopDataDir;
    } else {
        m_desktopFolders.setDataDir(account, std::nullopt, true);
        // The account is looked up again after publishing, in case it went away; the stored name
        // is read back from the store.
        const int index = m_store.indexOf(account.id);
        if (index < 0)
            co_return;
        folder = m_store.accounts().at(index).claudeDesktopDataDir.value_or(QString());
    }
    // No folder callback is given, so the folder chosen here is the one used.
    auto followTask = m_desktopFolders.desktop().follow(folder, true, {}, namingSteps(ticket, account.email));
    const ClaudeDesktopService::Outcome outcome = co_await followTask;
    if (TextRender text = ClaudeDesktopFolders::message(outcome))
        m_hooks.banner.set(std::move(text));
}

ClaudeFlows::TextRender ClaudeFlows::shadowedIdentityMessage(const AuthStatus& status)
{
    const QString& web = ClaudeService::webSubscriptionAuthMethod;
    // A missing method, or one equal to the web subscription method itself, is shown as "unknown".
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

// ---- Sign-in and adding the live login --------------------------------------------------------

int ClaudeFlows::indexOfEmail(const QString& email) const
{
    // Returns the first Claude account whose address matches exactly, case included. Accounts of
    // other providers are skipped, and -1 means none.
    for (int i = 0; i < m_store.accounts().size(); ++i) {
        const Account& account = m_store.accounts().at(i);
        if (account.provider == AIProviderType::claudeCode && account.email == email)
            return i;
    }
    return -1;
}

Account ClaudeFlows::accountFrom(const AuthStatus& status, bool isActive)
{
    Account account;
    // Every call makes a fresh random id, so two calls for one status give two distinct accounts.
    account.id = QUuid::createUuid();
    account.email = status.email.value_or(QString());
    // Uses the organisation name for display when there is one, and the address otherwise.
    account.displayName = status.orgName.value_or(account.email);
    account.provider = AIProviderType::claudeCode;
    account.orgName = status.orgName;
    account.subscriptionType = status.subscriptionType;
    account.isActive = isActive;
    return account;
}

// Raises the logging-in flag for as long as the flag object lives.
ClaudeFlows::LoginFlag::LoginFlag(ClaudeFlows& flows) : m_flows(&flows)
{
    flows.m_hooks.setLoggingIn(true);
}

ClaudeFlows::LoginFlag::~LoginFlag()
{
    end();
}

// Nulling the pointer makes end idempotent, so an early end followed by the destructor lowers the
// flag only once.
void ClaudeFlows::LoginFlag::end()
{
    if (m_flows)
        m_flows->m_hooks.setLoggingIn(false);
    m_flows = nullptr;
}

// Checks run in order: the CLI is present, the app is not quitting, no switch or login runs. A
// null result means refused. The flag is created only after every check passes, then the banner is
// cleared of earlier text.
std::unique_ptr<ClaudeFlows::LoginFlag> ClaudeFlows::startLogin(const QString& tag, bool logMissingTool)
{
    if (!m_state.available) {
        m_hooks.banner.set([] { return L10n::text("Claude CLI not found"); });
        if (logMissingTool)
            FileLog::error(logcat::kAppState, tag + QStringLiteral(" Aborted: Claude CLI not found"));
        return nullptr;
    }
    if (m_hooks.quitting()) {
        state::logRefusal(logcat::kAppState, tag, isHeldBack(), &m_hooks.banner);
        return nullptr;
    }
    if (m_hooks.switchOrLoginRunning()) {
        FileLog::warn(logcat::kAppState,
                      tag + QStringLiteral(" Skipped: a switch or another login is in progress"));
        return nullptr;
    }
    auto flag = std::make_unique<LoginFlag>(*this);
    m_hooks.banner.clear();
    return flag;
}

QCoro::Task<void> ClaudeFlows::loginNewAccount()
{
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[loginNewAccount] ===== Starting login new account flow ====="));
    // The flag stays up for the whole flow unless it is ended just before the switch.
    const std::unique_ptr<LoginFlag> signingIn = startLogin(QStringLiteral("[loginNewAccount]"), true);
    if (!signingIn)
        co_return;

    FileLog::info(logcat::kAppState,
                  QStringLiteral("[loginNewAccount] Step 2: Running `claude auth login`..."));
    auto signIn = runLogin(QStringLiteral("[loginNewAccount]"), true);
    const std::optional<ClaudeService::SignIn> signedIn = co_await signIn;
    // runLogin has already shown why it failed.
    if (!signedIn)
        co_return;
    const AuthStatus status = signedIn->status;
    // runLogin returns a sign-in only when the status has an address, so this dereference holds.
    const QString email = *status.email;
    FileLog::info(logcat::kAppState, QStringLiteral("[loginNewAccount] Step 3: Logged in as ") + email);

    int existing = indexOfEmail(email);
    Account account;
    // For a new address, the login is stored under a new id before the account is saved.
    if (existing < 0) {
        account = accountFrom(status, false);
        FileLog::info(logcat::kAppState, QStringLiteral("[loginNewAccount] Step 5: Created account, id=") +
                                             json::uuidText(account.id));
        // Stored, not live yet: the switch that follows makes it live or says why not.
        state::NewAccountLogin login = newAccountLogin(account, QStringLiteral("[loginNewAccount]"));
        // Captures the id, the email and a copy of the login, so the callback does not depend on
        // this frame.
        login.store = [this, id = account.id, email, stored = signedIn->login] {
            return storeNewSignIn(id, email, stored);
        };
        // keepNewAccountLogin decides how the account and its login end up. This flow acts on the
        // outcome it returns.
        auto keeping = state::keepNewAccountLogin(std::move(login), m_defaults);
        const state::NewAccountKept kept = co_await keeping;
        if (kept == state::NewAccountKept::notAdded)
            co_return;
        if (kept == state::NewAccountKept::notStored) {
            m_hooks.banner.set([] { return L10n::text("Could not capture credentials"); });
            FileLog::error(logcat::kAppState, QStringLiteral("[loginNewAccount] Step 5: Capture failed!"));
            co_return;
        }
        // If the login went to an account stored meanwhile, existing is read again: found, the
        // branch below refreshes that account; not found, nothing holds the login.
        if (kept == state::NewAccountKept::kept) {
            m_hooks.joinActiveProfile(account);
        } else if (existing = indexOfEmail(email); existing < 0) {
            // Stored for an account that was removed again at once: nothing holds the login.
            m_hooks.banner.set([] { return L10n::text("Could not capture credentials"); });
            FileLog::error(logcat::kAppState, QStringLiteral("[loginNewAccount] Step 5: Capture failed!"));
            co_return;
        }
    }
    // A known address gets its stored login refreshed under its own id.
    if (existing >= 0) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[loginNewAccount] Step 4: Account already exists, refreshing "
                                     "backup and marking it active"));
        account = m_store.accounts().at(existing);
        auto storing = storeSignIn(account.id, email, signedIn->login);
        const bool stored = co_await storing;
        if (!stored) {
            m_hooks.banner.set([] { return L10n::text("Could not capture credentials"); });
            FileLog::error(
                logcat::kAppState,
                QStringLiteral("[loginNewAccount] Step 4: Backup capture FAILED for existing account"));
            co_return;
        }
    }
    signingIn->end(); // the switch starts at once, before any other flow can

    // Only a newly created account asks for a refresh after the switch. An account found at once
    // or stored meanwhile does not.
    auto switching = switchTo(account, existing < 0, std::nullopt, SwitchCause::signIn);
    // If the switch fails but the account is stored, the earlier banner is wrapped in an
    // added-but-not-live message.
    if (!co_await switching) {
        if (m_store.indexOf(account.id) >= 0)
            m_hooks.banner.set(
                state::addedButNotLiveMessage(m_defaults, account.email, m_hooks.banner.render()));
        FileLog::warn(logcat::kAppState,
                      QStringLiteral("[loginNewAccount] ===== Stored, but not made live ====="));
        co_return;
    }
    if (existing >= 0)
        m_hooks.banner.set([] { return L10n::text("Account already exists - credentials refreshed"); });
    else
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[loginNewAccount] Step 6: New account active. Total: %1")
                          .arg(m_store.accounts().size()));
    FileLog::info(logcat::kAppState, QStringLiteral("[loginNewAccount] ===== Login completed ====="));
}

state::NewAccountLogin ClaudeFlows::newAccountLogin(const Account& account, const QString& tag)
{
    state::NewAccountLogin login;
    login.provider = AIProviderType::claudeCode;
    login.account = account;
    login.logCategory = logcat::kAppState;
    login.logTag = tag;
    // The callback removes the login stored under the new id when the account is not kept.
    login.takeBack = [this, id = account.id] {
        return dropUnsavedLogin(id);
    };
    // The store is read when the callback runs, so accounts changed before then are kept.
    login.listWithAccount = [this, account] {
        QList<Account> list = m_store.accounts();
        list.append(account);
        return list;
    };
    login.saveWithNewAccount = m_hooks.saveWithNewAccount;
    login.setBanner = m_hooks.banner.set;
    return login;
}

QCoro::Task<bool> ClaudeFlows::dropUnsavedLogin(QUuid id, state::StoredCopyRule::Ask ask)
{
    // A reason from whyCopyStays keeps the copy and returns false.
    if (const QString why = m_hooks.whyCopyStays(id, ask); !why.isEmpty()) {
        FileLog::warn(
            logcat::kAppState,
            QStringLiteral("[login] Kept the login stored for %1: %2").arg(json::uuidText(id), why));
        co_return false;
    }
    auto remove = m_backups.remove(id);
    // Returns true only if the stored login is gone. A failed removal is logged and left for the
    // next start.
    const bool gone = co_await remove;
    if (!gone)
        FileLog::error(logcat::kAppState,
                       QStringLiteral("[login] Could not remove the login stored for %1, which no account "
                                      "holds; it goes at the next start")
                           .arg(json::uuidText(id)));
    co_return gone;
}

QCoro::Task<state::NewAccountLogin::Stored> ClaudeFlows::storeNewSignIn(QUuid id, QString email,
                                                                        std::optional<AccountBackup> login)
{
    using Stored = state::NewAccountLogin::Stored;
    auto storing = storeSignIn(id, email, login);
    bool stored = co_await storing;
    // Adding the live login waits for no flag, so it may have stored this address while that
    // store ran: the sign-in then refreshes that account. Its copy under the new id goes first,
    // as the store keeps one login under one id only.
    if (stored && indexOfEmail(email) >= 0) {
        // Dropping the copy suspends, so the address is looked up again afterwards.
        auto dropOrphan = dropUnsavedLogin(id);
        const bool dropped = co_await dropOrphan;
        // Still stored elsewhere: the flag is true when the copy under the new id could not be
        // removed.
        if (indexOfEmail(email) >= 0)
            co_return Stored{Stored::Kind::storedElsewhere, !dropped};
        // Removed again meanwhile: the sign-in stores its own account after all.
        auto restoring = storeSignIn(id, email, login);
        // Storing again under the new id: this result decides between stored and failed below.
        stored = co_await restoring;
    }
    if (stored)
        co_return Stored{Stored::Kind::stored, false};
    // On failure, any partial copy under the new id is removed. The flag tells whether it
    // remained.
    auto drop = dropUnsavedLogin(id);
    const bool gone = co_await drop;
    co_return Stored{Stored::Kind::failed, !gone};
}

QCoro::Task<state::NewAccountLogin::Stored> ClaudeFlows::storeLiveLogin(Account account,
                                                                        ClaudeService::Capture* captured)
{
    using Stored = state::NewAccountLogin::Stored;
    // Only the login the tool named: one that changed since is no login of this account.
    const QString email = account.email;
    // captured lives in the caller's frame. The caller keeps it alive by waiting on this task.
    auto capture = captureLoginOf(account.id, email);
    *captured = co_await capture;
    // A capture that saved nothing leaves no copy to remove.
    if (*captured != ClaudeService::Capture::saved)
        co_return Stored{Stored::Kind::failed, false};
    // The capture ran on the pool: a refresh cycle or login may have stored this login meanwhile.
    if (indexOfEmail(email) >= 0) {
        // Another flow stored this address meanwhile, so the copy under this account's id is
        // removed.
        auto dropOrphan = dropUnsavedLogin(account.id);
        const bool dropped = co_await dropOrphan;
        co_return Stored{Stored::Kind::storedElsewhere, !dropped};
    }
    FileLog::info(logcat::kAppState, QStringLiteral("[addAccount] Token captured successfully"));
    if (m_store.accounts(AIProviderType::claudeCode).isEmpty())
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[addAccount] First Claude account, setting as active"));
    else
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[addAccount] The added login is the tool's live one, "
                                     "setting as active"));
    co_return Stored{Stored::Kind::stored, false};
}

QCoro::Task<ClaudeService::Capture> ClaudeFlows::captureLoginOf(QUuid id, QString email)
{
    // A copy still owed removal for this address is dropped first, when the hook is set.
    if (m_hooks.dropCopyOwedFor) {
        auto drop = m_hooks.dropCopyOwedFor(email);
        co_await drop;
    }
    // The pool job gets the service pointer and copied strings only, so it reads nothing of this
    // object.
    ClaudeService* service = &m_claude;
    const QString idText = json::uuidText(id);
    QFuture<ClaudeService::Capture> capture = QtConcurrent::run(
        m_jobs.pool(), [service, idText, email] { return service->captureLoginOf(idText, email); });
    co_return co_await capture;
}

QCoro::Task<state::NewAccountLogin::Stored> ClaudeFlows::storeFirstLogin(Account account,
                                                                         ClaudeService::Capture* captured)
{
    using Stored = state::NewAccountLogin::Stored;
    // Only the login the status named: one that changed since is no login of this account.
    auto capture = captureLoginOf(account.id, account.email);
    *captured = co_await capture;
    // A capture that saved nothing leaves no copy to remove.
    if (*captured != ClaudeService::Capture::saved)
        co_return Stored{Stored::Kind::failed, false};
    // The capture ran on the pool: another flow may have stored a Claude account meanwhile.
    if (!m_store.accounts(AIProviderType::claudeCode).isEmpty()) {
        // Only one first account is made: if any Claude account was stored meanwhile, this copy
        // goes.
        auto dropOrphan = dropUnsavedLogin(account.id);
        const bool dropped = co_await dropOrphan;
        co_return Stored{Stored::Kind::storedElsewhere, !dropped};
    }
    co_return Stored{Stored::Kind::stored, false};
}

QCoro::Task<void> ClaudeFlows::addFirstAccount(AuthStatus status)
{
    const QString tag = QStringLiteral("[updateActiveAccount]");
    // Created live, as it is the login the tool already holds.
    const Account account = accountFrom(status, true);
    ClaudeService::Capture captured = ClaudeService::Capture::failed;
    state::NewAccountLogin login = newAccountLogin(account, tag);
    login.onItsOwn = true;
    // captured is taken by reference. This frame waits for keeping, so the reference outlives
    // every call.
    login.store = [this, account, &captured] {
        return storeFirstLogin(account, &captured);
    };
    auto keeping = state::keepNewAccountLogin(std::move(login), m_defaults);
    const state::NewAccountKept kept = co_await keeping;
    if (kept == state::NewAccountKept::notAdded)
        co_return;
    // True, with a log line, whenever any Claude account is stored now.
    const auto storedMeanwhile = [this, &tag] {
        if (m_store.accounts(AIProviderType::claudeCode).isEmpty())
            return false;
        FileLog::info(logcat::kAppState,
                      tag + QStringLiteral(" A Claude account was stored meanwhile; not creating another"));
        return true;
    };
    if (kept == state::NewAccountKept::storedElsewhere) {
        storedMeanwhile();
        co_return;
    }
    // anotherLogin and storedForAnother return before the account is saved.
    if (captured == ClaudeService::Capture::anotherLogin) {
        // The next cycle makes the first account of whoever is logged in then.
        FileLog::info(logcat::kAppState,
                      tag + QStringLiteral(" The live login is no longer %1's; not creating an account for it")
                                .arg(account.email));
        co_return;
    }
    if (captured == ClaudeService::Capture::storedForAnother) {
        // An add of the same login is under way: its account is the one the next cycle finds.
        FileLog::info(logcat::kAppState,
                      tag + QStringLiteral(" The login of %1 is being stored for another account; not creating "
                                           "one for it")
                          .arg(account.email));
        co_return;
    }
    if (kept == state::NewAccountKept::notStored) {
        // Kept without a stored login: the login can be stored later by re-authenticating.
        if (storedMeanwhile())
            co_return;
        // notStored keeps the account without a login. saveWithNewAccount returns a renderer only
        // when it could not save, and that text goes to the banner.
        FileLog::error(logcat::kAppState,
                       tag + QStringLiteral(" Could not capture the login of %1; the account is kept "
                                            "without one")
                           .arg(account.email));
        QList<Account> list = m_store.accounts();
        list.append(account);
        if (const TextRender problem = m_hooks.saveWithNewAccount(std::move(list))) {
            m_hooks.banner.set(state::notKeptOnItsOwnMessage(m_defaults, account.email, problem));
            FileLog::error(logcat::kAppState, tag + QStringLiteral(" Not added: ") + problem());
            co_return;
        }
    }
    // Reached for a kept account, or for one saved without a login.
    m_hooks.markLive(account.id);
    m_hooks.joinActiveProfile(account);
    FileLog::info(logcat::kAppState,
                  tag + QStringLiteral(" Auto-created first account, id=") + json::uuidText(account.id));
}

QCoro::Task<bool> ClaudeFlows::storeSignIn(QUuid id, QString email, std::optional<AccountBackup> login)
{
    // Both halves, of the account the tool named: anything less is no login to switch to.
    if (!login || emailAddress(login->oauthAccount) != email) {
        // Nothing is saved unless the sign-in holds both halves and its address is the expected
        // one.
        FileLog::error(logcat::kAppState,
                       QStringLiteral("[login] The sign-in left no complete login of ") + email);
        co_return false;
    }
    auto save = m_backups.save(login->token, login->oauthAccount, id);
    co_return co_await save;
}

QCoro::Task<void> ClaudeFlows::addCurrentLogin(std::optional<AskedLogin> asked)
{
    FileLog::info(logcat::kAppState, QStringLiteral("[addAccount] Starting add current account flow..."));
    // Each check fails through failAdd, so a later successful add can clear its text.
    if (m_hooks.quitting()) {
        state::logRefusal(logcat::kAppState, QStringLiteral("[addAccount]"), isHeldBack(), &m_hooks.banner);
        co_return;
    }
    if (!m_state.available) {
        failAdd([] { return L10n::text("Claude CLI not found"); });
        FileLog::error(logcat::kAppState, QStringLiteral("[addAccount] Aborted: Claude CLI not found"));
        co_return;
    }
    AuthStatus status;
    TextRender failure;
    // A failed read becomes a worded failure, not an exception thrown out of this coroutine.
    try {
        auto read = readLiveStatus(QStringLiteral("[addAccount]"));
        status = co_await read;
    } catch (const std::exception&) {
        failure = state::failureWording(std::current_exception());
    }
    if (failure) {
        failAdd(failure);
        FileLog::error(logcat::kAppState, QStringLiteral("[addAccount] Error: ") + failure());
        co_return;
    }
    if (!status.loggedIn) {
        failAdd([] { return L10n::text("Not logged in to Claude. Run 'claude auth login' first."); });
        FileLog::error(logcat::kAppState, QStringLiteral("[addAccount] Aborted: not logged in"));
        co_return;
    }
    // Logged in with no address means the CLI authenticates by some other method.
    if (!status.email) {
        failAdd(shadowedIdentityMessage(status));
        FileLog::error(
            logcat::kAppState,
            QStringLiteral("[addAccount] Aborted: CLI reports authMethod=%1 without an account identity")
                .arg(status.authMethod.value_or(QStringLiteral("nil"))));
        co_return;
    }
    FileLog::info(logcat::kAppState, QStringLiteral("[addAccount] Current auth: logged in, sub=") +
                                         status.subscriptionType.value_or(QStringLiteral("nil")));
    // The user said yes to the login the question named; another one is asked about first.
    if (asked && asked->email != status.email) {
        // Asks again in a new round with the address now live, and marks that login live right
        // away.
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[addAccount] The live login changed since the question (%1, now %2); "
                                     "asking again")
                          .arg(asked->email.value_or(QStringLiteral("none")), *status.email));
        ask(AddLoginQuestion{++m_questionRound, false, status.email, true});
        followStatus(status);
        co_return;
    }
    // Reports the duplicate, then moves the live mark to that account, whose login the tool holds.
    const auto duplicate = [this](const QString& email) {
        failAdd([] { return L10n::text("Account already exists"); });
        FileLog::warn(logcat::kAppState, QStringLiteral("[addAccount] Aborted: duplicate account"));
        // The tool's login is that account's: the live mark follows it now, not at the next cycle.
        if (const int index = indexOfEmail(email); index >= 0) {
            // The index is used with no wait after it, so it is still valid here.
            m_hooks.markLive(m_store.accounts().at(index).id);
            m_hooks.saveAccounts();
        }
    };
    // For a known address, the live login is stored under the account if it has none. If the
    // account has a login, or its lookup is unavailable, this reports a duplicate.
    if (const int index = indexOfEmail(*status.email); index >= 0) {
        auto storing = storeUnderLoginlessAccount(m_store.accounts().at(index));
        const bool stored = co_await storing;
        if (!stored)
            duplicate(*status.email);
        co_return;
    }

    // The very first Claude account is created live.
    const bool first = m_store.accounts(AIProviderType::claudeCode).isEmpty();
    Account account = accountFrom(status, first);
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[addAccount] Created account model, id=") + json::uuidText(account.id));
    FileLog::info(logcat::kAppState, QStringLiteral("[addAccount] Capturing token from keychain..."));
    ClaudeService::Capture captured = ClaudeService::Capture::failed;
    state::NewAccountLogin login = newAccountLogin(account, QStringLiteral("[addAccount]"));
    // Routed through failAdd, so the failure can later be cleared by clearAddFailure.
    login.setBanner = [this](TextRender text) {
        failAdd(std::move(text));
    };
    // captured is taken by reference. This frame waits for keeping, so the reference stays valid.
    login.store = [this, account, &captured] {
        return storeLiveLogin(account, &captured);
    };
    // What was captured is the tool's login now, so it is saved as the live one.
    login.listWithAccount = [this, account] {
        // Every other Claude account loses its live mark and the new one gains it, so exactly one
        // Claude account is live in the saved list.
        QList<Account> list = m_store.accounts();
        for (Account& stored : list) {
            if (stored.provider == AIProviderType::claudeCode)
                stored.isActive = false;
        }
        list.append(account);
        list.last().isActive = true;
        return list;
    };
    auto keeping = state::keepNewAccountLogin(std::move(login), m_defaults);
    const state::NewAccountKept kept = co_await keeping;
    if (kept == state::NewAccountKept::notAdded)
        co_return;
    if (kept == state::NewAccountKept::storedElsewhere) {
        duplicate(account.email);
        co_return;
    }
    // If the user was asked and the login changed during the read, the question is asked again
    // instead of failing.
    if (captured == ClaudeService::Capture::anotherLogin && asked) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[addAccount] The live login changed while it was read; asking again"));
        auto again = followLiveLogin(true);
        co_await again;
        co_return;
    }
    if (captured == ClaudeService::Capture::anotherLogin ||
        captured == ClaudeService::Capture::storedForAnother) {
        failCapture(captured, QStringLiteral("added"));
        co_return;
    }
    // Kept without a stored login counts as a failed capture: the live login is not added.
    if (kept == state::NewAccountKept::notStored) {
        failCapture(ClaudeService::Capture::failed, QStringLiteral("added"));
        co_return;
    }
    // Success clears only this flow's own failure text.
    m_hooks.markLive(account.id);
    m_hooks.joinActiveProfile(account);
    clearAddFailure();
    FileLog::info(
        logcat::kAppState,
        QStringLiteral("[addAccount] Account saved. Total accounts: %1").arg(m_store.accounts().size()));
}

void ClaudeFlows::failCapture(ClaudeService::Capture captured, const QString& notDone)
{
    // notDone ends the log line, as "added" or "stored".
    switch (captured) {
    case ClaudeService::Capture::saved:
        return;
    case ClaudeService::Capture::anotherLogin:
        failAdd([] {
            return L10n::text("The Claude Code login changed while it was being read; nothing was added.");
        });
        FileLog::error(logcat::kAppState,
                       QStringLiteral("[addAccount] The live login changed while it was read; not ") +
                           notDone);
        return;
    case ClaudeService::Capture::storedForAnother:
        failAdd([] {
            return L10n::text("Could not capture auth token from keyring: this login is already stored for "
                              "another account.");
        });
        FileLog::error(logcat::kAppState,
                       QStringLiteral("[addAccount] Token capture refused: the login is stored for another "
                                      "account"));
        return;
    case ClaudeService::Capture::failed:
        failAdd([] { return L10n::text("Could not capture auth token from keyring"); });
        FileLog::error(logcat::kAppState, QStringLiteral("[addAccount] Token capture failed!"));
        return;
    }
}

// Returns false only when the account already has a login or the lookup was unavailable, so the
// caller reports a duplicate. Every other case is handled here and returns true.
QCoro::Task<bool> ClaudeFlows::storeUnderLoginlessAccount(Account account)
{
    auto lookup = m_backups.lookup(account.id);
    const KeychainService::BackupLookup found = co_await lookup;
    // Both found and unavailable stop here: a found login is never overwritten.
    if (found.status != KeychainService::BackupLookupStatus::notFound)
        co_return false;
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[addAccount] %1 holds no stored login; storing the live one under it")
                      .arg(account.email));
    auto capture = captureLoginOf(account.id, account.email);
    const ClaudeService::Capture captured = co_await capture;
    // The account was removed while its login was read. A saved copy is dropped with the removed
    // rule, so nothing stays under its id.
    if (m_store.indexOf(account.id) < 0) {
        // Removed while the login was read: nothing may stay stored under its id.
        if (captured == ClaudeService::Capture::saved) {
            auto drop = dropUnsavedLogin(account.id, state::StoredCopyRule::Ask::removed);
            co_await drop;
        }
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[addAccount] %1 was removed meanwhile; nothing stored").arg(account.email));
        co_return true;
    }
    // A capture that saved nothing shows its own failure and still returns true, so no duplicate
    // message follows.
    if (captured != ClaudeService::Capture::saved) {
        failCapture(captured, QStringLiteral("stored"));
        co_return true;
    }
    m_hooks.markLive(account.id);
    m_hooks.saveAccounts();
    clearAddFailure();
    m_hooks.banner.set([] { return L10n::text("Account already exists - credentials refreshed"); });
    FileLog::info(
        logcat::kAppState,
        QStringLiteral("[addAccount] Stored the live login under %1").arg(json::uuidText(account.id)));
    co_return true;
}

void ClaudeFlows::failAdd(TextRender text)
{
    // Remembered so clearAddFailure can tell its own text from other flows' text.
    m_addFailure = text;
    m_hooks.banner.set(std::move(text));
}

void ClaudeFlows::clearAddFailure()
{
    // Another flow's text shown since stays.
    const TextRender shown = m_hooks.banner.render();
    // The texts are compared as rendered now. For example, if a switch's banner was set since, the
    // comparison differs and that banner stays.
    if (m_addFailure && shown && shown() == m_addFailure())
        m_hooks.banner.clear();
    m_addFailure = nullptr;
}

QCoro::Task<void> ClaudeFlows::followLiveLogin(bool askAgain)
{
    // Each call starts a new round. The question is posted while the login is read, then again
    // with what the read found.
    const quint64 round = ++m_questionRound;
    ask(AddLoginQuestion{round, true, std::nullopt, askAgain});
    std::optional<AuthStatus> status;
    // With the CLI missing there is no status, so the answer is posted as unread.
    if (m_state.available) {
        try {
            auto read = readLiveStatus(QStringLiteral("[followLiveLogin]"));
            status = co_await read;
        } catch (const std::exception& error) {
            FileLog::warn(logcat::kAppState,
                          QStringLiteral("[followLiveLogin] Could not read the login state: ") +
                              QString::fromUtf8(error.what()));
        }
    }
    // A later round asks now: this read answers nothing.
    if (round != m_questionRound)
        co_return;
    // Only a logged-in status names a login. A read that failed is posted as unread, so a later
    // read can answer it.
    const std::optional<QString> email = status && status->loggedIn ? status->email : std::nullopt;
    ask(AddLoginQuestion{round, false, email, askAgain, !status});
    if (status)
        followStatus(*status);
}

QCoro::Task<AuthStatus> ClaudeFlows::readLiveStatus(QString tag)
{
    for (;;) {
        // Counts live-account moves around the read. For example, 3 before and 4 after means the
        // account changed mid-read, so the read runs again.
        const quint64 movesBefore = m_hooks.claudeLiveMoves();
        std::exception_ptr failure;
        AuthStatus status;
        try {
            auto read = m_claude.getAuthStatus();
            status = co_await read;
        } catch (...) {
            failure = std::current_exception();
        }
        // An error is rethrown only from a read with no move during it. A read raced by a move is
        // retried, even when it failed.
        if (m_hooks.claudeLiveMoves() == movesBefore) {
            if (failure)
                std::rethrow_exception(failure);
            co_return status;
        }
        FileLog::info(logcat::kAppState,
                      tag + QStringLiteral(" The live Claude account changed while its login was read; "
                                           "reading it again"));
    }
}

void ClaudeFlows::ask(AddLoginQuestion question)
{
    // Kept locally for followLaterRead and handed to the owner to show.
    m_question = question;
    m_hooks.setAddQuestion(std::move(question));
}

void ClaudeFlows::followLaterRead(const AuthStatus& status)
{
    // Only a question that knows no login: one read or being read names its own. The round
    // stays, so nothing is asked anew.
    if (!m_question.unread)
        return;
    // Fills in the address, or none when logged out, and clears the unread mark.
    AddLoginQuestion answered = m_question;
    answered.unread = false;
    answered.email = status.loggedIn ? status.email : std::nullopt;
    ask(std::move(answered));
}

void ClaudeFlows::followStatus(const AuthStatus& status)
{
    // Mid-switch or mid-login the tool's login is about to change: that flow settles the mark.
    if (m_hooks.switchOrLoginRunning() || !status.loggedIn || !status.email)
        return;
    // The address belongs to a stored account: that account is marked live and saved, unless it
    // already is.
    if (const int index = indexOfEmail(*status.email); index >= 0) {
        const Account& matched = m_store.accounts().at(index);
        if (m_state.live && m_state.live->id == matched.id)
            return;
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[followLiveLogin] %1 is live now").arg(matched.email));
        m_hooks.markLive(matched.id);
        m_hooks.saveAccounts();
        return;
    }
    // A login already marked as the unstored live one is not marked again.
    if (m_hooks.unstoredLiveLogin() == status.email)
        return;
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[followLiveLogin] %1 is live now; it is not stored").arg(*status.email));
    m_hooks.markUnstoredLive(*status.email);
}

QCoro::Task<std::optional<ClaudeService::SignIn>> ClaudeFlows::runLogin(QString tag, bool numberedSteps)
{
    ClaudeService::SignIn signedIn;
    TextRender failure;
    try {
        auto login = m_claude.login();
        signedIn = co_await login;
        if (numberedSteps) {
            FileLog::info(logcat::kAppState, tag + QStringLiteral(" Step 2: Login process completed"));
            FileLog::info(logcat::kAppState, tag + QStringLiteral(" Step 3: Reading post-login state..."));
        }
    } catch (const std::exception&) {
        failure = state::failureWording(std::current_exception());
    }
    // Any exception from the login shows as a banner, and the logging-in flag is lowered.
    if (failure) {
        m_hooks.banner.set(failure);
        m_hooks.setLoggingIn(false);
        FileLog::error(logcat::kAppState, tag + QStringLiteral(" Error: ") + failure());
        co_return std::nullopt;
    }
    const AuthStatus& status = signedIn.status;
    if (!status.loggedIn) {
        m_hooks.banner.set([] { return L10n::text("Login did not complete"); });
        if (numberedSteps)
            FileLog::error(logcat::kAppState, tag + QStringLiteral(" Step 3: Not logged in after login!"));
        co_return std::nullopt;
    }
    if (!status.email) {
        m_hooks.banner.set(shadowedIdentityMessage(status));
        const QString step = numberedSteps ? QStringLiteral(" Step 3:") : QString();
        FileLog::error(logcat::kAppState,
                       tag + step +
                           QStringLiteral(" CLI reports authMethod=%1 without an account identity")
                               .arg(status.authMethod.value_or(QStringLiteral("nil"))));
        co_return std::nullopt;
    }
    // A sign-in is returned only with loggedIn true and an address, which callers dereference.
    co_return std::optional<ClaudeService::SignIn>(std::move(signedIn));
}

void ClaudeFlows::endSignInNow(bool grace)
{
    m_claude.endLoginNow(grace);
}

QCoro::Task<void> ClaudeFlows::reauthenticate(Account account)
{
    FileLog::info(logcat::kAppState, QStringLiteral("[reauth] ===== Re-authenticating account %1 (%2) =====")
                                         .arg(json::uuidText(account.id), account.email));
    const std::unique_ptr<LoginFlag> signingIn = startLogin(QStringLiteral("[reauth]"), false);
    if (!signingIn)
        co_return;

    FileLog::info(logcat::kAppState, QStringLiteral("[reauth] Running `claude auth login`..."));
    auto signIn = runLogin(QStringLiteral("[reauth]"), false);
    const std::optional<ClaudeService::SignIn> signedIn = co_await signIn;
    if (!signedIn)
        co_return;
    const AuthStatus status = signedIn->status;
    const QString email = *status.email;
    // A login as someone else stores nothing. Both addresses are shown or masked as the full-email
    // setting says.
    if (email != account.email) {
        const bool full = pref::get(m_defaults, pref::showFullEmail);
        m_hooks.banner.set([got = full ? email : obfuscatedEmail(email),
                            expected = full ? account.email : maskedAsEmailAddress(account.email)] {
            return L10n::text("Logged in as %1, but expected %2. Credentials not updated.")
                .arg(got, expected);
        });
        FileLog::error(
            logcat::kAppState,
            QStringLiteral("[reauth] Email mismatch: got %1, expected %2").arg(email, account.email));
        co_return;
    }

    // The fresh login goes under the same id, replacing the old one.
    auto storing = storeSignIn(account.id, email, signedIn->login);
    const bool captured = co_await storing;
    FileLog::info(logcat::kAppState, QStringLiteral("[reauth] Token capture result: ") + boolText(captured));
    if (!captured) {
        m_hooks.banner.set([] { return L10n::text("Could not capture credentials"); });
        FileLog::error(
            logcat::kAppState,
            QStringLiteral("[reauth] ===== Re-authentication finished, but the backup capture FAILED ====="));
        co_return;
    }
    // Looked up now: the list may have changed while the login was stored.
    const int index = m_store.indexOf(account.id);
    if (index < 0)
        co_return;
    {
        QList<Account> list = m_store.accounts();
        // The organisation and subscription are updated from the new status on the account as
        // stored now.
        list[index].orgName = status.orgName;
        list[index].subscriptionType = status.subscriptionType;
        // The switch gets the updated copy, not the one passed in.
        account = list.at(index);
        m_hooks.setAccounts(std::move(list));
        m_hooks.saveAccounts();
    }
    signingIn->end(); // the switch starts at once, before any other flow can
    // The reauth cause makes the switch write even to a live target, and leaves lastUsed alone.
    auto switching = switchTo(account, true, std::nullopt, SwitchCause::reauth);
    if (co_await switching)
        FileLog::info(logcat::kAppState, QStringLiteral("[reauth] ===== Re-authentication completed ====="));
    else
        FileLog::warn(logcat::kAppState, QStringLiteral("[reauth] ===== Stored, but not made live ====="));
}

} // namespace vondrel
