/*
 * Drives the application state's Codex flows (the usage refresh cycle, account switching, and
 * sign-in, import and adoption) against a scripted fake tool, a fake HTTP server, a fake keychain
 * and a controllable clock. Each slot builds its own AppStateFixture and seeds accounts, stored
 * logins and the tool's auth.json. It then usually creates the AppState, runs its coroutines
 * through the fixture's run, and checks flags, banners, stored and live tokens and the log text.
 * Races are staged with gates: held HTTP answers, held keychain reads, and held switches or
 * logins, each released at a point the test chooses. The anonymous-namespace helpers supply a
 * service that finds no tool, a desktop app that cannot reopen, a live daemon process and shell
 * bodies for the fake tool.
 */
#include "AppStateFixture.h"
#include "FailingSaves.h"
#include "FakeCodexLogin.h"
#include "HostileFile.h"
#include "ProcessListed.h"
#include "ToolLogins.h"

#include "codex/CodexServiceError.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"
#include "platform/SignInJournal.h"
#include "platform/UserDefaults.h"

#include <QProcess>
#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;
using namespace std::chrono_literals;

namespace {

// A Codex service that finds no codex executable anywhere.
std::unique_ptr<CodexService> serviceWithoutTool(AppStateFixture& f)
{
    // Only the login shell is filled in. Together with the executable path below, which names a
    // file the fixture never creates, nothing leads to a codex executable.
    CodexToolLocations none;
    none.loginShell = f.shell.path();
    return std::make_unique<CodexService>(f.codexStore, f.endpoints, f.home.filePath("nowhere/codex"), none,
                                          &f.clock);
}

// A desktop app that quits when asked and cannot be opened again.
class StubbornDesktop : public CodexDesktopControlling {
public:
    // The apps a switch sees running. Tests fill it before a switch, and quit() empties it, so a
    // later switch needs it refilled.
    QList<CodexDesktopApp> apps;
    QCoro::Task<QList<CodexDesktopApp>> runningApps() override { co_return apps; }
    QCoro::Task<void> quit(QList<CodexDesktopApp>) override
    {
        // Clearing the list makes any later runningApps() call answer with nothing left, so the
        // quit looks complete.
        apps.clear();
        co_return;
    }
    QCoro::Task<bool> embeddedServerRunning() override { co_return false; }
    // Every reopen fails with this text. The reopen banner in appServerAndReopenTextsAreBothTold
    // ends with it.
    QCoro::Task<std::optional<QString>> reopen(CodexDesktopApp) override { co_return QString("no display"); }
};

// The tool's app-server daemon: a process whose command line names it, in the pid file.
struct RunningDaemon {
    // Owned by the struct: the destructor kills and reaps it, so the pid named in the pid file is
    // gone once the struct is.
    QProcess process;
    explicit RunningDaemon(AppStateFixture& f)
    {
        // The fake app is started with the argument app-server, so its command line carries that
        // word.
        process.start(VONDREL_FAKE_APP, {"app-server"});
        process.waitForStarted();
        // Waits until the process is listed with that command line before the pid file points at
        // it, so no reader of the file meets a pid that is not yet visible.
        waitUntilListed(process.processId(), VONDREL_FAKE_APP);
        // Writes the pid as a JSON object. The fake tool's stop branch strips every non-digit from
        // this file to get the number back.
        f.home.writeFile(".codex/app-server-daemon/daemon.pid",
                         R"({"pid": )" + QByteArray::number(process.processId()) + "}");
    }
    ~RunningDaemon()
    {
        // Kill and wait so no daemon outlives its test. waitForFinished also reaps the child,
        // ending any zombie entry left behind.
        process.kill();
        process.waitForFinished();
    }
};

// `codex app-server daemon stop` ends the daemon and returns once it has exited, as the
// real one does; `start` fails.
void daemonControl(AppStateFixture& f)
{
    // The stop branch reads the pid file, signals the process, then polls every 10 ms until /proc
    // has no entry or the stat line shows state Z. The daemon is the test process's own child, so
    // it stays a zombie until QProcess reaps it, and waiting only for /proc to vanish would never
    // end. Every other argument list, start included, exits with status 1.
    f.codex.setBody(R"SH(
case "$*" in
  "app-server daemon stop")
    pid=$(sed 's/[^0-9]//g' "$HOME/.codex/app-server-daemon/daemon.pid")
    kill "$pid"
    while [ -e "/proc/$pid" ] && ! grep -q ') Z' "/proc/$pid/stat" 2>/dev/null; do sleep 0.01; done
    exit 0 ;;
  "app-server daemon start") echo "port in use" >&2; exit 1 ;;
esac
exit 1
)SH");
}

// `codex login` logs out the login of its CODEX_HOME as the real one does, then leaves the login
// in $FAKE_DIR/next as the new auth.json there (or waits to be cancelled when there is none).
void loginWrites(AppStateFixture& f, const std::optional<QJsonObject>& login)
{
    // With no login given, no next file is written, so the script takes its waiting branch and the
    // sign-in hangs until it is cancelled.
    if (login) {
        QFile next(f.codex.stateDir() + "/next");
        // On failure, QVERIFY returns only from this helper, not from the calling test; QtTest
        // still records the failure.
        QVERIFY(next.open(QIODevice::WriteOnly | QIODevice::Truncate));
        next.write(QJsonDocument(*login).toJson());
    }
    // The login branch first runs the shared log-out snippet. It then copies next into auth.json
    // under CODEX_HOME, or under ~/.codex when CODEX_HOME is unset. With no next file, it touches
    // waiting and sleeps in a loop; tests poll for that file to know the tool is held.
    f.codex.setBody("case \"$1\" in\n  login)\n" + codexLoginLogsOut() + R"SH(
    if [ -f "$FAKE_DIR/next" ]; then mkdir -p "${CODEX_HOME:-$HOME/.codex}"; cp "$FAKE_DIR/next" "${CODEX_HOME:-$HOME/.codex}/auth.json"; exit 0; fi
    touch "$FAKE_DIR/waiting"; while :; do sleep 0.05; done ;;
esac
exit 1
)SH");
}

} // namespace

// Each slot builds its own fixture, so no slot depends on another's files, keychain or clock.
// QtTest runs each _data slot first and then the matching test once per row.
class TestCodexFlows : public QObject {
    Q_OBJECT

private slots:
    // ---- Refresh step ----

    void cycleWithoutAccountsOnlyReadsTheStatus()
    {
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        setCodexLive(f, codexLogin("a@example.com", "tok-a"));
        AppState& state = f.makeState();

        // With no accounts, the cycle still asks the tool for its status but has nobody to poll.
        // The usage server's token log stays empty and the fetch cursor never leaves 0.
        QVERIFY(f.run(state.refreshData()));
        QVERIFY(state.codexAvailable());
        QCOMPARE(state.runningCodexSessions(), 0);
        QVERIFY(!state.codexAppServerRunning());
        QVERIFY(!state.codexDesktopRunning());
        QCOMPARE(state.codexFetchCursor(), 0);
        QVERIFY(CodexUsageServer::tokens(f).isEmpty());
        QVERIFY(state.accounts().isEmpty());
        // No sync line is logged: although a login is live in auth.json, there is no account to
        // match it against.
        QVERIFY(!f.home.logText().contains("[syncLiveCodex]"));
    }

    void missingToolStillSyncsAndPolls()
    {
        AppStateFixture f;
        // The service is replaced before makeState, so the state is built over a service that
        // finds no tool.
        f.codexService = serviceWithoutTool(f);
        CodexUsageServer server;
        server.install(f);
        const Account live = AppStateFixture::codexAccount("a@example.com", true);
        f.seedAccounts({live});
        setCodexLive(f, codexLogin("a@example.com", "tok-a"));
        server.set("tok-a", codexUsage(12.5, 40));
        AppState& state = f.makeState();

        // The cycle reports the tool missing, yet it still reads auth.json, polls with its token,
        // and records the reading with the fake clock's now as its sample time.
        QVERIFY(f.run(state.refreshData()));
        QVERIFY(!state.codexAvailable());
        QCOMPARE(CodexUsageServer::tokens(f), QStringList{"tok-a"});
        QCOMPARE(state.codexUsage().value(live.id).primary->usedPercent, 12.5);
        QCOMPARE(state.codexUsageSampledAt().value(live.id), f.clock.now());
        // The log prints both percentages with one decimal: 12.5 stays 12.5%, and 40 becomes
        // 40.0%.
        QVERIFY(f.home.logText().contains("[codexUsage] " + json::uuidText(live.id).toUtf8() +
                                          ": primary=12.5%, secondary=40.0%"));
    }

    void storedAccountsArePolledInTurnAfterTheLiveOne()
    {
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        const Account live = AppStateFixture::codexAccount("live@example.com", true);
        QList<Account> accounts{live};
        // Three stored accounts, each with its own login and token, appended after the live one.
        // The list order is therefore live, one, two, three.
        for (const QString name : {"one", "two", "three"}) {
            const Account stored = AppStateFixture::codexAccount(name + "@example.com");
            accounts.append(stored);
            QVERIFY(storeCodex(f, stored, codexLogin(stored.email, "tok-" + name)));
            server.set("tok-" + name, codexUsage(1, 2));
        }
        f.seedAccounts(accounts);
        setCodexLive(f, codexLogin(live.email, "tok-live"));
        server.set("tok-live", codexUsage(3, 4));
        AppState& state = f.makeState();

        // Each cycle polls the live account, then the stored account at the cursor, and advances
        // the cursor by one. Cycle 0 reads tok-one (cursor 0→1), cycle 1 reads tok-two, and cycle
        // 2 reads tok-three. Cycle 3 wraps to tok-one, since 3 mod 3 = 0, and leaves the cursor at
        // 4, so the cursor is kept unwrapped.
        for (int cycle = 0; cycle < 4; ++cycle)
            QVERIFY(f.run(state.refreshData()));
        QCOMPARE(CodexUsageServer::tokens(f), (QStringList{"tok-live", "tok-one", "tok-live", "tok-two",
                                                           "tok-live", "tok-three", "tok-live", "tok-one"}));
        QCOMPARE(state.codexFetchCursor(), 4);
        // At least four 1500 ms sleeps were recorded across the four cycles. The count is a lower
        // bound, so extra pauses do not fail it.
        QVERIFY(f.clock.sleeps().count(1500ms) >= 4);
    }

