#pragma once

#include "claude/ClaudeDesktopService.h"
#include "claude/ClaudeService.h"
#include "core/Account.h"
#include "core/QuitWaits.h"
#include "core/SessionInfo.h"
#include "core/UsageAPIResponse.h"
#include "platform/WorkerPool.h"
#include "state/AddLoginQuestion.h"
#include "state/BannerHooks.h"
#include "state/HeldLoginRule.h"
#include "state/NewWorkRefusal.h"
#include "state/SignInOutcome.h"
#include "state/StoredCopyRule.h"
#include "state/ToolState.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace vondrel {

class AccountStore;
class ClaudeBackupStore;
class ClaudeDesktopFolders;
class Clock;
class UserDefaults;

// What the user does with Claude logins: switch the live one, sign in a new account or again,
// add the login the tool holds, open the desktop app as an account. The accounts, flags and
// banner stay its owner's: it reads them and asks for every change through its hooks, so
// whatever else writes them sees one state. A QObject only so a flow cut short by its owner's
// end can tell.
class ClaudeFlows : public QObject {
public:
    using ClaudeState = ToolState<UsageAPIResponse, QList<SessionInfo>>;
    using TextRender = vondrel::TextRender;

    struct Hooks {
        // A switch or a login of any tool runs: no switch or login starts.
        std::function<bool()> switchOrLoginRunning;
        // The app is quitting, or a session's save holds new work back: no switch, sign-in or
        // add starts.
        std::function<bool()> quitting;
        // Of quitting(): only a session's save holds new work back, and that ends. Unset: never.
        std::function<bool()> heldBack;
        // Work the save's hold refused, done once it ends (a later one of the same key replaces
        // it); dropped when the quit comes instead.
        std::function<void(const QString& key, std::function<QCoro::Task<void>()>)> runAfterHold;
        // A Claude switch (or an opening of the desktop app) runs: the desktop app is not opened.
        std::function<bool()> switching;
        // The e-mail of the tool's live login while no stored account owns it.
        std::function<std::optional<QString>()> unstoredLiveLogin;
        // The busy flags.
        std::function<void(bool)> setSwitching;
        // Up from a switch's start to its last write; only the switch sets it.
        std::function<void(bool)> setSwitchWriting;
        std::function<void(bool)> setLoggingIn;
        std::function<void(bool)> setLoading;
        BannerHooks banner;
        // The add confirmation's question, published.
        std::function<void(AddLoginQuestion)> setAddQuestion;
        // The stored accounts: published (not saved); one Claude account live, the others not;
        // none live as the tool holds an unstored login of this e-mail; saved.
        std::function<void(QList<Account>)> setAccounts;
        std::function<void(const QUuid&)> markLive;
        // Removed accounts whose login the tool may still hold, each with its copy still
        // stored: a switch files such a login there before it writes over it.
        std::function<QList<ClaudeService::KnownLogin>()> loginsOwedAHandOver;
        // The login is being stored for an account again: a removed account's copy of it,
        // kept for a hand-over, goes first, as it would stand in the way.
        std::function<QCoro::Task<void>(QString email)> dropCopyOwedFor;
        // Asked before a copy a flow stored goes again (StoredCopyRule): empty when it may.
        std::function<QString(const QUuid&, state::StoredCopyRule::Ask)> whyCopyStays;
        std::function<void(const QString&)> markUnstoredLive;
        std::function<void()> saveAccounts;
        // The list with a new account, saved; when the file does not hold it, the list from
        // before is back and the reason returned.
        std::function<TextRender(QList<Account>)> saveWithNewAccount;
        // The active profile: the member's last use noted; a new account joins it.
        std::function<void(const Account&)> recordLastActive;
        std::function<void(const Account&)> joinActiveProfile;
        // The refresh cycle and, when it ran, the automatic switch.
        std::function<QCoro::Task<void>()> refreshAfter;
        // Grows each time the live Claude account changes (a switch, an activation, a follow).
        std::function<quint64()> claudeLiveMoves;
        // Held while the desktop app follows an account, as it may be asked to quit and start
        // again: a quit waits for it. None once a quit was asked.
        std::function<std::optional<QuitWaits::Ticket>(const QString& what)> holdQuit;
    };

