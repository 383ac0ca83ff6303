// A process that runs one real switch of a tool over the HOME and stores named by
// VONDREL_TEST_ROOT, so the crash test can end it at any step and start another over the
// same files.
//
//   vondrel-switch-child TOOL setup    two accounts of TOOL, the first live, both stored
//   vondrel-switch-child TOOL switch   start-up, then a switch to the account that is not live
//   vondrel-switch-child TOOL verify   start-up, a refresh cycle, then the next switch
//   vondrel-switch-child TOOL verify-back-switch
//                                      start-up, then at once (no cycle first) a switch back to
//                                      the first account, whose mark may be older than the
//                                      tool's login
//   vondrel-switch-child TOOL verify-back-profile
//                                      as "verify-back-switch", by activating a profile of the
//                                      first account alone ("ok": no banner and it is live)
//   vondrel-switch-child TOOL signin   start-up, then a sign-in of a third account, made live
//   vondrel-switch-child TOOL verify-signin
//                                      as "verify", after a sign-in: a login of the sign-in
//                                      that the cut left unstored is added first, as the
//                                      user would from the row the app shows for it
//   vondrel-switch-child TOOL add      with a third account's login live, nobody storing it:
//                                      start-up, then that login added (Claude's "Add current
//                                      login", the Codex import)
//   vondrel-switch-child TOOL verify-add
//                                      as "verify", after an add: a live login the cut left
//                                      unstored is added again first, as the user would
//   vondrel-switch-child TOOL setup-first
//                                      no account of TOOL, a third account's login live
//   vondrel-switch-child TOOL first    start-up, then a refresh cycle, which makes the first
//                                      account of the live login on its own
//   vondrel-switch-child TOOL verify-first
//                                      start-up, then a refresh cycle; "ok": the live login's
//                                      account is live and its login stored
//   vondrel-switch-child TOOL setup-renew-live
//                                      as "setup", with b's login live in the tool while a
//                                      stays the live account of the list
//   vondrel-switch-child TOOL renew    start-up, then a refresh cycle, which renews b's
//                                      expired login ("ok": b's renewed login is stored)
//   vondrel-switch-child TOOL renew-live
//                                      start-up, then a renewal of b's expired login while the
//                                      tool holds it: Claude's by the automatic switch's check,
//                                      Codex's as when b went live while the grant was out
//                                      ("ok": the renewed login is stored and live)
//   vondrel-switch-child TOOL verify-renew
//                                      as "verify", after "renew" or "renew-live"
//   vondrel-switch-child TOOL setup-sync
//                                      as "setup", with a's login renewed by the tool itself
//   vondrel-switch-child TOOL sync     start-up, then a refresh cycle, which takes the renewed
//                                      login into a's copy ("ok": it is stored)
// The two sync modes: codex or antigravity; the four renewal modes: claude or codex. Every claude and codex
// mode that prints also gives b's stored refresh token at start
// ("storedBAtStart"), after its cycle ("storedBAfterCycle") and at its end ("storedBEnd"), and
// the tool's after the cycle ("liveAfterCycle").
// TOOL is claude, codex or antigravity ("add": claude or codex; the three "first" modes: claude). "switch",
// the "verify" modes, "signin" and "add" print one line of JSON:
// {"ok": switched, "from": e-mail, "to": e-mail, "error": text, "unstored": [e-mails of
// the tool's accounts without a stored login], "orphans": [ids the tool's store holds a
// login under that no account refers to], "emails": [every account's e-mail],
// "emailsAtStart": [the same once the start is done, before the run's own steps],
// "liveAtStart": the letter of the Antigravity login live once the start is done}. The fake
// `codex login` or `claude auth login` of "signin" notes its process id in HOME/signin.pid; the
// user of the Antigravity sign-in signs in as soon as its script is opened.

#include "AppStateFixture.h"
#include "FakeCodexLogin.h"
#include "ToolLogins.h"

#include "claude/KeychainService.h"
#include "core/JsonCoding.h"
#include "state/AccountStore.h"
#include "state/UsageParking.h"
#include "state/UsagePoller.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

