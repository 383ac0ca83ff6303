/*
 * Tests AutoSwitcher::evaluate through a Switcher harness that owns the fixture, an AccountStore,
 * the Claude state and the last-switch time the switcher is built over. Its hooks record fetches,
 * stored readings and switches instead of performing them. Each test seeds readings, runs evaluate
 * to completion through the fixture, then checks whom it switched to, what it fetched, whether
 * lastSwitchAt moved and that isEvaluating is cleared.
 */
#include "AppStateFixture.h"

#include "core/Preferences.h"
#include "state/AccountStore.h"
#include "state/AutoSwitcher.h"

#include <QTest>

namespace vondrel {

using namespace test;

namespace {
// A reading whose session window carries the given utilization; the weekly window sits at 0, so
// when both count, the session value is the one that binds.
UsageAPIResponse usage(double session)
{
    UsageAPIResponse result;
    result.fiveHour = UsageWindow{session, QStringLiteral("2026-03-10T15:00:00Z")};
    result.sevenDay = UsageWindow{0, QStringLiteral("2026-03-14T12:00:00Z")};
    return result;
}

// The switcher alone over the fixture's clock, defaults and backup store: the live account near
// its limit, candidates a and b with captured logins, and what it asks of its owner recorded.
struct Switcher {
    AppStateFixture f;
    AccountStore store{f.ServiceFixture::defaults};
    // Tests write usage and sample times into it after the switcher is built, and evaluate acts on
    // those writes.
    AutoSwitcher::ClaudeState claude;
    // Set by evaluate when it switches; a test can preset it to look like an earlier switch.
    std::optional<QDateTime> lastSwitchAt;
    Account live = AppStateFixture::claudeAccount("live@example.com", true);
    Account a = AppStateFixture::claudeAccount("a@example.com");
    Account b = AppStateFixture::claudeAccount("b@example.com");
    // Readings sampled at or after this instant count as this cycle's; an older one is fetched
    // again before it is used.
    QDateTime cycleStart;
    std::optional<QList<Account>> scope; // the profile's members; the stored accounts when none
    // The two hooks return these flags, letting a test make evaluate stand down either before it
    // starts or right before it switches.
    bool otherFlow = false;
    bool busyAtSwitch = false;
    // Records of the ids that evaluate switched to, fetched and stored, in call order.
    QList<QUuid> switchedTo;
    QList<QUuid> fetched;
    QHash<QUuid, UsageAPIResponse> fetchAnswers;
    QList<QUuid> stored;
    std::unique_ptr<AutoSwitcher> switcher;

    // Enables auto switch, stores live, a and b, and makes live the live account. Only a and b get
    // captured logins. The hooks capture this, so they read the fields of this very object when
    // evaluate calls them.
    Switcher()
    {
        f.defaults->setValue(pref::autoSwitchEnabled.key, true);
        store.setAccounts({live, a, b});
        claude.live = live;
        cycleStart = f.clock.now();
        f.storeBackup(a, "tok-a");
        f.storeBackup(b, "tok-b");
        AutoSwitcher::Hooks hooks;
        hooks.otherFlowRunning = [this] {
            return otherFlow;
        };
        hooks.busyBeforeSwitch = [this] {
            return busyAtSwitch;
        };
        // Read on each call, so a later change to scope or to the store is seen.
        hooks.accountsInScope = [this] {
            return scope.value_or(store.accounts());
        };
        hooks.cycleStart = [this] {
            return cycleStart;
        };
        hooks.fetchUsageNow = [this](Account account) {
            return fetch(std::move(account));
        };
        // Besides recording the id, it writes the reading into the Claude state, stamped with the
        // clock's current time, so a fetched reading counts as sampled in this cycle.
        hooks.storeReading = [this](const Account& account, const UsageAPIResponse& reading) {
            stored.append(account.id);
            claude.usage.insert(account.id, reading);
            claude.sampledAt.insert(account.id, f.clock.now());
        };
        hooks.switchTo = [this](Account account) {
            return switchTo(std::move(account));
        };
        switcher = std::make_unique<AutoSwitcher>(f.ServiceFixture::defaults, f.clock, f.claudeBackups, store,
                                                  claude, lastSwitchAt, std::move(hooks));
    }
    // Records the id and answers from fetchAnswers, or with no reading when that account has no
    // entry.
    QCoro::Task<std::optional<UsageAPIResponse>> fetch(Account account)
    {
        fetched.append(account.id);
        const auto answer = fetchAnswers.constFind(account.id);
        std::optional<UsageAPIResponse> reading;
        if (answer != fetchAnswers.constEnd())
            reading = *answer;
        co_return reading;
    }
    // Only records the target; it does not change which account the Claude state calls live.
    QCoro::Task<void> switchTo(Account account)
    {
        switchedTo.append(account.id);
        co_return;
    }
    // Seeds an account's reading as if sampled at the given time, for example cycleStart for this
    // cycle or earlier for a stale one.
    void reading(const Account& account, double session, const QDateTime& at)
    {
        claude.usage.insert(account.id, usage(session));
        claude.sampledAt.insert(account.id, at);
    }
};
} // namespace

class TestAutoSwitcher : public QObject {
    Q_OBJECT

private slots:
    // All readings belong to this cycle, so nothing is fetched; b at 20 beats a at 40, and the
    // switch time is the clock's current time.
    void switchesToTheLeastUsedVerifiedCandidate()
    {
        Switcher s;
        s.reading(s.live, 95, s.cycleStart);
        s.reading(s.a, 40, s.cycleStart);
        s.reading(s.b, 20, s.cycleStart);

        s.f.run(s.switcher->evaluate());

        QCOMPARE(s.switchedTo, QList<QUuid>{s.b.id});
        QCOMPARE(s.lastSwitchAt, std::optional(s.f.clock.now()));
        QVERIFY(s.fetched.isEmpty()); // this cycle's readings need no fresh one
        QVERIFY(!s.switcher->isEvaluating());
    }

