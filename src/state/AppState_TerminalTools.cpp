/*
 * Connects the Codex and Antigravity flow objects to AppState. terminalTool picks the service for
 * a provider, and terminalToolHooks fills the hooks both flow types share with lambdas bound to
 * this and to the provider. codexFlowHooks and antigravityFlowHooks then add each tool's own steps
 * on top. The public switch, sign-in and import calls hand back the flow object's task as is, so
 * their order and guards are the flows' own.
 */
#include "state/AppState.h"

#include "antigravity/AntigravityService.h"
#include "codex/CodexService.h"

namespace vondrel {

TerminalSignInTool& AppState::terminalTool(AIProviderType provider)
{
    // Any provider other than antigravity gets the Codex service.
    if (provider == AIProviderType::antigravity)
        return m_antigravityService;
    return m_codexService;
}

// Flows must declare a Hooks type with every member assigned here; one template body serves both
// flow types so their shared hooks cannot drift apart.
template <typename Flows> typename Flows::Hooks AppState::terminalToolHooks(AIProviderType provider)
{
    typename Flows::Hooks hooks;
    hooks.switchOrLoginRunning = [this] {
        // Counts m_isSwitching, the Codex and Antigravity switch flag, where the refresh cycle's
        // hook looks at m_isSwitchingProfile instead.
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
    hooks.setSwitching = [this](bool value) {
        setIsSwitching(value);
    };
    hooks.setSwitchWriting = [this](bool value) {
        setIsSwitchWriting(value);
    };
    hooks.setSigningIn = [this, provider](bool value) {
        // A new sign-in or import is the answer to the last import's failure.
        if (value)
            setImportFailure(provider, {});
        // The provider captured when the hooks were built picks the flag; a Codex hook can never
        // move the Antigravity one.
        if (provider == AIProviderType::antigravity)
            setIsLoggingInAntigravity(value);
        else
            setIsLoggingInCodex(value);
    };
    hooks.setLoading = [this](bool value) {
        setIsLoading(value);
    };
    hooks.banner = bannerHooks();
    hooks.setImportFailure = [this, provider](TextRender failure) {
        setImportFailure(provider, std::move(failure));
    };
    hooks.markLive = [this, provider](const QUuid& id, bool touchLastUsed) {
        markLive(provider, id, touchLastUsed);
    };
    hooks.markUnstoredLive = [this, provider](const state::LiveLoginOwner& owner) {
        // Passes both the owner's email and its key, where the Claude path in updateActiveAccount
        // passes only an email.
        markUnstoredLive(provider, owner.email, owner.key);
    };
    hooks.clearUnstoredLive = [this, provider] {
        setUnstoredLiveLogin(provider, std::nullopt);
    };
    hooks.endSwitchToRemoved = [this, provider](const Account& removed) {
        endSwitchToRemoved(provider, removed);
    };
    hooks.recordLastActive = [this](const Account& account) {
        recordLastActive(account);
    };
    hooks.refreshAfter = [this] {
        // Returns the task rather than launching it, so the flow decides whether and when to await
        // the refresh.
        return refreshAndEvaluateAutoSwitch();
    };
    return hooks;
}

CodexFlows::Hooks AppState::codexFlowHooks()
{
    CodexFlows::Hooks hooks = terminalToolHooks<CodexFlows>(AIProviderType::codex);
    hooks.adopt = [this](CodexIdentity identity) {
        return adoptCodexIdentity(std::move(identity));
    };
    // Only Codex gets storeSignIn; the Antigravity hooks leave it unset.
    hooks.storeSignIn = [this](CodexIdentity identity) {
        return storeCodexSignIn(std::move(identity));
    };
    hooks.runSwitch = [this](Account target, OptionalId previous) {
        return runCodexSwitch(std::move(target), previous);
    };
    hooks.readProcesses = [this] {
        return readCodexProcesses();
    };
    return hooks;
}

AntigravityFlows::Hooks AppState::antigravityFlowHooks()
{
    AntigravityFlows::Hooks hooks = terminalToolHooks<AntigravityFlows>(AIProviderType::antigravity);
    hooks.adopt = [this](AntigravityIdentity identity) {
        return adoptAntigravityIdentity(std::move(identity));
    };
    hooks.runSwitch = [this](Account target, OptionalId previous) {
        return runAntigravitySwitch(std::move(target), previous);
    };
    hooks.readProcesses = [this] {
        return readAntigravityProcesses();
    };
    return hooks;
}

QCoro::Task<bool> AppState::switchCodex(Account target, bool refreshAfter)
{
    return m_codexFlows.switchTo(std::move(target), refreshAfter);
}

QCoro::Task<bool> AppState::switchAntigravity(Account target, bool refreshAfter)
{
    return m_antigravityFlows.switchTo(std::move(target), refreshAfter);
}

QCoro::Task<void> AppState::loginNewCodexAccount()
{
    return m_codexFlows.signIn();
}

QCoro::Task<void> AppState::importCurrentCodexLogin()
{
    return m_codexFlows.importLive();
}

// The overload with a login already asked for forwards it; the one without leaves the flow to find
// the login itself.
QCoro::Task<void> AppState::importCurrentCodexLogin(std::optional<AskedLogin> asked)
{
    return m_codexFlows.importLive(std::move(asked));
}

QCoro::Task<void> AppState::loginNewAntigravityAccount()
{
    return m_antigravityFlows.signIn();
}

QCoro::Task<void> AppState::importCurrentAntigravityLogin()
{
    return m_antigravityFlows.importLive();
}

QCoro::Task<void> AppState::importCurrentAntigravityLogin(std::optional<AskedLogin> asked)
{
    return m_antigravityFlows.importLive(std::move(asked));
}

} // namespace vondrel
