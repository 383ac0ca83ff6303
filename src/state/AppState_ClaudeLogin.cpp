/*
 * Runs the Claude Code login flows kept on AppState: signing in a new account, adding the login
 * the CLI already holds, and re-authenticating a stored account. Each flow checks that the CLI is
 * available, then reads the auth status or runs `claude auth login` through the Claude service. It
 * copies the resulting credentials into the backup store with captureClaudeCredentials, and only
 * then changes the account list, marks the live account and saves. The login and re-auth flows
 * hold isLoggingIn through a scope guard, lower it before the follow-up refresh, and evaluate
 * auto-switching only when a refresh cycle actually ran. Because every step may suspend, accounts
 * are found again by id after each capture rather than through a saved index.
 */
#include "state/AppState.h"

#include "base/BoolText.h"
#include "base/FileLog.h"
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
#include "state/StateHelpers.h"

#include <QCoroFuture>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

namespace vondrel {

namespace {
const QString category = QStringLiteral("AppState");

} // namespace

// Scans linearly for the first Claude Code account with exactly this email and returns its
// position in the store's list, or -1; accounts of other providers with the same email are
// ignored.
int AppState::indexOfClaudeEmail(const QString& email) const
{
    for (int i = 0; i < m_store.accounts().size(); ++i) {
        const Account& account = m_store.accounts().at(i);
        if (account.provider == AIProviderType::claudeCode && account.email == email)
            return i;
    }
    return -1;
}

// Builds a fresh account with a new random id from the CLI's auth status. A missing email becomes
// an empty string, and the display name falls back from the organisation name to the email.
// Example: with no orgName, displayName equals the email.
Account AppState::claudeAccountFrom(const AuthStatus& status, bool isActive)
{
    Account account;
    account.id = QUuid::createUuid();
    account.email = status.email.value_or(QString());
    account.displayName = status.orgName.value_or(account.email);
    account.provider = AIProviderType::claudeCode;
    account.orgName = status.orgName;
    account.subscriptionType = status.subscriptionType;
    account.isActive = isActive;
    return account;
}

// Captures the live login's credentials under account's id only when the live OAuth account's
// email matches account.email. Otherwise it returns false without capturing, including when
// nothing live could be read, because nullopt never compares equal to a QString.
QCoro::Task<bool> AppState::captureLiveClaudeLoginOf(Account account, QString flow)
{
    auto readLive = readLiveOAuthAccount();
    const std::optional<QJsonObject> live = co_await readLive;
    const std::optional<QString> liveEmail = live ? emailAddress(*live) : std::nullopt;
    // A login changed outside the app to another address must not overwrite this copy.
    if (liveEmail != account.email) {
        FileLog::warn(category, QStringLiteral("%1 Live login (%2) is not %3's; skipping backup")
                                    .arg(flow, liveEmail.value_or(QStringLiteral("?")), account.email));
        co_return false;
    }
    auto capture = captureClaudeCredentials(account.id);
    co_return co_await capture;
}

// Signs in a new Claude account through the CLI. It backs up the current live login, runs the
// login, then either refreshes an existing account with the same email or stores a new, active
// one.
QCoro::Task<void> AppState::loginNewAccount()
{
    FileLog::info(category, QStringLiteral("[loginNewAccount] ===== Starting login new account flow ====="));
    if (!m_claude.available) {
        setErrorMessage([] { return L10n::text("Claude CLI not found"); });
        FileLog::error(category, QStringLiteral("[loginNewAccount] Aborted: Claude CLI not found"));
        co_return;
    }
    // Only one switch or login runs at a time; a second request is dropped with a log line and no
    // error is shown.
    if (m_isSwitching || anyLoginRunning()) {
        FileLog::warn(category,
                      QStringLiteral("[loginNewAccount] Skipped: a switch or another login is in progress"));
        co_return;
    }
    setIsLoggingIn(true);
    // Lowers isLoggingIn on every exit path, including the early co_returns; the QPointer keeps it
    // from touching a destroyed AppState.
    auto endLogin = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->setIsLoggingIn(false);
    });
    setErrorMessage(std::nullopt);

    // Step 1 saves the current live login first because `claude auth login` replaces it in the
    // CLI; a failed backup is only logged and the flow goes on.
    if (m_claude.live) {
        const Account live = *m_claude.live;
        FileLog::info(
            category,
            QStringLiteral("[loginNewAccount] Step 1: Backing up current account (%1)...").arg(live.email));
        auto capture = captureLiveClaudeLoginOf(live, QStringLiteral("[loginNewAccount] Step 1:"));
        const bool backedUp = co_await capture;
        FileLog::info(category,
                      QStringLiteral("[loginNewAccount] Step 1: Backup result: ") + boolText(backedUp));
    } else {
        FileLog::info(category,
                      QStringLiteral("[loginNewAccount] Step 1: No active account, skipping backup"));
    }

    FileLog::info(category, QStringLiteral("[loginNewAccount] Step 2: Running `claude auth login`..."));
    auto signIn = runClaudeLogin(QStringLiteral("[loginNewAccount]"), true);
    const std::optional<AuthStatus> signedIn = co_await signIn;
    // runClaudeLogin has already set the error message and logged the cause.
    if (!signedIn)
        co_return;
    const AuthStatus status = *signedIn;
    // runClaudeLogin returns a status only when it has an email, so this dereference holds.
    const QString email = *status.email;
    FileLog::info(category, QStringLiteral("[loginNewAccount] Step 3: Logged in as ") + email);

    // The same email is already stored, so its backup is refreshed under the existing id instead
    // of adding a duplicate row.
    if (const int index = indexOfClaudeEmail(email); index >= 0) {
        FileLog::info(category, QStringLiteral("[loginNewAccount] Step 4: Account already exists, refreshing "
                                               "backup and marking it active"));
        const QUuid id = m_store.accounts().at(index).id;
        auto capture = captureClaudeCredentials(id);
        const bool captured = co_await capture;
        // Found again: the list may have changed while the capture ran.
        if (const int now = m_store.indexOf(id); now >= 0) {
            QList<Account> list = m_store.accounts();
            list[now].lastUsed = m_clock.now();
            setAccounts(std::move(list));
            markClaudeLive(id);
            // Recorded as the latest switch time, as the switch and re-auth paths also do.
            m_lastAutoSwitchAt = m_clock.now();
            saveAccounts(false);
        }
        // The account was marked live and saved whether or not the capture worked; only the
        // message differs.
        if (captured) {
            setErrorMessage([] { return L10n::text("Account already exists - credentials refreshed"); });
        } else {
            FileLog::error(
                category,
                QStringLiteral("[loginNewAccount] Step 4: Backup capture FAILED for existing account"));
            setErrorMessage([] { return L10n::text("Could not capture credentials"); });
        }
        co_return;
    }

    // The new account starts active, and its credentials are captured before it joins the list, so
    // a failed capture leaves the list untouched.
    const Account account = claudeAccountFrom(status, true);
    FileLog::info(category, QStringLiteral("[loginNewAccount] Step 5: Created account, id=") +
                                json::uuidText(account.id));
    auto capture = captureClaudeCredentials(account.id);
    const bool captured = co_await capture;
    if (!captured) {
        setErrorMessage([] { return L10n::text("Could not capture credentials"); });
        FileLog::error(category, QStringLiteral("[loginNewAccount] Step 5: Capture failed!"));
        co_return;
    }
    QList<Account> list = m_store.accounts();
    // Clears isActive on every stored Claude Code account so the appended one is the only active
    // Claude Code account; other providers keep theirs.
    for (Account& stored : list) {
        if (stored.provider == AIProviderType::claudeCode)
            stored.isActive = false;
    }
    list.append(account);
    setAccounts(std::move(list));
    setActiveAccount(account);
    joinActiveProfile(account);
    m_lastAutoSwitchAt = m_clock.now();
    saveAccounts(false);
    FileLog::info(category, QStringLiteral("[loginNewAccount] Step 6: New account active. Total: %1")
                                .arg(m_store.accounts().size()));
    setIsLoggingIn(false);
    endLogin.dismiss(); // another login may start once the flag is down

    // refreshData reports whether a cycle actually ran; auto-switch is evaluated only on fresh
    // data.
    auto cycle = refreshData();
    const bool ran = co_await cycle;
    if (ran) {
        auto evaluation = evaluateAutoSwitch();
        co_await evaluation;
    }
    FileLog::info(category, QStringLiteral("[loginNewAccount] ===== Login completed ====="));
}

