/*
 * Builds the concrete services for the process. CostServices creates the price table and the
 * session parse cache, and starts the cache loading as soon as it is built. AppServices then
 * creates the keyring, the live credential file, the network manager and the per-tool services,
 * each given references to objects made before it. services() passes references to all of them to
 * AppState, together with the cost object's parse cache and a freshly built desktop-folder
 * service. Ownership stays in the pointers held here.
 */
#include "state/AppServices.h"

#include "analytics/PricingService.h"
#include "analytics/SessionParseCacheV2.h"
#include "analytics/StatsParser.h"
#include "antigravity/AntigravityApp.h"
#include "antigravity/AntigravityKeychain.h"
#include "antigravity/AntigravityService.h"
#include "claude/ClaudeBackupStore.h"
#include "claude/ClaudeCredentialsFile.h"
#include "claude/KeychainService.h"
#include "claude/SystemClaudeDesktop.h"
#include "codex/CodexApps.h"
#include "codex/CodexService.h"
#include "codex/SystemCodexDesktop.h"
#include "core/Endpoints.h"
#include "platform/CodexCredentialStore.h"
#include "platform/DesktopApps.h"
#include "platform/ExecutableFile.h"
#include "platform/Paths.h"
#include "platform/TerminalLauncher.h"
#include "platform/linux/LibsecretKeychain.h"

#include <QNetworkAccessManager>

namespace vondrel {

CostServices::CostServices(Clock& clock)
{
    // The clock is captured by reference inside the lambda, so it must outlive the pricing
    // service.
    m_pricing = std::make_unique<PricingService>(
        Endpoints::defaults(), QStringLiteral(":/litellm-pricing.json"), [&clock] { return clock.now(); });
    m_parseCache = std::make_unique<SessionParseCacheV2>(*m_pricing, &clock);
    // Loading starts in the constructor, before any other service exists.
    m_parseCache->startLoading();
}

CostServices::~CostServices() = default;

AppServices::AppServices(UserDefaults& defaults, Clock& clock, CostServices& costs)
    : m_clock(clock), m_costs(costs)
{
    // Each service receives references to members built above it. The members are declared in this
    // same order, so they are destroyed in reverse and each user goes before what it refers to.
    const Endpoints endpoints = Endpoints::defaults();
    m_keychain = std::make_unique<LibsecretKeychain>();
    m_liveCredential = std::make_unique<ClaudeCredentialsFile>();
    m_keychainService = std::make_unique<KeychainService>(*m_keychain, *m_liveCredential, &clock);
    m_claudeBackups = std::make_unique<ClaudeBackupStore>(*m_keychainService);
    m_network = std::make_unique<QNetworkAccessManager>();
    m_claude = std::make_unique<ClaudeService>(*m_keychainService, defaults, endpoints, m_network.get(),
                                               ClaudeToolLocator{}, &clock);
    m_stats = std::make_unique<StatsParser>();
    m_desktopApps = std::make_unique<LinuxDesktopApps>();
    // The same keyring object backs both the claudeCode keychain service and the Codex credential
    // store.
    m_codexStore = std::make_unique<CodexCredentialStore>(*m_keychain, CodexCredentialStore::CodexService);
    m_codexDesktop = std::make_unique<SystemCodexDesktop>(*m_desktopApps);
    m_codex = std::make_unique<CodexService>(*m_codexStore, endpoints, *m_codexDesktop, CodexAppsOptions{},
                                             std::nullopt, CodexToolLocations::defaults(), &clock);
    m_antigravityApp = std::make_unique<SystemAntigravityApp>(*m_desktopApps);
    AntigravityServiceOptions antigravityOptions;
    antigravityOptions.searchPath = processSearchPath();
    m_terminal = std::make_unique<SystemTerminalLauncher>();
    m_antigravity =
        std::make_unique<AntigravityService>(*m_keychain, AntigravityKeychain(*m_keychain), *m_antigravityApp,
                                             *m_terminal, antigravityOptions, &clock);
    // Held as a shared_ptr because services() hands this pointer itself to each
    // ClaudeDesktopService it builds.
    m_claudeDesktop =
        std::make_shared<SystemClaudeDesktop>(*m_desktopApps, SystemClaudeDesktop::defaultAppSpec(),
                                              SystemClaudeDesktop::defaultPollInterval, &clock);
}

AppServices::~AppServices() = default;

// Each call builds a new Services value of references. The objects stay owned here, so AppServices
// must outlive the AppState that takes them.
AppState::Services AppServices::services()
{
    return AppState::Services{*m_claude,
                              *m_keychainService,
                              *m_claudeBackups,
                              *m_stats,
                              m_costs.parseCache(),
                              *m_codex,
                              *m_antigravity,
                              m_clock,
                              ClaudeDesktopService(m_claudeDesktop, Paths::applicationSupportDir()),
                              WidgetChannel::standard()};
}

} // namespace vondrel