    // `lastSwitchAt` is the owner's: the automatic switch reads what these flows stamp.
    ClaudeFlows(ClaudeService& claude, ClaudeBackupStore& backups, ClaudeDesktopFolders& desktopFolders,
                Clock& clock, UserDefaults& defaults, const AccountStore& store, const ClaudeState& state,
                std::optional<QDateTime>& lastSwitchAt, Hooks hooks);

    // What a switch follows. A sign-in (`signIn`, `reauth`) just stored the target's login,
    // which goes live even when the target is the live account or none is. A re-authentication
    // mends a login and is no use of the account: its last use and the profile's last member stay.
    enum class SwitchCause { pick, signIn, reauth };

    // True when the target is the tool's live account at the end. `removedEmail`: the removal
    // of the live account (of that e-mail) already marked the target live; the switch still
    // writes its login, starting from it, and may overwrite the removed account's live login.
    QCoro::Task<bool> switchTo(Account target, bool refreshAfter, std::optional<QString> removedEmail,
                               SwitchCause cause = SwitchCause::pick);
    QCoro::Task<void> loginNewAccount();
    // The tool's live login, stored as an account. With `asked`, only while it is still the
    // login the add question named; else the question is asked again, naming the live one.
    QCoro::Task<void> addCurrentLogin(std::optional<AskedLogin> asked = std::nullopt);
    // A new round of the add question: reads the tool's login now, answers the question with
    // it and moves the live mark (or the unstored login) onto it.
    QCoro::Task<void> followLiveLogin(bool askAgain = false);
    // What another read (the refresh cycle's) found: a question whose own read got no answer
    // names that login instead.
    void followLaterRead(const AuthStatus& status);
    QCoro::Task<void> reauthenticate(Account account);
    // The refresh cycle's first Claude account, of the login the tool reported: stored with that
    // login like any added account, and kept without one when it could not be captured.
    QCoro::Task<void> addFirstAccount(AuthStatus status);
    // On quit: the sign-in's `claude auth login` and all it started end now, its folder removed.
    void endSignInNow(bool grace = true);
    // The desktop app on the account's data folder, one assigned first when it has none.
    QCoro::Task<void> openDesktop(Account account);

private:
    // The signing-in flag, up from the start of a sign-in until end() or the flow's end.
    class LoginFlag {
    public:
        explicit LoginFlag(ClaudeFlows& flows);
        ~LoginFlag();
        LoginFlag(const LoginFlag&) = delete;
        LoginFlag& operator=(const LoginFlag&) = delete;
        void end();

