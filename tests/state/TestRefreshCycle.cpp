#include "AppStateFixture.h"
#include "FailingSaves.h"
#include "HostileFile.h"
#include "ToolLogins.h"

#include "claude/AccountBackup.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"
#include "platform/SignInJournal.h"
#include "state/SettingsIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <limits>

namespace vondrel {

using namespace test;
using namespace std::chrono_literals;

namespace {
// Positions of the lines in the log, in the order given; -1 for a missing one.
QList<qsizetype> positions(const QByteArray& log, const QList<QByteArray>& lines)
{
    QList<qsizetype> result;
    for (const QByteArray& line : lines)
        result.append(log.indexOf(line));
    return result;
}

const QByteArray loggedOut = R"({"loggedIn": false, "authMethod": "none"})";

// A prompt and its answer on the virtual clock's day.
const QByteArray todaysLog =
    R"({"type":"user","timestamp":"2026-03-10T08:00:00.000Z","message":{"role":"user","content":"hi"}})"
    "\n"
    R"({"type":"assistant","timestamp":"2026-03-10T08:00:05.000Z","requestId":"r1",)"
    R"("message":{"id":"m1","model":"claude-sonnet-4-5","content":[],)"
    R"("usage":{"input_tokens":1000,"output_tokens":500}}})"
    "\n";

// The counts of the last "refresh:" line of the cache.
QByteArray lastRefreshCounts(const QByteArray& log)
{
    const qsizetype at = log.lastIndexOf("refresh: scanned=");
    return at < 0 ? QByteArray() : log.mid(at, log.indexOf(" parse_total=", at) - at);
}
} // namespace

class TestRefreshCycle : public QObject {
    Q_OBJECT

private slots:
    // A `claude auth status` that never returns is ended at the run limit: the cycle reports
    // it like any tool error and ends, and the next cycle is not refused.
    void aHangingToolDoesNotHoldTheCycle()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        f.seedAccounts({live});
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.setUsage("tok-L", AppStateFixture::usageJson(10, 20));
        f.setClaudeStatusHook("sleep 30");
        AppState& state = f.makeState();

        // The short limit is set while `--version` runs under the usual one, so only the
        // hanging `auth status` meets it, however long a busy machine takes to start a fake.
        f.holdTool(f.claude, "--version");
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY(f.isHeld(f.claude, "--version"));
        f.claudeService->setRunTimeout(300ms);
        f.release();
        QVERIFY(f.run(std::move(cycle)));
        QVERIFY(!state.isRefreshing());
        QCOMPARE(state.errorMessage(), QStringLiteral("Claude CLI error: timed out after 0.3 s"));
        QVERIFY(f.home.logText().contains("[refresh] getAuthStatus failed: Claude CLI error: timed out"));