    // The stale reading of 10 is replaced by the fetched value: 30 still leads to a switch, 85
    // does not.
    void readingFromAnEarlierCycleIsFetchedAgain_data()
    {
        QTest::addColumn<double>("fresh");
        QTest::addColumn<bool>("switches");
        QTest::newRow("fresh reading low") << 30.0 << true;
        QTest::newRow("fresh reading high") << 85.0 << false;
    }

    // Only live and a are stored, and a's reading is a minute older than cycleStart, so evaluate
    // fetches it once, stores it and ranks a on the fresh value.
    void readingFromAnEarlierCycleIsFetchedAgain()
    {
        QFETCH(double, fresh);
        QFETCH(bool, switches);
        Switcher s;
        s.store.setAccounts({s.live, s.a});
        s.reading(s.live, 95, s.cycleStart);
        s.reading(s.a, 10, s.cycleStart.addSecs(-60));
        s.fetchAnswers.insert(s.a.id, usage(fresh));

        s.f.run(s.switcher->evaluate());

        QCOMPARE(s.fetched, QList<QUuid>{s.a.id});
        QCOMPARE(s.stored, QList<QUuid>{s.a.id});
        QCOMPARE(s.switchedTo, switches ? QList<QUuid>{s.a.id} : QList<QUuid>{});
        QCOMPARE(s.lastSwitchAt.has_value(), switches);
    }

    void staysPut_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("another flow runs") << "otherFlow";
        QTest::newRow("busy once verified") << "busyAtSwitch";
        QTest::newRow("switched a moment ago") << "recentSwitch";
        QTest::newRow("live below the threshold") << "belowThreshold";
        QTest::newRow("live excluded") << "excluded";
        QTest::newRow("no captured login") << "noBackup";
        QTest::newRow("disabled") << "disabled";
    }

    // Without a row's change, live at 95 and a at 10 would lead to a switch to a; each row alters
    // exactly one condition.
    void staysPut()
    {
        QFETCH(QString, why);
        Switcher s;
        s.reading(s.live, why == "belowThreshold" ? 85 : 95, s.cycleStart);
        s.reading(s.a, 10, s.cycleStart);
        s.store.setAccounts({s.live, s.a});
        // 299 seconds before now; the row expects a switch this recent to keep evaluate from
        // switching.
        const std::optional<QDateTime> recent = s.f.clock.now().addSecs(-299);
        if (why == "otherFlow")
            s.otherFlow = true;
        else if (why == "busyAtSwitch")
            s.busyAtSwitch = true;
        else if (why == "recentSwitch")
            s.lastSwitchAt = recent;
        else if (why == "excluded")
            s.claude.live->excludedFromAutoSwitch = true;
        else if (why == "noBackup")
            QVERIFY(s.f.run(s.f.claudeBackups.remove(s.a.id)));
        else if (why == "disabled")
            s.f.defaults->setValue(pref::autoSwitchEnabled.key, false);

        s.f.run(s.switcher->evaluate());

        QVERIFY(s.switchedTo.isEmpty());
        // Nothing is recorded as a new switch; the recentSwitch row keeps the preset time it
        // started with.
        QCOMPARE(s.lastSwitchAt, why == "recentSwitch" ? recent : std::nullopt);
        QVERIFY(!s.switcher->isEvaluating());
    }

    // A candidate whose login is no longer accepted is not ranked, whatever its last reading
    // says: nothing is looked up, fetched or said.
    void expiredCandidateIsLeftOut()
    {
        Switcher s;
        s.store.setAccounts({s.live, s.a});
        s.reading(s.live, 95, s.cycleStart);
        s.reading(s.a, 10, s.cycleStart);
        // The error entry for a is what marks its login as no longer accepted.
        s.claude.errors.insert(s.a.id, UsageErrorState{true, false, "expired"});

        s.f.run(s.switcher->evaluate());

        QVERIFY(s.switchedTo.isEmpty());
        QVERIFY(s.fetched.isEmpty());
        QCOMPARE(s.lastSwitchAt, std::nullopt);
        // No line with the auto-switch tag appears in the log.
        QVERIFY(!s.f.home.logText().contains("[autoSwitch]"));
        QVERIFY(!s.switcher->isEvaluating());
    }

    void candidateRemovedFromTheStoreIsSkipped()
    {
        Switcher s;
        s.reading(s.live, 95, s.cycleStart);
        s.reading(s.a, 10, s.cycleStart);
        s.reading(s.b, 20, s.cycleStart);
        // Still in the profile's scope, but gone from the stored accounts.
        s.scope = QList<Account>{s.live, s.a, s.b};
        s.store.setAccounts({s.live, s.b});

        s.f.run(s.switcher->evaluate());

        // a has the lowest usage, but it is gone from the store, so the switch goes to b.
        QCOMPARE(s.switchedTo, QList<QUuid>{s.b.id});
    }
};

} // namespace vondrel

// A main function that runs the test class without a GUI, plus the moc include that the Q_OBJECT
// class needs.
QTEST_GUILESS_MAIN(vondrel::TestAutoSwitcher)
#include "TestAutoSwitcher.moc"
