#pragma once

#include "FakeTool.h"
#include "LoopbackHttpServer.h"
#include "TempHome.h"
#include "VirtualClock.h"

#include "analytics/PricingService.h"
#include "analytics/SessionParseCacheV2.h"
#include "analytics/StatsParser.h"
#include "antigravity/AntigravityApp.h"
#include "antigravity/AntigravityService.h"
#include "claude/ClaudeCredentialsFile.h"
#include "claude/ClaudeDesktopControlling.h"
#include "claude/ClaudeService.h"
#include "claude/KeychainService.h"
#include "codex/CodexCredentialStore.h"
#include "codex/CodexService.h"
#include "platform/MemoryKeychain.h"
#include "platform/TerminalLauncher.h"
#include "platform/UserDefaults.h"
#include "state/AppState.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QSet>
#include <memory>
#include <mutex>

namespace vondrel::test {

// A Claude desktop app that is not installed and never runs, unless a test says otherwise.
class FakeClaudeDesktop : public ClaudeDesktopControlling {
public:
    std::optional<QString> installed;
    QList<ClaudeDesktopInstance> running;
    QList<QStringList> launches;

    QCoro::Task<std::optional<QString>> installedAppURL() override;
    QCoro::Task<QList<ClaudeDesktopInstance>> runningInstances() override;
    QCoro::Task<bool> quit(ClaudeDesktopInstance instance, std::chrono::milliseconds timeout) override;
    QCoro::Task<void> launch(QString appURL, QStringList arguments) override;
};

// An Antigravity app that is not installed and never runs.
class FakeAntigravityApp : public AntigravityAppControlling {
public:
    QCoro::Task<QList<AntigravityApp>> runningApps() override;
    QCoro::Task<> quit(QList<AntigravityApp> apps) override;
    QCoro::Task<bool> helpersRunning() override;
    bool isProcessAlive(qint32 pid) const override;
    QCoro::Task<std::optional<QString>> reopen(AntigravityApp app) override;
    bool isInstalled() const override;
};

// A memory keychain whose chosen writes fail.
class ScriptedKeychain : public MemoryKeychain {
public:
    KeychainWrite write(const KeychainItem& item, const QByteArray& secret) override;
    // The writes at these positions from now on (1 = the next one) fail.
    void failFromNow(QList<int> ordinals);

private:
    std::mutex m_mutex;
    QSet<int> m_failing;
    int m_writes = 0;
};

class NoTerminal : public TerminalLauncher {
public:
    bool open(const QString& scriptPath) override;
};

// Every service the state object needs, over fakes: a temporary HOME, a fake `claude` that
// reads the live login files like the real one, fake `codex`, `agy`, `ps` and login shell,
// memory keychains, a loopback vendor server and a virtual clock. Seed accounts, logins and
// usage answers first, then call makeState().
//
// Holding a flow: holdTool(claude, "auth status") makes every later run of that command wait
// until release() is called, so a test can look at the state object while the flow is
// suspended on the tool.
class AppStateFixture {
public:
    AppStateFixture();
    ~AppStateFixture();
    AppStateFixture(const AppStateFixture&) = delete;
    AppStateFixture& operator=(const AppStateFixture&) = delete;

    TempHome home;
    VirtualClock clock;
    LoopbackHttpServer server;
    Endpoints endpoints;
    std::unique_ptr<UserDefaults> defaults;
    FakeTool claude;
    FakeTool codex;
    FakeTool agy;
    FakeTool ps;
    FakeTool shell;

    ScriptedKeychain keychain; // the app's own stores (Claude, Codex and Antigravity backups)
    MemoryKeychain antigravityLive;
    ClaudeCredentialsFile liveCredential;
    std::unique_ptr<KeychainService> keychainService;
    QNetworkAccessManager network;
    std::unique_ptr<ClaudeService> claudeService;
    std::unique_ptr<StatsParser> statsParser;
    std::unique_ptr<PricingService> pricing;
    std::unique_ptr<SessionParseCacheV2> parseCache;
    std::unique_ptr<CodexCredentialStore> codexStore;
    std::unique_ptr<CodexService> codexService;
    FakeAntigravityApp antigravityApp;
    NoTerminal terminal;
    std::unique_ptr<AntigravityService> antigravityService;
    std::shared_ptr<FakeClaudeDesktop> claudeDesktop;
    WidgetChannel widgetChannel;
    std::unique_ptr<AppState> state;

    // ---- Seeding (before makeState) ----
    static Account claudeAccount(const QString& email, bool isActive = false);
    static Account codexAccount(const QString& email, bool isActive = false);
    static Account antigravityAccount(const QString& email, bool isActive = false);
    void seedAccounts(const QList<Account>& accounts);
    void seedProfiles(const QList<Profile>& profiles, const std::optional<QUuid>& activeId = {});

    // A credential text of the Claude tool with these tokens.
    static QString credential(const QString& accessToken,
                              const QString& refreshToken = QStringLiteral("rt-secret"));
    // The Claude tool's live login: its credential file and ~/.claude.json.
    void setLiveClaudeLogin(const QString& email, const QString& accessToken);
    void clearLiveClaudeLogin();
    // `claude auth status` prints this and exits with the status (instead of reading the files).
    void setClaudeStatus(const QByteArray& output, int exitCode = 0);
    // Shell code `claude auth status` runs first (e.g. to renew the live credential).
    void setClaudeStatusHook(const QByteArray& shellCode);
    // Shell code `claude auth login` runs in place of succeeding at once; its status is the tool's.
    void setClaudeLoginHook(const QByteArray& shellCode);
    // `claude auth login` leaves this login live (credential file and ~/.claude.json).
    void setLoginResult(const QString& email, const QString& accessToken);
    // `claude --version` fails, as when the tool is not installed.
    void setClaudeAbsent();
    // A captured login in the Claude backup store.
    bool storeBackup(const Account& account, const QString& accessToken,
                     const QString& refreshToken = QStringLiteral("rt-secret"));
    // The usage endpoint's answer for requests carrying this access token (default: 404).
    void setUsage(const QString& accessToken, const HttpResponse& response);
    static HttpResponse usageJson(double session, double weekly);
    // The token endpoint's answer to refresh grants (default: 400 invalid_grant).
    void setTokenAnswer(const HttpResponse& response);
    // Usage requests sent so far, by access token, oldest first.
    QStringList usageRequestTokens() const;

    // ---- The state object ----
    AppState& makeState();
    AppState::Services services();
    void destroyState(); // waits for launched flows first

    // Runs the task to its end on a nested event loop.
    template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
    void run(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }
    // Until no launched flow runs (false on time-out).
    bool waitForFlows(int timeoutMs = 20000);

    // ---- Holding a flow on a fake tool ----
    void holdTool(const FakeTool& tool, const QString& command);
    void release();
    // True once the held command has started (its run is waiting for release()).
    bool isHeld(const FakeTool& tool, const QString& command) const;

private:
    void installToolBody(FakeTool& tool, const QString& body);
    QHash<QString, HttpResponse> m_usage;
    HttpResponse m_tokenAnswer;
};

} // namespace vondrel::test
