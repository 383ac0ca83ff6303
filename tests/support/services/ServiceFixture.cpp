/*
 * Builds every service over fakes inside one temp home, with helpers that plant live and captured
 * logins. The constructor creates the Claude, Codex and Antigravity services, pricing and the
 * parse cache. All of them share the virtual clock, the loopback endpoints and the fake shell. The
 * destructor frees these heap-held objects newest first, before any member they borrow goes.
 * rebuildCodex and rebuildAntigravity drop and recreate a service and its desktop-app object so
 * that changed options take effect.
 */
#include "ServiceFixture.h"

#include "ClaudeTestSupport.h"
#include "core/JsonCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace vondrel::test {

namespace {

QString binPath(const TempHome& home)
{
    return home.filePath(QStringLiteral("bin"));
}

// The user's settings file, there from the start as it is after a first run (holding nothing
// yet, unless a run before in this home saved some).
QString settingsFile(const TempHome& home)
{
    const QString path = home.filePath(QStringLiteral(".config/Kestrovane/defaults.json"));
    // The folder is made first, since QFile does not create missing parent folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write("{}");
    return path;
}

} // namespace

// Initialisers run in the header's declaration order, not in the order written here. endpoints
// needs server, and defaults needs home, and both are declared earlier.
ServiceFixture::ServiceFixture()
    : endpoints(Endpoints::allAt(server.url())), defaults(settingsFile(home)),
      claude(binPath(home), QStringLiteral("claude")), codex(binPath(home), QStringLiteral("codex")),
      agy(binPath(home), QStringLiteral("agy")), proc(home.filePath(QStringLiteral("proc"))),
      shell(home.filePath(QStringLiteral("shell")), QStringLiteral("zsh")),
      keychainService(keychain, claudeCredential, &clock), claudeBackups(keychainService),
      codexStore(keychain, CodexCredentialStore::CodexService)
{
    // The fake claude gets the realistic script with an empty login step. codex and agy answer
    // with no output, and the shell exits 1 so any lookup through it fails.
    makeFakeClaude(claude);
    codex.respond({});
    agy.respond({});
    shell.respond({}, 1);

    // The locator's only system candidate is the fake, its search path is empty and its shell
    // finds nothing, so no lookup reaches outside HOME.
    ClaudeToolLocator locator;
    locator.setSystemCandidates({{claude.path(), QStringLiteral("test")}});
    locator.setShell(shell.path());
    locator.setSearchPath({});
    claudeService =
        std::make_unique<ClaudeService>(keychainService, defaults, endpoints, &network, locator, &clock);

    codexApps.procRoot = proc.path();
    codexApps.pollInterval = std::chrono::milliseconds(20);
    // codexApps must be filled before this call, because rebuildCodex hands it to the service it
    // builds.
    rebuildCodex();

    antigravityOptions.binaryPathOverride = agy.path();
    // A path under HOME that nothing here creates, so the agy binary comes from the override
    // alone.
    antigravityOptions.agySearchPaths = {home.filePath(QStringLiteral("nowhere/agy"))};
    antigravityOptions.shellPath = shell.path();
    antigravityOptions.procRoot = proc.path();
    rebuildAntigravity();

    // Prices load from the bundled resource, and the lambda makes pricing read the fixture's
    // virtual time.
    pricing = std::make_unique<PricingService>(endpoints, QStringLiteral(":/litellm-pricing.json"),
                                               [this] { return clock.now(); });
    // Built after pricing, which it is given, and freed before it in the destructor.
    parseCache = std::make_unique<SessionParseCacheV2>(*pricing, &clock);
}

ServiceFixture::~ServiceFixture()
{
    // Reverse of construction: the parse cache goes before the pricing it was built on, and each
    // service goes while the keychains, fakes and clock it uses still exist.
    parseCache.reset();
    pricing.reset();
    antigravityService.reset();
    codexService.reset();
    claudeService.reset();
}

void ServiceFixture::rebuildCodex()
{
    // The old service is dropped first, since it was built on the desktop object that is about to
    // be replaced.
    codexService.reset();
    codexDesktop = std::make_unique<SystemCodexDesktop>(
        desktopApps,
        DesktopAppSpec{QStringLiteral("com.openai.codex"), {home.filePath(QStringLiteral("apps/codex"))}, {}},
        proc.path());
    CodexToolLocations tools;
    tools.loginShell = shell.path();
    // Unlike CodexEnv's service, this one gets the fake codex, the fake shell and the fixture's
    // clock.
    codexService = std::make_unique<CodexService>(codexStore, endpoints, *codexDesktop, codexApps,
                                                  codex.path(), tools, &clock);
}