// Stores the login the Claude CLI currently holds as a new account without running a login. It is
// refused when the CLI is missing, not logged in, or reports no email, or when that email is
// already stored.
QCoro::Task<void> AppState::addAccount()
{
    FileLog::info(category, QStringLiteral("[addAccount] Starting add current account flow..."));
    if (!m_claude.available) {
        setErrorMessage([] { return L10n::text("Claude CLI not found"); });
        FileLog::error(category, QStringLiteral("[addAccount] Aborted: Claude CLI not found"));
        co_return;
    }
    // The failure is kept as a renderer and handled after the try, so the read's exceptions end in
    // the same error-message and log path.
    AuthStatus status;
    TextRender failure;
    try {
        auto read = m_claudeService.getAuthStatus();
        status = co_await read;
    } catch (const std::exception&) {
        failure = state::failureWording(std::current_exception());
    }
    if (failure) {
        setErrorMessage(failure);
        FileLog::error(category, QStringLiteral("[addAccount] Error: ") + failure());
        co_return;
    }
    if (!status.loggedIn) {
        setErrorMessage([] { return L10n::text("Not logged in to Claude. Run 'claude auth login' first."); });
        FileLog::error(category, QStringLiteral("[addAccount] Aborted: not logged in"));
        co_return;
    }
    // The CLI is logged in but reports no email; shadowedIdentityMessage names the auth method in
    // use and what to unset.
    if (!status.email) {
        setErrorMessage(shadowedIdentityMessage(status));
        FileLog::error(
            category,
            QStringLiteral("[addAccount] Aborted: CLI reports authMethod=%1 without an account identity")
                .arg(status.authMethod.value_or(QStringLiteral("nil"))));
        co_return;
    }
    FileLog::info(category, QStringLiteral("[addAccount] Current auth: logged in, sub=") +
                                status.subscriptionType.value_or(QStringLiteral("nil")));
    // Shared handling for a duplicate, used both before and after the capture.
    const auto duplicate = [this] {
        setErrorMessage([] { return L10n::text("Account already exists"); });
        FileLog::warn(category, QStringLiteral("[addAccount] Aborted: duplicate account"));
    };
    if (indexOfClaudeEmail(*status.email) >= 0) {
        duplicate();
        co_return;
    }

    // Only the first Claude Code account is created active.
    const bool first = accounts(AIProviderType::claudeCode).isEmpty();
    Account account = claudeAccountFrom(status, first);
    FileLog::info(category,
                  QStringLiteral("[addAccount] Created account model, id=") + json::uuidText(account.id));
    FileLog::info(category, QStringLiteral("[addAccount] Capturing token from keychain..."));
    auto capture = captureClaudeCredentials(account.id);
    const bool captured = co_await capture;
    if (!captured) {
        setErrorMessage([] { return L10n::text("Could not capture auth token from keychain"); });
        FileLog::error(category, QStringLiteral("[addAccount] Token capture failed!"));
        co_return;
    }
    // The capture ran on the pool: a refresh cycle or login may have stored this login meanwhile.
    if (indexOfClaudeEmail(account.email) >= 0) {
        // The capture already wrote a backup under the new id; it is removed so no backup is left
        // without an account.
        auto dropOrphan = m_claudeBackups.remove(account.id);
        co_await dropOrphan;
        duplicate();
        co_return;
    }
    // Re-checked after the capture only to choose the log line.
    const bool stillFirst = accounts(AIProviderType::claudeCode).isEmpty();
    FileLog::info(category, QStringLiteral("[addAccount] Token captured successfully"));
    if (stillFirst)
        FileLog::info(category, QStringLiteral("[addAccount] First Claude account, setting as active"));
    else
        FileLog::info(category, QStringLiteral("[addAccount] The added login is the tool's live one, "
                                               "setting as active"));
    QList<Account> list = m_store.accounts();
    list.append(account);
    setAccounts(std::move(list));
    // What was captured is the tool's login now, so it shows as live at once.
    markClaudeLive(account.id);
    saveAccounts(false);
    joinActiveProfile(account);
    FileLog::info(
        category,
        QStringLiteral("[addAccount] Account saved. Total accounts: %1").arg(m_store.accounts().size()));
}