    void parkedLiveAccountIsSkipped()
    {
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        const Account live = AppStateFixture::codexAccount("live@example.com", true);
        const Account stored = AppStateFixture::codexAccount("stored@example.com");
        f.seedAccounts({live, stored});
        setCodexLive(f, codexLogin(live.email, "tok-live"));
        QVERIFY(storeCodex(f, stored, codexLogin(stored.email, "tok-stored")));
        server.set("tok-stored", codexUsage(5, 6));
        // The live account is refused for ten minutes.
        HttpResponse limited = HttpResponse::json("{}", 429);
        // The 429 carries its wait in the Retry-After header. 600 seconds puts the live account's
        // retry time past the clock's now.
        limited.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("600")));
        server.set("tok-live", limited);
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        QVERIFY(state.usageRetryNotBefore().value(live.id) > f.clock.now());
        // The first cycle already asked for tok-live and tok-stored. Counting from here isolates
        // the second cycle's requests.
        const qsizetype before = CodexUsageServer::tokens(f).size();

        QVERIFY(f.run(state.refreshData()));
        // Only tok-stored appears in the second cycle. The parked live account sends no request,
        // and with a single stored account the cursor always lands on it.
        QCOMPARE(CodexUsageServer::tokens(f).mid(before), QStringList{"tok-stored"});
    }

    void liveLoginsTheSyncLeavesAlone_data()
    {
        QTest::addColumn<QJsonObject>("login");
        // The only row is an API-key login, which names no account to match. The cycle must leave
        // the list and the live mark as they were.
        QTest::newRow("API key") << codexApiKeyLogin();
    }
    void liveLoginsTheSyncLeavesAlone()
    {
        QFETCH(QJsonObject, login);
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        const Account live = AppStateFixture::codexAccount("live@example.com", true);
        const Account other = AppStateFixture::codexAccount("other@example.com");
        f.seedAccounts({live, other});
        setCodexLive(f, login);
        AppState& state = f.makeState();
        const QList<Account> before = state.accounts();

        QVERIFY(f.run(state.refreshData()));
        // Accounts compare equal as whole values, so not even a live flag or a lastUsed changed.
        QCOMPARE(state.accounts(), before);
        QCOMPARE(state.activeCodexAccount()->id, live.id);
        QVERIFY(!f.home.logText().contains("[syncLiveCodex]"));
    }

    // A login made outside Vondrel: the previous account loses its live mark, nobody is polled
    // with the live tokens, and the login is published for the card.
    void unmanagedLiveLoginIsMarkedUnstored()
    {
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        const Account live = AppStateFixture::codexAccount("live@example.com", true);
        const Account other = AppStateFixture::codexAccount("other@example.com");
        f.seedAccounts({live, other});
        // Both accounts have stored logins, yet the live auth.json belongs to neither of them.
        QVERIFY(storeCodex(f, live, codexLogin(live.email, "tok-live")));
        QVERIFY(storeCodex(f, other, codexLogin(other.email, "tok-other")));
        setCodexLive(f, codexLogin("stranger@example.com", "tok-x"));
        server.set("tok-x", codexUsage(90, 95));
        server.set("tok-live", codexUsage(1, 2));
        server.set("tok-other", codexUsage(3, 4));
        AppState& state = f.makeState();

        QVERIFY(f.run(state.refreshData()));
        // No account is live, and the address is published for the card instead. tok-x never
        // reaches the server, so the 90/95 answer set for it is never read.
        QVERIFY(liveIds(state, AIProviderType::codex).isEmpty());
        QCOMPARE(state.activeCodexAccount(), std::nullopt);
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::codex),
                 std::optional<QString>("stranger@example.com"));
        QVERIFY(!CodexUsageServer::tokens(f).contains("tok-x"));
        // This is read back from the saved defaults. The first saved account is the former live
        // one (seed order is live, other), and its cleared mark was written out.
        QVERIFY(!decodeAccounts(f.defaults->value(AppState::accountsKey))->first().isActive);

        // The stored login is back: it is live again.
        setCodexLive(f, codexLogin(live.email, "tok-live"));
        // Putting the stored login back is enough: the next cycle matches auth.json again, marks
        // that account live and withdraws the unstored name.
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(liveIds(state, AIProviderType::codex), QList<QUuid>{live.id});
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::codex), std::nullopt);
    }

    void outsideChangeIsMarkedLive()
    {
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        Account live = AppStateFixture::codexAccount("live@example.com", true);
        // The two lastUsed values differ, so the test can tell whether the sync bumped the newly
        // live account's timestamp. It must not.
        live.lastUsed = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        Account other = AppStateFixture::codexAccount("other@example.com");
        other.lastUsed = QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);
        // An active account of another provider, seeded first, so the saved order is claude, live,
        // other. Its active mark must survive the Codex sync.
        const Account claude = AppStateFixture::claudeAccount("c@example.com", true);
        f.seedAccounts({claude, live, other});
        setCodexLive(f, codexLogin(other.email, "tok-other"));
        AppState& state = f.makeState();

        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(liveIds(state, AIProviderType::codex), QList<QUuid>{other.id});
        QCOMPARE(state.activeCodexAccount()->id, other.id);
        // The sync marks other live without touching lastUsed. A switch, by contrast, sets
        // lastUsed to the clock's now, as switchMakesTheTargetLive checks.
        QCOMPARE(accountById(state, other.id)->lastUsed, other.lastUsed);
        QVERIFY(accountById(state, claude.id)->isActive);
        QVERIFY(f.home.logText().contains("[syncLiveCodex] auth.json now matches stored account " +
                                          json::uuidText(other.id).toUtf8() + "; marked live"));
        // Stored, not just in memory.
        const QList<Account> saved = *decodeAccounts(f.defaults->value(AppState::accountsKey));
        // Index 2 is other and index 1 the former live account, following the seed order.
        QCOMPARE(saved.at(2).isActive, true);
        QCOMPARE(saved.at(1).isActive, false);
    }

    void liveAccountsChangedLoginIsKept()
    {
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        const Account live = AppStateFixture::codexAccount("live@example.com", true);
        f.seedAccounts({live});
        // The backup holds tok-old while auth.json carries tok-renewed for the same address, as
        // after the tool renewed its session.
        QVERIFY(storeCodex(f, live, codexLogin(live.email, "tok-old")));
        setCodexLive(f, codexLogin(live.email, "tok-renewed"));
        AppState& state = f.makeState();

        QVERIFY(f.run(state.refreshData()));
        // The cycle copies the live login over the live account's backup, so the store now holds
        // tok-renewed.
        QCOMPARE(storedCodexToken(f, live.id), QString("tok-renewed"));
        QVERIFY(f.home.logText().contains("[syncLiveCodex] Backup refreshed for live account " +
                                          json::uuidText(live.id).toUtf8()));
    }

    void switchDuringThePauseStopsFetching()
    {
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        const Account live = AppStateFixture::codexAccount("live@example.com", true);
        const Account stored = AppStateFixture::codexAccount("stored@example.com");
        // The switch that begins is another tool's, held on its write of that tool's login.
        const AgyPair agy;
        // The held switch concerns another tool's pair of accounts. The Codex accounts therefore
        // stay as seeded while isSwitching is raised.
        QVERIFY(agy.seed(f));
        f.seedAccounts({live, stored, agy.ann, agy.bob});
        setCodexLive(f, codexLogin(live.email, "tok-live"));
        QVERIFY(storeCodex(f, stored, codexLogin(stored.email, "tok-stored")));
        server.set("tok-live", codexUsage(1, 2));
        server.set("tok-stored", codexUsage(3, 4));
        AppState& state = f.makeState();
        // The first reading lands just before the pause: a switch begins right then.
        connect(&state, &AppState::codexUsageChanged, &state, [&f, &state, &agy] {
            // Runs on each usage change. The isSwitching guard keeps a later emission from
            // starting a second switch while the first is held.
            if (!state.isSwitching())
                QVERIFY(f.startHeldSwitch(agy.bob));
        });

        QVERIFY(f.run(state.refreshData()));
        // Only the live token was sent. The stored account's fetch after the pause is skipped once
        // the switch has begun, and the log says so exactly once.
        QCOMPARE(CodexUsageServer::tokens(f), QStringList{"tok-live"});
        QCOMPARE(
            f.home.logText().count("[codexUsage] Switch started mid-refresh; skipping remaining fetches"), 1);
        // Releases the held switch so it ends before the fixture is torn down.
        QVERIFY(f.endHeld());
    }

    void unauthorizedLiveAndStored()
    {
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        const Account live = AppStateFixture::codexAccount("live@example.com", true);
        const Account stored = AppStateFixture::codexAccount("stored@example.com");
        f.seedAccounts({live, stored});
        setCodexLive(f, codexLogin(live.email, "tok-live"));
        QVERIFY(storeCodex(f, stored, codexLogin(stored.email, "tok-stored")));
        server.set("tok-live", codexUsage(10, 20));
        server.set("tok-stored", codexUsage(30, 40));
        AppState& state = f.makeState();
        // A first cycle with good answers gives both accounts a reading, so the second cycle's
        // effect on each can be seen.
        QVERIFY(f.run(state.refreshData()));
        QVERIFY(state.codexUsage().contains(live.id));
        QVERIFY(state.codexUsage().contains(stored.id));

        // Both refused; the stored one's token refresh is turned down as well.
        server.set("tok-live", HttpResponse::json("{}", 401));
        server.set("tok-stored", HttpResponse::json("{}", 401));
        // Every POST, which here is the token refresh, is refused with invalid_grant. Other
        // requests are answered by token: mid(7) drops the seven characters of "Bearer " from the
        // header, and unknown tokens get 404. The captured answers handle serves the 401s set just
        // above.
        f.server.setHandler([answers = server.answers](const HttpRequest& request) {
            if (request.method == "POST")
                return HttpResponse::json(R"({"error":"invalid_grant"})", 401);
            const QString token = QString::fromUtf8(request.header("Authorization").mid(7));
            return answers->value(token, HttpResponse::json("{}", 404));
        });
        QVERIFY(f.run(state.refreshData()));

        // The live account keeps its earlier reading and gets a waiting message, not an expired
        // one, because the tool is expected to refresh that session.
        QVERIFY(state.codexUsage().contains(live.id));
        const AppState::UsageErrorState liveError = state.codexUsageErrors().value(live.id);
        QCOMPARE(liveError, (AppState::UsageErrorState{false, false,
                                                       "Waiting for the Codex CLI to refresh its session"}));
        // The stored account, whose own renewal was refused, loses both its reading and its sample
        // time. Its expired message is logged as a warning.
        QVERIFY(!state.codexUsage().contains(stored.id));
        QVERIFY(!state.codexUsageSampledAt().contains(stored.id));
        QCOMPARE(state.codexUsageErrors().value(stored.id),
                 (AppState::UsageErrorState{true, false, "Codex session expired. Log in again."}));
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[codexUsage] " + json::uuidText(live.id).toUtf8() +
                             ": live account unauthorized, waiting for the CLI to refresh"));
        QVERIFY(log.contains("[WARN] [AppState] [codexUsage] " + json::uuidText(stored.id).toUtf8() +
                             ": Codex session expired. Log in again."));
    }

    // The account is signed in again while the cycle's renewal of its old login is out. A
    // refusal speaks of a login no longer stored: the card does not say it expired. A renewal
    // answered now renews the old login, not the one just signed in: it is not stored over it.
    void answerOvertakenByANewSignIn_data()
    {
        QTest::addColumn<bool>("renewed");
        QTest::newRow("refused") << false;
        QTest::newRow("renewed") << true;
    }
    void answerOvertakenByANewSignIn()
    {
        QFETCH(bool, renewed);
        AppStateFixture f;
        // With Claude absent, no Claude-side banner can mask the errorMessage checks below.
        f.setClaudeAbsent();
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        const Account b = AppStateFixture::codexAccount("b@example.com");
        f.seedAccounts({a, b});
        setCodexLive(f, codexLogin(a.email, "tok-a"));
        QVERIFY(storeCodex(f, a, codexLogin(a.email, "tok-a")));
        QVERIFY(storeCodex(f, b, codexLogin(b.email, "tok-b-dead")));
        // A new sign-in brings a refresh token of its own.
        QJsonObject again = codexLogin(b.email, "tok-b-new");
        // The new sign-in's refresh token differs from the stored one, so an answer to the old
        // login's renewal can be told apart from the new login.
        QJsonObject tokens = again.value("tokens").toObject();
        tokens.insert("refresh_token", "refresh-b-again");
        again.insert("tokens", tokens);
        // The fake tool will write this login when asked to sign in.
        loginWrites(f, again);
        // The held refusal must outlast the sign-in, however slow the machine.
        f.codexService->setRequestTimeouts(std::chrono::minutes(10), std::chrono::minutes(10));
        // The request timeouts were just raised, so the held /oauth/token request is not cut short
        // while the sign-in runs. refusal receives the gate that holds the answer.
        std::shared_ptr<HttpGate> refusal;
        // One held answer serves both rows: a renewal of b to tok-b-renewed with a fresh refresh
        // token, or an invalid_grant refusal.
        const HttpResponse heldAnswer =
            (renewed ? codexRenewal(f, b.email, "tok-b-renewed", "refresh-b-renewed")
                     : HttpResponse::json(R"({"error":"invalid_grant"})", 400))
                .heldBy(refusal);
        CodexUsageServer server;
        server.set("tok-a", codexUsage(1, 2));
        // b's old token is refused, so polling b leads to the held renewal. The renewed token
        // would read 70/80 and the new one 30/40, which lets the checks tell which login was
        // polled.
        server.set("tok-b-dead", HttpResponse::json("{}", 401));
        server.set("tok-b-new", codexUsage(30, 40));
        server.set("tok-b-renewed", codexUsage(70, 80));
        f.server.setHandler([answers = server.answers, heldAnswer](const HttpRequest& request) {
            if (request.target.contains("/oauth/token"))
                return heldAnswer;
            const QString token = QString::fromUtf8(request.header("Authorization").mid(7));
            return answers->value(token, HttpResponse::json("{}", 404));
        });
        AppState& state = f.makeState();

        // The cycle is started but not awaited. It stays suspended on the held renewal while the
        // sign-in runs to its end.
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(refusal->reached(), 20000);
        f.run(state.loginNewCodexAccount());
        QVERIFY(!state.errorMessage());
        QCOMPARE(state.activeCodexAccount()->id, b.id);
        QCOMPARE(storedCodexToken(f, b.id), QString("tok-b-new"));
        refusal->release();
        // After the release the cycle finishes, and waitForFlows lets any work it set off end
        // before the checks.
        QVERIFY(f.run(std::move(cycle)));
        QVERIFY(f.waitForFlows());

        QCOMPARE(state.activeCodexAccount()->id, b.id);
        // In both rows b stays live with the new login, in auth.json and in the store: the answer
        // for the old login changes neither.
        QCOMPARE(codexLiveToken(f), QString("tok-b-new"));
        QCOMPARE(storedCodexToken(f, b.id), QString("tok-b-new"));
        QVERIFY2(!state.codexUsageErrors().contains(b.id),
                 qPrintable(state.codexUsageErrors().value(b.id).message));
        // value_or guards a missing primary window. 30 is tok-b-new's reading, so b was polled
        // with the login just signed in.
        QCOMPARE(state.codexUsage().value(b.id).primary.value_or(CodexUsage::Window{}).usedPercent, 30.0);
        QVERIFY(!f.home.logText().contains("[codexUsage] " + json::uuidText(b.id).toUtf8() +
                                           ": Codex session expired."));
        if (renewed)
            QVERIFY(f.home.logText().contains("[refresh] " + json::uuidText(b.id).toUtf8() +
                                              " was signed in again meanwhile; its renewed old login is "
                                              "not kept"));
    }

    void renewedLoginSurvivesAFailedWriteToTheTool_data()
    {
        // next picks what follows the failed write: another switch, another cycle, or a restart
        // followed by a cycle.
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("stillNotWritable"); // through the first next step too
        // In the still-not-writable rows the lock stays blocked through the first step. That step
        // must then fail or log again without losing the renewal.
        QTest::newRow("switch away") << "switch" << false;
        QTest::newRow("switch away, tool still not writable") << "switch" << true;
        QTest::newRow("next cycle") << "cycle" << false;
        QTest::newRow("next cycle, tool still not writable") << "cycle" << true;
        // Cut short: the app ended before the write; the next start's cycle makes it live.
        QTest::newRow("next start") << "start" << false;
    }
    // B became live while its refresh token was out at the vendor, and the renewed login could
    // not be written to auth.json: whatever comes next, the renewed login stays B's, and goes live.
    void renewedLoginSurvivesAFailedWriteToTheTool()
    {
        QFETCH(QString, next);
        QFETCH(bool, stillNotWritable);
        AppStateFixture f;
        f.setClaudeAbsent();
        // A pair of Codex accounts with stored logins. b's login carries tok-b.
        CodexPair pair;
        QVERIFY(pair.seed(f));
        std::shared_ptr<HttpGate> grant;
        // The vendor grants a renewal once, and grants counts what it gave. The final check needs
        // exactly one, so no later step may renew again.
        CodexVendorRenewingOnce vendor;
        vendor.usage.set("tok-a", codexUsage(1, 2));
        vendor.usage.set("tok-b", HttpResponse::json("{}", 401));
        vendor.usage.set("tok-b2", codexUsage(30, 40));
        // b's renewal answer, tok-b2 with refresh-b2, is held on grant until released.
        vendor.install(f, codexRenewal(f, pair.b.email, "tok-b2", "refresh-b2").heldBy(grant));
        f.codexService->setRequestTimeouts(std::chrono::minutes(10), std::chrono::minutes(10));
        // A pointer, not a reference: the next-start row destroys the state and points this at the
        // new one.
        AppState* state = &f.makeState();
        // Reads b's stored login text from the store and pulls tokens.refresh_token out of it,
        // showing which renewal the store keeps.
        const auto storedRefresh = [&f, &pair] {
            return QJsonDocument::fromJson(f.codexStore.lookup(json::uuidText(pair.b.id)).text.toUtf8())
                .object()
                .value("tokens")
                .toObject()
                .value("refresh_token")
                .toString();
        };
        // The lock beside auth.json cannot be made: every write of the file fails.
        const QString lock = f.home.filePath(".codex/auth.json.lock");
        // Any file at the lock path is removed first. Then a directory is made there to block
        // writes, or removed to unblock them. The lambda returns whether that directory step
        // worked.
        const auto blockWrites = [&lock](bool blocked) {
            QFile::remove(lock);
            return blocked ? QDir().mkpath(lock) : QDir(lock).removeRecursively();
        };

        // The cycle polls b's tok-b, gets 401 and asks for a renewal, which then waits on the
        // gate.
        QCoro::Task<bool> cycle = state->refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(grant->reached(), 20000);
        // While the renewal is out, b is switched in, so auth.json now holds tok-b, the very login
        // being renewed.
        QVERIFY(f.run(state->switchCodex(pair.b, false)));
        QCOMPARE(codexLiveToken(f), QString("tok-b"));
        QVERIFY(blockWrites(true));
        // With writes blocked, the renewal lands in the store as refresh-b2 but cannot reach
        // auth.json, which keeps tok-b. The log says so once.
        grant->release();
        QVERIFY(f.run(std::move(cycle)));
        QVERIFY(f.waitForFlows());
        QCOMPARE(storedRefresh(), QString("refresh-b2"));
        QCOMPARE(codexLiveToken(f), QString("tok-b"));
        const QByteArray notWritten = "[refresh] auth.json holds a login whose renewal " +
                                      json::uuidText(pair.b.id).toUtf8() +
                                      " stores, and that renewal could not be written there (";
        QCOMPARE(f.home.logText().count(notWritten), 1);

        QVERIFY(blockWrites(stillNotWritable));
        if (next == "switch") {
            // The switch to a returns false only while writes are still blocked. Either way the
            // store keeps refresh-b2 for b.
            QCOMPARE(f.run(state->switchCodex(pair.a, false)), !stillNotWritable);
            QCOMPARE(storedRefresh(), QString("refresh-b2"));
            if (stillNotWritable) {
                QVERIFY(blockWrites(false));
                QVERIFY(f.run(state->switchCodex(pair.a, false)));
            }
            QCOMPARE(codexLiveToken(f), QString("tok-a"));
            // Switching back to b must put the renewed login live, which is checked after the
            // branches.
            QVERIFY(f.run(state->switchCodex(pair.b, false)));
        } else {
            if (next == "start") {
                // A fresh state is built over the same files and store. Its first cycle must find
                // tok-b in auth.json and make the stored renewal live.
                f.destroyState();
                state = &f.makeState();
            }
            QVERIFY(f.run(state->refreshData()));
            QCOMPARE(storedRefresh(), QString("refresh-b2"));
            if (stillNotWritable) {
                // While still blocked, auth.json keeps tok-b and the failure is logged a second
                // time. Unblocking lets the following cycle write the renewal.
                QCOMPARE(codexLiveToken(f), QString("tok-b"));
                QCOMPARE(f.home.logText().count(notWritten), 2);
                QVERIFY(blockWrites(false));
                QVERIFY(f.run(state->refreshData()));
            }
            QVERIFY(f.home.logText().contains("[refresh] auth.json held a login whose renewal " +
                                              json::uuidText(pair.b.id).toUtf8() +
                                              " stores; that renewal is live now"));
        }
        QVERIFY(f.waitForFlows());
        // Every row ends with tok-b2 live, refresh-b2 stored, b active and exactly one renewal
        // granted.
        QCOMPARE(codexLiveToken(f), QString("tok-b2"));
        QCOMPARE(storedRefresh(), QString("refresh-b2"));
        QCOMPARE(state->activeCodexAccount()->id, pair.b.id);
        QCOMPARE(vendor.grants->load(), 1);
    }

    // A request that got no answer is no HTTP status: a plain network text, marked so the
    // popover offers no settings link.
    void unansweredRequestIsANetworkError()
    {
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        const Account live = AppStateFixture::codexAccount("live@example.com", true);
        f.seedAccounts({live});
        setCodexLive(f, codexLogin(live.email, "tok-live"));
        // hangUp makes the fake server drop the request without any HTTP reply.
        HttpResponse hangUp;
        hangUp.hangUp = true;
        server.set("tok-live", hangUp);
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        const AppState::UsageErrorState error = state.codexUsageErrors().value(live.id);
        // The error is flagged as a network error and not as expired. Its message must be
        // non-empty and mention no HTTP status.
        QVERIFY(error.isNetwork);
        QVERIFY(!error.isExpired);
        QVERIFY2(!error.message.isEmpty() && !error.message.contains(QStringLiteral("HTTP")),
                 qPrintable(error.message));
    }

    void rateLimitKeepsTheReadingAndParks()
    {
        AppStateFixture f;
        CodexUsageServer server;
        server.install(f);
        const Account live = AppStateFixture::codexAccount("live@example.com", true);
        f.seedAccounts({live});
        setCodexLive(f, codexLogin(live.email, "tok-live"));
        server.set("tok-live", codexUsage(10, 20));
        AppState& state = f.makeState();
        // A first good reading, kept for comparison after the 429.
        QVERIFY(f.run(state.refreshData()));
        const CodexUsage reading = state.codexUsage().value(live.id);

        HttpResponse limited = HttpResponse::json("{}", 429);
        limited.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("300")));
        server.set("tok-live", limited);
        QVERIFY(f.run(state.refreshData()));
        // The 429 leaves the earlier reading as it was and raises no error. The retry time is 300
        // seconds past the clock's now.
        QCOMPARE(state.codexUsage().value(live.id), reading);
        QVERIFY(!state.codexUsageErrors().contains(live.id));
        QCOMPARE(state.usageRetryNotBefore().value(live.id), f.clock.now().addSecs(300));

        QVERIFY(f.run(state.refreshData()));
        // The third cycle finds the account parked and sends nothing: two requests in all, from
        // the first two cycles.
        QCOMPARE(CodexUsageServer::tokens(f).size(), 2);

        // Without a reading the row says why it has none.
        AppStateFixture g;
        // A second fixture starts from no reading at all, so the same 429 has nothing to keep and
        // must show the rate-limit error instead.
        CodexUsageServer other;
        other.install(g);
        g.seedAccounts({live});
        setCodexLive(g, codexLogin(live.email, "tok-live"));
        other.set("tok-live", limited);
        AppState& fresh = g.makeState();
        QVERIFY(g.run(fresh.refreshData()));
        QCOMPARE(fresh.codexUsageErrors().value(live.id),
                 (AppState::UsageErrorState{false, true, "API Rate Limited. Try again later."}));
    }

    // Whatever answers a request of an account removed while it ran, nothing is kept of it.
    void answerForAnAccountRemovedMeanwhileIsDropped_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("reading") << 200;
        QTest::newRow("rate-limited") << 429;
        QTest::newRow("session expired") << 401;
        QTest::newRow("server error") << 500;
    }

    void answerForAnAccountRemovedMeanwhileIsDropped()
    {
        // status picks the answer given for the removed account: a reading or one of three
        // refusals.
        QFETCH(int, status);
        AppStateFixture f;
        const Account live = AppStateFixture::codexAccount("live@example.com", true);
        const Account gone = AppStateFixture::codexAccount("gone@example.com");
        f.seedAccounts({live, gone});
        setCodexLive(f, codexLogin(live.email, "tok-live"));
        QVERIFY(storeCodex(f, gone, codexLogin(gone.email, "tok-gone")));
        AppState& state = f.makeState();
        // Only tok-gone is answered, and the handler removes the account while answering it, so
        // the answer reaches the state after the account is gone. Non-200 answers carry
        // Retry-After, so a 429 would park the account if it were kept.
        f.server.setHandler([&](const HttpRequest& request) {
            if (request.header("Authorization") != "Bearer tok-gone")
                return HttpResponse::json(R"({"error":"unknown token"})", 404);
            state.removeAccount(gone);
            if (status == 200)
                return codexUsage(10, 20);
            HttpResponse answer = HttpResponse::json("{}", status);
            answer.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("300")));
            return answer;
        });

        // waitForFlows lets any flow set off by the answer end. Only then is it checked that no
        // reading, sample time, error or retry time was kept for the removed id.
        QVERIFY(f.run(state.refreshData()));
        QVERIFY(f.waitForFlows());

        QVERIFY(CodexUsageServer::tokens(f).contains("tok-gone"));
        QVERIFY(!accountById(state, gone.id));
        QVERIFY(!state.codexUsage().contains(gone.id));
        QVERIFY(!state.codexUsageSampledAt().contains(gone.id));
        QVERIFY(!state.codexUsageErrors().contains(gone.id));
        QVERIFY(!state.usageRetryNotBefore().contains(gone.id));
    }

    // ---- Switch ----

    void switchMakesTheTargetLive()
    {
        AppStateFixture f;
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        const Account b = AppStateFixture::codexAccount("b@example.com");
        // A profile holding both accounts is made current, so the switch records b as the
        // profile's last active Codex account.
        Profile profile;
        profile.id = QUuid::createUuid();
        profile.name = "Work";
        profile.accountIds = {a.id, b.id};
        f.seedAccounts({a, b});
        f.seedProfiles({profile}, profile.id);
        setCodexLive(f, codexLogin(a.email, "tok-a2"));
        // a's backup is older than the live login: tok-a1 is stored while auth.json holds tok-a2.
        QVERIFY(storeCodex(f, a, codexLogin(a.email, "tok-a1")));
        QVERIFY(storeCodex(f, b, codexLogin(b.email, "tok-b")));
        AppState& state = f.makeState();

        // refresh-after is false, so no cycle runs after the switch and isLoading stays raised for
        // the caller.
        QVERIFY(f.run(state.switchCodex(b, false)));
        QCOMPARE(codexLiveToken(f), QString("tok-b"));
        QCOMPARE(storedCodexToken(f, a.id), QString("tok-a2")); // the outgoing login was kept
        QCOMPARE(liveIds(state, AIProviderType::codex), QList<QUuid>{b.id});
        QCOMPARE(state.activeCodexAccount()->id, b.id);
        // The switch stamps lastUsed with the fake clock's now.
        QCOMPARE(accountById(state, b.id)->lastUsed, f.clock.now());
        QCOMPARE(state.profiles().first().lastActiveAccountIds.value("Codex"), b.id);
        QVERIFY(state.isLoading()); // refresh-after off: the caller clears it
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.errorMessage());
        QVERIFY(f.home.logText().contains("[switchCodex] ===== Switching Codex to " +
                                          json::uuidText(b.id).toUtf8() + " ====="));
        QVERIFY(f.home.logText().contains("[switchCodex] ===== Switch completed ====="));

        // Already live: true at once, even while a login runs.
        QVERIFY(f.startHeldClaudeLogin());
        // With a Claude login held, a switch to the already-live account still returns true. The
        // already-live case is answered even though switchRefusedWhileBusy shows busy switches are
        // refused.
        QVERIFY(f.run(state.switchCodex(b, true)));
        QVERIFY(f.home.logText().contains("[switchCodex] No switch needed (already live)"));
        QVERIFY(f.endHeld());
    }

    void switchRefusedWhileBusy_data()
    {
        QTest::addColumn<int>("flag");
        QTest::newRow("switch") << 0;
        QTest::newRow("Claude login") << 1;
        QTest::newRow("Codex login") << 2;
        QTest::newRow("Antigravity login") << 3;
    }
    void switchRefusedWhileBusy()
    {
        QFETCH(int, flag);
        AppStateFixture f;
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        const Account b = AppStateFixture::codexAccount("b@example.com");
        f.seedAccounts({a, b});
        AppState& state = f.makeState();
        // A switch in progress that raises no loading flag of its own, or a held sign-in.
        const std::array holds{&AppStateFixture::startHeldDesktopOpening,
                               &AppStateFixture::startHeldClaudeLogin, &AppStateFixture::startHeldCodexSignIn,
                               &AppStateFixture::startHeldAntigravitySignIn};
        // The member-function pointers are indexed by the row's flag. Index 0 holds a desktop
        // opening inside a switch; the others hold one tool's sign-in.
        QVERIFY((f.*holds.at(flag))());

        // The switch is refused with no change: a stays active, isSwitching reflects only row 0's
        // held switch, and isLoading is not raised.
        QVERIFY(!f.run(state.switchCodex(b, true)));
        QCOMPARE(state.activeCodexAccount()->id, a.id);
        QCOMPARE(state.isSwitching(), flag == 0);
        QVERIFY(!state.isLoading());
        QVERIFY(f.home.logText().contains(
            "[WARN] [AppState] [switchCodex] Skipped: another switch or a login is in progress"));
        QVERIFY(f.endHeld());
    }

    void failedSwitchChangesNothing()
    {
        AppStateFixture f;
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        const Account b = AppStateFixture::codexAccount("b@example.com");
        f.seedAccounts({a, b});
        setCodexLive(f, codexLogin(a.email, "tok-a"));
        AppState& state = f.makeState();
        const QList<Account> before = state.accounts();

        // b was seeded without a stored login, so the switch fails with noStoredCredentials. The
        // list, auth.json and the busy flags all stay as they were.
        QVERIFY(!f.run(state.switchCodex(b, true))); // b has no stored login
        QCOMPARE(state.accounts(), before);
        QCOMPARE(state.errorMessage(), CodexServiceError::noStoredCredentials().errorDescription());
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.isLoading());
        QCOMPARE(codexLiveToken(f), QString("tok-a"));
        QVERIFY(f.home.logText().contains("[ERROR] [AppState] [switchCodex] Switch failed: No stored Codex "
                                          "credentials for this account."));
    }

    // The restart preference is a strict Boolean: only a stored false takes the plain path,
    // which leaves a running daemon alone.
    void restartPreference_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("text no") << QJsonValue("no") << true;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
    }
    void restartPreference()
    {
        // stored is the raw JSON value written under the preference key. Undefined means the key
        // is never written at all.
        QFETCH(QJsonValue, stored);
        QFETCH(bool, restarts);
        AppStateFixture f;
        // The fake tool's stop works and its start fails, so any restart attempt ends in the
        // exit-status-1 banner.
        daemonControl(f);
        RunningDaemon daemon(f);
        const CodexPair pair;
        const Account& b = pair.b;
        QVERIFY(pair.seed(f));
        if (!stored.isUndefined())
            f.defaults->setValue(pref::codexRestartAppServer.key, stored);
        AppState& state = f.makeState();

        QVERIFY(f.run(state.switchCodex(b, false)));
        QCOMPARE(codexLiveToken(f), QString("tok-b"));
        // Whether the stop command ran is read from the fake tool's recorded invocations. It ran
        // for absent, true and even the text "no"; it is skipped only for a stored false.
        const bool stopped = f.codex.invocations().contains(QStringList{"app-server", "daemon", "stop"});
        QCOMPARE(stopped, restarts);
        if (restarts)
            QCOMPARE(*state.errorMessage(),
                     "Switched Codex account, but the Codex app-server could not be "
                     "restarted: exit status 1. Restart it with `codex app-server daemon "
                     "restart`.");
        else
            QVERIFY(!state.errorMessage());
    }

    // Every thing a switch left undone is told, the app-server's first: one does not hide
    // another.
    void appServerAndReopenTextsAreBothTold()
    {
        AppStateFixture f;
        daemonControl(f);
        RunningDaemon daemon(f);
        StubbornDesktop desktop;
        // An app whose process is gone by the time the switch waits for it to quit.
        QProcess gone;
        gone.start("true");
        gone.waitForStarted();
        const qint32 gonePid = qint32(gone.processId());
        gone.waitForFinished();
        desktop.apps = {CodexDesktopApp{gonePid, "/opt/Codex/codex"}};
        CodexToolLocations tools;
        tools.loginShell = f.shell.path();
        CodexAppsOptions options;
        // A 10 ms poll keeps the wait for the app to quit short.
        options.pollInterval = 10ms;
        // The service is rebuilt around the stubborn desktop, the fake tool path and the short
        // poll before the state is made.
        f.codexService = std::make_unique<CodexService>(f.codexStore, f.endpoints, desktop, options,
                                                        f.codex.path(), tools, &f.clock);
        const CodexPair pair;
        const Account& a = pair.a;
        const Account& b = pair.b;
        QVERIFY(pair.seed(f));
        AppState& state = f.makeState();

        const QString appServer = "Switched Codex account, but the Codex app-server could not be restarted: "
                                  "exit status 1. Restart it with `codex app-server daemon restart`.";
        const QString reopen =
            "Switched Codex account, but ChatGPT (Codex) could not be reopened: no display";
        QVERIFY2(f.run(state.switchCodex(b, true)), qPrintable(state.errorMessage().value_or("")));
        QCOMPARE(state.activeCodexAccount()->id, b.id);
        // Both problems are reported, joined by a newline, with the app-server's first.
        QCOMPARE(state.errorMessage(), std::optional(appServer + "\n" + reopen));
        QVERIFY(!state.isLoading()); // the cycle of refresh-after cleared it

        // Without a daemon the reopen problem is all the banner tells.
        daemon.process.kill();
        daemon.process.waitForFinished();
        desktop.apps = {CodexDesktopApp{gonePid, "/opt/Codex/codex"}};
        QVERIFY(f.run(state.switchCodex(a, true)));
        QCOMPARE(*state.errorMessage(), reopen);
    }

    // What runs may be the desktop app but is not known for sure, or nothing of it is seen while
    // a start of it may run unseen: the switch completes and says so, with what to do first;
    // nothing is asked to quit or started. An app-server that could not be restarted is told
    // as well.
    void desktopLookalikeIsLeftAndNamed_data()
    {
        QTest::addColumn<bool>("lookalike"); // else nothing seen, and a start may run unseen
        QTest::addColumn<bool>("daemonFails");
        QTest::addColumn<QString>("message");
        const QString leftAlone =
            "Quit ChatGPT (Codex) yourself, then start it again: the Codex account was switched, but a "
            "process that may be ChatGPT (Codex) is running (pid 42, /usr/bin/python3) and keeps the "
            "previous account's login, as it cannot be told apart from other programs started the same "
            "way and was left as it is.";
        const QString unseen =
            "Quit ChatGPT (Codex) if it is open, then start it again: the Codex account was switched, but "
            "ChatGPT (Codex) may still be on the previous account, as it cannot be seen running, since "
            "/usr/bin/flatpak runs it in a sandbox.";
        const QString appServer = "Switched Codex account, but the Codex app-server could not be restarted: "
                                  "exit status 1. Restart it with `codex app-server daemon restart`.\n";
        QTest::newRow("a process that may be the app") << true << false << leftAlone;
        QTest::newRow("a start that may run unseen") << false << false << unseen;
        QTest::newRow("a look-alike, and the app-server not restarted")
            << true << true << appServer + leftAlone;
        QTest::newRow("unseen, and the app-server not restarted") << false << true << appServer + unseen;
    }
    void desktopLookalikeIsLeftAndNamed()
    {
        QFETCH(bool, lookalike);
        QFETCH(bool, daemonFails);
        QFETCH(QString, message);
        AppStateFixture f;
        std::optional<RunningDaemon> daemon;
        if (daemonFails) {
            daemonControl(f);
            daemon.emplace(f);
        }
        FakeCodexDesktop desktop;
        // A look-alike at pid 42 running python3. The unseen start is set in every row; when both
        // are set, the look-alike text is the one expected.
        if (lookalike)
            desktop.lookalikeApps = {CodexDesktopApp{42, "/usr/bin/python3"}};
        desktop.unseen = DesktopApps::UnseenStart{DesktopApps::UnseenStart::Why::sandbox, "/usr/bin/flatpak"};
        useCodexDesktop(f, desktop);
        // Restart is on in every row. With no daemon running, the rows without daemonFails expect
        // no app-server text.
        f.defaults->setValue(pref::codexRestartAppServer.key, true);
        const CodexPair pair;
        const Account& b = pair.b;
        QVERIFY(pair.seed(f));
        AppState& state = f.makeState();

        QVERIFY(f.run(state.switchCodex(b, true)));
        QCOMPARE(codexLiveToken(f), QString("tok-b"));
        QCOMPARE(state.errorMessage(), std::optional<QString>(message));
        // Nothing was asked to quit and nothing was reopened: the switch only wrote the login and
        // told the user.
        QVERIFY(desktop.quitsAsked.isEmpty());
        QVERIFY(desktop.reopened.isEmpty());
    }

    // A service that throws after the switch wrote the login: the busy flag still comes down,
    // so later switches and cycles are not refused for the rest of the run.
    void throwingServiceClearsTheSwitchFlag()
    {
        AppStateFixture f;
        // A desktop control that throws while its throws field is set.
        ThrowingCodexDesktop desktop;
        useCodexDesktop(f, desktop);
        const CodexPair pair;
        const Account& a = pair.a;
        const Account& b = pair.b;
        QVERIFY(pair.seed(f));
        AppState& state = f.makeState();

        // The switch ends by throwing, yet isSwitching is down afterwards.
        QVERIFY(endsByThrowing(f, state.switchCodex(b, false)));
        QVERIFY(!state.isSwitching());

        // With throwing off, a later switch back to a succeeds, which shows no busy flag was left
        // behind.
        desktop.throws = false;
        QVERIFY(f.run(state.switchCodex(a, false)));
        QCOMPARE(state.activeCodexAccount()->id, a.id);
    }

    void targetRemovedDuringTheSwitch()
    {
        AppStateFixture f;
        const CodexPair pair;
        const Account& b = pair.b;
        QVERIFY(pair.seed(f));
        AppState& state = f.makeState();

        // The stored login's read waits, so the switch is surely still running below.
        f.keychain.holdReads();
        QCoro::Task<bool> flow = state.switchCodex(b, false);
        QVERIFY(state.isSwitching());
        // QTRY waits until a read is actually held, so the removal below lands during the switch.
        QTRY_VERIFY(f.keychain.hasHeldRead());
        // The account goes while the service works; its stored copy goes after the switch's read.
        state.removeAccount(b);
        f.keychain.releaseReads();
        // The switch reports failure. auth.json still holds tok-b, no account is live, and b's
        // address is published as the unstored live login.
        QVERIFY(!f.run(std::move(flow)));
        // The tool keeps the removed account's login, which no stored account holds.
        QCOMPARE(codexLiveToken(f), QString("tok-b"));
        QVERIFY(!state.activeCodexAccount());
        QVERIFY(liveIds(state, AIProviderType::codex).isEmpty());
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::codex), std::optional(b.email));
        // The banner shows the address masked and says the login now in use belongs to no stored
        // account.
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("b*@*.com was removed during the switch. The Codex login now "
                                        "in use belongs to no stored account."));
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.isLoading());
        // Either no profile exists or it holds no last active Codex account, so b's id is recorded
        // nowhere.
        QVERIFY(state.profiles().isEmpty() ||
                !state.profiles().first().lastActiveAccountIds.contains("Codex"));
    }

    // ---- Sign-in, import and adoption ----

    // The new login is stored, then made live by the ordinary switch, which first takes the live
    // login into its account; the tool never ran over the live login.
    void signInAddsTheNewAccount()
    {
        AppStateFixture f;
        f.setClaudeAbsent(); // the cycle that follows leaves the banner alone
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        Profile profile;
        profile.id = QUuid::createUuid();
        profile.name = "Work";
        profile.accountIds = {a.id};
        f.seedAccounts({a});
        f.seedProfiles({profile}, profile.id);
        // a's backup holds tok-a while auth.json holds the newer tok-a-renewed. The switch to the
        // new account must first take the live login into a's backup.
        setCodexLive(f, codexLogin(a.email, "tok-a-renewed"));
        QVERIFY(storeCodex(f, a, codexLogin(a.email, "tok-a")));
        loginWrites(f, codexLogin("new@example.com", "tok-new"));
        AppState& state = f.makeState();
        // Captured before the sign-in; the new account's lastUsed must equal this fake-clock time.
        const QDateTime signedInAt = f.clock.now();

        f.run(state.loginNewCodexAccount());
        QVERIFY(!state.isLoggingInCodex());
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.errorMessage());
        // No login was logged out by the tool during the sign-in.
        QCOMPARE(revokedCodexLogins(f.codex), QStringList());
        QCOMPARE(storedCodexToken(f, a.id), QString("tok-a-renewed")); // taken in by the switch
        QCOMPARE(state.accounts(AIProviderType::codex).size(), 2);
        const Account added = state.accounts(AIProviderType::codex).last();
        QCOMPARE(added.email, QString("new@example.com"));
        QCOMPARE(added.displayName, QString("new@example.com"));
        // The plan and the provider account id come from the login the fake tool wrote.
        QCOMPARE(added.subscriptionType, QString("plus"));
        QCOMPARE(added.providerAccountId, QString("user-new@example.com:acct-new@example.com"));
        QCOMPARE(added.lastUsed, std::optional(signedInAt));
        QCOMPARE(state.activeCodexAccount()->id, added.id);
        QCOMPARE(liveIds(state, AIProviderType::codex), QList<QUuid>{added.id});
        QCOMPARE(storedCodexToken(f, added.id), QString("tok-new"));
        QCOMPARE(codexLiveToken(f), QString("tok-new"));
        // The new account joins the current profile.
        QVERIFY(state.profiles().first().accountIds.contains(added.id));
        const QByteArray log = f.home.logText();
        QVERIFY(
            log.contains("[adoptCodexIdentity] Created Codex account " + json::uuidText(added.id).toUtf8()));
        QVERIFY(log.contains("===== Switching Codex to " + json::uuidText(added.id).toUtf8()));
        QVERIFY(log.contains("[refresh] Claude available")); // its own cycle ran
        // The temporary sign-in home no longer exists once the flow ends.
        QVERIFY(!QFile::exists(CodexService::signInHome()));
    }

    // A live login no stored account holds is never replaced: the new account is kept, not
    // made live, and the banner says why, with the addresses shown as the settings say.
    void signInOverAnUnstoredLoginStoresButKeepsItLive_data()
    {
        QTest::addColumn<bool>("showFullEmail");
        QTest::addColumn<QString>("banner");
        QTest::newRow("masked") << false
                                << "new*@*.com was added, but not made the live account: Codex is logged in "
                                   "with an account Vondrel does not manage. Import it first (Settings → "
                                   "Codex) so switching does not discard it.";
        QTest::newRow("full") << true
                              << "new@example.com was added, but not made the live account: Codex is logged "
                                 "in with an account Vondrel does not manage. Import it first (Settings → "
                                 "Codex) so switching does not discard it.";
    }
    void signInOverAnUnstoredLoginStoresButKeepsItLive()
    {
        QFETCH(bool, showFullEmail);
        QFETCH(QString, banner);
        AppStateFixture f;
        // showFullEmail picks between the masked and the full address in the banner.
        f.defaults->setValue(pref::showFullEmail.key, showFullEmail);
        f.setClaudeAbsent();
        setCodexLive(f, codexLogin("stranger@example.com", "tok-x"));
        const QByteArray liveBefore = f.home.readFile(".codex/auth.json");
        loginWrites(f, codexLogin("new@example.com", "tok-new"));
        AppState& state = f.makeState();

        f.run(state.loginNewCodexAccount());
        QVERIFY(!state.isLoggingInCodex());
        QVERIFY(!state.isSwitching());
        // auth.json is byte for byte the unmanaged login. The new account is stored under its own
        // id but not made live, and no account is active.
        QCOMPARE(f.home.readFile(".codex/auth.json"), liveBefore);
        QCOMPARE(revokedCodexLogins(f.codex), QStringList());
        QCOMPARE(state.accounts(AIProviderType::codex).size(), 1);
        const Account added = state.accounts(AIProviderType::codex).first();
        QVERIFY(!added.isActive);
        QCOMPARE(storedCodexToken(f, added.id), QString("tok-new"));
        QCOMPARE(state.activeCodexAccount(), std::nullopt);
        QCOMPARE(state.errorMessage().value_or(QString()), banner);
    }

    // Signing in again to the live account puts its new login live, not the older one back.
    void signInOfTheLiveAccountMakesTheNewLoginLive()
    {
        AppStateFixture f;
        f.setClaudeAbsent();
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        f.seedAccounts({a});
        setCodexLive(f, codexLogin(a.email, "tok-a"));
        QVERIFY(storeCodex(f, a, codexLogin(a.email, "tok-a")));
        // The tool's new login for a carries tok-a-new, which differs from both the stored and the
        // live tok-a.
        loginWrites(f, codexLogin(a.email, "tok-a-new"));
        AppState& state = f.makeState();

        f.run(state.loginNewCodexAccount());
        QVERIFY(!state.errorMessage());
        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(state.activeCodexAccount()->id, a.id);
        // Both the store and auth.json now hold tok-a-new, and no second account was created.
        QCOMPARE(storedCodexToken(f, a.id), QString("tok-a-new"));
        QCOMPARE(codexLiveToken(f), QString("tok-a-new"));
    }

    void signInWithoutEmailIsNamedByItsTool()
    {
        AppStateFixture f;
        // The third argument, the address, is nullopt, so the login carries no email. The account
        // is then named with a fixed label for both its email and its display name.
        loginWrites(f, codexLogin("anon", "tok-anon", std::nullopt));
        AppState& state = f.makeState();

        f.run(state.loginNewCodexAccount());
        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(state.accounts().first().email, QString("Codex account"));
        QCOMPARE(state.accounts().first().displayName, QString("Codex account"));
    }

    void signInOfAStoredAccountRefreshesIt()
    {
        AppStateFixture f;
        Account a = AppStateFixture::codexAccount("a@example.com");
        // A custom label that the sign-in must keep while it refreshes the rest of the account.
        a.customLabel = "Mine";
        f.seedAccounts({a});
        QVERIFY(storeCodex(f, a, codexLogin(a.email, "tok-old")));
        loginWrites(f, codexLogin(a.email, "tok-new"));
        AppState& state = f.makeState();

        // The sign-in matches the stored account, so nothing is added. The account keeps its
        // label, takes the plan from the new login, becomes active, and its backup becomes
        // tok-new.
        f.run(state.loginNewCodexAccount());
        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(state.accounts().first().customLabel, QString("Mine"));
        QCOMPARE(state.accounts().first().subscriptionType, QString("plus"));
        QCOMPARE(state.activeCodexAccount()->id, a.id);
        QCOMPARE(storedCodexToken(f, a.id), QString("tok-new"));
        QVERIFY(f.home.logText().contains("[adoptCodexIdentity] Existing account " +
                                          json::uuidText(a.id).toUtf8() + "; backup refreshed"));
    }

    void cancelledSignInLeavesTheLiveLogin()
    {
        AppStateFixture f;
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        f.seedAccounts({a});
        setCodexLive(f, codexLogin(a.email, "tok-a"));
        const QByteArray liveBefore = f.home.readFile(".codex/auth.json");
        QVERIFY(storeCodex(f, a, codexLogin(a.email, "tok-a")));
        // No next login is given, so the fake tool waits until it is killed.
        loginWrites(f, std::nullopt);
        AppState& state = f.makeState();

        QCoro::Task<void> flow = state.loginNewCodexAccount();
        // The login flag and the credential-busy flag are raised as soon as the flow starts,
        // before the tool is reached.
        QVERIFY(state.isLoggingInCodex());
        QVERIFY(state.isCredentialActionBusy());
        // The waiting file shows the fake tool is now sleeping inside its login branch.
        QTRY_VERIFY(QFile::exists(f.codex.stateDir() + "/waiting"));
        QCOMPARE(f.home.readFile(".codex/auth.json"), liveBefore);
        // Held on the tool: the other actions and the cycle are refused meanwhile.
        QVERIFY(!f.run(state.refreshData()));
        QVERIFY(!f.run(state.switchCodex(AppStateFixture::codexAccount("x@example.com"), false)));
        f.run(state.importCurrentCodexLogin());
        f.run(state.activateProfile(std::nullopt));
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[refresh] Skipping: login or profile switch in progress"));
        QVERIFY(log.contains("[importCurrentCodexLogin] Skipped: a switch or login is in progress"));
        QVERIFY(log.contains("[activateProfile] Skipped: a switch or login is in progress"));

        // The cancel returns before the flow notices it, so the flag stays up until the flow is
        // run to its end.
        state.cancelCodexLogin(); // returns at once; the request is queued
        QVERIFY(state.isLoggingInCodex());
        f.run(std::move(flow));
        QVERIFY(!state.isLoggingInCodex());
        QVERIFY(!state.errorMessage());
        // After the cancel, auth.json is unchanged, nothing was logged out and no banner is shown.
        QCOMPARE(f.home.readFile(".codex/auth.json"), liveBefore);
        QCOMPARE(revokedCodexLogins(f.codex), QStringList());
        QVERIFY(f.home.logText().contains("[INFO] [AppState+Profiles] [loginNewCodexAccount] Cancelled"));
    }

    void mismatchedSignInIsRefused()
    {
        AppStateFixture f;
        const CodexPair pair;
        const Account& b = pair.b;
        QVERIFY(pair.seed(f));
        // b's key under another address.
        loginWrites(f, codexLogin(b.email, "tok-b2", QString("renamed@example.com")));
        AppState& state = f.makeState();
        const QList<Account> before = state.accounts();

        f.run(state.loginNewCodexAccount());
        // Refused with the mismatch banner. The account list, b's stored tok-b and the live tok-a
        // are all unchanged, and the pending login was discarded without a logged failure.
        QCOMPARE(*state.errorMessage(), QString("This Codex login does not match the stored account."));
        QCOMPARE(state.accounts(), before);
        QCOMPARE(storedCodexToken(f, b.id), QString("tok-b"));
        QCOMPARE(codexLiveToken(f), QString("tok-a"));
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[adoptCodexIdentity] Refusing: email mismatch for existing account " +
                             json::uuidText(b.id).toUtf8()));
        QVERIFY(!log.contains("discardPendingLogin failed"));
    }

    void failedStoreLeavesEverything()
    {
        AppStateFixture f;
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        f.seedAccounts({a});
        setCodexLive(f, codexLogin(a.email, "tok-a"));
        QVERIFY(storeCodex(f, a, codexLogin(a.email, "tok-a")));
        loginWrites(f, codexLogin("new@example.com", "tok-new"));
        AppState& state = f.makeState();
        // The keychain fails the write marked as the new login's, so the login cannot be captured.
        f.keychain.failWritesAt({1}); // the new login's

        f.run(state.loginNewCodexAccount());
        // The store-unavailable banner is shown, only a remains, and a's tok-a stays live.
        QCOMPARE(*state.errorMessage(), CodexServiceError::storeUnavailable().errorDescription());
        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(codexLiveToken(f), QString("tok-a"));
        QVERIFY(f.home.logText().contains("[adoptCodexIdentity] Capture failed: "));
        QVERIFY(!f.home.logText().contains("discardPendingLogin failed"));
    }

    // The keyring says the new login's write failed, yet it went through: the copy under the
    // new id is taken back at once, and when that fails too its note stays, so the next start
    // removes it.
    void storeThatWentThroughAfterAllLeavesNoCopy_data()
    {
        QTest::addColumn<bool>("signIn"); // false: the import of the live login
        QTest::addColumn<bool>("takeBackFails");
        QTest::newRow("sign-in, taken back") << true << false;
        QTest::newRow("sign-in, removed at the next start") << true << true;
        QTest::newRow("import, taken back") << false << false;
        QTest::newRow("import, removed at the next start") << false << true;
    }
    void storeThatWentThroughAfterAllLeavesNoCopy()
    {
        QFETCH(bool, signIn);
        QFETCH(bool, takeBackFails);
        AppStateFixture f;
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        f.seedAccounts({a});
        QVERIFY(storeCodex(f, a, codexLogin(a.email, "tok-a")));
        if (signIn) {
            setCodexLive(f, codexLogin(a.email, "tok-a"));
            loginWrites(f, codexLogin("new@example.com", "tok-new"));
        } else {
            setCodexLive(f, codexLogin("new@example.com", "tok-new"));
        }
        AppState& state = f.makeState();
        // Startup's own work is allowed to finish first, so the keychain settings below apply to
        // the flow under test.
        QVERIFY(f.waitForFlows());
        // landWritesAt makes the marked write report failure while its data is still kept.
        // failWritesAt then fails the write that would remove that copy.
        f.keychain.landWritesAt({1}); // the new login's
        if (takeBackFails)
            f.keychain.failWritesAt({2}); // its removal

        f.run(signIn ? state.loginNewCodexAccount() : state.importCurrentCodexLogin());

        QCOMPARE(state.errorMessage(),
                 std::optional(CodexServiceError::storeUnavailable().errorDescription()));
        // Every row ends with the store-unavailable banner and only a in the list.
        QCOMPARE(state.accounts(), QList<Account>{a});
        const QStringList onlyA{json::uuidText(a.id)};
        if (!takeBackFails) {
            // When the copy was taken back, the store holds only a's login and the journal notes
            // nothing.
            QCOMPARE(f.codexStore.loadAll().map.keys(), onlyA);
            QCOMPARE(SignInJournal::pending("codex"), QList<QUuid>());
            return;
        }
        // When it was not, the journal notes exactly one id, not a's, and the store still holds
        // tok-new under it.
        const QList<QUuid> noted = SignInJournal::pending("codex");
        QCOMPARE(noted.size(), 1);
        QVERIFY(noted.first() != a.id);
        QCOMPARE(storedCodexToken(f, noted.first()), std::optional(QString("tok-new")));

        // A restart reads the journal, removes the noted copy, clears the note and logs the
        // removed id.
        f.destroyState();
        f.makeState();
        QVERIFY(f.waitForFlows());
        QCOMPARE(f.codexStore.loadAll().map.keys(), onlyA);
        QCOMPARE(SignInJournal::pending("codex"), QList<QUuid>());
        QVERIFY(
            f.home.logText().contains("[recover] Removed what a Codex sign-in that did not end stored for " +
                                      json::uuidText(noted.first()).toUtf8()));
    }

    // With saves suspended (a settings file that cannot be read) a new account would not
    // outlive the run: the sign-in adds nothing, and its banner says why in words that do not
    // promise the account is kept until the app quits. The banner of the start keeps saying so.
    void signInWhileSavesAreSuspendedAddsNothing()
    {
        AppStateFixture f;
        loginWrites(f, codexLogin("new@example.com", "tok-new"));
        const QString path = f.home.filePath(QStringLiteral("hostile/defaults.json"));
        // A FIFO at the settings path cannot be read as a settings file, so the state starts with
        // saves suspended.
        QVERIFY(makeHostile(path, QStringLiteral("fifo")));
        AppState& state = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        // The start banner names the path and ends with the sentence saying changes last only
        // until the app quits.
        const QString atStart = state.errorMessage().value_or(QString());
        QVERIFY2(atStart.startsWith("The settings could not be read (" + path) &&
                     atStart.endsWith("). Changes are kept only until the app quits."),
                 qPrintable(atStart));

        f.run(state.loginNewCodexAccount());

        const QString banner = state.errorMessage().value_or(QString());
        // The reason is the start banner with that closing sentence cut off. The sign-in's banner
        // is "not added" followed by that reason.
        const QString reason =
            atStart.chopped(QStringLiteral(" Changes are kept only until the app quits.").size());
        QCOMPARE(banner, "new*@*.com was not added: " + reason);
        // Nothing was added: no account, no stored login and no journal note.
        QVERIFY(state.accounts().isEmpty());
        QCOMPARE(f.codexStore.loadAll().map.keys(), QStringList());
        QCOMPARE(SignInJournal::pending("codex"), QList<QUuid>());
    }

    // The new account cannot be kept (the account list cannot be saved, as on a full disk, or
    // the note of its login cannot be written): the banner says it was not added and why, and
    // no login stays stored under an id no account holds, now or after a restart.
    void signInThatCannotKeepItsAccountAddsNothing_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("account list") << "accounts"
                                      << "The settings or accounts could not be saved: ";
        QTest::newRow("sign-in journal")
            << "journal"
            << "Could not write ~/.local/share/Kestrovane/sign-in-journal-codex.json: ";
    }
    void signInThatCannotKeepItsAccountAddsNothing()
    {
        QFETCH(QString, failing);
        QFETCH(QString, reason);
        AppStateFixture f;
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        f.seedAccounts({a});
        setCodexLive(f, codexLogin(a.email, "tok-a"));
        QVERIFY(storeCodex(f, a, codexLogin(a.email, "tok-a")));
        loginWrites(f, codexLogin("new@example.com", "tok-new"));
        AppState& state = f.makeState();
        QVERIFY(f.waitForFlows());
        const QList<Account> before = state.accounts();
        const QJsonValue listBefore = f.defaults->value(AppState::accountsKey);
        std::optional<FailingSaves> saves;
        // The accounts row makes saves of the defaults file fail through FailingSaves. The journal
        // row puts a directory where the journal file goes, so writing it fails.
        if (failing == "accounts")
            QVERIFY(saves.emplace(f.defaults->path()).ok());
        else
            QVERIFY(QDir().mkpath(SignInJournal::path("codex")));

        f.run(state.loginNewCodexAccount());

        const QString banner = state.errorMessage().value_or(QString());
        // Only the start of the banner is checked: the masked address and the row's reason. The
        // error text after it is left free.
        QVERIFY2(banner.startsWith("new*@*.com was not added: " + reason), qPrintable(banner));
        QCOMPARE(state.accounts(), before);
        QCOMPARE(f.defaults->value(AppState::accountsKey), listBefore);
        QCOMPARE(f.codexStore.loadAll().map.keys(), QStringList{json::uuidText(a.id)});
        QCOMPARE(codexLiveToken(f), QString("tok-a"));
        QCOMPARE(revokedCodexLogins(f.codex), QStringList());
        QVERIFY(!state.isLoggingInCodex());
        QVERIFY(!state.isSwitching());
        QVERIFY(!QFile::exists(CodexService::signInHome()));
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[ERROR] [AppState+Profiles] [loginNewCodexAccount] Not added: "));
        QVERIFY(!log.contains("discardPendingLogin failed"));
        // The journal row ends here; only the accounts row goes on to the journal and restart
        // checks.
        if (failing == "journal")
            return;
        QCOMPARE(SignInJournal::pending("codex"), QList<QUuid>());

        // Started again over what was saved: `a` alone, with its login alone.
        f.destroyState();
        QVERIFY(saves->restore());
        f.makeStateOver(f.defaults->path());
        QVERIFY(f.waitForFlows());
        QCOMPARE(f.state->accounts(), before);
        QCOMPARE(f.codexStore.loadAll().map.keys(), QStringList{json::uuidText(a.id)});
    }

    void importAdoptsOrExplains_data()
    {
        QTest::addColumn<std::optional<QJsonObject>>("live");
        QTest::addColumn<QString>("banner");
        // The rows cover no auth.json, an API-key login that cannot be managed, and a new login
        // that is adopted. An empty banner marks the success row.
        QTest::newRow("nobody") << std::optional<QJsonObject>() << "Codex is not logged in.";
        QTest::newRow("API key")
            << std::optional(codexApiKeyLogin())
            << "This Codex login uses an API key, not a ChatGPT account, so it cannot be "
               "managed here.";
        QTest::newRow("new") << std::optional(codexLogin("new@example.com", "tok-new")) << QString();
    }
    void importAdoptsOrExplains()
    {
        QFETCH(std::optional<QJsonObject>, live);
        QFETCH(QString, banner);
        AppStateFixture f;
        f.setClaudeAbsent(); // the cycle that follows leaves the banner alone
        if (live)
            setCodexLive(f, *live);
        AppState& state = f.makeState();

        f.run(state.importCurrentCodexLogin());
        QVERIFY(!state.isLoggingInCodex());
        if (banner.isEmpty()) {
            QVERIFY(!state.errorMessage());
            QCOMPARE(state.accounts().size(), 1);
            QCOMPARE(state.activeCodexAccount()->email, QString("new@example.com"));
        } else {
            QCOMPARE(state.errorMessage(), std::optional(banner));
            QVERIFY(state.accounts().isEmpty());
        }
        // When a login was live, auth.json is compared as JSON with what was written, so the
        // import changed nothing in it.
        if (live)
            QCOMPARE(QJsonDocument::fromJson(f.home.readFile(".codex/auth.json")).object(),
                     *live); // nothing undone
    }

    // The card named the unstored live login the last cycle saw; by the click another one is
    // live. The import stores nothing the card did not name: the card follows the login live
    // now (named, or its stored account live), and only an import of that one stores it.
    // A login of the same address under another workspace is another login.
    void importFromTheCardStoresOnlyTheLoginItNamed_data()
    {
        QTest::addColumn<std::optional<QJsonObject>>("liveNow");
        QTest::addColumn<bool>("nowStored");
        QTest::newRow("another address") << std::optional(codexLogin("bob@example.com", "tok-bob")) << false;
        QTest::newRow("same address, another workspace")
            << std::optional(codexLogin("alice-team", "tok-team", QString("alice@example.com"))) << false;
        QTest::newRow("a stored account")
            << std::optional(codexLogin("kept@example.com", "tok-kept")) << true;
        QTest::newRow("nobody") << std::optional<QJsonObject>() << false;
    }
    void importFromTheCardStoresOnlyTheLoginItNamed()
    {
        QFETCH(std::optional<QJsonObject>, liveNow);
        QFETCH(bool, nowStored);
        AppStateFixture f;
        f.setClaudeAbsent();
        const Account kept = AppStateFixture::codexAccount("kept@example.com");
        f.seedAccounts({kept});
        QVERIFY(storeCodex(f, kept, codexLogin(kept.email, "tok-kept")));
        setCodexLive(f, codexLogin("alice@example.com", "tok-alice"));
        AppState& state = f.makeState();
        // A first cycle lets the card pick up the unstored live login as both a name and a key.
        QVERIFY(f.run(state.refreshData()));
        // What the card names and hands back with its button.
        const std::optional<QString> named = state.unstoredLiveLogin(AIProviderType::codex);
        // The keys are indexed by the provider enum turned into a size_t. The key, unlike the
        // name, tells apart two workspaces of the same address.
        const std::optional<QString> namedKey =
            state.unstoredLiveLoginKeys().at(std::size_t(AIProviderType::codex));
        QCOMPARE(named, std::optional<QString>("alice@example.com"));
        QCOMPARE(namedKey, std::optional<QString>("user-alice@example.com:acct-alice@example.com"));
        // The live login is then changed, or auth.json removed, before the import is asked for the
        // named login.
        if (liveNow)
            setCodexLive(f, *liveNow);
        else
            QVERIFY(QFile::remove(codexAuthPath(f)));

        // The import carries what the card showed. Since the live login no longer matches it,
        // nothing is stored.
        f.run(state.importCurrentCodexLogin(AskedLogin{named, namedKey}));

        QVERIFY(!state.isLoggingInCodex());
        QCOMPARE(state.accounts().size(), 1); // nothing imported
        QCOMPARE(storedCodexToken(f, kept.id), std::optional<QString>("tok-kept"));
        // With nothing live, the banner says so and the card drops its name.
        if (!liveNow) {
            QCOMPARE(state.errorMessage(), std::optional<QString>("Codex is not logged in."));
            QCOMPARE(state.unstoredLiveLogin(AIProviderType::codex), std::nullopt);
            return;
        }
        QCOMPARE(state.errorMessage(), std::nullopt);
        QVERIFY(f.home.logText().contains(
            "[importCurrentCodexLogin] The live login changed since the card named it; not imported"));
        // When the new live login is kept's, kept is marked live and the card names nothing.
        if (nowStored) {
            QCOMPARE(liveIds(state, AIProviderType::codex), QList<QUuid>{kept.id});
            QCOMPARE(state.unstoredLiveLogin(AIProviderType::codex), std::nullopt);
            return;
        }
        // The card names the login live now; the user's yes to that one imports it.
        const std::optional<QString> again = state.unstoredLiveLogin(AIProviderType::codex);
        const std::optional<QString> againKey =
            state.unstoredLiveLoginKeys().at(std::size_t(AIProviderType::codex));
        QVERIFY(again);
        QVERIFY(againKey != namedKey);
        // An import naming the login that is live now stores it as a second, active account
        // holding that login's access token.
        f.run(state.importCurrentCodexLogin(AskedLogin{again, againKey}));
        QCOMPARE(state.accounts().size(), 2);
        QCOMPARE(state.activeCodexAccount()->providerAccountId, againKey);
        QCOMPARE(storedCodexToken(f, state.activeCodexAccount()->id),
                 (*liveNow)["tokens"].toObject()["access_token"].toString());
    }
};

} // namespace vondrel

// Runs the slots with a core application only, without a GUI. The moc include supplies the
// meta-object code for the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(vondrel::TestCodexFlows)
#include "TestCodexFlows.moc"
