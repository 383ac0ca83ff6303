#pragma once

#include "antigravity/AntigravityIdentity.h"
#include "antigravity/AntigravityUsage.h"
#include "codex/CodexIdentity.h"
#include "codex/CodexUsage.h"
#include "core/Account.h"
#include "state/AddLoginQuestion.h"
#include "state/BannerHooks.h"
#include "state/HeldLoginRule.h"
#include "state/TerminalSignInWords.h"
#include "state/TerminalToolWords.h"
#include "state/ToolState.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>
#include <exception>
#include <functional>
#include <optional>

namespace vondrel {

class AccountStore;
class AntigravityService;
class CodexService;
class TerminalSignInTool;
class UserDefaults;

// What the user does with one tool that signs in through a terminal and keeps its logins in a
// map store (Codex, Antigravity): sign in a new account, add the live login, switch the live
// one, and find which stored account holds the live login. The accounts, flags and banner stay
// its owner's: it reads them and asks for every change through its hooks. A QObject only so a
// flow cut short by its owner's end can tell.
template <typename Identity, typename Usage> class TerminalToolFlows : public QObject {
public:
    using State = ToolState<Usage>;
    using TextRender = vondrel::TextRender;

    // What the tool's service does for the flows beyond TerminalSignInTool, and the words of
    // its lines.
    struct Steps {
        state::TerminalSignInWords signInWords;
        state::TerminalToolWords toolWords;
        // A new login in the tool's terminal.
        std::function<QCoro::Task<Identity>()> login;
        // Who the live login is; none when nobody is signed in.
        std::function<QCoro::Task<std::optional<Identity>>()> readLive;
        // The sign-in failed because it was cancelled.
        std::function<bool(const std::exception&)> isCancelled;
        // None for a login no account can hold.
        std::function<std::optional<state::LiveLoginOwner>(const Identity&)> ownerOf;
    };

    struct Hooks {
        // A switch or a login of any tool runs: no switch or login starts.
        std::function<bool()> switchOrLoginRunning;
        // The app is quitting, or a session's save holds new work back: no switch, sign-in or
        // import starts.
        std::function<bool()> quitting;
        // Of quitting(): only a session's save holds new work back, and that ends. Unset: never.
        std::function<bool()> heldBack;
        // A switch of any tool runs: the live login is not synced.
        std::function<bool()> switching;
        // The busy flags.
        std::function<void(bool)> setSwitching;
        // Up from a switch's start to its last write; only the switch sets it.
        std::function<void(bool)> setSwitchWriting;
        std::function<void(bool)> setSigningIn;
        std::function<void(bool)> setLoading;
        BannerHooks banner;
        // Why the import of the live login failed, for the page that asked for it.
        std::function<void(TextRender)> setImportFailure;
        // The account becomes the tool's live one (last used now when asked); published and saved.
        std::function<void(const QUuid&, bool)> markLive;
        // The tool's live login is no stored account's: none stays marked live, its e-mail
        // shown; with the key it is matched by.
        std::function<void(const state::LiveLoginOwner&)> markUnstoredLive;
        // The tool has no live login at all.
        std::function<void()> clearUnstoredLive;
        // The target of a switch was removed while it ran.
        std::function<void(const Account&)> endSwitchToRemoved;
        // The active profile notes the member's last use.
        std::function<void(const Account&)> recordLastActive;
        // The refresh cycle and, when it ran, the automatic switch.
        std::function<QCoro::Task<void>()> refreshAfter;
        // The tool's own steps, kept by the owner: the live identity stored as the live account
        // (false when it was not); a sign-in's new login stored as its account, not live yet
        // (none when it was not; may be empty: then the sign-in adopts the live login); the
        // switch's write of the live login, saying what to show once it is done; what of the
        // tool runs after a switch.
        std::function<QCoro::Task<bool>(Identity)> adopt;
        std::function<QCoro::Task<std::optional<Account>>(Identity)> storeSignIn;
        std::function<QCoro::Task<TextRender>(Account, std::optional<QUuid>)> runSwitch;
        std::function<QCoro::Task<void>()> readProcesses;
    };

    // `defaults`: what the shown texts follow (the masking of addresses).
    TerminalToolFlows(TerminalSignInTool& tool, Steps steps, const AccountStore& store, const State& state,
                      const UserDefaults& defaults, Hooks hooks);

    // A new login in the tool's terminal, adopted as a stored account; when the adoption
    // fails the login from before is put back. A login the tool keeps apart from the live one
    // is stored and then made live through the ordinary switch.
    QCoro::Task<void> signIn();
    // The tool's live login, adopted as a stored account. With `asked`, only while it is still
    // the login a card named; else the card follows the login live now.
    QCoro::Task<void> importLive(std::optional<AskedLogin> asked = std::nullopt);
    // Queued, so the caller returns at once.
    void cancelSignIn();
    // True when the target is the tool's live account at the end. `evenIfLive`: a target
    // marked live is switched to all the same (its copy is newer than the live login).
    QCoro::Task<bool> switchTo(Account target, bool refreshAfter, bool evenIfLive = false);
    // The stored account that holds the tool's live login becomes live; none while a switch
    // or sign-in decides it.
    QCoro::Task<void> syncLive();

private:
    // After an adoption that failed: the login from before the sign-in is put back (the
    // adoption saved nothing, so the sign-in's undo still holds it). None when that worked,
    // else why it did not.
    QCoro::Task<std::optional<QString>> discardPendingSignIn();
    // The live marks follow the identity read: its stored account live, or it shown unstored.
    QCoro::Task<void> followLive(Identity identity);
    // The tool's live login as the rule that decides whether a switch has anything to do reads it.
    QCoro::Task<std::optional<state::HeldLogin>> readHeldLogin();

    TerminalSignInTool& m_tool;
    Steps m_steps;
    const AccountStore& m_store;
    const State& m_state;
    const UserDefaults& m_defaults;
    Hooks m_hooks;
};

using CodexFlows = TerminalToolFlows<CodexIdentity, CodexUsage>;
using AntigravityFlows = TerminalToolFlows<AntigravityIdentity, AntigravityUsage>;

extern template class TerminalToolFlows<CodexIdentity, CodexUsage>;
extern template class TerminalToolFlows<AntigravityIdentity, AntigravityUsage>;

// The steps over each tool's service.
CodexFlows::Steps codexFlowSteps(CodexService& service);
AntigravityFlows::Steps antigravityFlowSteps(AntigravityService& service);

} // namespace vondrel
