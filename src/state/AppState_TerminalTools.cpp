#include "state/AppState.h"

#include "antigravity/AntigravityService.h"
#include "codex/CodexService.h"
#include "core/UserFacingError.h"

#include <QMetaObject>

namespace vondrel {

TerminalSignInTool& AppState::terminalTool(AIProviderType provider)
{
    if (provider == AIProviderType::antigravity)
        return m_antigravityService;
    return m_codexService;
}

void AppState::cancelTerminalLogin(AIProviderType provider)
{
    TerminalSignInTool* tool = &terminalTool(provider);
    QMetaObject::invokeMethod(
        this, [tool] { tool->cancelLogin(); }, Qt::QueuedConnection);
}

QCoro::Task<std::optional<QString>> AppState::discardPendingSignIn(AIProviderType provider)
{
    std::optional<QString> failure;
    try {
        auto discard = terminalTool(provider).discardPendingLogin();
        co_await discard;
    } catch (const std::exception& error) {
        failure = userFacingText(error);
    }
    co_return failure;
}

} // namespace vondrel
