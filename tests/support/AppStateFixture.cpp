/*
 * Runs an AppState over fakes for the state tests: shell-script fakes of the claude, codex and agy
 * tools, an HTTP server answering usage and token grants, keychains and a fake Claude desktop
 * whose quits and launches can be held. Tests seed accounts, logins and answers into the fixture's
 * folders and defaults, then call makeState, which builds the state from services() and waits
 * until its startup flows are done. Holds are files in a tool's state folder that the prologue of
 * every tool run checks, so a flow can be paused inside a real tool call and its busy flags
 * checked. endHeld lets every kind of hold go at once and waits for the held flows, and the
 * destructor calls it before the state is destroyed.
 */
#include "AppStateFixture.h"

#include "FakeCodexLogin.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "platform/Paths.h"
#include "state/SettingsIdentity.h"
#include "state/StateHelpers.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <utility>

namespace vondrel::test {

namespace {
// Like the real tool on Linux: every command reads and writes the login of its config folder
// alone, CLAUDE_CONFIG_DIR when set (its .credentials.json and .claude.json), else ~/.claude
// and ~/.claude.json; hooks see them as $cfg and $state. `auth status` reads them (exit 1 and
// loggedIn false without a credential).
const char* const claudeConfig = R"SH(
if [ -n "$CLAUDE_CONFIG_DIR" ]; then cfg=$CLAUDE_CONFIG_DIR; state=$CLAUDE_CONFIG_DIR/.claude.json
else cfg=$HOME/.claude; state=$HOME/.claude.json; fi
export cfg state
# `auth status` reads these; with status-reads-at-start, a copy taken before any hold, so a
# held run answers with the login that was live when it started.
statefile=$state; credfile=$cfg/.credentials.json
if [ "$1 $2" = "auth status" ] && [ -f "$FAKE_DIR/status-reads-at-start" ]; then
  snap="$FAKE_DIR/status-snapshot.$$"; mkdir -p "$snap"; rm -f "$snap"/*
  cp "$state" "$snap/state" 2>/dev/null; cp "$cfg/.credentials.json" "$snap/credentials" 2>/dev/null
  statefile=$snap/state; credfile=$snap/credentials
fi
if [ "$1 $2" = "auth login" ]; then
  # At once, before the browser: housekeeping keys into .claude.json, its login kept.
  mkdir -p "$cfg"
  if [ ! -f "$state" ]; then printf '{\n  "firstStartTime": "2026-01-01T00:00:00.000Z",\n  "userID": "fake-user"\n}\n' > "$state"
  elif ! grep -q '"userID"' "$state"; then sed '1s/{/{ "userID": "fake-user",/' "$state" > "$state.tmp" && mv "$state.tmp" "$state"; fi
fi
)SH";

// Dispatches on the first two arguments, so `--version` alone arrives as "--version " with a
// trailing space. It reads $cfg, $state, $credfile and $statefile, which claudeConfig sets when it
// runs ahead of the hold prologue.
const char* const claudeScript = R"SH(
case "$1 $2" in
  "auth status")
    if [ -f "$FAKE_DIR/status-hook" ]; then sh "$FAKE_DIR/status-hook"; fi
    if [ -f "$FAKE_DIR/status" ]; then cat "$FAKE_DIR/status"; exit "$(cat "$FAKE_DIR/status-exit" 2>/dev/null || echo 0)"; fi
    if [ ! -s "$credfile" ]; then
      printf '{\n  "loggedIn": false,\n  "authMethod": "none",\n  "apiProvider": "firstParty",\n  "configDirectory": "%s"\n}\n' "$cfg"; exit 1
    fi
    email=$(sed -n 's/.*"emailAddress": *"\([^"]*\)".*/\1/p' "$statefile" 2>/dev/null | head -n 1)
    printf '{\n  "loggedIn": true,\n  "authMethod": "claude.ai",\n  "apiProvider": "firstParty",\n  "email": "%s",\n  "subscriptionType": "max",\n  "configDirectory": "%s"\n}\n' "$email" "$cfg"
    ;;
  "--version ")
    if [ -f "$FAKE_DIR/absent" ]; then exit 127; fi
    echo "2.1.346 (Claude Code)" ;;
  "auth login")
    if [ -f "$FAKE_DIR/login-hook" ]; then sh "$FAKE_DIR/login-hook"; exit $?; fi
    exit 0 ;;
  *) exit 2 ;;
