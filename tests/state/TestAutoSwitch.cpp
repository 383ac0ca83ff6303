/*
 * Tests the automatic account switch. When the live claude account's usage reaches the threshold,
 * evaluateAutoSwitch ranks the other accounts by their readings, fetches a fresh reading for a
 * candidate whose reading predates the latest cycle, and switches to the first candidate that
 * passes. The Evaluation helper sets up a live account and three stored candidates with captured
 * logins, fakes the usage endpoint per token, and drives refresh cycles at chosen clock times.
 * make seeds the accounts, so any change to their fields must come first. Cases cover the idle gap
 * after a change, settings that keep the evaluation quiet, changes made while a fresh reading is
 * awaited, the threshold setting, a save's hold on new work, and a full run.
 */
#include "AppStateFixture.h"

#include "core/JsonCoding.h"
#include "core/Preferences.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace vondrel {

using namespace test;
using namespace std::chrono_literals;

namespace {
// The account id as text, the form the [autoSwitch] log lines use.
QString id(const Account& account)
{
    return json::uuidText(account.id);
}

// A 404 error body, so the fake endpoint yields no usage for that token and the reading fails.
HttpResponse unknownToken()
{
    return HttpResponse::json(R"({"error":"unknown token"})", 404);
}

// The live account `live` near its limit and candidates a, b, c, each with a captured login.
// The state holds the readings its refresh cycles took: each cycle reads the live account and
// one stored account in turn (a, then b, then c).
struct Evaluation {
    AppStateFixture f;
    Account live = AppStateFixture::claudeAccount("live@example.com", true);
    Account a = AppStateFixture::claudeAccount("a@example.com");
    Account b = AppStateFixture::claudeAccount("b@example.com");
    Account c = AppStateFixture::claudeAccount("c@example.com");

    // Turns automatic switching on, makes live's token the live claude login, and stores a backup
    // login for each candidate. Each backup token is tok- plus the first letter of the email:
    // tok-a, tok-b, tok-c.
    Evaluation()
    {
        f.defaults->setValue(pref::autoSwitchEnabled.key, true);
        f.setLiveClaudeLogin(live.email, "tok-L");
        for (const Account* account : {&a, &b, &c})
            f.storeBackup(*account, "tok-" + account->email.left(1));
    }
    // The accounts are seeded here rather than in the constructor, so a test can change fields
    // such as excludedFromAutoSwitch first.
    AppState& make()
    {
        f.seedAccounts({live, a, b, c});
        return f.makeState();
    }
    // What the usage endpoint says for the account's login from now on.
    void answer(const Account& account, double session)
    {
        // The first usageJson number is what tests later read back as the fiveHour utilization.
        // The second is zero here.
        f.setUsage(token(account), AppStateFixture::usageJson(session, 0));
    }
    QString token(const Account& account) const
    {
        // Follows the constructor's naming: tok-L for live, otherwise tok- and the first letter of
        // the email.
        return account.id == live.id ? QStringLiteral("tok-L") : "tok-" + account.email.left(1);
    }
    // A refresh cycle that starts at `start`: its readings are this cycle's until the next
    // cycle starts later.
    bool cycleAt(const QDateTime& start)
    {
        // Setting the clock first stamps the cycle with start.
        f.clock.setNow(start);
        return f.run(f.state->refreshData());
    }
    // Live at 95 %, a at 5 % and, `withB`, b at 10 %, read by two cycles an hour apart: a
    // first, so its reading is old when the evaluation ranks it first and it is fetched again.
    bool aReadAnHourBeforeB(bool withB)
    {
        answer(live, 95);
        answer(a, 5);
        if (withB)
            answer(b, 10);
        make();
        const QDateTime now = f.clock.now();
        // The first cycle runs at now minus 3600 s and reads live and a; the second runs at now
        // and reads live and b. That leaves a's reading an hour older than the latest cycle.
        return cycleAt(now.addSecs(-3600)) && cycleAt(now);
    }
    QByteArray autoSwitchLines() const
    {
        QByteArray lines;
        // Keeps only lines tagged [autoSwitch], each ending in a newline, so tests can match and
        // count them.
        for (const QByteArray& line : f.home.logText().split('\n')) {
            if (line.contains("[autoSwitch]"))
                lines += line + '\n';
        }
        return lines;
    }
};
} // namespace