// Runs `claude auth login`, then reads the resulting auth status. It returns the status only when
// the CLI is logged in and has an email; otherwise it sets an error message and returns nullopt.
// Any exception from the login or the read becomes the error message, and on that path isLoggingIn
// is also lowered here. numberedSteps only adds the Step 2 and Step 3 log lines.
QCoro::Task<std::optional<AuthStatus>> AppState::runClaudeLogin(QString tag, bool numberedSteps)
{
    AuthStatus status;
    TextRender failure;
    try {
        auto login = m_claudeService.login();
        co_await login;
        if (numberedSteps) {
            FileLog::info(category, tag + QStringLiteral(" Step 2: Login process completed"));
            FileLog::info(category, tag + QStringLiteral(" Step 3: Reading post-login state..."));
        }
        auto read = m_claudeService.getAuthStatus();
        status = co_await read;
    } catch (const std::exception&) {
        failure = state::failureWording(std::current_exception());
    }
    if (failure) {
        setErrorMessage(failure);
        setIsLoggingIn(false);
        FileLog::error(category, tag + QStringLiteral(" Error: ") + failure());
        co_return std::nullopt;
    }
    if (!status.loggedIn) {
        setErrorMessage([] { return L10n::text("Login did not complete"); });
        if (numberedSteps)
            FileLog::error(category, tag + QStringLiteral(" Step 3: Not logged in after login!"));
        co_return std::nullopt;
    }
    if (!status.email) {
        setErrorMessage(shadowedIdentityMessage(status));
        const QString step = numberedSteps ? QStringLiteral(" Step 3:") : QString();
        FileLog::error(category, tag + step +
                                     QStringLiteral(" CLI reports authMethod=%1 without an account identity")
                                         .arg(status.authMethod.value_or(QStringLiteral("nil"))));
        co_return std::nullopt;
    }
    std::optional<AuthStatus> signedIn = status;
    co_return signedIn;
}