esac
)SH";

// The task is dropped without being awaited, so the refresh goes on while the caller goes on to
// wait for a hold.
QCoro::Task<void> runUnawaited(AppState& state)
{
    co_await state.refreshData();
}

// Turns a flow of any result type into a Task<void> so that every held flow can sit in the one
// list m_heldFlows.
template <typename T> QCoro::Task<void> ending(QCoro::Task<T> flow)
{
    co_await flow;
}

// Hex of the command's UTF-8 keeps spaces out of the file name, e.g. "login" gives
// "hold.6c6f67696e" in the tool's state folder, which the prologue scans as $FAKE_DIR.
QString holdFile(const FakeTool& tool, const QString& command)
{
    return tool.stateDir() + QStringLiteral("/hold.") + QString::fromLatin1(command.toUtf8().toHex());
}
} // namespace

// ---- Fakes ------------------------------------------------------------------------------------

// Copies: co_return of a member would move it out (README, "Writing coroutines").
QCoro::Task<std::optional<QString>> FakeClaudeDesktop::installedAppURL()
{
    const std::optional<QString> url = installed;
    co_return url;
}

QCoro::Task<QString> FakeClaudeDesktop::notInstalledReason()
{
    const QString why = notInstalledWhy;
    co_return why;
}

QCoro::Task<QList<ClaudeDesktopInstance>> FakeClaudeDesktop::runningInstances()
{
    const QList<ClaudeDesktopInstance> instances = running;
    co_return instances;
}

QCoro::Task<bool> FakeClaudeDesktop::quit(ClaudeDesktopInstance instance, std::chrono::milliseconds)
{
    // Every asked quit is recorded, held or not; the timeout argument is ignored.
    quitsAsked.append(instance);
    // While held, each quit waits on a promise of its own that only closeAskedQuits finishes; the
    // instance stays in `running` until then.
    if (m_holdingQuits) {
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        m_quitGates.append(gate);
        quitHeld = true;
        QFuture<void> closed = gate->future();
        co_await closed;
    }
    // Removes the instance only after any gate has opened, so runningInstances still lists it
    // while the quit is held.
    running.removeAll(instance);
    co_return true;
}

void FakeClaudeDesktop::holdQuits()
{
    // Affects quits asked from now on; quits already waiting are not touched.
    m_holdingQuits = true;
}

void FakeClaudeDesktop::releaseQuits()
{
    // Cleared before the gates are finished, so a quit asked while the held ones resume does not
    // wait again.
    m_holdingQuits = false;
    closeAskedQuits();
}

// Opens the gates of the quits asked so far but keeps holding on, so quits asked later still wait.
void FakeClaudeDesktop::closeAskedQuits()
{
    quitHeld = false;
    // The list is swapped out before any gate is finished, so gates added while these resume stay
    // for the next call.
    for (const std::shared_ptr<QPromise<void>>& gate : std::exchange(m_quitGates, {}))
        gate->finish();
}

QCoro::Task<void> FakeClaudeDesktop::launch(QString appURL, QStringList arguments)
{
    // Polls every 20 ms until the file exists; clearing the path afterwards makes the hold apply
    // to one launch only.
    if (!holdLaunchUntil.isEmpty()) {
        launchHeld = true;
        while (!QFile::exists(holdLaunchUntil)) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
            co_await pause;
        }
        launchHeld = false;
        holdLaunchUntil.clear();
    }
    // Records the app URL followed by its arguments, after any hold, so a held launch is not
    // listed yet.
    launches.append(QStringList{appURL} + arguments);
}

// ---- Fixture ----------------------------------------------------------------------------------