// Each slot builds its own Evaluation or fixture. QTest feeds rows from each _data slot to the
// slot of the same name.
class TestAutoSwitch : public QObject {
    Q_OBJECT

private slots:
    void switchesToTheLeastUsedVerifiedCandidate()
    {
        Evaluation e;
        e.answer(e.live, 95);
        e.answer(e.a, 10);
        e.answer(e.b, 10);
        e.answer(e.c, 5);
        AppState& state = e.make();
        const QDateTime start = e.f.clock.now();
        // Three cycles at the same time read a, b and c in turn, so all three have readings from
        // the current cycle and none needs a fresh fetch.
        for (int cycle = 0; cycle < 3; ++cycle)
            QVERIFY(e.cycleAt(start));
        const QDateTime now = e.f.clock.now();

        // c at 5% is the lowest and its reading is current, so it is verified at 5% and chosen,
        // with 3 candidates logged.
        e.f.run(state.evaluateAutoSwitch());

        const QByteArray lines = e.autoSwitchLines();
        QVERIFY2(lines.contains("[autoSwitch] Active " + id(e.live).toUtf8() +
                                " at 95% (threshold 90%); 3 "
                                "candidate(s)"),
                 lines.constData());
        QVERIFY(lines.contains("[autoSwitch] Switching to " + id(e.c).toUtf8() + ", verified at 5%"));
        QCOMPARE(lines.count("[autoSwitch] Active"), 1); // the nested evaluation returned at once
        QCOMPARE(state.activeAccount()->id, e.c.id);
        // lastAutoSwitchAt records the clock time at which the switch was made.
        QCOMPARE(state.lastAutoSwitchAt(), std::optional(now));
        QVERIFY(!state.isEvaluatingAutoSwitch());
        QVERIFY(!state.isSwitching());
    }

    void idleAfterAChange_data()
    {
        QTest::addColumn<qint64>("secondsSince");
        QTest::addColumn<bool>("switches");
        // The boundary rows show the gap is 300 s inclusive: 299 s after the last change stays
        // put, 300 s switches.
        QTest::newRow("299 s") << qint64(299) << false;
        QTest::newRow("300 s") << qint64(300) << true;
    }

    void idleAfterAChange()
    {
        QFETCH(qint64, secondsSince);
        QFETCH(bool, switches);
        Evaluation e;
        e.answer(e.live, 95);
        e.answer(e.a, 10);
        AppState& state = e.make();
        // The user switched away and back: the last change is the switch back.
        QVERIFY(e.f.run(state.switchClaude(e.b, false)));
        QVERIFY(e.f.run(state.switchClaude(e.live, false)));
        const QDateTime changed = e.f.clock.now();
        // A manual switch also sets lastAutoSwitchAt, so the switch back counts as the last change
        // for the idle gap.
        QCOMPARE(state.lastAutoSwitchAt(), changed);
        // The cycle runs 10 s before the check so a has a reading. The clock then moves to exactly
        // secondsSince after the change.
        QVERIFY(e.cycleAt(changed.addSecs(secondsSince - 10)));
        e.f.clock.setNow(changed.addSecs(secondsSince));
        QVERIFY(state.accountUsage().contains(e.a.id));
        e.f.run(state.evaluateAutoSwitch());
        QCOMPARE(state.activeAccount()->id, switches ? e.a.id : e.live.id);
        // Inside the gap the evaluation logs nothing at all.
        QCOMPARE(e.autoSwitchLines().isEmpty(), !switches);
    }

