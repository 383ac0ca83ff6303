#include "state/AppState.h"

#include "antigravity/AntigravityService.h"
#include "antigravity/AntigravityServiceError.h"
#include "base/FileLog.h"
#include "codex/CodexService.h"
#include "codex/CodexServiceError.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "core/UserFacingError.h"
#include "platform/UserDefaults.h"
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
    return state::LiveLoginOwner{identity.email.toLower(), identity.email};
}

const AppState::OptionalAccount& liveOf(const AppState& state, AIProviderType provider)
{
    return provider == AIProviderType::antigravity ? state.activeAntigravityAccount()
                                                   : state.activeCodexAccount();
}

bool signingIn(const AppState& state, AIProviderType provider)
{
    return provider == AIProviderType::antigravity ? state.isLoggingInAntigravity()
                                                   : state.isLoggingInCodex();
}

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

QCoro::Task<bool>
AppState::switchTerminalTool(Account target, bool refreshAfter, state::TerminalToolWords words,
                             QCoro::Task<TextRender> (AppState::*runSwitch)(Account, OptionalId),
                             QCoro::Task<void> (AppState::*readProcesses)())
{
    const AIProviderType provider = words.provider;
    const OptionalAccount live = liveOf(*this, provider);
    const QString tag = words.switchTag + QLatin1Char(' ');
    if (live && live->id == target.id) {
        FileLog::info(words.category, tag + QStringLiteral("No switch needed (already live)"));
        co_return true;
    }
    if (m_isSwitching || anyLoginRunning()) {
        FileLog::warn(words.category,
                      tag + QStringLiteral("Skipped: another switch or a login is in progress"));
        co_return false;
    }
    setIsSwitching(true);
    auto endSwitch = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->setIsSwitching(false);
    });
    const OptionalId previous = live ? OptionalId(live->id) : std::nullopt;
    FileLog::info(words.category, tag + words.switching.arg(json::uuidText(target.id)));
    setIsLoading(true);

    // What the tool's switch has to say once it is done; empty for nothing.
    TextRender afterSwitch;
    TextRender failure;
    try {
        auto switching = (this->*runSwitch)(target, previous);
        afterSwitch = co_await switching;
    } catch (const std::exception&) {
        failure = state::failureWording(std::current_exception());
    }
    if (words.switchEndsBeforeRefresh) {
        setIsSwitching(false);
        endSwitch.dismiss();
    }
    if (failure) {
        setErrorMessage(failure);
        setIsLoading(false);
        FileLog::error(words.category, tag + words.switchFailed + failure());
        co_return false;
    }

    if (m_store.indexOf(target.id) < 0) {
        endSwitchToRemoved(provider, target);
        co_return false;
    }
    markLive(provider, target.id, true);
    recordLastActive(target);
    auto processes = (this->*readProcesses)();
    co_await processes;

    if (refreshAfter) {
        auto cycle = refreshAndEvaluateAutoSwitch();
        co_await cycle;
    } else if (words.loadingEndsWithoutRefresh) {
        setIsLoading(false);
    }
    // After the cycle, which clears the banner when it starts.
    if (afterSwitch)
        setErrorMessage(afterSwitch);
    FileLog::info(words.category, tag + QStringLiteral("===== Switch completed ====="));
    co_return true;
}

template <typename Identity, typename Service>
QCoro::Task<void> AppState::syncLiveWith(Service& service, state::TerminalToolWords words,
                                         QCoro::Task<std::optional<Identity>> (Service::*readLive)(),
                                         std::optional<state::LiveLoginOwner> (*ownerOf)(const Identity&))
{
    const AIProviderType provider = words.provider;
    const QString tag = words.syncTag + QLatin1Char(' ');
    if (m_isSwitching || signingIn(*this, provider))
        co_return;
    std::optional<Identity> identity;
    try {
        auto read = (service.*readLive)();
        identity = co_await read;
    } catch (const std::exception&) {
        co_return;
    }
    if (!identity) {
        setUnstoredLiveLogin(provider, std::nullopt);
        co_return;
    }
    const std::optional<state::LiveLoginOwner> owner = ownerOf(*identity);
    if (!owner)
        co_return;

    const auto owns = [&owner, provider](const Account& account) {
        return account.provider == provider && account.providerAccountId == owner->key;
    };
    const auto found = std::find_if(m_store.accounts().cbegin(), m_store.accounts().cend(), owns);
    // The identity read let other flows run; a switch or a sign-in decides the live login now.
    if (m_isSwitching || signingIn(*this, provider))
        co_return;
    if (found == m_store.accounts().cend()) {
        if (const OptionalAccount& live = liveOf(*this, provider))
            FileLog::info(words.category, tag + words.unownedLive.arg(json::uuidText(live->id)));
        markUnstoredLive(provider, owner->email);
        co_return;
    }
    const QUuid id = found->id;

    if (found->isActive) {
        try {
            auto refresh = service.refreshLiveBackupIfChanged(id);
            const bool refreshed = co_await refresh;
            if (refreshed && !words.backupRefreshed.isEmpty())
                FileLog::info(words.category, tag + words.backupRefreshed + json::uuidText(id));
        } catch (const std::exception& error) {
            FileLog::warn(words.category, tag + QStringLiteral("Backup refresh failed for %1: %2")
                                                    .arg(json::uuidText(id), userFacingText(error)));
        }
        co_return;
    }
    markLive(provider, id, false);
    FileLog::info(words.category, tag + words.ownedLive.arg(json::uuidText(id)));
}

QCoro::Task<bool> AppState::switchCodex(Account target, bool refreshAfter)
{
    return switchTerminalTool(std::move(target), refreshAfter, codexToolWords, &AppState::runCodexSwitch,
                              &AppState::readCodexProcesses);
}

QCoro::Task<bool> AppState::switchAntigravity(Account target, bool refreshAfter)
{
    return switchTerminalTool(std::move(target), refreshAfter, antigravityToolWords,
                              &AppState::runAntigravitySwitch, &AppState::readAntigravityProcesses);
}

QCoro::Task<void> AppState::syncLiveCodexAccount()
{
    return syncLiveWith<CodexIdentity>(m_codexService, codexToolWords, &CodexService::readCurrentIdentity,
                                       &codexOwner);
}

QCoro::Task<void> AppState::syncLiveAntigravityAccount()
{
    return syncLiveWith<AntigravityIdentity>(m_antigravityService, antigravityToolWords,
                                             &AntigravityService::readLiveIdentity, &antigravityOwner);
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
