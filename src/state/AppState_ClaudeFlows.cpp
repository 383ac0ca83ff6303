/*
 * Wires ClaudeFlows to AppState. claudeFlowHooks returns a set of lambdas, each capturing this,
 * through which the flows read busy and quit state, set the switching, writing, login and loading
 * flags, change and save the account list, and handle stored logins still owed a hand-over. The
 * remaining AppState methods forward each Claude action (switch, new login, add current login,
 * follow the live login, re-authenticate) to the matching ClaudeFlows call. Only dropCopyOwedFor
 * checks that AppState still exists; every other hook uses this directly, so the hooks must not be
 * called after AppState is gone.
 */
#include "state/AppState.h"

#include "core/JsonCoding.h"
#include "state/StateHelpers.h"

namespace vondrel {

ClaudeFlows::Hooks AppState::claudeFlowHooks()
{
    ClaudeFlows::Hooks hooks;
    hooks.switchOrLoginRunning = [this] {
        return m_isSwitching || anyLoginRunning();
    };
    hooks.switching = [this] {
        return m_isSwitching;
    };
    hooks.quitting = [this] {
        return refusesNewWork();
    };
    hooks.heldBack = [this] {
        return holdsNewWorkBack();
    };
    hooks.runAfterHold = [this](const QString& key, HeldWork work) {
        runAfterHold(key, std::move(work));
    };
    hooks.unstoredLiveLogin = [this] {
        return unstoredLiveLogin(AIProviderType::claudeCode);
    };
    hooks.setSwitching = [this](bool value) {
        setIsSwitching(value);
    };
    hooks.setSwitchWriting = [this](bool value) {
        setIsSwitchWriting(value);
    };
    hooks.setLoggingIn = [this](bool value) {
        setIsLoggingIn(value);
    };
    hooks.setLoading = [this](bool value) {
        setIsLoading(value);
    };
    hooks.banner = bannerHooks();
    hooks.setAddQuestion = [this](AddLoginQuestion question) {
        setClaudeAddQuestion(std::move(question));
    };
    hooks.setAccounts = [this](QList<Account> list) {
        setAccounts(std::move(list));
    };
    hooks.markLive = [this](const QUuid& id) {
        markClaudeLive(id);
        // A flow wrote this account's login into the tool: no removed one is left there.
        deleteCopiesAwaitingHandOver(AIProviderType::claudeCode);
    };
    // Collects the email and id of each owed hand-over for Claude Code only; entries for other
    // providers are skipped.
    hooks.loginsOwedAHandOver = [this] {
        QList<ClaudeService::KnownLogin> logins;
        for (const AccountStore::HandOverOwed& owed : m_store.handOversOwed()) {
            if (owed.provider == AIProviderType::claudeCode)
                logins.append({owed.email, owed.id});
        }
        return logins;
    };
    // Deletes the stored copies owed a hand-over under this email. The matching Claude Code
    // entries are taken out of the owed list, and the shortened list is written back before any
    // deletion starts, so those entries are no longer listed as owed even if a deletion does not
    // finish.
    hooks.dropCopyOwedFor = [this](QString email) -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        QList<AccountStore::HandOverOwed> owed = m_store.handOversOwed();
        QList<AccountStore::HandOverOwed> due;
        // Entries of other providers or other emails are kept; each match moves into due. Example:
        // owed holds two Claude Code entries and one Codex entry for the same address, so due gets
        // the two Claude Code ones and owed keeps the Codex one.
        owed.removeIf([&](const AccountStore::HandOverOwed& entry) {
            if (entry.provider != AIProviderType::claudeCode || entry.email != email)
                return false;
            due.append(entry);
            return true;
        });
        // Nothing is owed for this email, so the stored list is not rewritten.
        if (due.isEmpty())
            co_return;
        writeHandOversOwed(owed);
        for (const AccountStore::HandOverOwed& entry : std::as_const(due)) {
            // Checked before each deletion because the previous one suspended, and AppState may
            // have been destroyed meanwhile.
            if (!self)
                co_return;
            auto deletion = deleteStoredLogin(entry.provider, entry.id, entry.email);
            co_await deletion;
        }
    };
    hooks.whyCopyStays = [this](const QUuid& id, state::StoredCopyRule::Ask ask) {
        return whyCopyStays({json::uuidText(id), ask, {}, {}});
    };
    hooks.markUnstoredLive = [this](const QString& email) {
        markUnstoredLive(AIProviderType::claudeCode, email);
    };
    hooks.saveAccounts = [this] {
        saveAccounts(false);
    };
    hooks.saveWithNewAccount = [this](QList<Account> list) {
        return saveWithNewAccount(std::move(list));
    };
    hooks.recordLastActive = [this](const Account& account) {
        recordLastActive(account);
    };
    hooks.joinActiveProfile = [this](const Account& account) {
        joinActiveProfile(account);
    };
    hooks.refreshAfter = [this] {
        return refreshAndEvaluateAutoSwitch();
    };
    hooks.claudeLiveMoves = [this] {
        return m_claudeLiveMoves;
    };
    hooks.holdQuit = [this](const QString& what) {
        // Starts a quit wait described by what and hands its result back to the flow.
        return m_quitWaits.begin(what);
    };
    return hooks;
}

QString AppState::shownEmail(const QString& email) const
{
    return state::shownEmail(m_defaults, email);
}

QCoro::Task<bool> AppState::switchClaude(Account target, bool refreshAfter)
{
    // std::nullopt fills the slot that carries a removed account's email, so this is an ordinary
    // switch.
    return m_claudeFlows.switchTo(std::move(target), refreshAfter, std::nullopt);
}

QCoro::Task<void> AppState::switchAccount(Account account)
{
    // AskedFlow is built on *this and lives for the whole call, around whichever provider switch
    // runs; each switch's bool result is dropped.
    const AskedFlow asked(*this);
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

QCoro::Task<void> AppState::loginNewAccount()
{
    return m_claudeFlows.loginNewAccount();
}

QCoro::Task<void> AppState::addAccount()
{
    return m_claudeFlows.addCurrentLogin();
}

QCoro::Task<void> AppState::addAccount(std::optional<AskedLogin> asked)
{
    // The optional asked login is moved into the flow; the overload above passes none.
    return m_claudeFlows.addCurrentLogin(std::move(asked));
}

QCoro::Task<void> AppState::readClaudeLiveLogin()
{
    return m_claudeFlows.followLiveLogin();
}

QCoro::Task<void> AppState::reauthenticateAccount(Account account)
{
    return m_claudeFlows.reauthenticate(std::move(account));
}

} // namespace vondrel