AppStateFixture::AppStateFixture() : m_tokenAnswer(HttpResponse::json(R"({"error":"invalid_grant"})", 400))
{
    // The claude fake gets claudeConfig as its first part, so $cfg and the status snapshot are set
    // up before the hold prologue can stop the run.
    installToolBody(claude, QString::fromUtf8(claudeScript), QString::fromUtf8(claudeConfig));
    // `codex login` logs out the login of its CODEX_HOME at once, as the real one does.
    installToolBody(codex, QStringLiteral("exit 0"),
                    QStringLiteral("if [ \"$1\" = login ]; then\n") + codexLoginLogsOut() +
                        QStringLiteral("fi\n"));
    installToolBody(agy, QStringLiteral("exit 0"));

    // Usage requests are answered by the bearer token set with setUsage, every other POST counts
    // as a token grant, and anything else gets 404.
    server.setHandler([this](const HttpRequest& request) {
        if (request.target.contains("/api/oauth/usage")) {
            const QByteArray bearer = request.header("Authorization");
            // Strips the 7-character "Bearer " prefix, e.g. "Bearer tok-a" gives "tok-a".
            const QString token = QString::fromUtf8(bearer.mid(int(qstrlen("Bearer "))));
            return m_usage.value(token, HttpResponse::json(R"({"error":"unknown token"})", 404));
        }
        if (request.method == "POST")
            return grantAnswer(request);
        return HttpResponse::json("{}", 404);
    });

    // Shared with services(), so a test's changes to the fake reach the ClaudeDesktopService the
    // state holds.
    claudeDesktop = std::make_shared<FakeClaudeDesktop>();
    widgetChannel =
        WidgetChannel{QStringLiteral("group.test.vondrel"), home.filePath(QStringLiteral("widget"))};
}

AppStateFixture::~AppStateFixture()
{
    // Lets held tool runs, keychain reads and writes and desktop launches go before the state is
    // waited on, since destroyState waits for its flows.
    endHeld();
    destroyState();
}

void AppStateFixture::installToolBody(FakeTool& tool, const QString& body, const QString& first)
{
    // One release file serves the holds of every tool, so release() frees all held runs at once.
    const QString releasePath = home.filePath(QStringLiteral("hold-release"));
    // For each hold file whose text starts the run's arguments, the run writes its pid to .tmp and
    // renames it to .started, so .started never appears without the pid, then sleeps until the
    // release file exists. With .once, only the run that wins the rename to .taken waits.
    const QString prologue = QStringLiteral(R"SH(
for f in "$FAKE_DIR"/hold.*; do
  case "$f" in *.started|*.tmp|*.once|*.taken) continue ;; esac
  [ -f "$f" ] || continue
  cmd=$(cat "$f")
  case "$*" in
    "$cmd"*)
      # A hold of the first run alone: the run that takes it waits, later ones go on.
      if [ -f "$f.once" ] && ! mv "$f" "$f.taken" 2>/dev/null; then continue; fi
      echo $$ > "$f.tmp"; mv "$f.tmp" "$f.started"; while [ ! -f '%1' ]; do sleep 0.05; done ;;
  esac
done
)SH")
                                 .arg(releasePath);
    // Order matters: `first` runs before any hold can stop the run, `body` only after the holds
    // are let go.
    tool.setBody(first + prologue + body);
}

Account AppStateFixture::claudeAccount(const QString& email, bool isActive)
{
    Account account;
    // A fresh random id each time, so two accounts made with the same email are still different
    // accounts.
    account.id = QUuid::createUuid();
    account.email = email;
    account.displayName = email;
    account.provider = AIProviderType::claudeCode;
    account.isActive = isActive;
    return account;
}

Account AppStateFixture::codexAccount(const QString& email, bool isActive)
{
    Account account = claudeAccount(email, isActive);
    account.provider = AIProviderType::codex;
    account.providerAccountId = QStringLiteral("user-") + email + QStringLiteral(":acct-") + email;
    return account;
}

Account AppStateFixture::antigravityAccount(const QString& email, bool isActive)
{
    Account account = claudeAccount(email, isActive);
    account.provider = AIProviderType::antigravity;
    account.providerAccountId = email.toLower();
    return account;
}