// Runs a fresh CLI login for an already stored account and stores its new credentials under the
// same id. The signed-in email must match the account's; a different one is reported and nothing
// is updated.
QCoro::Task<void> AppState::reauthenticateAccount(Account account)
{
    FileLog::info(category, QStringLiteral("[reauth] ===== Re-authenticating account %1 (%2) =====")
                                .arg(json::uuidText(account.id), account.email));
    if (!m_claude.available) {
        setErrorMessage([] { return L10n::text("Claude CLI not found"); });
        co_return;
    }
    if (m_isSwitching || anyLoginRunning()) {
        FileLog::warn(category, QStringLiteral("[reauth] Skipped: a switch or another login is in progress"));
        co_return;
    }
    setIsLoggingIn(true);
    auto endLogin = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->setIsLoggingIn(false);
    });
    setErrorMessage(std::nullopt);

    // Backs up the live login first unless it is the account being re-authenticated, whose token
    // is being replaced; the backup result is not checked.
    if (m_claude.live && m_claude.live->id != account.id) {
        FileLog::info(category, QStringLiteral("[reauth] Backing up current account before login..."));
        auto capture = captureLiveClaudeLoginOf(*m_claude.live, QStringLiteral("[reauth]"));
        co_await capture;
    }

    FileLog::info(category, QStringLiteral("[reauth] Running `claude auth login`..."));
    auto signIn = runClaudeLogin(QStringLiteral("[reauth]"), false);
    const std::optional<AuthStatus> signedIn = co_await signIn;
    if (!signedIn)
        co_return;
    const AuthStatus status = *signedIn;
    const QString email = *status.email;
    if (email != account.email) {
        // Both addresses are masked in the message unless the full-email preference is set; the
        // log keeps them in full.
        const bool full = pref::get(m_defaults, pref::showFullEmail);
        setErrorMessage([got = full ? email : obfuscatedEmail(email),
                         expected = full ? account.email : maskedAsEmailAddress(account.email)] {
            return L10n::text("Logged in as %1, but expected %2. Credentials not updated.")
                .arg(got, expected);
        });
        FileLog::error(
            category,
            QStringLiteral("[reauth] Email mismatch: got %1, expected %2").arg(email, account.email));
        co_return;
    }

    // The org, subscription and live mark are updated whether or not this capture works; a failure
    // is reported only at the end, after the refresh.
    auto capture = captureClaudeCredentials(account.id);
    const bool captured = co_await capture;
    FileLog::info(category, QStringLiteral("[reauth] Token capture result: ") + boolText(captured));
    // Looked up by id again because the account may have been removed while the login or capture
    // was suspended; if it is gone, nothing is updated.
    if (const int index = m_store.indexOf(account.id); index >= 0) {
        QList<Account> list = m_store.accounts();
        list[index].orgName = status.orgName;
        list[index].subscriptionType = status.subscriptionType;
        setAccounts(std::move(list));
        markClaudeLive(account.id);
        m_lastAutoSwitchAt = m_clock.now();
        saveAccounts(false);
    }
    // Lowered before the refresh so another login can start while data loads.
    setIsLoggingIn(false);
    endLogin.dismiss();
    auto cycle = refreshData();
    const bool ran = co_await cycle;
    if (ran) {
        auto evaluation = evaluateAutoSwitch();
        co_await evaluation;
    }
    if (captured) {
        FileLog::info(category, QStringLiteral("[reauth] ===== Re-authentication completed ====="));
    } else {
        setErrorMessage([] { return L10n::text("Could not capture credentials"); });
        FileLog::error(
            category,
            QStringLiteral("[reauth] ===== Re-authentication finished, but the backup capture FAILED ====="));
    }
}

} // namespace vondrel