    void nothingHappens_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("feature off") << "off";
        QTest::newRow("live account excluded") << "live excluded";
        QTest::newRow("live below threshold") << "below";
        QTest::newRow("candidate excluded") << "candidate excluded";
        QTest::newRow("candidate outside the profile") << "outside profile";
        QTest::newRow("candidate without a captured login") << "no backup";
        QTest::newRow("candidate without a reading") << "no reading";
        QTest::newRow("a Claude login runs") << "login";
    }

    // With a only candidate at 10 %, each of these keeps the evaluation quiet: no line, no switch.
    void nothingHappens()
    {
        QFETCH(QString, situation);
        Evaluation e;
        if (situation == "off")
            e.f.defaults->setValue(pref::autoSwitchEnabled.key, false);
        if (situation == "live excluded")
            e.live.excludedFromAutoSwitch = true;
        if (situation == "candidate excluded")
            e.a.excludedFromAutoSwitch = true;
        if (situation == "outside profile") {
            // The active profile holds live and b but not a, so a is not a candidate, and b has no
            // reading to fall back on.
            Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {e.live.id, e.b.id}, {}};
            e.f.seedProfiles({work}, work.id);
        }
        // 89.9 is just under the 90% threshold that applies when none is set.
        e.answer(e.live, situation == "below" ? 89.9 : 95);
        if (situation != "no reading")
            e.answer(e.a, 10);
        AppState& state = e.make();
        QVERIFY(e.cycleAt(e.f.clock.now()));
        QCOMPARE(state.accountUsage().contains(e.a.id), situation != "no reading");
        // The backup is removed after the cycle, so a still has its reading and only the missing
        // login can keep it out.
        if (situation == "no backup")
            e.f.keychainService.removeAccountBackup(id(e.a));
        if (situation == "login")
            QVERIFY(e.f.startHeldClaudeLogin());

        // Comparing the tool call count shows the evaluation ran no claude command either.
        const int toolCalls = e.f.claude.callCount();
        e.f.run(state.evaluateAutoSwitch());
        QCOMPARE(e.autoSwitchLines(), QByteArray());
        QCOMPARE(state.activeAccount()->id, e.live.id);
        QVERIFY(!state.isEvaluatingAutoSwitch());
        QCOMPARE(e.f.claude.callCount(), toolCalls);
        // endHeld must return true in every row, including rows where nothing was held.
        QVERIFY(e.f.endHeld());
    }

    void verificationFetchesStaleReadingsAndTriesTheNext()
    {
        Evaluation e;
        QVERIFY(e.aReadAnHourBeforeB(true));
        AppState& state = *e.f.state;
        // Ranked first on an old reading; fresh it says 85 %.
        e.f.setUsage("tok-a", AppStateFixture::usageJson(85, 20));
        // Counting a's requests beforehand proves exactly one fresh fetch is made.
        const qsizetype requestsOfA = e.f.usageRequestTokens().count("tok-a");

        e.f.run(state.evaluateAutoSwitch());

        const QByteArray lines = e.autoSwitchLines();
        QVERIFY2(lines.contains("[autoSwitch] Candidate " + id(e.a).toUtf8() +
                                " failed verification (85%); trying next"),
                 lines.constData());
        QVERIFY(lines.contains("[autoSwitch] Switching to " + id(e.b).toUtf8() + ", verified at 10%"));
        QCOMPARE(state.activeAccount()->id, e.b.id);
        QCOMPARE(state.accountUsage().value(e.a.id).fiveHour->utilization, std::optional(85.0)); // kept
        QCOMPARE(e.f.usageRequestTokens().count("tok-a"), requestsOfA + 1);
    }

    // Nothing marks the verification busy: the user removes the candidate while its fresh
    // reading is fetched. The next candidate is taken, or none, and nothing is said about the
    // removed one.
    void candidateRemovedDuringItsVerification_data()
    {
        QTest::addColumn<bool>("otherCandidate");
        QTest::newRow("next candidate") << true;
        QTest::newRow("no other candidate") << false;
    }

    void candidateRemovedDuringItsVerification()
    {
        QFETCH(bool, otherCandidate);
        Evaluation e;
        QVERIFY(e.aReadAnHourBeforeB(otherCandidate));
        AppState& state = *e.f.state;
        QCOMPARE(state.accountUsage().contains(e.b.id), otherCandidate);
        // The handler removes a from the state in the middle of answering a's fresh request, then
        // answers 5%. Every other token gets a 404.
        e.f.server.setHandler([&](const HttpRequest& request) {
            if (request.header("Authorization") == "Bearer tok-a") {
                state.removeAccount(e.a);
                return AppStateFixture::usageJson(5, 5);
            }
            return HttpResponse::json("{}", 404);
        });

        e.f.run(state.evaluateAutoSwitch());
        // waitForFlows lets any switch the evaluation started run to its end.
        QVERIFY(e.f.waitForFlows());

        const QByteArray lines = e.autoSwitchLines();
        QVERIFY2(lines.contains("[autoSwitch] Candidate " + id(e.a).toUtf8() +
                                " was removed during its verification; trying next"),
                 lines.constData());
        QVERIFY(!lines.contains("Switching to " + id(e.a).toUtf8()));
        QCOMPARE(state.activeAccount()->id, otherCandidate ? e.b.id : e.live.id);
        QCOMPARE(state.lastAutoSwitchAt().has_value(), otherCandidate);
        // The removal must not surface as a missing-backup error or an aborted switch, and a's
        // reading goes with the account.
        QVERIFY(!state.errorMessage() || !state.errorMessage()->contains("No stored credentials"));
        QVERIFY(!state.accountUsage().contains(e.a.id));
        QVERIFY(!e.f.home.logText().contains("[switchTo] ABORT: no backup for target account"));
    }

    // While the first candidate's fresh reading is awaited, the user activates a profile that
    // does not hold it, or excludes it from automatic switching: it is no candidate any more,
    // so the evaluation goes on with the next one, or stays put.
    void candidateLeftDuringItsVerification_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("otherCandidate");
        QTest::newRow("profile activated") << "profile" << false;
        QTest::newRow("profile activated, next candidate") << "profile" << true;
        QTest::newRow("excluded") << "excluded" << false;
        QTest::newRow("excluded, next candidate") << "excluded" << true;
    }

    void candidateLeftDuringItsVerification()
    {
        QFETCH(QString, change);
        QFETCH(bool, otherCandidate);
        Evaluation e;
        QVERIFY(e.aReadAnHourBeforeB(otherCandidate));
        AppState& state = *e.f.state;
        // heldBy fills gate. The response for tok-a waits until gate->release() is called.
        std::shared_ptr<HttpGate> gate;
        e.f.setUsage("tok-a", AppStateFixture::usageJson(5, 5).heldBy(gate));

        // The task is started but not awaited, so the test can act while the fetch is held.
        // reached() turns true once the request is waiting at the gate.
        QCoro::Task<void> evaluation = state.evaluateAutoSwitch();
        QTRY_VERIFY(gate->reached());
        e.f.setUsage("tok-a", AppStateFixture::usageJson(5, 5)); // only that request waits
        if (change == "profile") {
            const Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt,
                               {e.live.id, e.b.id}, {}};
            state.appendProfile(work);
            e.f.run(state.activateProfile(work));
            QCOMPARE(state.activeProfileId(), std::optional(work.id));
        } else {
            state.setExcludedFromAutoSwitch(e.a, true);
        }
        // The change made during verification did not switch anything by itself.
        QCOMPARE(state.activeAccount()->id, e.live.id);
        gate->release();
        e.f.run(std::move(evaluation));
        QVERIFY(e.f.waitForFlows());

        QCOMPARE(state.activeAccount()->id, otherCandidate ? e.b.id : e.live.id);
        QCOMPARE(state.lastAutoSwitchAt().has_value(), otherCandidate);
        // The login file on disk agrees: it holds b's token if b was taken, and the live token
        // otherwise.
        QVERIFY(e.f.home.readFile(".claude/.credentials.json").contains(otherCandidate ? "tok-b" : "tok-L"));
        const QByteArray lines = e.autoSwitchLines();
        const QByteArray why =
            change == "profile" ? "left the active profile" : "was excluded from automatic switching";
        QVERIFY2(lines.contains("[autoSwitch] Candidate " + id(e.a).toUtf8() + " " + why +
                                " during its verification; trying next"),
                 lines.constData());
        QVERIFY(!lines.contains("Switching to " + id(e.a).toUtf8()));
        QVERIFY(!state.isEvaluatingAutoSwitch());
    }

    // While the candidate's fresh reading is awaited, the user turns automatic switching off,
    // excludes the live account or raises the threshold above its use: the live account no
    // longer calls for a switch, so the evaluation stands down though the candidate passes.
    void liveAccountNoLongerCallsForASwitch_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("why");
        QTest::newRow("turned off") << "off" << QByteArray("Automatic switching was turned off");
        QTest::newRow("live account excluded")
            << "excluded" << QByteArray("The live account was excluded from automatic switching");
        // 97 is above live's 95%, so live no longer calls for a switch.
        QTest::newRow("threshold raised")
            << "threshold" << QByteArray("The live account is below the threshold (97%)");
    }
    void liveAccountNoLongerCallsForASwitch()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, why);
        Evaluation e;
        QVERIFY(e.aReadAnHourBeforeB(false));
        AppState& state = *e.f.state;
        std::shared_ptr<HttpGate> gate;
        e.f.setUsage("tok-a", AppStateFixture::usageJson(5, 5).heldBy(gate));

        QCoro::Task<void> evaluation = state.evaluateAutoSwitch();
        QTRY_VERIFY(gate->reached());
        e.f.setUsage("tok-a", AppStateFixture::usageJson(5, 5));
        // Each branch makes one change while the fetch waits; the release below then lets the
        // verification finish.
        if (change == "off")
            e.f.defaults->setValue(pref::autoSwitchEnabled.key, false);
        else if (change == "excluded")
            state.setExcludedFromAutoSwitch(e.live, true);
        else
            e.f.defaults->setValue(pref::autoSwitchThreshold.key, 97);
        gate->release();
        e.f.run(std::move(evaluation));
        QVERIFY(e.f.waitForFlows());

        QCOMPARE(state.activeAccount()->id, e.live.id);
        QCOMPARE(state.lastAutoSwitchAt(), std::nullopt);
        QVERIFY(e.f.home.readFile(".claude/.credentials.json").contains("tok-L"));
        const QByteArray lines = e.autoSwitchLines();
        QVERIFY2(lines.contains("[autoSwitch] " + why + " during verification; standing down"),
                 lines.constData());
        QVERIFY(!lines.contains("Switching to"));
        QVERIFY(!state.isEvaluatingAutoSwitch());
        // The candidate's reading was taken all the same.
        QCOMPARE(state.accountUsage().value(e.a.id).fiveHour.value_or(UsageWindow()).utilization,
                 std::optional(5.0));
    }

    // The user removes the target once the tool holds its login, while the switch's own
    // refresh runs: the switch puts the previous login back, as when the target goes earlier.
    void targetRemovedAfterItsLoginWentLive()
    {
        Evaluation e;
        // Full emails are shown, so the error message below names the addresses unmasked.
        e.f.defaults->setValue(pref::showFullEmail.key, true);
        e.answer(e.live, 95);
        e.answer(e.a, 5);
        AppState& state = e.make();
        QVERIFY(e.cycleAt(e.f.clock.now()));
        // Holding the tool's --version call stops the switch's own refresh after a's login is
        // already written. That is the moment the test removes a.
        e.f.holdTool(e.f.claude, QStringLiteral("--version"));
        QCoro::Task<void> evaluation = state.evaluateAutoSwitch();
        QTRY_VERIFY(e.f.isHeld(e.f.claude, QStringLiteral("--version")));
        QCOMPARE(state.activeAccount()->id, e.a.id);
        QVERIFY(e.f.home.readFile(".claude/.credentials.json").contains("tok-a"));
        state.removeAccount(*state.activeAccount());
        e.f.release();
        e.f.run(std::move(evaluation));
        QVERIFY(e.f.waitForFlows());

        QCOMPARE(state.activeAccount()->id, e.live.id);
        // No live login is left without a store entry, because the previous login was put back in
        // full.
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::nullopt);
        QCOMPARE(e.f.home.readFile(".claude/.credentials.json"),
                 AppStateFixture::credential("tok-L").toUtf8());
        const AuthStatus status = e.f.run(e.f.claudeService->getAuthStatus());
        QCOMPARE(status.email, std::optional<QString>(e.live.email));
        // The banner names the removed account and the one the CLI uses again.
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("a@example.com was removed during the switch. The Claude CLI uses "
                                        "live@example.com again."));
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.isEvaluatingAutoSwitch());
        // Removing the account also deleted a's stored backup.
        QVERIFY(!e.f.keychainService.lookupAccountBackup(id(e.a)).backup);
    }

    void noCandidateVerified()
    {
        Evaluation e;
        QVERIFY(e.aReadAnHourBeforeB(false));
        AppState& state = *e.f.state;
        e.f.setUsage("tok-a", unknownToken()); // the fresh request fails: no reading
        e.f.run(state.evaluateAutoSwitch());
        const QByteArray lines = e.autoSwitchLines();
        QVERIFY(lines.contains("[autoSwitch] Candidate " + id(e.a).toUtf8() +
                               " failed verification (no reading); trying next"));
        QVERIFY(lines.contains("[autoSwitch] Threshold reached but no candidate verified; staying put"));
        QCOMPARE(state.activeAccount()->id, e.live.id);
        QCOMPARE(state.lastAutoSwitchAt(), std::nullopt);
        QVERIFY(!state.isEvaluatingAutoSwitch());
    }

    void thresholdSetting_data()
    {
        QTest::addColumn<QJsonValue>("setting"); // Undefined: none stored
        QTest::addColumn<double>("liveAt");
        QTest::addColumn<double>("candidateAt");
        QTest::addColumn<bool>("switches");
        // The rows show that 0, no value or text all fall back to 90, and that a candidate must
        // sit at least 10 points under the threshold: 80 passes and 80.1 fails. At 75, live at
        // exactly 75 still switches, 65 passes and 66 fails.
        QTest::newRow("0 means 90: candidate at 80") << QJsonValue(0) << 90.0 << 80.0 << true;
        QTest::newRow("0 means 90: candidate at 80.1") << QJsonValue(0) << 90.0 << 80.1 << false;
        QTest::newRow("none means 90: candidate at 80") << QJsonValue() << 90.0 << 80.0 << true;
        QTest::newRow("none means 90: candidate at 80.1") << QJsonValue() << 90.0 << 80.1 << false;
        QTest::newRow("text means 90: candidate at 80") << QJsonValue("soon") << 90.0 << 80.0 << true;
        QTest::newRow("75: live at 75, candidate at 65") << QJsonValue(75) << 75.0 << 65.0 << true;
        QTest::newRow("75: candidate at 66") << QJsonValue(75) << 80.0 << 66.0 << false;
    }

    void thresholdSetting()
    {
        QFETCH(QJsonValue, setting);
        QFETCH(double, liveAt);
        QFETCH(double, candidateAt);
        QFETCH(bool, switches);
        Evaluation e;
        if (!setting.isUndefined())
            e.f.defaults->setValue(pref::autoSwitchThreshold.key, setting);
        e.answer(e.live, liveAt);
        e.answer(e.a, candidateAt);
        AppState& state = e.make();
        QVERIFY(e.cycleAt(e.f.clock.now()));
        e.f.run(state.evaluateAutoSwitch());
        QCOMPARE(state.activeAccount()->id, switches ? e.a.id : e.live.id);
    }

    void cycleStartedMeanwhileStandsDown()
    {
        Evaluation e;
        e.answer(e.live, 95);
        e.answer(e.a, 10);
        AppState& state = e.make();
        const QDateTime now = e.f.clock.now();
        QVERIFY(e.cycleAt(now));
        e.f.clock.setNow(now); // the next cycle starts no later than these readings
        e.f.holdTool(e.f.claude, "--version");
        // The held refresh is a new cycle, still running during the evaluation, that started no
        // later than the readings. The evaluation is expected to stand down rather than switch.
        auto held = state.refreshData();
        QTRY_VERIFY(e.f.isHeld(e.f.claude, "--version"));

        e.f.run(state.evaluateAutoSwitch());

        QVERIFY(
            e.autoSwitchLines().contains("[autoSwitch] State changed during verification; standing down"));
        QCOMPARE(state.activeAccount()->id, e.live.id);
        QCOMPARE(state.lastAutoSwitchAt(), std::nullopt);
        QVERIFY(!state.isEvaluatingAutoSwitch());
        // Releasing the tool lets the held cycle finish, so nothing is left running when the test
        // ends.
        e.f.release();
        QVERIFY(e.f.run(std::move(held)));
        QVERIFY(e.f.waitForFlows());
    }

    // A switch that comes due while a session's save holds new work back is not made then,
    // nor counted as made: it is made as the hold ends, not a refresh interval or the idle
    // time later. The hold may end while the evaluation verifies (the save came during it).
    void dueDuringASavesHold_data()
    {
        QTest::addColumn<bool>("heldMidway");
        QTest::newRow("held before the cycle") << false;
        QTest::newRow("held while verifying") << true;
    }
    void dueDuringASavesHold()
    {
        QFETCH(bool, heldMidway);
        Evaluation e;
        e.answer(e.live, 95);
        e.answer(e.a, 10);
        AppState& state = e.make();
        QVERIFY(e.cycleAt(e.f.clock.now()));
        if (heldMidway) {
            // a's reading is older than the cycle: the verification fetches it, and the save comes then.
            e.f.clock.advance(1s);
            QVERIFY(e.cycleAt(e.f.clock.now()));
            std::shared_ptr<HttpGate> gate;
            // a's fresh answer is held, so holdNewWork can be called while verification waits on
            // it.
            e.f.setUsage(e.token(e.a), AppStateFixture::usageJson(10, 0).heldBy(gate));
            QCoro::Task<void> evaluation = state.evaluateAutoSwitch();
            QTRY_VERIFY_WITH_TIMEOUT(gate->reached(), 20000);
            state.holdNewWork();
            gate->release();
            e.f.run(std::move(evaluation));
        } else {
            // In this row the hold is on before the refresh and evaluation even start.
            state.holdNewWork();
            e.f.run(state.refreshAndEvaluateAutoSwitch());
        }
        // Either way the switch is put off and not recorded, and the log names the evaluation as
        // what was put off.
        QCOMPARE(state.activeAccount()->id, e.live.id);
        QCOMPARE(state.lastAutoSwitchAt(), std::nullopt);
        QVERIFY(e.f.home.logText().contains(
            "[session] Put off until the save's hold ends: the automatic switch's evaluation"));

        // Answering the save and lifting the hold lets the put-off evaluation run. waitForFlows
        // waits for it, and it switches to a without another cycle.
        state.sessionSaveAnswered();
        state.liftNewWorkHold();
        QVERIFY(e.f.waitForFlows());
        QCOMPARE(state.activeAccount()->id, e.a.id);
        QVERIFY(state.lastAutoSwitchAt());
        QVERIFY(e.autoSwitchLines().contains("[autoSwitch] Switching to " + id(e.a).toUtf8()));
    }

    // Two cycles with automatic switching off read a and b. Turning it on and running one
    // refreshAndEvaluateAutoSwitch then switches to b, the lowest at 10%.
    void endToEnd()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account a = AppStateFixture::claudeAccount("a@example.com");
        Account b = AppStateFixture::claudeAccount("b@example.com");
        f.seedAccounts({live, a, b});
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.storeBackup(a, "tok-a");
        f.storeBackup(b, "tok-b");
        f.setUsage("tok-L", AppStateFixture::usageJson(95, 40));
        f.setUsage("tok-a", AppStateFixture::usageJson(30, 20));
        f.setUsage("tok-b", AppStateFixture::usageJson(10, 5));
        AppState& state = f.makeState();
        // Two quiet cycles read both stored accounts in turn.
        QVERIFY(f.run(state.refreshData()));
        f.clock.advance(60s);
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.activeAccount()->id, live.id);

        f.defaults->setValue(pref::autoSwitchEnabled.key, true);
        f.clock.advance(60s);
        f.run(state.refreshAndEvaluateAutoSwitch());

        QCOMPARE(state.activeAccount()->id, b.id);
        const AuthStatus status = f.run(f.claudeService->getAuthStatus());
        QCOMPARE(status.email, std::optional<QString>(b.email));
        // The widget snapshot file lists the accounts, and the entry flagged isActive is the one
        // shown as live.
        QFile file(f.widgetChannel.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject snapshot = QJsonDocument::fromJson(file.readAll()).object();
        QJsonObject shownLive;
        for (const QJsonValue& entry : snapshot.value("accounts").toArray()) {
            if (entry.toObject().value("isActive").toBool())
                shownLive = entry.toObject();
        }
        QCOMPARE(shownLive.value("email").toString(), QString("b*@*.com")); // masked, as every address shown
        // The live login went back into its owner's store entry before the switch.
        QCOMPARE(f.keychainService.lookupAccountBackup(id(live)).backup->token,
                 AppStateFixture::credential("tok-L"));
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestAutoSwitch)
#include "TestAutoSwitch.moc"