void AppStateFixture::seedAccounts(const QList<Account>& accounts)
{
    // Only written to the defaults; it has to come before makeState for the new state to start
    // with these accounts.
    defaults->setValue(AppState::accountsKey, encodeAccounts(accounts));
}

void AppStateFixture::seedProfiles(const QList<Profile>& profiles, const std::optional<QUuid>& activeId)
{
    defaults->setValue(AppState::profilesKey, encodeProfiles(profiles));
    // Without an id, any active profile id already in the defaults is left as it was.
    if (activeId)
        defaults->setValue(AppState::activeProfileIdKey, json::uuidText(*activeId));
}

QString AppStateFixture::credential(const QString& accessToken, const QString& refreshToken)
{
    // Without a refresh token one is derived from the access token, e.g. "tok-1" gives
    // "rt-secret-tok-1".
    const QJsonObject oauth{
        {"accessToken", accessToken},
        {"refreshToken", refreshToken.isEmpty() ? "rt-secret-" + accessToken : refreshToken},
        {"expiresAt", 1893456000000LL},
        {"scopes", QJsonArray{"user:inference"}}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"claudeAiOauth", oauth}}).toJson(QJsonDocument::Compact));
}

void AppStateFixture::setLiveClaudeLogin(const QString& email, const QString& accessToken)
{
    // Writes the default locations the fake claude reads when CLAUDE_CONFIG_DIR is unset:
    // $HOME/.claude/.credentials.json and $HOME/.claude.json.
    home.writeFile(QStringLiteral(".claude/.credentials.json"), credential(accessToken).toUtf8());
    const QJsonObject oauth{{"emailAddress", email}, {"accountUuid", QStringLiteral("uuid-") + email}};
    home.writeFile(QStringLiteral(".claude.json"),
                   QJsonDocument(QJsonObject{{"numStartups", 3}, {"oauthAccount", oauth}}).toJson());
}

void AppStateFixture::clearLiveClaudeLogin()
{
    // Only the credential goes; .claude.json keeps its email, while `auth status` reports loggedIn
    // false and exits 1 because the credential file is missing.
    QFile::remove(home.filePath(QStringLiteral(".claude/.credentials.json")));
}

bool AppStateFixture::storeBackup(const Account& account, const QString& accessToken,
                                  const QString& refreshToken)
{
    const QJsonObject oauth{{"emailAddress", account.email},
                            {"accountUuid", QStringLiteral("uuid-") + account.email}};
    // Keyed by the account's id text, with the same "uuid-<email>" account uuid that
    // setLiveClaudeLogin writes.
    return keychainService.saveAccountBackup(credential(accessToken, refreshToken), oauth,
                                             json::uuidText(account.id));
}

void AppStateFixture::setClaudeStatus(const QByteArray& output, int exitCode)
{
    // Overrides what `auth status` prints; the script falls back to exit 0 when status-exit is
    // missing, and any status hook still runs first.
    QFile status(claude.stateDir() + QStringLiteral("/status"));
    if (status.open(QIODevice::WriteOnly))
        status.write(output);
    QFile code(claude.stateDir() + QStringLiteral("/status-exit"));
    if (code.open(QIODevice::WriteOnly))
        code.write(QByteArray::number(exitCode));
}

void AppStateFixture::statusReadsAtStart()
{
    // With this flag, `auth status` copies both files into a folder named by its pid before the
    // hold prologue, so a held run answers with the login that was live when it started.
    QFile flag(claude.stateDir() + QStringLiteral("/status-reads-at-start"));
    if (flag.open(QIODevice::WriteOnly))
        flag.close();
}

void AppStateFixture::setClaudeStatusHook(const QByteArray& shellCode)
{
    QFile hook(claude.stateDir() + QStringLiteral("/status-hook"));
    if (hook.open(QIODevice::WriteOnly))
        hook.write(shellCode);
}

void AppStateFixture::setClaudeLoginHook(const QByteArray& shellCode)
{
    QFile hook(claude.stateDir() + QStringLiteral("/login-hook"));
    if (hook.open(QIODevice::WriteOnly))
        hook.write(shellCode);
}