    private:
        QPointer<ClaudeFlows> m_flows;
    };
    // The flag up and the banner cleared; none when the tool was not found or a switch or
    // login runs, with the banner or the log saying why.
    std::unique_ptr<LoginFlag> startLogin(const QString& tag, bool logMissingTool);
    // The banner of a login that hides its account identity behind another way of signing in.
    static TextRender shadowedIdentityMessage(const AuthStatus& status);
    // After a switch whose target was removed while it ran: the state and the tool's login
    // agree again, and the banner says what happened.
    QCoro::Task<void> undoSwitchToRemoved(Account from, Account removed);
    QCoro::Task<bool> settleIfTargetRemoved(Account from, Account target);
    // The tool's live login as the rule that decides whether a switch has anything to do reads it.
    QCoro::Task<std::optional<state::HeldLogin>> readHeldLogin();
    // The private sign-in, then who is logged in: none, with the banner set, when the login
    // failed or left no account identity. `tag` starts the log lines; the sign-in of a new
    // account logs its numbered steps.
    QCoro::Task<std::optional<ClaudeService::SignIn>> runLogin(QString tag, bool numberedSteps);
    // The signed-in login as the account's stored copy; false when it is incomplete, not
    // `email`'s, or could not be stored.
    QCoro::Task<bool> storeSignIn(QUuid id, QString email, std::optional<AccountBackup> login);
    // `claude auth status`, read again while the live account moved during the read: an
    // answer older than a switch may name the login the switch replaced.
    QCoro::Task<AuthStatus> readLiveStatus(QString tag);
    // The live mark (or the unstored login) onto the login the tool reported.
    void followStatus(const AuthStatus& status);
    void ask(AddLoginQuestion question);
    // The add of the login of an account that holds no stored login (kept without it when
    // the keyring was away) stores it under that account; false when the account holds one.
    QCoro::Task<bool> storeUnderLoginlessAccount(Account account);
    // Says why a capture stored nothing; `notDone` ends the log line ("added", "stored").
    void failCapture(ClaudeService::Capture captured, const QString& notDone);
    // The add's failure in the banner; on success it goes, while the banner still shows it.
    void failAdd(TextRender text);
    void clearAddFailure();
    // How a new account's login is kept (noted, stored, saved with its account, or taken
    // back); the flow adds how it is stored.
    state::NewAccountLogin newAccountLogin(const Account& account, const QString& tag);
    // The login stored for an account that is not saved, removed; true when none stays.
    QCoro::Task<bool>
    dropUnsavedLogin(QUuid id, state::StoredCopyRule::Ask ask = state::StoredCopyRule::Ask::takenBack);
    // A sign-in's login stored for its new account, or for the account of its address that an
    // add stored meanwhile.
    QCoro::Task<state::NewAccountLogin::Stored> storeNewSignIn(QUuid id, QString email,
                                                               std::optional<AccountBackup> login);
    // The tool's live login stored for the new account, only while it is still the account's;
    // `captured` says how the capture ended.
    QCoro::Task<state::NewAccountLogin::Stored> storeLiveLogin(Account account,
                                                               ClaudeService::Capture* captured);
    // The tool's live login captured under the id, only while it is `email`'s; off the main thread.
    QCoro::Task<ClaudeService::Capture> captureLoginOf(QUuid id, QString email);
    // The first account's login: only while it is still the first Claude account.
    QCoro::Task<state::NewAccountLogin::Stored> storeFirstLogin(Account account,
                                                                ClaudeService::Capture* captured);
    // The banner of a switch refused because the tool's live login is not stored.
    TextRender unstoredLoginMessage(const QString& email) const;
    // The desktop app follows the account when the user asked for it; what to tell about it.
    QCoro::Task<TextRender> followDesktop(Account account);
    // The quit's ticket for moving the desktop app to the account's folder; none, logged, once
    // a quit was asked or while a session's save holds new work back.
    std::optional<QuitWaits::Ticket> holdQuitForDesktop(const Account& account);
    // The desktop app follows the live account once the save's hold that refused it ends,
    // unless another switch or opening moves it by then.
    QCoro::Task<void> followAfterHold(QUuid id);
    bool isHeldBack() const { return m_hooks.heldBack && m_hooks.heldBack(); }
    // Names the ticket's work by the follow's step as it begins; safe to call after the flows
    // are gone.
    static ClaudeDesktopService::StepTold namingSteps(std::shared_ptr<QuitWaits::Ticket> ticket,
                                                      QString email);
    QString shownEmail(const QString& email) const;
    // The first stored Claude account with exactly this e-mail; -1 for none.
    int indexOfEmail(const QString& email) const;
    static Account accountFrom(const AuthStatus& status, bool isActive);

    ClaudeService& m_claude;
    ClaudeBackupStore& m_backups;
    ClaudeDesktopFolders& m_desktopFolders;
    Clock& m_clock;
    UserDefaults& m_defaults;
    const AccountStore& m_store;
    const ClaudeState& m_state;
    std::optional<QDateTime>& m_lastSwitchAt;
    Hooks m_hooks;
    quint64 m_questionRound = 0;
    AddLoginQuestion m_question; // as published
    // What the add of the live login last told of its failure; its success takes it down.
    TextRender m_addFailure;
    // Last: destroyed first, so a capture ends before the service can go.
    WorkerPool m_jobs;
};

} // namespace vondrel