        // The tool answers again; the limit back where it is, so a busy machine's slow fake
        // is no second hang.
        f.setClaudeStatusHook("");
        f.claudeService->setRunTimeout(ClaudeService::defaultRunTimeout);
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.errorMessage(), std::nullopt);
        QVERIFY(state.accountUsage().contains(live.id));
    }

    void stepsRunInOrder()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        f.seedAccounts({live});
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.setUsage("tok-L", AppStateFixture::usageJson(10, 20));
        AppState& state = f.makeState();

        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(f.claude.invocations().size(), 2);
        QCOMPARE(f.claude.invocations().at(0).first(), QString("--version"));
        QCOMPARE(f.claude.invocations().at(1).mid(0, 2), (QStringList{"auth", "status"}));
        const QList<qsizetype> order = positions(
            f.home.logText(),
            {"[refresh] Claude available: true", "[updateActiveAccount] Matched existing account at index 0",
             "[diagnose] === Health Check ===", "[fetchUsage] live@example.com: session=10.0%",
             "[refresh] Usage: weekly=0 msgs, 0 active sessions, today=$0.00 turns=0",
             "[updateWidgetData] Widget data saved and timelines reloaded"});
        QVERIFY2(!order.contains(-1), qPrintable(f.home.logText()));
        QVERIFY(std::is_sorted(order.cbegin(), order.cend()));
        QCOMPARE(state.lastUsageRefresh(), f.clock.now());
        QVERIFY(!state.isLoading());
        QVERIFY(!state.isRefreshing());
        QVERIFY(state.claudeAvailable());
        QVERIFY(QFile::exists(f.widgetChannel.filePath()));
    }

    // The Codex and Antigravity session counts come from the process table, read without
    // a child process.
    void sessionCountsFromTheProcessTable()
    {
        AppStateFixture f;
        f.proc.setListing("  101 pts/0    agy\n"
                          "  102 pts/1    /home/u/.local/bin/codex\n"
                          "  103 pts/2    codex resume\n");
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.runningCodexSessions(), 2);
        QCOMPARE(state.runningAntigravitySessions(), 1);

        // A table that cannot be read counts nothing.
        QVERIFY(QDir(f.proc.path()).removeRecursively());
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.runningCodexSessions(), 0);
        QCOMPARE(state.runningAntigravitySessions(), 0);
    }

    void secondCycleWhileOneIsHeld()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        f.holdTool(f.claude, "--version");
        auto held = state.refreshData();
        QTRY_VERIFY(f.isHeld(f.claude, "--version"));
        QVERIFY(state.isLoading());
        QVERIFY(state.isRefreshing());
        QVERIFY(!state.isCredentialActionBusy()); // a cycle alone leaves the actions enabled

        QCOMPARE(f.run(state.refreshData()), false);
        QVERIFY(f.home.logText().contains("[refresh] Skipping: refresh already in progress"));
        f.release();
        QVERIFY(f.run(std::move(held)));
        QVERIFY(f.waitForFlows());
        QVERIFY(!state.isRefreshing());
    }

    // After a restart the saved parse cache's figures are shown while the first cycle's tool
    // steps still run, and the cycle then publishes the same. Those the last cycle kept beside
    // the cache come first; without them the cache's own. A cache that cannot be read shows
    // nothing early; the cycle parses the logs again.
    void restartShowsTheSavedFiguresDuringTheToolSteps_data()
    {
        QTest::addColumn<QString>("cache");
        QTest::newRow("saved") << "saved";
        QTest::newRow("kept figures") << "kept figures";
        QTest::newRow("kept figures cut short") << "kept figures cut short";
        QTest::newRow("torn") << "torn";
        QTest::newRow("another layout") << "another layout";
        QTest::newRow("missing") << "missing";
    }
    void restartShowsTheSavedFiguresDuringTheToolSteps()
    {
        QFETCH(QString, cache);
        AppStateFixture f;
        f.home.writeFile(".claude/projects/p/a.jsonl", todaysLog);
        QVERIFY(f.run(f.makeState().refreshData()));
        const CostSummary cost = f.state->costSummary();
        const ActivityStats activity = f.state->activityStats();
        QCOMPARE(cost.dailyCosts.size(), 1);
        QVERIFY(cost.todayCost > 0);
        QCOMPARE(activity.conversationTurns, 1);
        f.destroyState();

        // The process ends and a new one starts over what the first one saved.
        f.parseCache.reset();
        const QString path = f.home.filePath(".local/share/Kestrovane/session-parse-cache-v2.json");
        QByteArray saved = f.home.readFile(".local/share/Kestrovane/session-parse-cache-v2.json");
        QVERIFY(saved.startsWith("{\"version\":4,"));
        if (cache == "torn")
            saved.chop(saved.size() / 2);
        else if (cache == "another layout")
            saved.replace(0, 13, "{\"version\":2,");
        if (cache == "missing")
            QVERIFY(QFile::remove(path));
        else if (cache != "saved" && !cache.startsWith("kept"))
            f.home.writeFile(".local/share/Kestrovane/session-parse-cache-v2.json", saved);
        // What the last cycle kept: its cost told apart from the cache's, or the file cut short.
        const QString keptFile = ".local/share/Kestrovane/session-parse-cache-v2.figures.json";
        QByteArray kept = f.home.readFile(keptFile);
        QVERIFY(kept.contains("\"todayCost\":"));
        CostSummary keptCost = cost;
        if (cache == "kept figures") {
            QJsonObject o = QJsonDocument::fromJson(kept).object();
            o.insert("todayCost", 1234.5);
            f.home.writeFile(keptFile, QJsonDocument(o).toJson(QJsonDocument::Compact));
            keptCost.todayCost = 1234.5;
        } else if (cache == "kept figures cut short") {
            f.home.writeFile(keptFile, kept.left(kept.size() / 2));
        }
        f.parseCache = std::make_unique<SessionParseCacheV2>(*f.pricing, &f.clock);
        f.parseCache->startLoading(); // as the application does
        const qsizetype restart = f.home.logText().size();
        f.holdTool(f.claude, "--version");
        f.state = std::make_unique<AppState>(f.services(), *f.defaults);
        AppState& state = *f.state;
        auto held = state.refreshData();
        QTRY_VERIFY(f.isHeld(f.claude, "--version"));
        const bool early = cache == "saved" || cache.startsWith("kept");
        if (early) {
            QTRY_COMPARE(state.costSummary(), keptCost);
            QCOMPARE(state.activityStats(), activity);
            QVERIFY(
                f.home.logText().mid(restart).contains("[init] Figures from the saved parse cache: today=$"));
        } else {
            QTRY_COMPARE(state.launchedFlowsRunning(), 0);
            QCOMPARE(state.costSummary(), CostSummary::empty());
            QCOMPARE(state.activityStats(), ActivityStats::empty());
        }
        // Not the run limit: the tool step still waits.
        QVERIFY(!f.home.logText().mid(restart).contains("[refresh] Claude available"));
        QVERIFY(f.isHeld(f.claude, "--version"));
        QVERIFY(state.isRefreshing());

        f.release();
        QVERIFY(f.run(std::move(held)));
        QCOMPARE(state.costSummary(), cost);
        QCOMPARE(state.activityStats(), activity);
        QCOMPARE(lastRefreshCounts(f.home.logText()),
                 early ? QByteArray("refresh: scanned=1 hit=1 miss=0 (new=0, mtime=0) evicted=0")
                       : QByteArray("refresh: scanned=1 hit=0 miss=1 (new=1, mtime=0) evicted=0"));
    }

    // Logs that changed while the app was not running make what the last process saved stale:
    // neither its kept figures nor the cache's own are shown, so the popover shows loading, as
    // at a first start, until the first cycle's parse gives the logs' own figures.
    void restartOverChangedLogsShowsNoStaleFigures_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("log grew") << "log grew";
        QTest::newRow("new log") << "new log";
        QTest::newRow("log removed") << "log removed";
    }
    void restartOverChangedLogsShowsNoStaleFigures()
    {
        QFETCH(QString, change);
        const auto otherMessage = [](QByteArray log, const QByteArray& tag) {
            return log.replace("\"m1\"", "\"m" + tag + "\"").replace("\"r1\"", "\"r" + tag + "\"");
        };
        AppStateFixture f;
        const QString a = f.home.writeFile(".claude/projects/p/a.jsonl", todaysLog);
        f.home.writeFile(".claude/projects/q/b.jsonl", otherMessage(todaysLog, "2"));
        QVERIFY(f.run(f.makeState().refreshData()));
        const CostSummary before = f.state->costSummary();
        QVERIFY(before.todayCost > 0);
        f.destroyState();
        f.parseCache.reset();

        if (change == "log grew") {
            QFile log(a);
            QVERIFY(log.open(QIODevice::Append));
            log.write(otherMessage(todaysLog, "3").split('\n').at(1) + '\n');
        } else if (change == "new log") {
            f.home.writeFile(".claude/projects/r/c.jsonl", otherMessage(todaysLog, "3"));
        } else if (change == "log removed") {
            QVERIFY(QFile::remove(f.home.filePath(".claude/projects/q/b.jsonl")));
        }
        f.parseCache = std::make_unique<SessionParseCacheV2>(*f.pricing, &f.clock);
        f.parseCache->startLoading();
        const qsizetype restart = f.home.logText().size();
        f.holdTool(f.claude, "--version");
        f.state = std::make_unique<AppState>(f.services(), *f.defaults);
        AppState& state = *f.state;
        auto held = state.refreshData();
        QTRY_VERIFY(f.isHeld(f.claude, "--version"));
        // Whatever the start had to show is shown by now.
        QTRY_COMPARE(state.launchedFlowsRunning(), 0);
        QCOMPARE(state.costSummary(), CostSummary::empty());
        QCOMPARE(state.activityStats(), ActivityStats::empty());
        QVERIFY(state.isLoading());
        QVERIFY(!f.home.logText().mid(restart).contains("[init] Figures from the saved parse cache"));

        f.release();
        QVERIFY(f.run(std::move(held)));
        const CostSummary after = state.costSummary();
        QVERIFY(change == "log removed" ? after.todayCost < before.todayCost
                                        : after.todayCost > before.todayCost);
        // The same as a first start's parse of the logs.
        f.destroyState();
        f.parseCache.reset();
        for (const char* file : {"session-parse-cache-v2.json", "session-parse-cache-v2.journal",
                                 "session-parse-cache-v2.figures.json"})
            QFile::remove(f.home.filePath(QStringLiteral(".local/share/Kestrovane/") + file));
        SessionParseCacheV2 cold(*f.pricing, &f.clock);
        QCoro::waitFor(cold.refreshFromFilesystem());
        QVERIFY(lastRefreshCounts(f.home.logText()).contains(" hit=0 "));
        QCOMPARE(QCoro::waitFor(cold.costSummary()), after);
    }

    void fixtureHoldsACycle()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        QVERIFY(f.startHeldCycle());
        QVERIFY(state.isLoading());
        f.release();
        QVERIFY(f.waitForFlows());
        QVERIFY(!state.isLoading());
    }

    void tickDuringACycleIsSkipped()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        f.holdTool(f.claude, "--version");
        state.startAutoRefresh(0.02);
        QTRY_VERIFY(f.isHeld(f.claude, "--version"));
        QTRY_VERIFY(f.home.logText().contains("[refresh] Skipping: refresh already in progress"));
        state.startAutoRefresh(3600);
        f.release();
        QVERIFY(f.waitForFlows());
        QCOMPARE(f.home.logText().count("[refresh] Claude available:"), 1);
    }

    void claudeAbsent()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        f.seedAccounts({live});
        f.setClaudeAbsent();
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        QVERIFY(!state.claudeAvailable());
        QVERIFY(f.home.logText().contains("[refresh] Claude available: false"));
        for (const QStringList& arguments : f.claude.invocations())
            QVERIFY(!arguments.contains("auth"));
        QCOMPARE(state.activeAccount(), live);
        QCOMPARE(state.errorMessage(), std::nullopt);
        QVERIFY(QFile::exists(f.widgetChannel.filePath()));
        QVERIFY(f.home.logText().contains("[refresh] Usage: weekly=0 msgs"));
    }

    void failingStatusShowsABannerUntilTheNextCycle()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        f.setClaudeStatus("garbage", 2);
        QVERIFY(f.run(state.refreshData()));
        QVERIFY(state.errorMessage());
        QVERIFY(state.errorMessage()->startsWith("Claude CLI error"));
        QVERIFY(
            f.home.logText().contains("[refresh] getAuthStatus failed: " + state.errorMessage()->toUtf8()));

        f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "x@example.com"})", 0);
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.errorMessage(), std::nullopt);
    }

    void loggedOutChangesNothing_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("exit 0") << 0;
        QTest::newRow("exit 1, as the real tool") << 1;
    }

    void loggedOutChangesNothing()
    {
        QFETCH(int, exitCode);
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        f.seedAccounts({live});
        f.setClaudeStatus(loggedOut, exitCode);
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.errorMessage(), std::nullopt);
        QCOMPARE(state.accounts(), QList<Account>{live});
        QCOMPARE(state.activeAccount(), live);
    }

    void liveAccountFollowsTheTool()
    {
        AppStateFixture f;
        Account codex = AppStateFixture::codexAccount("x@example.com", true);
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com");
        f.seedAccounts({codex, a, b});
        f.setLiveClaudeLogin("b@example.com", "tok-B");
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));

        QCOMPARE(state.activeAccount()->id, b.id);
        QCOMPARE(state.activeAccount()->subscriptionType, QString("max"));
        QVERIFY(!state.accounts().at(1).isActive);
        QVERIFY(state.accounts().at(2).isActive);
        QVERIFY(state.accounts().at(0).isActive); // other tools keep their flags
        QCOMPARE(state.activeAccount(), state.accounts().at(2));
        QVERIFY(f.home.logText().contains("[updateActiveAccount] Matched existing account at index 2"));
        QCOMPARE(decodeAccounts(f.defaults->value(AppState::accountsKey)), state.accounts());
    }

    // The refresh a switch runs once it is done reads the usage of the account it made live,
    // and of the other tools' live accounts, as any cycle would.
    void aSwitchsOwnRefreshReadsTheUsage_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("claude") << "claude";
        QTest::newRow("codex") << "codex";
        QTest::newRow("antigravity") << "antigravity";
    }
    void aSwitchsOwnRefreshReadsTheUsage()
    {
        QFETCH(QString, tool);
        AppStateFixture f;
        const Account claudeA = AppStateFixture::claudeAccount("a@example.com", true);
        const Account claudeB = AppStateFixture::claudeAccount("b@example.com");
        const tools::CodexPair codex;
        const tools::AgyPair agy;
        tools::CodexUsageServer server;
        // The Codex vendor stands in for every HTTP answer, so Claude's rows switch no Codex account.
        if (tool == "claude") {
            QVERIFY(f.storeBackup(claudeA, "tok-A") && f.storeBackup(claudeB, "tok-B"));
            f.setLiveClaudeLogin(claudeA.email, "tok-A");
            f.setUsage("tok-A", AppStateFixture::usageJson(10, 20));
            f.setUsage("tok-B", AppStateFixture::usageJson(30, 40));
        } else {
            f.setClaudeAbsent();
            server.install(f);
            server.set("tok-a", tools::codexUsage(1, 2));
            server.set("tok-b", tools::codexUsage(3, 4));
            QVERIFY(codex.seed(f));
        }
        QVERIFY(agy.seed(f));
        f.agy.respond(tools::agyUsageOutput(0.5, 0.25));
        f.seedAccounts(tool == "claude" ? QList<Account>{claudeA, claudeB, agy.ann, agy.bob}
                                        : QList<Account>{codex.a, codex.b, agy.ann, agy.bob});
        AppState& state = f.makeState();

        if (tool == "claude") {
            QVERIFY(f.run(state.switchClaude(claudeB, true)));
            QVERIFY(state.accountUsage().contains(claudeB.id));
            QVERIFY(state.antigravityUsage().contains(agy.ann.id));
        } else if (tool == "codex") {
            QVERIFY(f.run(state.switchCodex(codex.b, true)));
            QVERIFY(state.codexUsage().contains(codex.b.id));
            QCOMPARE(state.codexUsage().value(codex.b.id).primary->usedPercent, 3.0);
            QVERIFY(state.antigravityUsage().contains(agy.ann.id));
        } else {
            QVERIFY(f.run(state.switchAntigravity(agy.bob, true)));
            QVERIFY(state.antigravityUsage().contains(agy.bob.id));
            QVERIFY(state.codexUsage().contains(codex.a.id));
        }
        QVERIFY(!f.home.logText().contains("Switch started mid-refresh"));
    }

    void statusReadBeforeASwitchIsDropped_data()
    {
        QTest::addColumn<bool>("byProfile");
        QTest::newRow("switch") << false;
        QTest::newRow("profile activation") << true;
    }

    // The cycle's `claude auth status` reads alice's login; before it answers, the user makes
    // bob live, by hand or by activating a profile of bob and carol. That answer is older than
    // the switch: bob stays live, alice gets none of bob's figures, and the next switch keeps
    // the login the tool renewed for bob meanwhile as bob's.
    void statusReadBeforeASwitchIsDropped()
    {
        QFETCH(bool, byProfile);
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("alice@example.com", true);
        Account b = AppStateFixture::claudeAccount("bob@example.com");
        Account c = AppStateFixture::claudeAccount("carol@example.com");
        f.seedAccounts({a, b, c});
        const Profile team{QUuid::createUuid(), "Team", "person.2", std::nullopt, {b.id, c.id}, {}};
        f.seedProfiles({team});
        f.setLiveClaudeLogin(a.email, "tok-A");
        for (const auto& [account, token] :
             {std::pair(a, "tok-A"), std::pair(b, "tok-B"), std::pair(c, "tok-C")})
            QVERIFY(f.storeBackup(account, token));
        f.setUsage("tok-A", AppStateFixture::usageJson(10, 10));
        f.setUsage("tok-B", AppStateFixture::usageJson(70, 70));
        f.setUsage("tok-C", AppStateFixture::usageJson(30, 30));
        AppState& state = f.makeState();
        const auto fiveHour = [&state](const Account& account) {
            return state.accountUsage().value(account.id).fiveHour.value_or(UsageWindow()).utilization;
        };
        const auto storedToken = [&f](const Account& account) {
            const auto lookup = f.keychainService.lookupAccountBackup(json::uuidText(account.id));
            return lookup.backup ? std::optional(lookup.backup->token) : std::nullopt;
        };

        f.statusReadsAtStart();
        f.holdTool(f.claude, "auth status", true);
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY(f.isHeld(f.claude, "auth status"));
        if (byProfile)
            f.run(state.activateProfile(team));
        else
            QVERIFY(f.run(state.switchClaude(b, true)));
        QCOMPARE(state.activeAccount()->id, b.id);
        f.release();
        QVERIFY(f.run(std::move(cycle)));

        QCOMPARE(state.activeAccount()->id, b.id);
        QCOMPARE(state.accounts().at(0).isActive, false);
        QCOMPARE(state.accounts().at(1).isActive, true);
        QCOMPARE(fiveHour(b), std::optional(70.0));
        QCOMPARE(fiveHour(a), std::optional(10.0)); // read with alice's own stored login
        QVERIFY(f.home.logText().contains(
            "[refresh] Live Claude account changed while its login was read; not applying the answer"));
        QVERIFY(f.waitForFlows());

        // The tool renews bob's login; switching on to carol keeps the renewed one as bob's.
        f.setLiveClaudeLogin(b.email, "tok-B2");
        QVERIFY(f.run(state.switchClaude(c, true)));
        QCOMPARE(state.activeAccount()->id, c.id);
        QCOMPARE(storedToken(b), std::optional(AppStateFixture::credential("tok-B2")));
        QCOMPARE(storedToken(a), std::optional(AppStateFixture::credential("tok-A")));
        QCOMPARE(state.errorMessage(), std::nullopt);
    }

    void unknownLoginWithStoredAccounts_data()
    {
        QTest::addColumn<QString>("liveEmail");
        QTest::newRow("another address") << "new@example.com";
        QTest::newRow("letter case differs") << "A@example.com";
    }

    // A login made outside Vondrel: no stored account is marked live any more, none is polled
    // with the live token, and the unstored login is published for the card.
    void unknownLoginWithStoredAccounts()
    {
        QFETCH(QString, liveEmail);
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        f.seedAccounts({a});
        f.storeBackup(a, "tok-A");
        f.setLiveClaudeLogin(liveEmail, "tok-N");
        f.setUsage("tok-N", AppStateFixture::usageJson(80, 90));
        f.setUsage("tok-A", AppStateFixture::usageJson(10, 20));
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        Account unmarked = a;
        unmarked.isActive = false;
        QCOMPARE(state.accounts(), QList<Account>{unmarked});
        QCOMPARE(decodeAccounts(f.defaults->value(AppState::accountsKey)), state.accounts());
        QCOMPARE(state.activeAccount(), std::nullopt);
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::optional(liveEmail));
        QVERIFY(!f.usageRequestTokens().contains("tok-N"));
        QVERIFY(f.home.logText().contains(
            "[updateActiveAccount] Logged-in account not in our list (might be new)"));

        // Back on the stored login: it is live again and nothing unstored is left.
        f.setLiveClaudeLogin(a.email, "tok-A");
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.activeAccount()->id, a.id);
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::nullopt);
    }

    void firstAccountIsCreated()
    {
        AppStateFixture f;
        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {}, {}};
        f.seedProfiles({work}, work.id);
        f.setLiveClaudeLogin("first@example.com", "tok-F");
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));

        QCOMPARE(state.accounts().size(), 1);
        const Account created = state.accounts().first();
        QCOMPARE(created.email, QString("first@example.com"));
        QCOMPARE(created.displayName, QString("first@example.com"));
        QVERIFY(created.isActive);
        QCOMPARE(state.activeAccount(), created);
        QCOMPARE(state.profiles().first().accountIds, QList<QUuid>{created.id});
        const auto backup = f.keychainService.lookupAccountBackup(json::uuidText(created.id));
        QCOMPARE(backup.status, KeychainService::BackupLookupStatus::found);
        QVERIFY(f.home.logText().contains("[updateActiveAccount] Auto-created first account, id=" +
                                          json::uuidText(created.id).toUtf8()));
        QCOMPARE(decodeAccounts(f.defaults->value(AppState::accountsKey)), state.accounts());
    }

    // Another flow stores the account while the first capture runs: the cycle stands down and
    // takes its copy, a whole login under an id no account has, back out of the store.
    void firstAccountStoredMeanwhileLeavesNoOrphan()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData())); // nothing logged in yet; the tool is there
        QVERIFY(state.claudeAvailable());
        QVERIFY(state.accounts().isEmpty());
        // A login without a refresh token, so the store takes a second copy of it under another
        // id (with one it would refuse the copy, and no orphan could arise).
        f.setLiveClaudeLogin("first@example.com", "tok-F");
        f.home.writeFile(".claude/.credentials.json",
                         R"({"claudeAiOauth":{"accessToken":"tok-F","expiresAt":1893456000000}})");

        // The user adds the live login; its capture holds the store while its write waits.
        f.keychain.holdWrites();
        auto adding = state.addAccount();
        QTRY_VERIFY(f.keychain.hasHeldWrite());
        // A cycle finds no account and captures too: its copy waits for the store.
        f.keychain.holdReads();
        auto cycle = state.refreshData();
        QTRY_COMPARE(f.home.logText().count("[capture] Capturing credentials for account"), 2);
        // The added account is stored while the cycle's capture is still under way.
        f.keychain.releaseWrites();
        QTRY_VERIFY(f.keychain.hasHeldRead());
        f.run(std::move(adding));
        QCOMPARE(state.accounts().size(), 1);
        const Account stored = state.accounts().first();
        f.keychain.releaseReads();
        QVERIFY(f.run(std::move(cycle)));

        QVERIFY(f.home.logText().contains("[updateActiveAccount] A Claude account was stored meanwhile"));
        QCOMPARE(state.accounts(), QList<Account>{stored});
        const QRegularExpression capture(
            "\\[capture\\] Capturing credentials for account ([0-9A-Fa-f-]{36})");
        QStringList captured;
        for (auto it = capture.globalMatch(QString::fromUtf8(f.home.logText())); it.hasNext();)
            captured.append(it.next().captured(1));
        QCOMPARE(captured.size(), 2);
        QVERIFY(captured.removeAll(json::uuidText(stored.id)) == 1);
        QCOMPARE(f.keychainService.lookupAccountBackup(json::uuidText(stored.id)).status,
                 KeychainService::BackupLookupStatus::found);
        QCOMPARE(f.keychainService.lookupAccountBackup(captured.first()).status,
                 KeychainService::BackupLookupStatus::notFound);
    }

    // The first account cannot be kept (the list cannot be saved, as on a full disk, or the
    // note of its login cannot be written): as the user asked for nothing, the banner says what
    // keeps the settings from being saved, or that the tool's account could not be listed; it
    // is not shown as live, and no login stays stored under an id no account holds, now or after
    // a restart.
    void firstAccountThatCannotBeKeptIsNotAdded_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("opening");
        QTest::newRow("account list") << "accounts"
                                      << "The settings or accounts could not be saved: ";
        QTest::newRow("sign-in journal")
            << "journal"
            << "The app could not list fir*@*.com, the account signed in to the tool: Could not write "
               "~/.local/share/Kestrovane/sign-in-journal-claude.json: ";
        QTest::newRow("saves suspended") << "suspended"
                                         << "The settings could not be read (";
    }
    void firstAccountThatCannotBeKeptIsNotAdded()
    {
        QFETCH(QString, failing);
        QFETCH(QString, opening);
        AppStateFixture f;
        f.defaults->setValue(AppState::accountsKey, QJsonArray());
        f.setLiveClaudeLogin("first@example.com", "tok-F");
        // A settings file that cannot be read is left as it is: nothing is saved in this run.
        const QString unreadable = f.home.filePath(QStringLiteral("hostile/defaults.json"));
        if (failing == "suspended")
            QVERIFY(makeHostile(unreadable, QStringLiteral("fifo")));
        AppState& state = failing == "suspended" ? f.makeStateOver(unreadable) : f.makeState();
        QVERIFY(f.waitForFlows());
        std::optional<FailingSaves> saves;
        if (failing == "accounts")
            QVERIFY(saves.emplace(f.defaults->path()).ok());
        else if (failing == "journal")
            QVERIFY(QDir().mkpath(SignInJournal::path("claude")));

        QVERIFY(f.run(state.refreshData()));

        const QString banner = state.errorMessage().value_or(QString());
        QVERIFY2(banner.startsWith(opening), qPrintable(banner));
        QVERIFY(!banner.contains("was not added"));
        QVERIFY(state.accounts().isEmpty());
        QCOMPARE(state.activeAccount(), std::nullopt);
        QVERIFY(QJsonDocument::fromJson(f.keychain.secret(KeychainService::backupItem())).object().isEmpty());
        QVERIFY(f.home.logText().contains("[ERROR] [AppState] [updateActiveAccount] Not added: "));
        QVERIFY(!f.home.logText().contains("Auto-created first account"));
        if (failing == "journal")
            return;
        QCOMPARE(SignInJournal::pending("claude"), QList<QUuid>());
        if (failing == "suspended")
            return;

        f.destroyState();
        QVERIFY(saves->restore());
        f.makeStateOver(f.defaults->path());
        QVERIFY(f.waitForFlows());
        QVERIFY(f.state->accounts().isEmpty());
        QVERIFY(QJsonDocument::fromJson(f.keychain.secret(KeychainService::backupItem())).object().isEmpty());
    }

    // A save failed on a full disk; the disk is freed, and the next cycle starts with the
    // banner of that failure. Its own save of the first account goes through, which takes the
    // banner down, in either language.
    void aSaveThatWentThroughTakesTheBannerDown_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("failed");
        QTest::newRow("en") << "en"
                            << "The settings or accounts could not be saved: ";
        QTest::newRow("de") << "de"
                            << "Die Einstellungen oder Konten konnten nicht gespeichert werden: ";
    }
    void aSaveThatWentThroughTakesTheBannerDown()
    {
        QFETCH(QString, language);
        QFETCH(QString, failed);
        AppStateFixture f;
        f.defaults->setValue(pref::appLanguage.key, language);
        f.defaults->setValue(AppState::accountsKey, QJsonArray());
        f.setLiveClaudeLogin("first@example.com", "tok-F");
        AppState& state = f.makeState();
        QVERIFY(f.waitForFlows());
        std::optional<FailingSaves> saves;
        QVERIFY(saves.emplace(f.defaults->path()).ok());
        state.saveProfiles();
        QVERIFY2(state.errorMessage().value_or(QString()).startsWith(failed),
                 qPrintable(state.errorMessage().value_or(QString())));
        QVERIFY(saves->restore());

        QVERIFY(f.run(state.refreshData()));

        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(decodeAccounts(f.defaults->value(AppState::accountsKey)), state.accounts());
        QVERIFY(f.defaults->lastSaveSucceeded());
        QCOMPARE(state.errorMessage(), std::nullopt);
    }

    // A save goes through after a failed one while the banner shows another flow's text: that
    // text stays, as only what the failed save put up goes.
    void aSaveThatWentThroughLeavesAnotherFlowsBanner()
    {
        AppStateFixture f;
        const Account a = AppStateFixture::claudeAccount("a@example.com", true);
        f.seedAccounts({a});
        f.setLiveClaudeLogin(a.email, "tok-A");
        AppState& state = f.makeState();
        QVERIFY(f.waitForFlows());
        std::optional<FailingSaves> saves;
        QVERIFY(saves.emplace(f.defaults->path()).ok());
        state.saveProfiles();
        QVERIFY2(state.errorMessage().value_or(QString()).startsWith(
                     "The settings or accounts could not be saved: "),
                 qPrintable(state.errorMessage().value_or(QString())));
        f.run(state.openClaudeDesktop(a));
        const std::optional<QString> other("Claude desktop app is not installed.");
        QCOMPARE(state.errorMessage(), other);
        QVERIFY(saves->restore());

        state.saveProfiles();
        QVERIFY(f.defaults->lastSaveSucceeded());
        QCOMPARE(state.errorMessage(), other);
    }

    // `claude auth status` names carol, but by the capture dave's sign-in has ended: no account
    // of carol's holds dave's login, and the next cycle makes dave's account.
    void firstAccountIsOnlyEverItsOwnLogin()
    {
        AppStateFixture f;
        f.setLiveClaudeLogin("dave@example.com", "tok-D");
        f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "carol@example.com"})");
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        const auto holdsItsOwn = [&f] {
            for (const Account& account : f.state->accounts()) {
                const auto lookup = f.keychainService.lookupAccountBackup(json::uuidText(account.id));
                if (lookup.backup && emailAddress(lookup.backup->oauthAccount) != account.email)
                    return false;
            }
            return true;
        };
        QVERIFY(holdsItsOwn());
        QVERIFY(state.accounts().isEmpty());
        QVERIFY(QJsonDocument::fromJson(f.keychain.secret(KeychainService::backupItem())).object().isEmpty());

        f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "dave@example.com"})");
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(state.accounts().first().email, QStringLiteral("dave@example.com"));
        QVERIFY(holdsItsOwn());
        QCOMPARE(f.keychainService.lookupAccountBackup(json::uuidText(state.accounts().first().id)).status,
                 KeychainService::BackupLookupStatus::found);
    }

    // The settings were lost (moved aside as corrupt, or the list just started anew after a
    // crash) while the old accounts' logins stayed in the keyring under their old ids. Those
    // copies are nobody's: the first account gets its login, another old login is added, and
    // switching between them works. The old copies stay beside them, as another list (the file
    // moved aside, a backup) may name their accounts.
    void oldCopiesNobodyHoldsDoNotBlock_data()
    {
        QTest::addColumn<bool>("movedAside");
        QTest::newRow("settings moved aside") << true;
        QTest::newRow("list whole") << false;
    }
    void oldCopiesNobodyHoldsDoNotBlock()
    {
        QFETCH(bool, movedAside);
        AppStateFixture f;
        // The old copies are these settings'.
        const QString settings = f.ownSettings();
        QVERIFY(!settings.isEmpty());
        const Account oldAlice = AppStateFixture::claudeAccount("alice@example.com");
        const Account oldBob = AppStateFixture::claudeAccount("bob@example.com");
        QVERIFY(f.storeBackup(oldAlice, "tok-A"));
        QVERIFY(f.storeBackup(oldBob, "tok-B"));
        f.setLiveClaudeLogin(oldAlice.email, "tok-A");
        f.setUsage("tok-A", AppStateFixture::usageJson(10, 20));
        f.setUsage("tok-B", AppStateFixture::usageJson(10, 20));
        const QString path = f.defaults->path();
        const QJsonObject anew{{vondrel::state::SettingsIdentity::key, settings}};
        f.home.writeFile(QDir(f.home.path()).relativeFilePath(path),
                         movedAside ? QByteArray("{ cut sh") : QJsonDocument(anew).toJson());
        AppState& state = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QCOMPARE(QFileInfo(path).absoluteDir().entryList({"defaults.json.corrupt-*"}).size(),
                 movedAside ? 1 : 0);

        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.accounts().size(), 1);
        const Account alice = state.accounts().first();
        QCOMPARE(alice.email, oldAlice.email);
        QCOMPARE(state.activeAccount(), alice);
        QCOMPARE(f.keychainService.lookupAccountBackup(json::uuidText(alice.id)).status,
                 KeychainService::BackupLookupStatus::found);

        f.setLiveClaudeLogin(oldBob.email, "tok-B");
        f.run(state.addAccount());
        QCOMPARE(state.accounts().size(), 2);
        const Account bob = state.accounts().last();
        QCOMPARE(bob.email, oldBob.email);
        QCOMPARE(f.keychainService.lookupAccountBackup(json::uuidText(bob.id)).status,
                 KeychainService::BackupLookupStatus::found);

        QVERIFY2(f.run(state.switchClaude(alice, false)), qPrintable(state.errorMessage().value_or("")));
        QCOMPARE(state.activeAccount()->id, alice.id);
        QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-A"));

        QCOMPARE(f.keychainService.lookupAccountBackup(json::uuidText(oldAlice.id)).status,
                 KeychainService::BackupLookupStatus::found);
        QCOMPARE(f.keychainService.lookupAccountBackup(json::uuidText(oldBob.id)).status,
                 KeychainService::BackupLookupStatus::found);
    }

    // A login stored for an account in the list is that account's: adding it under a second
    // account is refused, and the banner says why.
    void aLoginStoredForAnAccountIsRefusedWithItsCause()
    {
        AppStateFixture f;
        Account alice = AppStateFixture::claudeAccount("alice@example.com", true);
        f.seedAccounts({alice});
        QVERIFY(f.storeBackup(alice, "tok-A"));
        // Alice's credential beside another identity, as a tool that rewrote one file only leaves it.
        f.setLiveClaudeLogin("carol@example.com", "tok-A");
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        f.run(state.addAccount());
        QCOMPARE(state.errorMessage(),
                 QStringLiteral("Could not capture auth token from keyring: this login is already stored for "
                                "another account."));
        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(state.accounts().first().id, alice.id);
        QVERIFY(f.home.logText().contains("[saveBackup] REFUSED: this login is stored for " +
                                          json::uuidText(alice.id).toUtf8()));
    }

    void intervalChangeLeavesOneTimer()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        QCOMPARE(state.refreshTimerInterval(), std::nullopt);
        state.startAutoRefresh(300);
        state.startAutoRefresh(60);
        QCOMPARE(state.refreshTimerInterval(), std::optional(60000ms));
        QCOMPARE(f.claude.callCount(), 0); // nothing runs at the call itself
    }

    void badIntervals_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("expectedMs");
        QTest::addColumn<bool>("warns");
        QTest::newRow("NaN") << std::nan("") << qint64(300000) << true;
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << qint64(300000) << true;
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << qint64(300000) << true;
        QTest::newRow("0") << 0.0 << qint64(300000) << true;
        QTest::newRow("negative") << -5.0 << qint64(300000) << true;
        QTest::newRow("tiny") << 1e-6 << qint64(1) << false;
        QTest::newRow("huge") << 1e12 << qint64(std::numeric_limits<int>::max()) << false;
        QTest::newRow("15 s") << 15.0 << qint64(15000) << false;
    }

    void badIntervals()
    {
        QFETCH(double, seconds);
        QFETCH(qint64, expectedMs);
        QFETCH(bool, warns);
        AppStateFixture f;
        AppState& state = f.makeState();
        state.startAutoRefresh(seconds);
        QCOMPARE(state.refreshTimerInterval(), std::optional(std::chrono::milliseconds(expectedMs)));
        QCOMPARE(f.home.logText().contains("[startAutoRefresh]"), warns);
        state.startAutoRefresh(3600);
    }

    void shortIntervalRunsCycles()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        state.startAutoRefresh(0.05);
        QTRY_VERIFY_WITH_TIMEOUT(f.home.logText().count("[refresh] Usage: weekly=") >= 2, 20000);
        state.startAutoRefresh(3600);
        QVERIFY(f.waitForFlows());
    }

    void noTickOnceTheStateIsGone()
    {
        AppStateFixture f;
        AppState& state = f.makeState();
        state.startAutoRefresh(0.02);
        f.state.reset();
        QTest::qWait(200);
        QVERIFY(!f.home.logText().contains("[refresh]"));
        QCOMPARE(f.claude.callCount(), 0);
    }

    void endToEnd()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account other = AppStateFixture::claudeAccount("other@example.com");
        other.subscriptionType = "pro";
        f.seedAccounts({live, other});
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.storeBackup(other, "tok-O");
        f.setUsage("tok-L", AppStateFixture::usageJson(25, 50));
        f.setUsage("tok-O", AppStateFixture::usageJson(75, 5));
        f.defaults->setValue(pref::showFullEmail.key, true);
        AppState& state = f.makeState();

        f.run(state.refreshAndEvaluateAutoSwitch());
        QCOMPARE(state.accountUsage().value(live.id).fiveHour->utilization, 25.0);
        QCOMPARE(state.accountUsage().value(other.id).fiveHour->utilization, 75.0);

        QFile file(f.widgetChannel.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<WidgetData> snapshot = WidgetData::decode(file.readAll());
        QVERIFY(snapshot);
        QCOMPARE(snapshot->accounts.size(), 2);
        QCOMPARE(snapshot->accounts.at(0).email, QString("live@example.com"));
        QVERIFY(snapshot->accounts.at(0).isActive);
        QCOMPARE(snapshot->accounts.at(0).sessionUtilization, 25.0);
        QCOMPARE(snapshot->accounts.at(1).weeklyUtilization, 5.0);
        QCOMPARE(snapshot->accounts.at(1).subscriptionType, QString("Pro"));
        QCOMPARE(snapshot->lastUpdated, f.clock.now());

        // The defaults file on disk holds the accounts as the state object has them.
        UserDefaults reread(f.defaults->path());
        QCOMPARE(decodeAccounts(reread.value(AppState::accountsKey)), state.accounts());
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestRefreshCycle)
#include "TestRefreshCycle.moc"
