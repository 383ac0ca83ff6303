/*
 * Gives the AutoSwitcher its view of the app: each hook captures this and reads or acts on
 * AppState only when called. As a result, busy flags, the Claude Code accounts in scope, usage
 * readings and the switch itself stay owned here, and evaluateAutoSwitch just runs the switcher's
 * evaluate.
 */
#include "state/AppState.h"

namespace vondrel {

AutoSwitcher::Hooks AppState::autoSwitchHooks()
{
    AutoSwitcher::Hooks hooks;
    hooks.otherFlowRunning = [this] {
        return isCredentialActionBusy();
    };
    hooks.busyBeforeSwitch = [this] {
        // Reports busy while a Claude login, a refresh cycle or a switch is running, so no switch
        // starts on top of one.
        return m_claude.isLoggingIn || m_refreshCycle.isRunning() || m_isSwitching;
    };
    hooks.accountsInScope = [this] {
        return profileAccounts(AIProviderType::claudeCode);
    };
    hooks.cycleStart = [this] {
        return m_refreshCycle.lastStart();
    };
    hooks.fetchUsageNow = [this](Account account) {
        return m_usagePoller.fetchUsageNow(std::move(account));
    };
    hooks.storeReading = [this](const Account& account, const UsageAPIResponse& usage) {
        m_usagePoller.storeReading(account, usage);
    };
    hooks.switchTo = [this](Account account) {
        return switchAccount(std::move(account));
    };
    hooks.heldBack = [this] {
        return holdsNewWorkBack();
    };
    hooks.evaluateAfterHold = [this] {
        // When new work is held back, the evaluation is queued through runAfterHold under this
        // key, and the queued call runs evaluateAutoSwitch again instead of resuming an old one.
        runAfterHold(QStringLiteral("the automatic switch's evaluation"),
                     [this] { return evaluateAutoSwitch(); });
    };
    return hooks;
}

QCoro::Task<void> AppState::evaluateAutoSwitch()
{
    return m_autoSwitcher.evaluate();
}

} // namespace vondrel
