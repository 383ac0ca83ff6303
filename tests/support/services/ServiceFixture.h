#pragma once

#include "FailableClaudeCredential.h"
#include "FakeProcFolder.h"
#include "FakeTool.h"
#include "LoopbackHttpServer.h"
#include "MemoryKeychain.h"
#include "TempHome.h"
#include "VirtualClock.h"
#include "analytics/PricingService.h"
#include "analytics/SessionParseCacheV2.h"
#include "analytics/StatsParser.h"
#include "antigravity/AntigravityApp.h"
#include "antigravity/AntigravityService.h"
#include "claude/ClaudeBackupStore.h"
#include "claude/ClaudeCredentialsFile.h"
#include "claude/ClaudeService.h"
#include "claude/KeychainService.h"
#include "codex/CodexService.h"
#include "codex/SystemCodexDesktop.h"
#include "core/Endpoints.h"
#include "platform/CodexCredentialStore.h"
#include "platform/DesktopApps.h"
#include "platform/TerminalLauncher.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>

namespace vondrel::test {

// A terminal that opens nothing and records what it was asked to open; `onOpen`, when set,
// stands for what the user does in it (an accepted open only).
class RecordingTerminal : public TerminalLauncher {
public:
    bool open(const QString& scriptPath) override
    {
        opened << scriptPath;
        if (accept && onOpen)
            onOpen(scriptPath);
        return accept;
    }
    bool accept = true;
    QStringList opened;
    std::function<void(const QString& scriptPath)> onOpen;
};

// Every service of the app built at once over fakes, in a fresh temp HOME:
// - `claude`, `codex` and `agy` are fake executables in HOME/bin; the process listing is read
//   from `proc`, a fake /proc folder, empty until a test fills it. The fake `claude`
//   behaves like the real one: `auth status` reads ~/.claude/.credentials.json and
//   ~/.claude.json and exits 1 with its JSON when logged out; `--version` prints a version.
//   `codex` and `agy` answer with exit 0 and no output until a test scripts them.
// - The login shell is a fake that finds nothing (exit 1): no lookup reaches the machine.
// - The captured logins of all three tools live in `keychain`; the Antigravity tool's own
//   live item in `liveKeychain`.
// - Every HTTP host points at `server` through `endpoints`.
// - Every service reads time and sleeps through `clock`: sleeps return at once and move
//   "now" forward.
// - No desktop app is installed: the app specs name paths that do not exist.
// Members go in reverse order, so the services are destroyed before what they use.
struct ServiceFixture {
    ServiceFixture();
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    TempHome home;
    VirtualClock clock;
    LoopbackHttpServer server;
    Endpoints endpoints;
    QNetworkAccessManager network;
    UserDefaults defaults;

    FakeTool claude;
    FakeTool codex;
    FakeTool agy;
    FakeProcFolder proc;
    FakeTool shell;

    MemoryKeychain keychain;
    MemoryKeychain liveKeychain;

    FailableClaudeCredential claudeCredential; // writes succeed unless a test says otherwise
    KeychainService keychainService;
    ClaudeBackupStore claudeBackups;
    std::unique_ptr<ClaudeService> claudeService;

    LinuxDesktopApps desktopApps;
    CodexCredentialStore codexStore;
    std::unique_ptr<SystemCodexDesktop> codexDesktop;
    CodexAppsOptions codexApps;
    std::unique_ptr<CodexService> codexService;

    RecordingTerminal terminal;
    std::unique_ptr<SystemAntigravityApp> antigravityApp;
    AntigravityServiceOptions antigravityOptions;
    std::unique_ptr<AntigravityService> antigravityService;

    std::unique_ptr<PricingService> pricing;
    std::unique_ptr<SessionParseCacheV2> parseCache;
    StatsParser statsParser;

    // A Claude credential text as the tool writes it.
    // Without a refresh token, one of its own ("ort-<access token>"), as no two logins share one.
    static QString claudeCredentialText(const QString& accessToken, const QString& refreshToken = {});
    static QJsonObject claudeOAuthAccount(const QString& email);
    // The live Claude login: the credential file and `oauthAccount` in ~/.claude.json.
    void setClaudeLive(const QString& email, const QString& accessToken = QStringLiteral("oat-1"));

    // The live Codex login file ($CODEX_HOME/auth.json, here ~/.codex/auth.json).
    QString codexAuthPath() const;
    void setCodexLive(const QJsonObject& login);
    // Captured Codex and Antigravity logins, written through their stores.
    bool putCodexBackup(const QUuid& id, const QJsonObject& login);
    bool putAntigravityBackup(const QUuid& id, const QString& value);
    // The Antigravity tool's live item ("gemini" / "antigravity", account attribute "username").
    static KeychainItem antigravityLiveItem();
    void setAntigravityLive(const QString& value);

    // Build the services that take options again, after changing `codexApps` or
    // `antigravityOptions`.
    void rebuildCodex();
    void rebuildAntigravity();
};

} // namespace vondrel::test