void ServiceFixture::rebuildAntigravity()
{
    // Dropped before its app object is replaced, for the same reason as in rebuildCodex.
    antigravityService.reset();
    antigravityApp = std::make_unique<SystemAntigravityApp>(
        desktopApps,
        DesktopAppSpec{QStringLiteral("com.google.antigravity"),
                       {home.filePath(QStringLiteral("apps/antigravity"))},
                       {}},
        proc.path());
    antigravityService = std::make_unique<AntigravityService>(
        keychain, AntigravityKeychain(liveKeychain), *antigravityApp, terminal, antigravityOptions, &clock);
}

QString ServiceFixture::claudeCredentialText(const QString& accessToken, const QString& refreshToken)
{
    // An empty refreshToken becomes "ort-" followed by the access token, e.g. oat-1 gives
    // ort-oat-1. expiresAt is a fixed value, independent of the virtual clock.
    const QJsonObject oauth{{QStringLiteral("accessToken"), accessToken},
                            {QStringLiteral("refreshToken"),
                             refreshToken.isEmpty() ? QStringLiteral("ort-") + accessToken : refreshToken},
                            {QStringLiteral("expiresAt"), 1797296000000.0},
                            {QStringLiteral("scopes"),
                             QJsonArray{QStringLiteral("user:inference"), QStringLiteral("user:profile")}},
                            {QStringLiteral("subscriptionType"), QStringLiteral("max")}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("claudeAiOauth"), oauth}}).toJson(QJsonDocument::Compact));
}

QJsonObject ServiceFixture::claudeOAuthAccount(const QString& email)
{
    // A version-5 UUID of the email under the null namespace, so the same email always gets the
    // same accountUuid across calls and fixtures.
    return {
        {QStringLiteral("accountUuid"), QUuid::createUuidV5(QUuid(), email).toString(QUuid::WithoutBraces)},
        {QStringLiteral("emailAddress"), email},
        {QStringLiteral("organizationUuid"), QStringLiteral("org-1")},
        {QStringLiteral("organizationName"), QStringLiteral("Org")}};
}

void ServiceFixture::setClaudeLive(const QString& email, const QString& accessToken)
{
    // Written where the fake claude looks when CLAUDE_CONFIG_DIR is unset. Its sed takes the
    // emailAddress in ~/.claude.json as the status email.
    home.writeFile(QStringLiteral(".claude/.credentials.json"), claudeCredentialText(accessToken).toUtf8());
    const QJsonObject root{{QStringLiteral("oauthAccount"), claudeOAuthAccount(email)}};
    home.writeFile(QStringLiteral(".claude.json"), QJsonDocument(root).toJson());
}

QString ServiceFixture::codexAuthPath() const
{
    return home.filePath(QStringLiteral(".codex/auth.json"));
}

void ServiceFixture::setCodexLive(const QJsonObject& login)
{
    // Written indented, as the tool lays it out, not in the store's compact form.
    home.writeFile(QStringLiteral(".codex/auth.json"), QJsonDocument(login).toJson());
}

bool ServiceFixture::putCodexBackup(const QUuid& id, const QJsonObject& login)
{
    // Returns the store's own answer, so a login the store rejects shows up as false.
    return codexStore.save(QString::fromUtf8(QJsonDocument(login).toJson(QJsonDocument::Compact)),
                           json::uuidText(id));
}

bool ServiceFixture::putAntigravityBackup(const QUuid& id, const QString& value)
{
    // A second store on the same keychain under the Antigravity service name, which keeps these
    // backups apart from the Codex ones.
    CodexCredentialStore store(keychain, CodexCredentialStore::AntigravityService);
    return store.save(value, json::uuidText(id));
}

KeychainItem ServiceFixture::antigravityLiveItem()
{
    return KeychainItem{QStringLiteral("gemini"), QStringLiteral("antigravity"), QStringLiteral("username")};
}

void ServiceFixture::setAntigravityLive(const QString& value)
{
    // Goes to liveKeychain, not keychain, because that is where the Antigravity tool's own login
    // is kept.
    liveKeychain.set(antigravityLiveItem(), value.toUtf8());
}

} // namespace vondrel::test
