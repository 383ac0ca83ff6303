/*
 * Drives a UsagePoller built on its own, without the state object, and checks what a round
 * requests and what lands in the plain Claude state. The Poller helper wires the store, parking
 * and state together and counts publications through the pointer it hands to makeLonePoller.
 */
#include "AppStateFixture.h"

#include "core/JsonCoding.h"
#include "state/AccountStore.h"
#include "state/UsageParking.h"
#include "state/UsagePoller.h"

#include <QTest>

namespace vondrel {

using namespace test;

namespace {
// The poller alone over the fixture's services: live L (token "tok-L") and stored A, B with
// captured logins; what it publishes lands in a plain Claude state.
struct Poller {
    AppStateFixture f;
    AccountStore store{f.ServiceFixture::defaults};
    UsagePoller::ClaudeState claude;
    UsageParking parking{f.clock};
    Account live = AppStateFixture::claudeAccount("live@example.com", true);
    Account a = AppStateFixture::claudeAccount("a@example.com");
    Account b = AppStateFixture::claudeAccount("b@example.com");
    int published = 0;
    std::unique_ptr<UsagePoller> poller;

    Poller()
    {
        // The Codex account is stored too, but it never shows up among the usage requests below,
        // so only Claude accounts are polled.
        store.setAccounts({live, a, b, AppStateFixture::codexAccount("c@example.com", true)});
        claude.live = live;
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.setUsage("tok-L", AppStateFixture::usageJson(10, 20));
        f.storeBackup(a, "tok-A");
        f.setUsage("tok-A", AppStateFixture::usageJson(30, 40));
        f.storeBackup(b, "tok-B");
        f.setUsage("tok-B", AppStateFixture::usageJson(50, 60));
        poller = f.makeLonePoller(store, claude, parking, &published);
        // Sleeps taken while the poller was being built are cleared, so each test counts only the
        // waits of its own rounds.
        f.clock.clearSleeps();
    }
    QByteArray log() const { return f.home.logText(); }
};
} // namespace

class TestUsagePoller : public QObject {
    Q_OBJECT

private slots:
    void aRoundReadsTheLiveAccountAndOneStoredInTurn()
    {
        Poller p;
        p.f.run(p.poller->fetchAllAccountUsage());
        p.f.run(p.poller->fetchAllAccountUsage());
        // Each round reads the live account first and then the next stored account, so two rounds
        // give L, A, then L, B. The cursor advances once per round and stands at 2.
        QCOMPARE(p.f.usageRequestTokens(), (QStringList{"tok-L", "tok-A", "tok-L", "tok-B"}));
        QCOMPARE(p.poller->fetchCursor(), 2);
        QCOMPARE(p.claude.usage.value(p.live.id).fiveHour->utilization, 10.0);
        QCOMPARE(p.claude.usage.value(p.b.id).sevenDay->utilization, 60.0);
        // B was read in the last round at the current virtual time, so its sample time is exactly
        // now.
        QCOMPARE(p.claude.sampledAt.value(p.b.id), p.f.clock.now()); // read last
        QVERIFY(p.claude.errors.isEmpty());
        QCOMPARE(p.f.clock.sleeps().size(), 2); // spaced between the two requests of each round
    }

    void fetchUsageNowOnAParkedAccount()
    {
        Poller p;
        p.parking.park(p.b, std::nullopt);
        // With no Retry-After the park lasts the default 120 seconds.
        QCOMPARE(p.parking.notBefore().value(p.b.id), p.f.clock.now().addSecs(120));
        const std::optional<UsageAPIResponse> reading = p.f.run(p.poller->fetchUsageNow(p.b));
        QCOMPARE(reading, std::nullopt);
        // A parked account yields no reading and sends no request at all.
        QCOMPARE(p.f.server.requestCount(), 0);
        QVERIFY(p.log().contains("[fetchUsageNow] " + json::uuidText(p.b.id).toUtf8() +
                                 " is rate-limit parked; no fresh reading available"));
    }

    void fetchUsageNowLeavesTheMaps()
    {
        Poller p;
        const std::optional<UsageAPIResponse> reading = p.f.run(p.poller->fetchUsageNow(p.a));
        QVERIFY(reading);
        QCOMPARE(reading->fiveHour->utilization, 30.0);
        // The reading goes back to the caller only: the publish counter stays at zero.
        QCOMPARE(p.published, 0);
    }

    void storeReadingSkipsARemovedAccount()
    {
        Poller p;
        UsageAPIResponse reading;
        reading.fiveHour = UsageWindow{5, QStringLiteral("2026-03-10T15:00:00Z")};
        // A is dropped from the store first. Storing its reading then publishes nothing, while B
        // is still stored and gets its reading with a sample time of now.
        p.store.setAccounts({p.live, p.b});
        p.poller->storeReading(p.a, reading);
        QCOMPARE(p.published, 0);
        p.poller->storeReading(p.b, reading);
        QVERIFY(p.claude.usage.contains(p.b.id));
        QCOMPARE(p.claude.sampledAt.value(p.b.id), p.f.clock.now());
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestUsagePoller)
#include "TestUsagePoller.moc"
