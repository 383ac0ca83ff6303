#pragma once

#include "state/AppState.h"

#include <memory>

class QNetworkAccessManager;

namespace vondrel {

class AntigravityAppControlling;
class ClaudeBackupStore;
class ClaudeCredentialsFile;
class CodexCredentialStore;
class CodexDesktopControlling;
class DesktopApps;
class Keychain;
class PricingService;
class TerminalLauncher;

// The price table and the parse cache, which need no application object: made first in the
// process, so that a restart's saved cache is read and summed while the window system comes up.
class CostServices {
public:
    explicit CostServices(Clock& clock);
    ~CostServices();
    CostServices(const CostServices&) = delete;
    CostServices& operator=(const CostServices&) = delete;

    SessionParseCacheV2& parseCache() { return *m_parseCache; }

private:
    std::unique_ptr<PricingService> m_pricing;
    std::unique_ptr<SessionParseCacheV2> m_parseCache;
};

// The real services for the application entry, built once and kept for the life of the
// process: the system keyring, the tools' live logins, the vendor hosts and the desktop apps.
class AppServices {
public:
    AppServices(UserDefaults& defaults, Clock& clock, CostServices& costs);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // What the state object takes; the services stay owned here.
    AppState::Services services();

private:
    Clock& m_clock;
    CostServices& m_costs;
    std::unique_ptr<Keychain> m_keychain;
    std::unique_ptr<ClaudeCredentialsFile> m_liveCredential;
    std::unique_ptr<KeychainService> m_keychainService;
    std::unique_ptr<ClaudeBackupStore> m_claudeBackups;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<ClaudeService> m_claude;
    std::unique_ptr<StatsParser> m_stats;
    std::unique_ptr<DesktopApps> m_desktopApps;
    std::unique_ptr<CodexCredentialStore> m_codexStore;
    std::unique_ptr<CodexDesktopControlling> m_codexDesktop;
    std::unique_ptr<CodexService> m_codex;
    std::unique_ptr<AntigravityAppControlling> m_antigravityApp;
    std::unique_ptr<TerminalLauncher> m_terminal;
    std::unique_ptr<AntigravityService> m_antigravity;
    std::shared_ptr<ClaudeDesktopControlling> m_claudeDesktop;
};

} // namespace vondrel