using namespace vondrel;
using namespace vondrel::test;

namespace {

const QString emailA = QStringLiteral("a@example.com");
const QString emailB = QStringLiteral("b@example.com");

QUuid idOf(const QString& tool, const QString& email)
{
    return QUuid::createUuidV5(QUuid(), tool + QLatin1Char('/') + email);
}

Account account(const QString& tool, const QString& email, bool live)
{
    Account a = tool == QLatin1String("claude")  ? AppStateFixture::claudeAccount(email, live)
                : tool == QLatin1String("codex") ? AppStateFixture::codexAccount(email, live)
                                                 : AppStateFixture::antigravityAccount(email, live);
    a.id = idOf(tool, email);
    return a;
}

QString letter(const QString& email)
{
    return email.left(1);
}

void setup(AppStateFixture& f, const QString& tool)
{
    const Account a = account(tool, emailA, true);
    const Account b = account(tool, emailB, false);
    f.seedAccounts({a, b});
    if (tool == QLatin1String("claude")) {
        for (const Account& x : {a, b})
            f.storeBackup(x, "access-" + letter(x.email), "refresh-" + letter(x.email));
        f.home.writeFile(QStringLiteral(".claude/.credentials.json"),
                         AppStateFixture::credential("access-a", "refresh-a").toUtf8());
        // Members the tool keeps beside the identity: a switch must leave them as they are.
        const QJsonObject root{{"oauthAccount", ServiceFixture::claudeOAuthAccount(emailA)},
                               {"numStartups", 7},
                               {"projects", QJsonObject{{"/work", QJsonObject{{"allowedTools", 3}}}}}};
        f.home.writeFile(QStringLiteral(".claude.json"), QJsonDocument(root).toJson());
    } else if (tool == QLatin1String("codex")) {
        for (const Account& x : {a, b})
            tools::storeCodex(f, x, tools::codexLogin(x.email, "access-" + letter(x.email)));
        tools::setCodexLive(f, tools::codexLogin(emailA, "access-a"));
    } else {
        for (const Account& x : {a, b})
            tools::storeAgy(f, x, tools::agyLogin(x.email, "refresh-" + letter(x.email)));
        tools::setAgyLive(f, tools::agyLogin(emailA, "refresh-a"));
    }
}

// The third account's login, live and stored nowhere, as the user left it by logging in outside.
void setThirdLive(AppStateFixture& f, const QString& tool)
{
    const QString emailC = QStringLiteral("c@example.com");
    if (tool == QLatin1String("claude")) {
        f.home.writeFile(QStringLiteral(".claude/.credentials.json"),
                         AppStateFixture::credential("access-c", "refresh-c").toUtf8());
        const QJsonObject root{{"oauthAccount", ServiceFixture::claudeOAuthAccount(emailC)},
                               {"numStartups", 7},
                               {"projects", QJsonObject{{"/work", QJsonObject{{"allowedTools", 3}}}}}};
        f.home.writeFile(QStringLiteral(".claude.json"), QJsonDocument(root).toJson());
    } else {
        tools::setCodexLive(f, tools::codexLogin(emailC, QStringLiteral("access-c")));
    }
}

AIProviderType providerOf(const QString& tool)
{
    return tool == QLatin1String("claude")  ? AIProviderType::claudeCode
           : tool == QLatin1String("codex") ? AIProviderType::codex
                                            : AIProviderType::antigravity;
}

std::optional<Account> liveAccount(AppState& state, const QString& tool)
{
    if (tool == QLatin1String("claude"))
        return state.activeAccount();
    if (tool == QLatin1String("codex"))
        return state.activeCodexAccount();
    return state.activeAntigravityAccount();
}

// The e-mails of the tool's accounts whose login is not in the store.
QJsonArray unstored(AppStateFixture& f, AppState& state, const QString& tool)
{
    QJsonArray out;
    const AIProviderType provider = providerOf(tool);
    for (const Account& a : state.accounts(provider)) {
        const bool stored =
            provider == AIProviderType::claudeCode ? f.run(f.claudeBackups.lookup(a.id)).backup.has_value()
            : provider == AIProviderType::codex    ? f.run(f.codexService->hasStoredCredentials(a.id))
                                                   : f.run(f.antigravityService->hasStoredCredentials(a.id));
        if (!stored)
            out.append(a.email);
    }
    return out;
}

// The letter of the account whose login the Antigravity item holds; empty when it holds none.
QString agyLiveLetter(AppStateFixture& f)
{
    const QJsonObject o = QJsonDocument::fromJson(f.liveKeychain.secret(tools::agyLiveItem)).object();
    return o.value("id_token_email").toString().left(1);
}

// The ids the tool's store holds a login under that no account refers to.
QJsonArray orphans(AppStateFixture& f, AppState& state, const QString& tool)
{
    QStringList ids;
    if (tool == QLatin1String("claude"))
        ids = QJsonDocument::fromJson(f.keychain.secret(KeychainService::backupItem())).object().keys();
    else if (tool == QLatin1String("codex"))
        ids = f.codexStore.loadAll().map.keys();
    else
        ids = CodexCredentialStore(f.keychain, AntigravityService::BackupService,
                                   AntigravityService::BackupAccount)
                  .loadAll()
                  .map.keys();
    for (const Account& a : state.accounts())
        ids.removeAll(json::uuidText(a.id));
    return QJsonArray::fromStringList(ids);
}

QJsonArray emails(AppState& state)
{
    QJsonArray out;
    for (const Account& a : state.accounts())
        out.append(a.email);
    return out;
}

// The refresh token of b's stored Claude login, and of the tool's live one.
QString storedClaudeRefresh(AppStateFixture& f, const QString& email)
{
    const auto lookup =
        f.keychainService.lookupAccountBackup(json::uuidText(idOf(QStringLiteral("claude"), email)));
    return lookup.backup ? KeychainService::refreshTokenOf(lookup.backup->token) : QString();
}
QString liveClaudeRefresh(AppStateFixture& f)
{
    return KeychainService::refreshTokenOf(
        QString::fromUtf8(f.home.readFile(QStringLiteral(".claude/.credentials.json"))));
}
QString codexRefreshOf(const QString& login)
{
    return QJsonDocument::fromJson(login.toUtf8())
        .object()
        .value(QStringLiteral("tokens"))
        .toObject()
        .value(QStringLiteral("refresh_token"))
        .toString();
}
QString storedAgyRefresh(AppStateFixture& f, const QString& email)
{
    const auto stored = tools::storedAgy(f, idOf(QStringLiteral("antigravity"), email));
    return QJsonDocument::fromJson(stored.value_or(QString()).toUtf8())
        .object()
        .value(QStringLiteral("token"))
        .toObject()
        .value(QStringLiteral("refresh_token"))
        .toString();
}
QString storedRefresh(AppStateFixture& f, const QString& tool, const QString& email)
{
    if (tool == QLatin1String("claude"))
        return storedClaudeRefresh(f, email);
    if (tool == QLatin1String("codex"))
        return codexRefreshOf(f.codexStore.lookup(json::uuidText(idOf(tool, email))).text);
    return storedAgyRefresh(f, email);
}
QString liveRefresh(AppStateFixture& f, const QString& tool)
{
    if (tool == QLatin1String("claude"))
        return liveClaudeRefresh(f);
    if (tool == QLatin1String("codex"))
        return codexRefreshOf(QString::fromUtf8(f.home.readFile(QStringLiteral(".codex/auth.json"))));
    return QString();
}

int switchOnce(AppStateFixture& f, const QString& tool, const QString& mode)
{
    if (mode == QLatin1String("add"))
        setThirdLive(f, tool);
    const bool first = mode.endsWith(QLatin1String("first"));
    const bool back = mode.startsWith(QLatin1String("verify-back"));
    Profile firstOnly;
    firstOnly.id = QUuid::createUuidV5(QUuid(), QStringLiteral("profile"));
    firstOnly.name = QStringLiteral("First");
    firstOnly.accountIds = {idOf(tool, emailA)};
    if (mode == QLatin1String("verify-back-profile"))
        f.seedProfiles({firstOnly});
    AppState& state = f.makeState();
    f.waitForFlows();
    const QString liveAtStart = tool == QLatin1String("antigravity") ? agyLiveLetter(f) : QString();
    const QJsonArray emailsAtStart = emails(state);
    const QString storedBAtStart = storedRefresh(f, tool, emailB);
    if (mode.startsWith(QLatin1String("verify")) && !first && !back)
        f.run(state.refreshData());
    const QString storedBAfterCycle = storedRefresh(f, tool, emailB);
    const QString liveAfterCycle = liveRefresh(f, tool);
    if (mode == QLatin1String("verify-signin") && tool == QLatin1String("antigravity") &&
        !state.activeAntigravityAccount() && !liveAtStart.isEmpty()) {
        f.run(state.importCurrentAntigravityLogin());
        f.waitForFlows();
    }
    if (mode == QLatin1String("verify-add") && state.unstoredLiveLogin(providerOf(tool))) {
        f.run(tool == QLatin1String("claude") ? state.addAccount() : state.importCurrentCodexLogin());
        f.waitForFlows();
    }
    const std::optional<Account> live = liveAccount(state, tool);
    const QString fromEmail = live ? live->email : QString();
    Account target = account(tool, fromEmail == emailA ? emailB : emailA, false);
    bool ok = false;
    if (first) {
        f.run(state.refreshData());
        target.email = QStringLiteral("c@example.com");
        const std::optional<Account> now = liveAccount(state, tool);
        ok = now && now->email == target.email;
        if (ok && mode == QLatin1String("verify-first"))
            ok = f.run(f.claudeBackups.lookup(now->id)).backup.has_value();
    } else if (mode == QLatin1String("verify-back-profile")) {
        target = account(tool, emailA, false);
        f.run(state.activateProfile(firstOnly));
        const std::optional<Account> now = liveAccount(state, tool);
        ok = !state.errorMessage() && now && now->email == emailA;
    } else if (back) {
        target = account(tool, emailA, false);
        ok = f.run(tool == QLatin1String("claude")  ? state.switchClaude(target, false)
                   : tool == QLatin1String("codex") ? state.switchCodex(target, false)
                                                    : state.switchAntigravity(target, false));
    } else if (mode == QLatin1String("sync")) {
        f.run(state.refreshData());
        target.email = emailA;
        ok = storedRefresh(f, tool, emailA) == QLatin1String("refresh-a2");
    } else if (mode == QLatin1String("renew")) {
        f.run(state.refreshData());
        target.email = emailB;
        ok = storedRefresh(f, tool, emailB) == QLatin1String("refresh-b2");
    } else if (mode == QLatin1String("renew-live") && tool == QLatin1String("codex")) {
        // b's renewal, while the tool holds b's login (b went live while the grant was out).
        try {
            f.run(f.codexService->fetchUsage(idOf(tool, emailB), false));
        } catch (const std::exception&) {
        }
        target.email = emailB;
        ok = storedRefresh(f, tool, emailB) == QLatin1String("refresh-b2") &&
             liveRefresh(f, tool) == QLatin1String("refresh-b2");
    } else if (mode == QLatin1String("renew-live")) {
        // The automatic switch's check, with a still the list's live account.
        AccountStore store{f.ServiceFixture::defaults};
        store.setAccounts({account(tool, emailA, true), account(tool, emailB, false)});
        UsagePoller::ClaudeState claudeState;
        claudeState.live = account(tool, emailA, true);
        UsageParking parking{f.clock};
        const std::unique_ptr<UsagePoller> poller = f.makeLonePoller(store, claudeState, parking);
        f.run(poller->fetchUsageNow(account(tool, emailB, false)));
        target.email = emailB;
        ok = storedClaudeRefresh(f, emailB) == QLatin1String("refresh-b2") &&
             liveClaudeRefresh(f) == QLatin1String("refresh-b2");
    } else if (mode == QLatin1String("signin") && tool == QLatin1String("claude")) {
        const QString credential =
            f.home.writeFile(QStringLiteral("signin-credentials.json"),
                             AppStateFixture::credential("access-c", "refresh-c").toUtf8());
        const QJsonObject config{
            {"oauthAccount", ServiceFixture::claudeOAuthAccount(QStringLiteral("c@example.com"))}};
        const QString identity =
            f.home.writeFile(QStringLiteral("signin-claude.json"), QJsonDocument(config).toJson());
        f.setClaudeLoginHook(QStringLiteral("echo $PPID > \"$HOME/signin.pid\"\n"
                                            "cp '%1' \"$cfg/.credentials.json\"\ncp '%2' \"$state\"\n")
                                 .arg(credential, identity)
                                 .toUtf8());
        if (!state.claudeAvailable())
            f.run(state.refreshData());
        f.run(state.loginNewAccount());
        target.email = QStringLiteral("c@example.com");
        const std::optional<Account> now = liveAccount(state, tool);
        ok = now && now->email == target.email;
    } else if (mode == QLatin1String("signin") && tool == QLatin1String("antigravity")) {
        const QString login = tools::agyLogin(QStringLiteral("c@example.com"), QStringLiteral("refresh-c"));
        f.terminal.onOpen = [&f, login](const QString&) {
            tools::setAgyLive(f, login);
        };
        f.run(state.loginNewAntigravityAccount());
        target.email = QStringLiteral("c@example.com");
        const std::optional<Account> now = liveAccount(state, tool);
        ok = now && now->email == target.email;
    } else if (mode == QLatin1String("add")) {
        if (tool == QLatin1String("claude")) {
            if (!state.claudeAvailable())
                f.run(state.refreshData());
            f.run(state.addAccount());
        } else {
            if (!state.codexAvailable())
                f.run(state.refreshData());
            f.run(state.importCurrentCodexLogin());
        }
        target.email = QStringLiteral("c@example.com");
        const std::optional<Account> now = liveAccount(state, tool);
        ok = now && now->email == target.email;
    } else if (mode == QLatin1String("signin")) {
        const QString login = f.home.writeFile(
            QStringLiteral("signin.json"),
            QJsonDocument(tools::codexLogin(QStringLiteral("c@example.com"), QStringLiteral("access-c")))
                .toJson());
        f.codex.setBody(QStringLiteral("case \"$1\" in\n  login)\n  echo $$ > \"$HOME/signin.pid\"\n") +
                        codexLoginLogsOut() + codexLoginWrites(login) +
                        QStringLiteral("  exit 0 ;;\nesac\nexit 1\n"));
        f.run(state.loginNewCodexAccount());
        target.email = QStringLiteral("c@example.com");
        const std::optional<Account> now = liveAccount(state, tool);
        ok = now && now->email == target.email;
    } else if (tool == QLatin1String("claude")) {
        ok = f.run(state.switchClaude(target, false));
    } else if (tool == QLatin1String("codex")) {
        ok = f.run(state.switchCodex(target, false));
    } else {
        ok = f.run(state.switchAntigravity(target, false));
    }
    f.waitForFlows();
    const QJsonObject out{{"ok", ok},
                          {"from", fromEmail},
                          {"to", target.email},
                          {"error", state.errorMessage().value_or(QString())},
                          {"unstored", unstored(f, state, tool)},
                          {"orphans", orphans(f, state, tool)},
                          {"emails", emails(state)},
                          {"emailsAtStart", emailsAtStart},
                          {"liveAtStart", liveAtStart},
                          {"storedBAtStart", storedBAtStart},
                          {"storedBAfterCycle", storedBAfterCycle},
                          {"liveAfterCycle", liveAfterCycle},
                          {"storedBEnd", storedRefresh(f, tool, emailB)},
                          {"storedAEnd", storedRefresh(f, tool, emailA)}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    f.destroyState();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3 || qEnvironmentVariable("VONDREL_TEST_ROOT").isEmpty()) {
        std::fprintf(stderr,
                     "usage: VONDREL_TEST_ROOT=DIR %s claude|codex|antigravity "
                     "setup|switch|verify|verify-back-switch|verify-back-profile|signin|verify-signin|add|"
                     "verify-add|setup-first|first|verify-first|"
                     "setup-renew-live|renew|renew-live|verify-renew|setup-sync|sync\n",
                     argv[0]);
        return 2;
    }
    const QString tool = QString::fromLatin1(argv[1]);
    const QString mode = QString::fromLatin1(argv[2]);
    AppStateFixture f;
    QDir().mkpath(f.home.filePath(QStringLiteral("store")));
    f.keychain.persistTo(f.home.filePath(QStringLiteral("store/keychain.json")));
    f.liveKeychain.persistTo(f.home.filePath(QStringLiteral("store/live-keychain.json")));
    tools::CodexVendorRenewingOnce codexVendor;
    if (tool == QLatin1String("codex"))
        codexVendor.install(
            f, tools::codexRenewal(f, emailB, QStringLiteral("access-b2"), QStringLiteral("refresh-b2")));
    for (const QString& letterText : {QStringLiteral("a"), QStringLiteral("b")}) {
        f.setUsage("access-" + letterText, AppStateFixture::usageJson(10, 20));
        codexVendor.usage.set("access-" + letterText, tools::codexUsage(10, 20));
    }
    if (mode.contains(QLatin1String("renew"))) {
        // b's login has expired; the token endpoint renews it when asked.
        f.setUsage(QStringLiteral("access-b"),
                   HttpResponse::json(R"({"error":{"type":"authentication_error"}})", 401));
        f.setUsage(QStringLiteral("access-b2"), AppStateFixture::usageJson(30, 40));
        f.setTokenAnswer(HttpResponse::json(
            R"({"access_token":"access-b2","refresh_token":"refresh-b2","expires_in":3600})"));
        codexVendor.usage.set(QStringLiteral("access-b"), HttpResponse::json("{}", 401));
        codexVendor.usage.set(QStringLiteral("access-b2"), tools::codexUsage(30, 40));
    }
    if (mode == QLatin1String("setup")) {
        setup(f, tool);
        return 0;
    }
    if (mode == QLatin1String("setup-sync")) {
        // The tool renewed a's login itself: its live login is newer than a's stored copy.
        setup(f, tool);
        if (tool == QLatin1String("codex")) {
            QJsonObject login = tools::codexLogin(emailA, QStringLiteral("access-a2"));
            QJsonObject tokens = login.value(QStringLiteral("tokens")).toObject();
            tokens.insert(QStringLiteral("refresh_token"), QStringLiteral("refresh-a2"));
            login.insert(QStringLiteral("tokens"), tokens);
            tools::setCodexLive(f, login);
        } else {
            tools::setAgyLive(f, tools::agyLogin(emailA, QStringLiteral("refresh-a2")));
        }
        return 0;
    }
    if (mode == QLatin1String("setup-renew-live") && tool == QLatin1String("codex")) {
        setup(f, tool);
        tools::setCodexLive(f, tools::codexLogin(emailB, QStringLiteral("access-b")));
        return 0;
    }
    if (mode == QLatin1String("setup-renew-live")) {
        setup(f, tool);
        f.home.writeFile(QStringLiteral(".claude/.credentials.json"),
                         AppStateFixture::credential("access-b", "refresh-b").toUtf8());
        const QJsonObject root{{"oauthAccount", ServiceFixture::claudeOAuthAccount(emailB)},
                               {"numStartups", 7},
                               {"projects", QJsonObject{{"/work", QJsonObject{{"allowedTools", 3}}}}}};
        f.home.writeFile(QStringLiteral(".claude.json"), QJsonDocument(root).toJson());
        return 0;
    }
    if (mode == QLatin1String("setup-first")) {
        setThirdLive(f, tool);
        return 0;
    }
    return switchOnce(f, tool, mode);
}