void AppStateFixture::setLoginResult(const QString& email, const QString& accessToken)
{
    const QString dir = claude.stateDir();
    QFile credentials(dir + QStringLiteral("/login-credentials.json"));
    if (credentials.open(QIODevice::WriteOnly))
        credentials.write(credential(accessToken).toUtf8());
    const QJsonObject oauth{{"emailAddress", email}, {"accountUuid", QStringLiteral("uuid-") + email}};
    QFile account(dir + QStringLiteral("/login-claude.json"));
    if (account.open(QIODevice::WriteOnly))
        account.write(QJsonDocument(QJsonObject{{"numStartups", 3}, {"oauthAccount", oauth}}).toJson());
    // The hook copies the prepared files into the run's $cfg and $state, and its exit status
    // becomes the login's; it replaces any earlier login hook.
    setClaudeLoginHook(R"SH(cp "$FAKE_DIR/login-credentials.json" "$cfg/.credentials.json"
cp "$FAKE_DIR/login-claude.json" "$state"
)SH");
}

void AppStateFixture::setClaudeAbsent()
{
    // Makes `claude --version` exit 127, the shell's code for a command not found.
    QFile absent(claude.stateDir() + QStringLiteral("/absent"));
    if (absent.open(QIODevice::WriteOnly))
        absent.close();
}

void AppStateFixture::setAgyAnswer(const QByteArray& stdoutText, int exitCode, const QByteArray& stderrText)
{
    agy.respond(stdoutText, exitCode, stderrText); // writes the answer where the body reads it
    // The body is reinstalled with the exit code written into it, e.g. 3 gives "exit 3"; the hold
    // prologue is kept.
    installToolBody(agy, QStringLiteral("cat \"$FAKE_DIR/stdout\"\ncat \"$FAKE_DIR/stderr\" >&2\nexit %1")
                             .arg(exitCode));
}

void AppStateFixture::setUsage(const QString& accessToken, const HttpResponse& response)
{
    m_usage.insert(accessToken, response);
}

