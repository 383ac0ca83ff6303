#include "state/AppState.h"

#include "antigravity/AntigravityService.h"
#include "antigravity/AntigravityServiceError.h"
#include "base/FileLog.h"
#include "codex/CodexService.h"
#include "codex/CodexServiceError.h"
#include "core/UserFacingError.h"
#include "state/StateHelpers.h"

#include <QMetaObject>
#include <QScopeGuard>

namespace vondrel {

namespace {
const state::TerminalSignInWords codexWords{
    AIProviderType::codex,
    QStringLiteral("AppState+Profiles"),
    QStringLiteral("[loginNewCodexAccount]"),
    QStringLiteral("[importCurrentCodexLogin]"),
    true,
    [] { return CodexServiceError::notLoggedIn().errorDescription(); },
};

const state::TerminalSignInWords antigravityWords{
    AIProviderType::antigravity,
    QStringLiteral("AppState+Antigravity"),
    QStringLiteral("[login]"),
    QStringLiteral("[import]"),
    false,
    [] { return AntigravityServiceError(AntigravityServiceError::Kind::notLoggedIn).errorDescription(); },
};

template <typename Error> bool isCancelled(const std::exception& error)
{
    const auto* own = dynamic_cast<const Error*>(&error);
    return own && own->kind() == Error::Kind::loginCancelled;
}
} // namespace

TerminalSignInTool& AppState::terminalTool(AIProviderType provider)
{
    if (provider == AIProviderType::antigravity)
        return m_antigravityService;
    return m_codexService;
}

void AppState::setSigningIn(AIProviderType provider, bool value)
{
    if (provider == AIProviderType::antigravity)
        setIsLoggingInAntigravity(value);
    else
        setIsLoggingInCodex(value);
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

template <typename Error, typename Identity, typename Service>
QCoro::Task<void> AppState::signInWith(Service& service, state::TerminalSignInWords words,
                                       QCoro::Task<bool> (AppState::*adopt)(Identity),
                                       QCoro::Task<void> (AppState::*beforeSignIn)())
{
    const AIProviderType provider = words.provider;
    if (m_isSwitching || anyLoginRunning()) {
        FileLog::warn(words.category,
                      words.login + QStringLiteral(" Skipped: a switch or another login is in progress"));
        co_return;
    }
    setSigningIn(provider, true);
    auto endSignIn = qScopeGuard([self = QPointer<AppState>(this), provider] {
        if (self)
            self->setSigningIn(provider, false);
    });
    setErrorMessage(std::nullopt);
    if (beforeSignIn) {
        auto before = (this->*beforeSignIn)();
        co_await before;
    }

    std::optional<Identity> identity;
    try {
        auto login = service.login();
        identity = co_await login;
    } catch (const std::exception& error) {
        if (isCancelled<Error>(error)) {
            FileLog::info(words.category, words.login + QStringLiteral(" Cancelled"));
        } else {
            const TextRender failure = state::failureWording(std::current_exception());
            setErrorMessage(failure);
            FileLog::error(words.category, words.login + QLatin1Char(' ') + failure());
        }
    }
    if (!identity)
        co_return;

    auto adoption = (this->*adopt)(*identity);
    const bool adopted = co_await adoption;
    if (adopted) {
        setSigningIn(provider, false);
        endSignIn.dismiss(); // another flow may start once the flag is down
        co_await refreshAndEvaluateAutoSwitch();
        co_return;
    }
    auto discard = discardPendingSignIn(provider);
    const std::optional<QString> undoFailure = co_await discard;
    if (undoFailure)
        FileLog::error(words.category,
                       words.login + QStringLiteral(" discardPendingLogin failed: ") + *undoFailure);
    else if (words.notesRestoredLogin)
        FileLog::info(words.category, words.login + QStringLiteral(" Adopt failed; previous login restored"));
}

template <typename Identity, typename Service>
QCoro::Task<void> AppState::importWith(Service& service, state::TerminalSignInWords words,
                                       QCoro::Task<std::optional<Identity>> (Service::*readLive)(),
                                       QCoro::Task<bool> (AppState::*adopt)(Identity))
{
    const AIProviderType provider = words.provider;
    if (m_isSwitching || anyLoginRunning()) {
        FileLog::warn(words.category,
                      words.import + QStringLiteral(" Skipped: a switch or login is in progress"));
        co_return;
    }
    setSigningIn(provider, true);
    auto endImport = qScopeGuard([self = QPointer<AppState>(this), provider] {
        if (self)
            self->setSigningIn(provider, false);
    });
    setErrorMessage(std::nullopt);

    std::optional<Identity> identity;
    TextRender failure;
    try {
        auto read = (service.*readLive)();
        identity = co_await read;
    } catch (const std::exception&) {
        failure = state::failureWording(std::current_exception());
    }
    if (!identity) {
        setErrorMessage(failure ? failure : TextRender(words.notLoggedIn));
        co_return;
    }
    auto adoption = (this->*adopt)(*identity);
    const bool adopted = co_await adoption;
    setSigningIn(provider, false);
    endImport.dismiss();
    if (adopted)
        co_await refreshAndEvaluateAutoSwitch();
}

QCoro::Task<void> AppState::loginNewCodexAccount()
{
    return signInWith<CodexServiceError>(m_codexService, codexWords, &AppState::adoptCodexIdentity,
                                         &AppState::keepLiveCodexLogin);
}

QCoro::Task<void> AppState::importCurrentCodexLogin()
{
    return importWith(m_codexService, codexWords, &CodexService::readCurrentIdentity,
                      &AppState::adoptCodexIdentity);
}

QCoro::Task<void> AppState::loginNewAntigravityAccount()
{
    return signInWith<AntigravityServiceError>(m_antigravityService, antigravityWords,
                                               &AppState::adoptAntigravityIdentity, nullptr);
}

QCoro::Task<void> AppState::importCurrentAntigravityLogin()
{
    return importWith(m_antigravityService, antigravityWords, &AntigravityService::readLiveIdentity,
                      &AppState::adoptAntigravityIdentity);
}

} // namespace vondrel
