/*
 * Connects the shared profile activation steps to this state. The hooks supply the busy and quit
 * checks, the live account per provider, the per-provider switch calls, banner and loading
 * control, and the refresh to run afterward.
 */
#include "state/AppState.h"

namespace vondrel {

ProfileActivation::Hooks AppState::profileActivationHooks()
{
    ProfileActivation::Hooks hooks;
    hooks.busy = [this] {
        return isCredentialActionBusy();
    };
    hooks.quitting = [this] {
        return refusesNewWork();
    };
    hooks.heldBack = [this] {
        return holdsNewWorkBack();
    };
    hooks.setActivating = [this](bool value) {
        setIsSwitchingProfile(value);
    };
    // Each change of the active profile id is saved at once.
    hooks.setActiveProfileId = [this](OptionalId id) {
        setActiveProfileId(id);
        saveProfiles();
    };
    // Any provider other than Claude Code and Codex reads the Antigravity live account.
    hooks.liveId = [this](AIProviderType provider) -> OptionalId {
        const OptionalAccount& live = provider == AIProviderType::claudeCode ? m_claude.live
                                      : provider == AIProviderType::codex    ? m_codex.live
                                                                             : m_antigravity.live;
        return live ? OptionalId(live->id) : std::nullopt;
    };
    hooks.recordLastActive = [this](const Account& account) {
        recordLastActive(account);
    };
    // Every switch passes false as its second argument; Claude Code, and any value not listed, use
    // switchClaude.
    hooks.switchTo = [this](AIProviderType provider, Account member) -> QCoro::Task<bool> {
        switch (provider) {
        case AIProviderType::codex:
            return switchCodex(std::move(member), false);
        case AIProviderType::antigravity:
            return switchAntigravity(std::move(member), false);
        case AIProviderType::claudeCode:
            break;
        }
        return switchClaude(std::move(member), false);
    };
    hooks.banner = bannerHooks();
    hooks.endLoading = [this] {
        setIsLoading(false);
    };
    hooks.refreshAfter = [this] {
        return refreshAndEvaluateAutoSwitch();
    };
    return hooks;
}

QCoro::Task<void> AppState::activateProfile(std::optional<Profile> profile)
{
    // The guard lives in the coroutine frame, so it spans the whole activation, awaits included.
    const AskedFlow asked(*this);
    auto activation = m_profileActivation.activate(std::move(profile));
    co_await activation;
}

} // namespace vondrel