HttpResponse AppStateFixture::usageJson(double session, double weekly)
{
    const QJsonObject body{
        {"five_hour", QJsonObject{{"utilization", session}, {"resets_at", "2026-03-10T15:00:00Z"}}},
        {"seven_day", QJsonObject{{"utilization", weekly}, {"resets_at", "2026-03-14T12:00:00Z"}}}};
    return HttpResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void AppStateFixture::setTokenAnswer(const HttpResponse& response)
{
    // Used by grantAnswer for every grant until spendRefreshTokensOnce has been called.
    m_tokenAnswer = response;
}

void AppStateFixture::spendRefreshTokensOnce(const QHash<QString, QString>& renewals)
{
    // Maps each refresh token to the access token its one renewal gives; from here on
    // m_tokenAnswer is no longer used.
    m_renewals = renewals;
}

std::shared_ptr<HttpGate> AppStateFixture::holdNextRenewal()
{
    // grantAnswer moves this gate onto the next renewed answer and clears it, so only one answer
    // carries it.
    m_renewalGate = std::make_shared<HttpGate>();
    return m_renewalGate;
}

std::shared_ptr<HttpGate> AppStateFixture::holdNextReuse()
{
    m_reuseGate = std::make_shared<HttpGate>();
    return m_reuseGate;
}

// Example with renewals {"rt-a": "tok-a2"}: the first grant of "rt-a" answers access "tok-a2",
// refresh "rt-tok-a2" and expires_in 3600; a second grant of "rt-a", or any unlisted token, gets
// 400 invalid_grant.
HttpResponse AppStateFixture::grantAnswer(const HttpRequest& request)
{
    // Counted before any branch, so refused grants count too.
    ++m_grants;
    if (!m_renewals)
        return m_tokenAnswer;
    const QString refresh =
        QJsonDocument::fromJson(request.body).object().value(QStringLiteral("refresh_token")).toString();
    // Checked before the insert below; the token is marked spent whether or not this grant
    // succeeds.
    const bool fresh = m_renewals->contains(refresh) && !m_spentRefreshTokens.contains(refresh);
    m_spentRefreshTokens.insert(refresh);
    if (!fresh) {
        HttpResponse refused = HttpResponse::json(R"({"error":"invalid_grant"})", 400);
        // The reuse gate goes on the first refused answer only and is cleared with it.
        refused.gate = std::exchange(m_reuseGate, nullptr);
        return refused;
    }
    const QString access = m_renewals->value(refresh);
    HttpResponse renewed = HttpResponse::json(
        QJsonDocument(QJsonObject{{"access_token", access},
                                  {"refresh_token", QStringLiteral("rt-") + access},
                                  {"expires_in", 3600}})
            .toJson(QJsonDocument::Compact));
    renewed.gate = std::exchange(m_renewalGate, nullptr);
    return renewed;
}

QStringList AppStateFixture::usageRequestTokens() const
{
    QStringList tokens;
    for (const HttpRequest& request : server.requests()) {
        // Tokens in request order, repeats kept, so a test can see how often each login was
        // polled.
        if (request.target.contains("/api/oauth/usage"))
            tokens.append(QString::fromUtf8(request.header("Authorization").mid(int(qstrlen("Bearer ")))));
    }
    return tokens;
}

AppState::Services AppStateFixture::services()
{
    // Dereferences the claude, parse-cache, codex and antigravity services, which must exist here;
    // a replaced codexService, as from useCodexDesktop, is taken up by the next makeState.
    return AppState::Services{*claudeService,
                              keychainService,
                              claudeBackups,
                              statsParser,
                              *parseCache,
                              *codexService,
                              *antigravityService,
                              clock,
                              ClaudeDesktopService(claudeDesktop, Paths::applicationSupportDir()),
                              widgetChannel};
}

std::unique_ptr<UsagePoller> AppStateFixture::makeLonePoller(const AccountStore& store,
                                                             UsagePoller::ClaudeState& claude,
                                                             UsageParking& parking, int* published)
{
    // Each hook call adds one to *published when the caller passed a counter.
    const auto count = [published] {
        if (published)
            ++*published;
    };
    UsagePoller::Hooks hooks;
    // The hooks write into the caller's ClaudeState by reference, so it must outlive the poller.
    hooks.setUsage = [&claude, count](const QUuid& id, const std::optional<UsageAPIResponse>& usage) {
        count();
        claude.usage = state::withEntry(claude.usage, id, usage);
    };
    hooks.setSampledAt = [&claude, count](const QUuid& id, const std::optional<QDateTime>& time) {
        count();
        claude.sampledAt = state::withEntry(claude.sampledAt, id, time);
    };
    hooks.setError = [&claude, count](const QUuid& id, const std::optional<UsageErrorState>& error) {
        count();
        claude.errors = state::withEntry(claude.errors, id, error);
    };
    // A poller of its own, not the state's, reading `store` and writing only through these hooks.
    return std::make_unique<UsagePoller>(*claudeService, claudeBackups, clock, store, claude, parking,
                                         std::move(hooks));
}

QString AppStateFixture::ownSettings(const QString& path)
{
    // A fresh identity each call, written both beside the settings file and into those settings.
    const QString identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString file = path.isEmpty() ? defaults->path() : path;
    const QString folder = QFileInfo(file).absolutePath();
    // The folder is made first, since canonicalFilePath below is empty for a path that does not
    // exist.
    QDir().mkpath(folder);
    QFile beside(QDir(folder).filePath(vondrel::state::SettingsIdentity::fileName));
    // Returns no identity when the file beside the settings cannot be written; the settings are
    // then left as they were.
    if (!beside.open(QIODevice::WriteOnly))
        return {};
    beside.write(
        QJsonDocument(QJsonObject{{"identity", identity}, {"folder", QFileInfo(folder).canonicalFilePath()}})
            .toJson());
    beside.close();
    // For other settings, only that file gets the key; the fixture's own owner mark and stores
    // stay as they were.
    if (!path.isEmpty()) {
        UserDefaults(path).setValue(vondrel::state::SettingsIdentity::key, identity);
        return identity;
    }
    defaults->setValue(vondrel::state::SettingsIdentity::key, identity);
    copyOwner = identity;
    copyOwnerMark = vondrel::state::SettingsIdentity::owner(*defaults);
    // All three stores get the mark, so the copies they write from now on name these settings as
    // their owner.
    keychainService.setCopyOwner(copyOwnerMark);
    codexStore.setCopyOwner(copyOwnerMark);
    antigravityService->setCopyOwner(copyOwnerMark);
    return identity;
}

AppState& AppStateFixture::makeState()
{
    // Only one state exists at a time; the old one's flows finish before it goes.
    destroyState();
    state = std::make_unique<AppState>(services(), *defaults);
    waitForFlows();
    return *state;
}

AppState& AppStateFixture::makeStateOver(const QString& defaultsPath)
{
    destroyState();
    // The old state is gone before these defaults replace the previous ones, which the fixture
    // keeps until the next call.
    m_otherDefaults = std::make_unique<UserDefaults>(defaultsPath);
    state = std::make_unique<AppState>(services(), *m_otherDefaults);
    waitForFlows();
    return *state;
}

void AppStateFixture::destroyState()
{
    if (!state)
        return;
    // Lets running flows end before the state is destroyed under them.
    waitForFlows();
    state.reset();
}

bool AppStateFixture::waitForFlows(int timeoutMs)
{
    if (!state)
        return true;
    // False on timeout; a state counts as idle only with no launched flow and no refresh running.
    return QTest::qWaitFor([this] { return state->launchedFlowsRunning() == 0 && !state->isRefreshing(); },
                           timeoutMs);
}

void AppStateFixture::holdTool(const FakeTool& tool, const QString& command, bool firstRunOnly)
{
    // An earlier release would free the new hold at once, so it is removed first.
    QFile::remove(home.filePath(QStringLiteral("hold-release")));
    const QString path = holdFile(tool, command);
    // What an earlier hold of the command left.
    for (const char* const suffix : {".started", ".taken", ".once"})
        QFile::remove(path + QLatin1String(suffix));
    // The .once mark is written before the hold file, so no run can take the hold as a plain one
    // in between.
    if (firstRunOnly) {
        QFile once(path + QStringLiteral(".once"));
        if (once.open(QIODevice::WriteOnly))
            once.close();
    }
    // Written last, because the prologue only acts on the hold file itself.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(command.toUtf8());
}

void AppStateFixture::release()
{
    QFile file(home.filePath(QStringLiteral("hold-release")));
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

bool AppStateFixture::isHeld(const FakeTool& tool, const QString& command) const
{
    // True once a run has reached the hold, including after it was released and went on.
    return QFile::exists(holdFile(tool, command) + QStringLiteral(".started"));
}

qint64 AppStateFixture::heldPid(const FakeTool& tool, const QString& command) const
{
    QFile file(holdFile(tool, command) + QStringLiteral(".started"));
    // After isHeld the pid is complete, since .started only appears by rename; 0 when no run has
    // reached the hold.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

bool AppStateFixture::startHeldCycle()
{
    holdTool(claude, QStringLiteral("--version"));
    // Needs a state; waits up to 20 s for the refresh's `claude --version` run to reach the hold.
    runUnawaited(*state);
    return QTest::qWaitFor([this] { return isHeld(claude, QStringLiteral("--version")); }, 20000);
}

// ---- Busy flags raised by real flows -----------------------------------------------------

bool AppStateFixture::startHeldClaudeLogin()
{
    // Refreshes first when the state has not found claude yet, and gives up when that refresh
    // fails.
    if (!state->claudeAvailable() && !run(state->refreshData()))
        return false;
    holdTool(claude, QStringLiteral("auth login"));
    m_heldFlows.push_back(ending(state->loginNewAccount()));
    return QTest::qWaitFor(
        [this] { return state->isLoggingIn() && isHeld(claude, QStringLiteral("auth login")); }, 20000);
}

bool AppStateFixture::startHeldCodexSignIn()
{
    // The logout part runs before the hold prologue, so the live login is already logged out while
    // the run is held.
    holdTool(codex, QStringLiteral("login"));
    m_heldFlows.push_back(ending(state->loginNewCodexAccount()));
    return QTest::qWaitFor(
        [this] { return state->isLoggingInCodex() && isHeld(codex, QStringLiteral("login")); }, 20000);
}

bool AppStateFixture::startHeldAntigravitySignIn()
{
    // No tool is held here: counting the terminals opened before the flow starts lets the wait see
    // the one it opens.
    const int opened = terminal.opened.size();
    m_heldFlows.push_back(ending(state->loginNewAntigravityAccount()));
    return QTest::qWaitFor(
        [this, opened] { return state->isLoggingInAntigravity() && terminal.opened.size() > opened; }, 20000);
}

bool AppStateFixture::startHeldSwitch(const Account& target)
{
    if (target.provider == AIProviderType::antigravity) {
        // An Antigravity switch is held at its write to the live keychain; Codex and Claude
        // switches are held at a keychain read.
        liveKeychain.holdWrites();
        m_heldFlows.push_back(ending(state->switchAntigravity(target, false)));
        return QTest::qWaitFor([this] { return state->isSwitching() && liveKeychain.hasHeldWrite(); }, 20000);
    }
    keychain.holdReads();
    if (target.provider == AIProviderType::codex)
        m_heldFlows.push_back(ending(state->switchCodex(target, false)));
    else
        m_heldFlows.push_back(ending(state->switchClaude(target, false)));
    return QTest::qWaitFor([this] { return state->isSwitching() && keychain.hasHeldRead(); }, 20000);
}

bool AppStateFixture::startHeldProfileActivation(const std::optional<Profile>& profile)
{
    liveKeychain.holdWrites();
    m_heldFlows.push_back(ending(state->activateProfile(profile)));
    return QTest::qWaitFor([this] { return state->isSwitchingProfile() && liveKeychain.hasHeldWrite(); },
                           20000);
}

bool AppStateFixture::endHeld()
{
    if (state) {
        if (state->isLoggingInCodex())
            state->cancelCodexLogin();
        if (state->isLoggingInAntigravity())
            state->cancelAntigravityLogin();
    }
    // Logins waiting on a user's sign-in are cancelled first; then file holds, keychain reads and
    // keychain writes are let go.
    release();
    keychain.releaseReads();
    liveKeychain.releaseWrites();
    // Bounded, so a flow that never ends fails the test here rather than hanging it; such a
    // flow stays held for the destructor.
    const bool ended = QTest::qWaitFor(
        [this] {
            // Waits for every held flow, not just the first one to end.
            return std::all_of(m_heldFlows.cbegin(), m_heldFlows.cend(),
                               [](const QCoro::Task<void>& flow) { return flow.isReady(); });
        },
        20000);
    // On timeout the flows stay in m_heldFlows, so the destructor's call tries again.
    if (!ended)
        return false;
    m_heldFlows.clear();
    return waitForFlows();
}

// ---- Holding the switch flag alone -------------------------------------------------------

bool AppStateFixture::startHeldDesktopOpening()
{
    // The app counts as installed only until the opening has looked it up, so later
    // switches do not follow it.
    const std::optional<QString> installed = claudeDesktop->installed;
    // The app counts as installed only until the opening has started, then the earlier value comes
    // back.
    claudeDesktop->installed = QStringLiteral("/opt/Claude/claude");
    QFile::remove(home.filePath(QStringLiteral("hold-release")));
    // The launch waits for the same file that release() writes, so endHeld lets it go too.
    claudeDesktop->holdLaunchUntil = home.filePath(QStringLiteral("hold-release"));
    Account account = claudeAccount(QStringLiteral("desktop@example.com"));
    account.claudeDesktopDataDir = QStringLiteral("Claude-held");
    m_heldFlows.push_back(state->openClaudeDesktop(account));
    const bool held =
        QTest::qWaitFor([this] { return state->isSwitching() && claudeDesktop->launchHeld; }, 20000);
    claudeDesktop->installed = installed;
    return held;
}

} // namespace vondrel::test
