/*
 * Binds the Codex and Antigravity terminal tools to one templated set of flows: sign-in, import of
 * the live login, switch, and following the live login. The Steps built here give each tool its
 * wording, its login and live-identity reads, its cancel test and the key its logins are filed
 * under; the hooks passed to the constructor reach shared app state. Sign-in, import and switch
 * each refuse while quitting or while another switch or login runs, raise a flag for their
 * duration, and lower it through a scope guard that first checks the object still exists. syncLive
 * stands back while a switch or sign-in is running.
 */
#include "state/TerminalToolFlows.h"

#include "antigravity/AntigravityService.h"
#include "antigravity/AntigravityServiceError.h"
#include "base/FileLog.h"
#include "codex/CodexService.h"
#include "codex/CodexServiceError.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/TerminalSignInTool.h"
#include "core/UserFacingError.h"
#include "state/AccountStore.h"
#include "state/HeldLoginRule.h"
#include "state/NewWorkRefusal.h"
#include "state/SignInOutcome.h"
#include "state/StateHelpers.h"

#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>

namespace vondrel {

namespace {
// Codex's sign-in words; its not-logged-in text is built from the service error each time it is
// called, so it follows the current language.
const state::TerminalSignInWords codexWords{
    AIProviderType::codex,
    QStringLiteral("AppState+Profiles"),
    QStringLiteral("[loginNewCodexAccount]"),
    QStringLiteral("[importCurrentCodexLogin]"),
    false,
    [] { return CodexServiceError::notLoggedIn().errorDescription(); },
};

// Antigravity's sign-in words, logged under its own category with shorter tags.
const state::TerminalSignInWords antigravityWords{
    AIProviderType::antigravity,
    QStringLiteral("AppState+Antigravity"),
    QStringLiteral("[login]"),
    QStringLiteral("[import]"),
    false,
    [] { return AntigravityServiceError(AntigravityServiceError::Kind::notLoggedIn).errorDescription(); },
};

// Codex's switch and sync words, with both trailing flags off.
const state::TerminalToolWords codexToolWords{
    AIProviderType::codex,
    QStringLiteral("AppState"),
    QStringLiteral("[switchCodex]"),
    QStringLiteral("===== Switching Codex to %1 ====="),
    QStringLiteral("Switch failed: "),
    QStringLiteral("[syncLiveCodex]"),
    QStringLiteral("auth.json belongs to no stored account; %1 no longer marked live"),
    QStringLiteral("auth.json now matches stored account %1; marked live"),
    QStringLiteral("Backup refreshed for live account "),
    false,
    false,
};

// Antigravity's words: the empty backup text means followLive logs nothing after a refresh, and
// both trailing flags are on.
const state::TerminalToolWords antigravityToolWords{
    AIProviderType::antigravity,
    QStringLiteral("AppState+Antigravity"),
    QStringLiteral("[switch]"),
    QStringLiteral("===== Switching Antigravity to %1 ====="),
    QStringLiteral("Failed: "),
    QStringLiteral("[syncLive]"),
    QStringLiteral("keychain holds no stored account; %1 no longer marked live"),
    QStringLiteral("keychain now holds stored account %1; marked live"),
    QString(),
    true,
    true,
};

// A login with an email is shown by it; without one, a generic localized name stands in.
std::optional<state::LiveLoginOwner> codexOwner(const CodexIdentity& identity)
{
    // An API-key login is no account's: the stored marks stay as they are.
    if (identity.isApiKey)
        return std::nullopt;
    return state::LiveLoginOwner{codexAccountKey(identity),
                                 identity.email.value_or(L10n::text("Codex account"))};
}

std::optional<state::LiveLoginOwner> antigravityOwner(const AntigravityIdentity& identity)
{
    // The key is the lowercased address, so addresses that differ only in case map to one account,
    // while the address as read is what is shown.
    return state::LiveLoginOwner{identity.email.toLower(), identity.email};
}

template <typename Error> bool isCancelled(const std::exception& error)
{
    // The cast to the tool's own error type means another tool's error or a plain exception never
    // counts as a cancel.
    const auto* own = dynamic_cast<const Error*>(&error);
    return own && own->kind() == Error::Kind::loginCancelled;
}
} // namespace

// The steps capture the service by reference, so it must outlive them.
CodexFlows::Steps codexFlowSteps(CodexService& service)
{
    CodexFlows::Steps steps;
    steps.signInWords = codexWords;
    steps.toolWords = codexToolWords;
    steps.login = [&service] {
        return service.login();
    };
    steps.readLive = [&service] {
        return service.readCurrentIdentity();
    };
    // The template takes the tool's error type, so each tool's cancel test checks only its own
    // kind of error.
    steps.isCancelled = &isCancelled<CodexServiceError>;
    steps.ownerOf = &codexOwner;
    return steps;
}

AntigravityFlows::Steps antigravityFlowSteps(AntigravityService& service)
{
    AntigravityFlows::Steps steps;
    steps.signInWords = antigravityWords;
    steps.toolWords = antigravityToolWords;
    steps.login = [&service] {
        return service.login();
    };
    // Antigravity's live identity comes from readLiveIdentity, Codex's from readCurrentIdentity.
    steps.readLive = [&service] {
        return service.readLiveIdentity();
    };
    steps.isCancelled = &isCancelled<AntigravityServiceError>;
    steps.ownerOf = &antigravityOwner;
    return steps;
}

template <typename Identity, typename Usage>
TerminalToolFlows<Identity, Usage>::TerminalToolFlows(TerminalSignInTool& tool, Steps steps,
                                                      const AccountStore& store, const State& state,
                                                      const UserDefaults& defaults, Hooks hooks)
    : m_tool(tool), m_steps(std::move(steps)), m_store(store), m_state(state), m_defaults(defaults),
      m_hooks(std::move(hooks))
{
}

template <typename Identity, typename Usage> void TerminalToolFlows<Identity, Usage>::cancelSignIn()
{
    TerminalSignInTool* tool = &m_tool;
    // With this object as context, the cancel runs later from its thread's event loop, and Qt
    // drops the call if the object is destroyed first.
    QMetaObject::invokeMethod(
        this, [tool] { tool->cancelLogin(); }, Qt::QueuedConnection);
}

template <typename Identity, typename Usage>
QCoro::Task<std::optional<QString>> TerminalToolFlows<Identity, Usage>::discardPendingSignIn()
{
    std::optional<QString> failure;
    try {
        auto discard = m_tool.discardPendingLogin();
        co_await discard;
    } catch (const std::exception& error) {
        // A failed discard becomes its user-facing text; success leaves the optional empty.
        failure = userFacingText(error);
    }
    co_return failure;
}

template <typename Identity, typename Usage> QCoro::Task<void> TerminalToolFlows<Identity, Usage>::signIn()
{
    const state::TerminalSignInWords& words = m_steps.signInWords;
    // The refusal is handed to logRefusal with the banner and whether work is held back.
    if (m_hooks.quitting()) {
        state::logRefusal(words.category, words.login, m_hooks.heldBack && m_hooks.heldBack(),
                          &m_hooks.banner);
        co_return;
    }
    if (m_hooks.switchOrLoginRunning()) {
        FileLog::warn(words.category,
                      words.login + QStringLiteral(" Skipped: a switch or another login is in progress"));
        co_return;
    }
    // The flag goes up before the first await; the guard lowers it on every return, and the
    // QPointer keeps it from touching a destroyed object.
    m_hooks.setSigningIn(true);
    auto endSignIn = qScopeGuard([self = QPointer<TerminalToolFlows>(this)] {
        if (self)
            self->m_hooks.setSigningIn(false);
    });
    m_hooks.banner.clear();

    std::optional<Identity> identity;
    try {
        auto login = m_steps.login();
        identity = co_await login;
    } catch (const std::exception& error) {
        // A cancel is only logged as info and sets no banner; any other error sets the banner
        // through failureWording, so the text follows the language when it is shown.
        if (m_steps.isCancelled(error)) {
            FileLog::info(words.category, words.login + QStringLiteral(" Cancelled"));
        } else {
            const TextRender failure = state::failureWording(std::current_exception());
            m_hooks.banner.set(failure);
            FileLog::error(words.category, words.login + QLatin1Char(' ') + failure());
        }
    }
    // A cancel and a failure both leave identity empty and end here.
    if (!identity)
        co_return;

    // With storeSignIn set, the sign-in stores a new account and switches to it; otherwise adopt
    // decides what becomes of the login.
    if (m_hooks.storeSignIn) {
        auto storing = m_hooks.storeSignIn(*identity);
        const std::optional<Account> stored = co_await storing;
        // The store failed: the tool's pending login is discarded, and a failure to discard is
        // only logged.
        if (!stored) {
            auto discard = discardPendingSignIn();
            if (const std::optional<QString> undoFailure = co_await discard)
                FileLog::error(words.category,
                               words.login + QStringLiteral(" discardPendingLogin failed: ") + *undoFailure);
            co_return;
        }
        m_hooks.setSigningIn(false);
        endSignIn.dismiss(); // the switch starts at once, before any other flow can
        // evenIfLive skips the already-live shortcut, so the tool's login really moves to the
        // stored account.
        auto switching = switchTo(*stored, true, true);
        const bool live = co_await switching;
        // Only an account the store still holds gets the banner; its reason is whatever banner the
        // switch left.
        if (!live && m_store.indexOf(stored->id) >= 0)
            m_hooks.banner.set(
                state::addedButNotLiveMessage(m_defaults, stored->email, m_hooks.banner.render()));
        co_return;
    }

    auto adoption = m_hooks.adopt(*identity);
    const bool adopted = co_await adoption;
    if (adopted) {
        m_hooks.setSigningIn(false);
        endSignIn.dismiss(); // another flow may start once the flag is down
        auto cycle = m_hooks.refreshAfter();
        co_await cycle;
        co_return;
    }
    // Adoption was refused: the pending login is discarded, and tools whose words ask for it log
    // that the previous login is back.
    auto discard = discardPendingSignIn();
    const std::optional<QString> undoFailure = co_await discard;
    if (undoFailure)
        FileLog::error(words.category,
                       words.login + QStringLiteral(" discardPendingLogin failed: ") + *undoFailure);
    else if (words.notesRestoredLogin)
        FileLog::info(words.category, words.login + QStringLiteral(" Adopt failed; previous login restored"));
}

// `asked` is the login a card named; without it the import takes whatever is live.
template <typename Identity, typename Usage>
QCoro::Task<void> TerminalToolFlows<Identity, Usage>::importLive(std::optional<AskedLogin> asked)
{
    const state::TerminalSignInWords& words = m_steps.signInWords;
    if (m_hooks.quitting()) {
        state::logRefusal(words.category, words.import, m_hooks.heldBack && m_hooks.heldBack(),
                          &m_hooks.banner);
        co_return;
    }
    if (m_hooks.switchOrLoginRunning()) {
        FileLog::warn(words.category,
                      words.import + QStringLiteral(" Skipped: a switch or login is in progress"));
        co_return;
    }
    m_hooks.setSigningIn(true);
    auto endImport = qScopeGuard([self = QPointer<TerminalToolFlows>(this)] {
        if (self)
            self->m_hooks.setSigningIn(false);
    });
    m_hooks.banner.clear();

    std::optional<Identity> identity;
    TextRender failure;
    try {
        auto read = m_steps.readLive();
        identity = co_await read;
    } catch (const std::exception&) {
        failure = state::failureWording(std::current_exception());
    }
    // `failure` tells a read error from nobody being signed in; the chosen text goes to both the
    // banner and the import failure.
    if (!identity) {
        // The login a card named is gone: the card no longer names it.
        if (asked && !failure)
            m_hooks.clearUnstoredLive();
        const TextRender shown = failure ? failure : TextRender(words.notLoggedIn);
        m_hooks.banner.set(shown);
        m_hooks.setImportFailure(shown);
        co_return;
    }
    // The card named another login than the one live now: it names the live one instead,
    // and nothing is stored the user did not see.
    if (const std::optional<state::LiveLoginOwner> owner = m_steps.ownerOf(*identity); asked && owner) {
        const bool same =
            asked->key && owner->key ? *asked->key == *owner->key : asked->email == owner->email;
        if (!same) {
            FileLog::info(words.category,
                          words.import + QStringLiteral(" The live login changed since the card named it; "
                                                        "not imported"));
            auto follow = followLive(*identity);
            co_await follow;
            co_return;
        }
    }
    auto adoption = m_hooks.adopt(*identity);
    const bool adopted = co_await adoption;
    if (!adopted)
        m_hooks.setImportFailure(m_hooks.banner.render()); // the adoption's reason
    // The flag is lowered before the refresh, so other flows may start while it runs.
    m_hooks.setSigningIn(false);
    endImport.dismiss();
    if (adopted) {
        auto cycle = m_hooks.refreshAfter();
        co_await cycle;
    }
}

// Returns true only when the target ends up marked live.
template <typename Identity, typename Usage>
QCoro::Task<bool> TerminalToolFlows<Identity, Usage>::switchTo(Account target, bool refreshAfter,
                                                               bool evenIfLive)
{
    const state::TerminalToolWords& words = m_steps.toolWords;
    const QString tag = words.switchTag + QLatin1Char(' ');
    // Already marked live and not forced: holdsMarkedTarget checks, through readHeldLogin, whether
    // the tool really holds the target's login.
    if (m_state.live && m_state.live->id == target.id && !evenIfLive) {
        auto holding = state::holdsMarkedTarget([this] { return readHeldLogin(); }, target.providerAccountId,
                                                target.email, words.category, words.switchTag);
        const bool held = co_await holding;
        // The read let other flows run: only a target still marked live needs nothing more.
        if (held && m_state.live && m_state.live->id == target.id) {
            FileLog::info(words.category, tag + QStringLiteral("No switch needed (already live)"));
            co_return true;
        }
    }
    // The live account is taken before the refusals; its id is passed to runSwitch as the one
    // switched from.
    const std::optional<Account> live = m_state.live;
    if (m_hooks.quitting()) {
        state::logRefusal(words.category, words.switchTag, m_hooks.heldBack && m_hooks.heldBack(),
                          &m_hooks.banner);
        co_return false;
    }
    if (m_hooks.switchOrLoginRunning()) {
        FileLog::warn(words.category,
                      tag + QStringLiteral("Skipped: another switch or a login is in progress"));
        co_return false;
    }
    // `switching` spans the whole flow, `switchWriting` only until the marks are written; each
    // guard lowers its own flag on an early return.
    m_hooks.setSwitching(true);
    m_hooks.setSwitchWriting(true);
    auto endSwitch = qScopeGuard([self = QPointer<TerminalToolFlows>(this)] {
        if (self)
            self->m_hooks.setSwitching(false);
    });
    const auto endWrites = qScopeGuard([self = QPointer<TerminalToolFlows>(this)] {
        if (self)
            self->m_hooks.setSwitchWriting(false);
    });
    const std::optional<QUuid> previous = live ? std::optional<QUuid>(live->id) : std::nullopt;
    FileLog::info(words.category, tag + words.switching.arg(json::uuidText(target.id)));
    // The failure path clears loading itself; on success, the refresh or the
    // loadingEndsWithoutRefresh flag does.
    m_hooks.setLoading(true);

    // What the tool's switch has to say once it is done; empty for nothing.
    TextRender afterSwitch;
    TextRender failure;
    try {
        auto switching = m_hooks.runSwitch(target, previous);
        afterSwitch = co_await switching;
    } catch (const std::exception&) {
        failure = state::failureWording(std::current_exception());
    }
    // For tools with this flag the switching flag drops right after the tool's switch, whether it
    // failed or not.
    if (words.switchEndsBeforeRefresh) {
        m_hooks.setSwitching(false);
        endSwitch.dismiss();
    }
    if (failure) {
        m_hooks.banner.set(failure);
        m_hooks.setLoading(false);
        FileLog::error(words.category, tag + words.switchFailed + failure());
        co_return false;
    }

    // The account was removed during the await: it is not marked live, and endSwitchToRemoved ends
    // the switch.
    if (m_store.indexOf(target.id) < 0) {
        m_hooks.endSwitchToRemoved(target);
        co_return false;
    }
    m_hooks.markLive(target.id, true);
    m_hooks.recordLastActive(target);
    // Lowered as soon as the marks are written; the guard lowers it again on exit, which changes
    // nothing.
    m_hooks.setSwitchWriting(false);
    auto processes = m_hooks.readProcesses();
    // The processes are read before the refresh cycle starts.
    co_await processes;

    if (refreshAfter) {
        auto cycle = m_hooks.refreshAfter();
        co_await cycle;
    } else if (words.loadingEndsWithoutRefresh) {
        m_hooks.setLoading(false);
    }
    // After the cycle, which clears the banner when it starts.
    if (afterSwitch)
        m_hooks.banner.set(afterSwitch);
    FileLog::info(words.category, tag + QStringLiteral("===== Switch completed ====="));
    co_return true;
}

template <typename Identity, typename Usage>
QCoro::Task<std::optional<state::HeldLogin>> TerminalToolFlows<Identity, Usage>::readHeldLogin()
{
    // Errors from readLive are not caught here; they reach the caller.
    auto reading = m_steps.readLive();
    const std::optional<Identity> identity = co_await reading;
    if (!identity)
        co_return std::nullopt;
    const std::optional<state::LiveLoginOwner> owner = m_steps.ownerOf(*identity);
    // A login no account can hold (a Codex API key) is held by none of them.
    if (!owner)
        co_return state::HeldLogin{std::nullopt, QStringLiteral("a login no account can hold")};
    co_return state::HeldLogin{owner->key, owner->email};
}

template <typename Identity, typename Usage> QCoro::Task<void> TerminalToolFlows<Identity, Usage>::syncLive()
{
    // A read error is ignored without a trace, and an empty identity clears the unstored live
    // mark.
    if (m_hooks.switching() || m_state.isLoggingIn)
        co_return;
    std::optional<Identity> identity;
    try {
        auto read = m_steps.readLive();
        identity = co_await read;
    } catch (const std::exception&) {
        co_return;
    }
    if (!identity) {
        m_hooks.clearUnstoredLive();
        co_return;
    }
    // The identity read let other flows run; a switch or a sign-in decides the live login now.
    if (m_hooks.switching() || m_state.isLoggingIn)
        co_return;
    auto follow = followLive(*identity);
    co_await follow;
}

template <typename Identity, typename Usage>
QCoro::Task<void> TerminalToolFlows<Identity, Usage>::followLive(Identity identity)
{
    const state::TerminalToolWords& words = m_steps.toolWords;
    const AIProviderType provider = words.provider;
    const QString tag = words.syncTag + QLatin1Char(' ');
    // A login with no owner (a Codex API key) leaves every mark as it is.
    const std::optional<state::LiveLoginOwner> owner = m_steps.ownerOf(identity);
    if (!owner)
        co_return;

    const auto owns = [&owner, provider](const Account& account) {
        return account.provider == provider && account.providerAccountId == owner->key;
    };
    // The stored account of this tool whose provider id equals the owner key; the first match
    // wins.
    const auto found = std::find_if(m_store.accounts().cbegin(), m_store.accounts().cend(), owns);
    if (found == m_store.accounts().cend()) {
        // No stored account holds the login: the account marked live until now is logged, and the
        // owner is recorded as an unstored live login.
        if (const std::optional<Account>& live = m_state.live)
            FileLog::info(words.category, tag + words.unownedLive.arg(json::uuidText(live->id)));
        m_hooks.markUnstoredLive(*owner);
        co_return;
    }
    const QUuid id = found->id;

    // Already active: only its backup is refreshed when the login changed; a failure is logged as
    // a warning and nothing else changes.
    if (found->isActive) {
        try {
            auto refresh = m_tool.refreshLiveBackupIfChanged(id);
            const bool refreshed = co_await refresh;
            if (refreshed && !words.backupRefreshed.isEmpty())
                FileLog::info(words.category, tag + words.backupRefreshed + json::uuidText(id));
        } catch (const std::exception& error) {
            FileLog::warn(words.category, tag + QStringLiteral("Backup refresh failed for %1: %2")
                                                    .arg(json::uuidText(id), userFacingText(error)));
        }
        co_return;
    }
    m_hooks.markLive(id, false);
    FileLog::info(words.category, tag + words.ownedLive.arg(json::uuidText(id)));
    // Its copy is taken at the next cycle, but a login of it that a stored renewal superseded
    // must not wait in the tool that long.
    try {
        // A failure here is only logged, since the account is already marked live.
        auto put = m_tool.putStoredRenewalLive();
        co_await put;
    } catch (const std::exception& error) {
        FileLog::warn(words.category, tag + QStringLiteral("A stored renewal of %1 could not go live: %2")
                                                .arg(json::uuidText(id), userFacingText(error)));
    }
}

// The member definitions live in this file, so only these two instantiations exist; any other
// Identity and Usage pair would fail to link.
template class TerminalToolFlows<CodexIdentity, CodexUsage>;
template class TerminalToolFlows<AntigravityIdentity, AntigravityUsage>;

} // namespace vondrel
