/*
 * Exercises the usage poller across rounds: the round-robin order after the live account, the
 * waits between requests, parking on rate limits and the Retry-After rules, the error states and
 * their wording in the chosen language, the silent refresh of stored logins, the delegated
 * recovery of the live login, and how reads of the backup store are shared within a refresh cycle.
 * Poller wires a lone poller to chosen accounts. Polling adds a live account with three stored
 * ones, and its makeState builds the full state object over the same data for tests that need
 * refresh cycles.
 */
#include "AppStateFixture.h"

#include "core/JsonCoding.h"
#include "core/Preferences.h"
#include "state/AccountStore.h"
#include "state/UsageParking.h"
#include "state/UsagePoller.h"

#include <QSignalSpy>
#include <QTest>

// Registering the response type lets it serve as a QTest data column in the language table below.
Q_DECLARE_METATYPE(vondrel::test::HttpResponse)

namespace vondrel {

using namespace test;
using namespace std::chrono_literals;

namespace {
// Builds a 429 answer and adds the Retry-After header only when a value is given, so nullopt
// leaves the header out entirely.
HttpResponse rateLimited(std::optional<QByteArray> retryAfter)
{
    HttpResponse response = HttpResponse::json(R"({"error":"rate_limited"})", 429);
    if (retryAfter)
        response.headers.append({"Retry-After", *retryAfter});
    return response;
}

// A 401 authentication error, which the poller treats as an expired login.
HttpResponse expired()
{
    return HttpResponse::json(R"({"error":{"type":"authentication_error"}})", 401);
}

// The poller alone over the fixture's services and these stored accounts (the first Claude
// account flagged active is the live one); what it publishes lands in a plain Claude state,
// as the state object's fields would hold it.
struct Poller {
    AppStateFixture f;
    AccountStore store{f.ServiceFixture::defaults};
    UsagePoller::ClaudeState claude;
    UsageParking parking{f.clock};
    std::unique_ptr<UsagePoller> poller;

    // Only the first Claude account flagged active becomes live. The break leaves any later
    // flagged account to be polled with its own stored login. The accounts are stored and the live
    // one is set before the poller is made.
    void make(const QList<Account>& accounts)
    {
        store.setAccounts(accounts);
        for (const Account& account : accounts) {
            if (account.provider == AIProviderType::claudeCode && account.isActive) {
                claude.live = account;
                break;
            }
        }
        poller = f.makeLonePoller(store, claude, parking);
    }
    void diagnose() { f.run(poller->diagnoseTokenHealth()); }
    void poll() { f.run(poller->fetchAllAccountUsage()); }
};

// Live L (token "tok-L") and stored A, B, C with captured logins.
struct Polling : Poller {
    Account live = AppStateFixture::claudeAccount("live@example.com", true);
    Account a = AppStateFixture::claudeAccount("a@example.com");
    Account b = AppStateFixture::claudeAccount("b@example.com");
    Account c = AppStateFixture::claudeAccount("c@example.com");

    Polling()
    {
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.setUsage("tok-L", AppStateFixture::usageJson(10, 20));
        for (const Account& account : {a, b, c}) {
            const QString token = "tok-" + account.email.left(1).toUpper();
            f.storeBackup(account, token);
            f.setUsage(token, AppStateFixture::usageJson(30, 40));
        }
        make({live, a, b, c});
        // Waits from setting up are cleared, so sleeps() holds only the polling waits.
        f.clock.clearSleeps();
    }

    // The state object over the same accounts, logins and answers; its refresh cycles poll
    // with a poller of its own.
    AppState& makeState()
    {
        // The same accounts are seeded for the state object, which polls with a poller of its own.
        // Its setup waits are cleared as well.
        f.seedAccounts({live, a, b, c});
        AppState& state = f.makeState();
        f.clock.clearSleeps();
        return state;
    }
    QByteArray log() const { return f.home.logText(); }
};
} // namespace

class TestUsagePolling : public QObject {
    Q_OBJECT

private slots:
    void roundRobinAfterTheLiveAccount()
    {
        Polling p;
        for (int i = 0; i < 4; ++i)
            p.poll();
        QCOMPARE(p.f.usageRequestTokens(),
                 (QStringList{"tok-L", "tok-A", "tok-L", "tok-B", "tok-L", "tok-C", "tok-L", "tok-A"}));
        QCOMPARE(p.f.clock.sleeps(), (QList<std::chrono::milliseconds>{1500ms, 1500ms, 1500ms, 1500ms}));
        QCOMPARE(p.poller->fetchCursor(), 4);
        QCOMPARE(p.claude.usage.value(p.live.id).fiveHour->utilization, 10.0);
        QCOMPARE(p.claude.usage.value(p.a.id).sevenDay->utilization, 40.0);
        // A was read in the last round, so its sample time is now.
        QCOMPARE(p.claude.sampledAt.value(p.a.id), p.f.clock.now());
        // Each figure is logged with one decimal place.
        QVERIFY(p.log().contains("[fetchUsage] live@example.com: session=10.0%, weekly=20.0%"));
    }

    // The health check and the usage fetch of a cycle look up every Claude account in one
    // read of the store.
    void oneStoreReadPerCycle()
    {
        Polling p;
        AppState& state = p.makeState();
        const KeychainItem store = KeychainService::backupItem();
        // Reads are counted as a difference, so reads made while the state was being built are
        // left out.
        const int before = p.f.keychain.readCount(store);
        QVERIFY(p.f.run(state.refreshData()));
        // A whole refreshData cycle costs one store read, even though its health check reports on
        // every stored account, C among them.
        QCOMPARE(p.f.keychain.readCount(store) - before, 1);
        QVERIFY(p.log().contains("[diagnose] Backup [c@example.com]: OK"));
        QCOMPARE(p.f.usageRequestTokens().mid(0, 2), (QStringList{"tok-L", "tok-A"}));

        // Outside a cycle (the poller alone) every lookup reads the store.
        const int after = p.f.keychain.readCount(store);
        p.poll();
        // Each lone poll adds exactly one read, so reads are shared only inside a cycle.
        QCOMPARE(p.f.keychain.readCount(store) - after, 1);
        p.poll();
        QCOMPARE(p.f.keychain.readCount(store) - after, 2);
    }

    // A write that goes past the backup store object (a switch or a capture saves through the
    // keychain service) makes a kept read stale: the next lookup sees the new login.
    void aKeptReadNeverHidesANewerLogin()
    {
        AppStateFixture f;
        const QUuid id = QUuid::createUuid();
        // The login is saved under the account id without braces, upper-cased, which is the key
        // lookup(id) finds it by.
        const QString key = id.toString(QUuid::WithoutBraces).toUpper();
        const QJsonObject owner{{"emailAddress", "a@example.com"}};
        QVERIFY(f.keychainService.saveAccountBackup("old-login", owner, key));
        f.claudeBackups.shareReads();
        // With sharing on, the first lookup reads the store and returns the old login.
        QCOMPARE(f.run(f.claudeBackups.lookup(id)).backup->token, QString("old-login"));
        // This save goes through the keychain service and not through the backup store object, yet
        // the next lookup still returns the new login.
        QVERIFY(f.keychainService.saveAccountBackup("new-login", owner, key));
        QCOMPARE(f.run(f.claudeBackups.lookup(id)).backup->token, QString("new-login"));
        f.claudeBackups.endSharedReads();
    }

    void noStoredAccountsLeavesTheCursor()
    {
        Poller p;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        p.f.setLiveClaudeLogin(live.email, "tok-L");
        p.f.setUsage("tok-L", AppStateFixture::usageJson(1, 2));
        p.make({live});
        p.poll();
        p.poll();
        // With no stored account each round sends only the live request. The cursor does not move,
        // and there is no wait because there is no second request.
        QCOMPARE(p.f.usageRequestTokens(), (QStringList{"tok-L", "tok-L"}));
        QCOMPARE(p.poller->fetchCursor(), 0);
        QVERIFY(p.f.clock.sleeps().isEmpty());
    }

    void noClaudeAccountsSendsNothing()
    {
        Poller p;
        p.make({AppStateFixture::codexAccount("c@example.com", true)});
        p.diagnose();
        p.poll();
        // With only a Codex account, neither the health check nor the poll sends anything, and no
        // diagnose line is logged.
        QCOMPARE(p.f.server.requestCount(), 0);
        QCOMPARE(p.poller->fetchCursor(), 0);
        QVERIFY(!p.f.home.logText().contains("[diagnose]"));
    }

    void parkedAccountIsSkipped()
    {
        Polling p;
        // B is parked for 600 s, and four rounds with 1500 ms waits stay well inside that. Each
        // turn of B passes to the next stored account, so the turns run A, C, A, C.
        p.parking.park(p.b, 600);
        for (int i = 0; i < 4; ++i)
            p.poll();
        QCOMPARE(p.f.usageRequestTokens(),
                 (QStringList{"tok-L", "tok-A", "tok-L", "tok-C", "tok-L", "tok-A", "tok-L", "tok-C"}));
        // Parking logs the account by its id, not its email, under the fetchUsage tag.
        QVERIFY(p.log().contains("[fetchUsage] " + json::uuidText(p.b.id).toUtf8() +
                                 " rate-limited; parked for 600s"));
    }

    void anotherFlaggedAccountIsPolledAsStored()
    {
        // A second Claude account still flagged active is not the live one: its own login is used.
        Poller p;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account stale = AppStateFixture::claudeAccount("stale@example.com", true);
        p.f.setLiveClaudeLogin(live.email, "tok-L");
        p.f.storeBackup(stale, "tok-S");
        p.f.setUsage("tok-L", AppStateFixture::usageJson(1, 2));
        p.f.setUsage("tok-S", AppStateFixture::usageJson(3, 4));
        p.make({live, stale});
        p.poll();
        QCOMPARE(p.f.usageRequestTokens(), (QStringList{"tok-L", "tok-S"}));
        QCOMPARE(p.claude.usage.value(stale.id).fiveHour->utilization, 3.0);
    }

    void retryAfter_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("header");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<std::chrono::milliseconds>>("sleeps");
        QTest::addColumn<qint64>("parkedSeconds");
        using Sleeps = QList<std::chrono::milliseconds>;
        // Each answer is a rate limit with the same header; the first wait is the short retry.
        QTest::newRow("absent") << std::optional<QByteArray>() << 2 << Sleeps{1500ms, 15000ms} << qint64(120);
        // Up to a header of 30 seconds one retry follows, after the header's wait: 0 gives 3000
        // ms, 30 gives 30000 ms, and no header gives 15000 ms. With 31 or more there is no retry.
        // The park length is the bounded header: absent gives 120, 0 to 31 are raised to 60, and
        // 7200 is cut to 3600.
        QTest::newRow("0") << std::optional<QByteArray>("0") << 2 << Sleeps{1500ms, 3000ms} << qint64(60);
        QTest::newRow("30") << std::optional<QByteArray>("30") << 2 << Sleeps{1500ms, 30000ms} << qint64(60);
        QTest::newRow("31") << std::optional<QByteArray>("31") << 1 << Sleeps{1500ms} << qint64(60);
        QTest::newRow("7200") << std::optional<QByteArray>("7200") << 1 << Sleeps{1500ms} << qint64(3600);
    }

    void retryAfter()
    {
        QFETCH(std::optional<QByteArray>, header);
        QFETCH(int, requests);
        QFETCH(QList<std::chrono::milliseconds>, sleeps);
        QFETCH(qint64, parkedSeconds);
        Polling p;
        p.f.setUsage("tok-A", rateLimited(header));
        p.poll();
        // Counting only A's requests shows whether the retry happened: two with a retry, one
        // without.
        QCOMPARE(p.f.usageRequestTokens().count("tok-A"), requests);
        QCOMPARE(p.f.clock.sleeps(), sleeps);
        const QDateTime now = p.f.clock.now();
        // The park is measured from the clock after every wait, so the retry wait is not part of
        // it.
        QCOMPARE(p.parking.notBefore().value(p.a.id), now.addSecs(parkedSeconds));
        const AppState::UsageErrorState error{false, true, "API Rate Limited. Try again later."};
        // A had no earlier reading, so the rate limit is stored as its error. Compare
        // rateLimitKeepsAnEarlierReading, where a reading already exists.
        QCOMPARE(p.claude.errors.value(p.a.id), error);
    }

    // The card says what happened in the chosen language, never the error's internal name;
    // the log keeps the raw detail.
    void errorTextsInTheChosenLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<HttpResponse>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("logged");
        // The 503 exercises the network-failure wording. The HTML body with status 200 fails
        // decoding instead, and its log detail starts with "decode: ".
        const HttpResponse unavailable = HttpResponse::json("{}", 503);
        const HttpResponse garbled = HttpResponse::json("<html>", 200);
        QTest::newRow("de, 503")
            << "de" << unavailable
            << "Nutzung konnte nicht abgerufen werden: Der Server hat mit dem HTTP-Status "
               "503 geantwortet."
            << QByteArray("network: HTTP 503");
        QTest::newRow("de, undecodable")
            << "de" << garbled
            << "Nutzung konnte nicht abgerufen werden: Die Antwort des Servers konnte nicht gelesen werden."
            << QByteArray("decode: ");
        QTest::newRow("en, 503") << "en" << unavailable
                                 << "Could not fetch usage: The server answered with HTTP status 503."
                                 << QByteArray("network: HTTP 503");
        QTest::newRow("en, undecodable")
            << "en" << garbled << "Could not fetch usage: The server's answer could not be read."
            << QByteArray("decode: ");
        QTest::newRow("ja, 418") << "ja" << HttpResponse::json("{}", 418)
                                 << QString::fromUtf8(
                                        "使用状況を取得できませんでした: サーバーが HTTP ステータス "
                                        "418 を返しました。")
                                 << QByteArray("network: HTTP 418");
    }
    void errorTextsInTheChosenLanguage()
    {
        QFETCH(QString, language);
        QFETCH(HttpResponse, answer);
        QFETCH(QString, message);
        QFETCH(QByteArray, logged);
        Poller p;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        p.f.setLiveClaudeLogin(live.email, "tok-L");
        p.f.setUsage("tok-L", answer);
        // The language is set before the poller is made. The card text follows the language, while
        // the log keeps the untranslated detail.
        p.f.defaults->setValue(pref::appLanguage.key, language);
        p.make({live});
        p.poll();
        QCOMPARE(p.claude.errors.value(live.id).message, message);
        QVERIFY(
            p.f.home.logText().contains("[fetchUsage] Failed to get usage for live@example.com: " + logged));
    }

    void rateLimitKeepsAnEarlierReading()
    {
        Polling p;
        // Rounds two and three visit B and C, so the fourth round comes back to A.
        p.poll(); // A has a reading now
        p.poll();
        p.poll();
        const UsageAPIResponse earlier = p.claude.usage.value(p.a.id);
        p.f.setUsage("tok-A", rateLimited("120"));
        p.poll();
        // When an earlier reading exists, a rate limit keeps that reading and stores no error at
        // all.
        QCOMPARE(p.claude.usage.value(p.a.id), earlier);
        QVERIFY(!p.claude.errors.contains(p.a.id));
    }

    void forbiddenDropsTheReading()
    {
        Polling p;
        p.poll();
        QVERIFY(p.claude.usage.contains(p.a.id));
        p.f.setUsage("tok-A", HttpResponse::json(R"({"error":"forbidden"})", 403));
        // Rounds two and three read B and C. Only the fourth sends A's request and meets the 403,
        // which drops both the reading and its sample time.
        p.poll();
        p.poll();
        p.poll(); // A again
        QVERIFY(!p.claude.usage.contains(p.a.id));
        QVERIFY(!p.claude.sampledAt.contains(p.a.id));
        QCOMPARE(p.claude.errors.value(p.a.id).message,
                 QString("No active subscription on this account (OAuth not allowed)."));
        QVERIFY(p.log().contains("[fetchUsage] a@example.com forbidden (no active subscription?)"));
    }

    void otherFailure()
    {
        Polling p;
        p.f.setUsage("tok-A", HttpResponse::json("{}", 500));
        p.poll();
        QCOMPARE(p.claude.errors.value(p.a.id).message,
                 QString("Could not fetch usage: The server answered with HTTP status 500."));
        QVERIFY(p.log().contains("[fetchUsage] Failed to get usage for a@example.com: network: HTTP 500"));
    }

    // A stored error is kept as what it is made of: a language change words it again at once,
    // without waiting for the next reading.
    void storedErrorsFollowTheLanguage()
    {
        Polling p;
        p.f.defaults->setValue(pref::appLanguage.key, "de");
        // In German, A fails with 500 and B with 403.
        p.f.setUsage("tok-A", HttpResponse::json("{}", 500));
        p.f.setUsage("tok-B", HttpResponse::json(R"({"error":"forbidden"})", 403));
        AppState& state = p.makeState();
        // Three cycles bring the stored turn through A, B and C, so both failures are stored.
        for (int cycle = 0; cycle < 3; ++cycle)
            QVERIFY(p.f.run(state.refreshData()));
        QCOMPARE(state.accountUsageErrors().value(p.a.id).message,
                 QString("Nutzung konnte nicht abgerufen werden: Der Server hat mit dem HTTP-Status 500 "
                         "geantwortet."));
        QCOMPARE(state.accountUsageErrors().value(p.b.id).message,
                 QString("Kein aktives Abonnement für dieses Konto (OAuth nicht erlaubt)."));

        QSignalSpy changed(&state, &AppState::accountUsageErrorsChanged);
        // Switching to English emits one change signal and rewords both stored errors at once,
        // without another cycle.
        p.f.defaults->setValue(pref::appLanguage.key, "en");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(state.accountUsageErrors().value(p.a.id).message,
                 QString("Could not fetch usage: The server answered with HTTP status 500."));
        QCOMPARE(state.accountUsageErrors().value(p.b.id).message,
                 QString("No active subscription on this account (OAuth not allowed)."));
    }

    void missingTokenSkips()
    {
        Poller p;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account a = AppStateFixture::claudeAccount("a@example.com");
        // No login is set for either account, so neither has a token: nothing is sent and no error
        // is stored. Each account gets only a skip line in the log.
        p.make({live, a});
        p.poll();
        QCOMPARE(p.f.server.requestCount(), 0);
        QVERIFY(p.claude.errors.isEmpty());
        QVERIFY(p.f.home.logText().contains("[fetchUsage] No token for live@example.com, skipping"));
        QVERIFY(p.f.home.logText().contains("[fetchUsage] No token for a@example.com, skipping"));
    }

    void unreadableStoreSkipsStoredAccount()
    {
        Polling p;
        p.poll(); // reading of A
        p.poll();
        p.poll();
        const UsageAPIResponse earlier = p.claude.usage.value(p.a.id);
        // A's answer is set to expired, so any request with A's token would lead to a token
        // refresh. None appears, because the unreadable store yields no token for A.
        p.f.setUsage("tok-A", expired());
        p.f.keychain.setUnavailable(true);
        p.f.setUsage("tok-L", AppStateFixture::usageJson(10, 20));
        p.poll();
        p.f.keychain.setUnavailable(false);
        // The live account was read from its file; A's stored login could not even be read:
        // no token, so no usage request and no token request for it.
        const QList<HttpRequest> requests = p.f.server.requests();
        QVERIFY(std::none_of(requests.cbegin(), requests.cend(),
                             [](const HttpRequest& r) { return r.target.contains("/oauth/token"); }));
        // The reading from the first round survives the skipped turn.
        QCOMPARE(p.claude.usage.value(p.a.id), earlier);
    }

    void rotationStoreUnreadableAfterExpiry()
    {
        // The usage request says expired; the store turns unreadable before the rotation.
        Polling p;
        p.poll();
        p.poll();
        p.poll();
        const UsageAPIResponse earlier = p.claude.usage.value(p.a.id);
        // The handler makes the store unreadable just as A's usage request arrives and answers it
        // as expired. Other usage requests succeed, and any other request gets a token answer.
        p.f.server.setHandler([&p](const HttpRequest& request) {
            if (request.target.contains("/api/oauth/usage") &&
                request.header("Authorization") == "Bearer tok-A") {
                p.f.keychain.setUnavailable(true);
                return expired();
            }
            if (request.target.contains("/api/oauth/usage"))
                return AppStateFixture::usageJson(10, 20);
            return HttpResponse::json(R"({"access_token":"new"})");
        });
        p.poll();
        p.f.keychain.setUnavailable(false);
        const QList<HttpRequest> requests = p.f.server.requests();
        // The store is checked before the token endpoint is called. No token request is sent, the
        // earlier reading stays, and a retry-later error is stored.
        QVERIFY(std::none_of(requests.cbegin(), requests.cend(),
                             [](const HttpRequest& r) { return r.target.contains("/oauth/token"); }));
        QCOMPARE(p.claude.usage.value(p.a.id), earlier);
        QCOMPARE(p.claude.errors.value(p.a.id).message,
                 QString("Could not save the refreshed sign-in; will retry automatically."));
        QVERIFY(p.log().contains("[refreshBackup] Store unreadable for " + json::uuidText(p.a.id).toUtf8()));
    }

    void rotationSavedOnTheSecondTry()
    {
        Polling p;
        // A's first login is expired. The refresh yields tok-A2, whose usage is 55 and 66.
        p.f.setUsage("tok-A", expired());
        p.f.setTokenAnswer(
            HttpResponse::json(R"({"access_token":"tok-A2","refresh_token":"rt-new-2","expires_in":3600})"));
        p.f.setUsage("tok-A2", AppStateFixture::usageJson(55, 66));
        // Write test passes, the first save of the new login fails, the second succeeds.
        p.f.keychain.failWritesAt({2});
        p.poll();
        QCOMPARE(p.claude.usage.value(p.a.id).fiveHour->utilization, 55.0);
        QVERIFY(!p.claude.errors.contains(p.a.id));
        // The retried save leaves a 1000 ms wait among the sleeps.
        QVERIFY(p.f.clock.sleeps().contains(1000ms));
        const auto stored = p.f.keychainService.lookupAccountBackup(json::uuidText(p.a.id));
        // The stored login now holds tok-A2, as read back through the keychain service.
        QCOMPARE(ClaudeService::extractAccessToken(stored.backup->token), QString("tok-A2"));
        QVERIFY(p.log().contains("[fetchUsage] Silently refreshed backup for a@example.com; retrying usage"));
        QVERIFY(p.log().contains("[fetchUsage] a@example.com: session=55.0%, weekly=66.0%"));
    }

    void rotationGrantRejected()
    {
        Polling p;
        p.poll();
        p.poll();
        p.poll(); // A read once: its reading must go
        // A's fourth-round request meets the expiry, and the refresh that follows is rejected, as
        // the log shows. The reading is dropped, the error asks for re-authentication, and the
        // stored token stays tok-A.
        p.f.setUsage("tok-A", expired());
        p.poll();
        QVERIFY(!p.claude.usage.contains(p.a.id));
        const AppState::UsageErrorState error{true, false, "Session expired. Re-authenticate (↻) to fix."};
        QCOMPARE(p.claude.errors.value(p.a.id), error);
        const auto stored = p.f.keychainService.lookupAccountBackup(json::uuidText(p.a.id));
        QCOMPARE(ClaudeService::extractAccessToken(stored.backup->token), QString("tok-A"));
        QVERIFY(p.log().contains("[refreshBackup] Refresh grant rejected for " +
                                 json::uuidText(p.a.id).toUtf8()));
    }

    void liveExpiry_data()
    {
        QTest::addColumn<bool>("statusFails");
        QTest::addColumn<bool>("credentialRenewed");
        // In the first row the status command fails. In the second it runs but leaves the
        // credential as it was. In the third its hook rewrites the credential file with tok-L2.
        QTest::newRow("status fails") << true << false;
        QTest::newRow("credential unchanged") << false << false;
        QTest::newRow("credential renewed") << false << true;
    }

    void liveExpiry()
    {
        QFETCH(bool, statusFails);
        QFETCH(bool, credentialRenewed);
        Polling p;
        p.f.setUsage("tok-L", expired());
        if (statusFails)
            p.f.setClaudeStatus("not json", 3);
        if (credentialRenewed) {
            // The hook writes a credential for tok-L2 into the live login's file, so rereading the
            // file after the status command finds a new token.
            p.f.setClaudeStatusHook(QByteArray("printf '%s' '") +
                                    AppStateFixture::credential("tok-L2").toUtf8() +
                                    "' > \"$HOME/.claude/.credentials.json\"\n");
            p.f.setUsage("tok-L2", AppStateFixture::usageJson(12, 34));
        }
        p.poll();
        const QStringList liveRequests = p.f.usageRequestTokens().filter("tok-L");
        // Only a renewed credential earns a second live request. Otherwise the live reading is
        // absent and the expiry error asks for a switch.
        if (credentialRenewed) {
            QCOMPARE(liveRequests, (QStringList{"tok-L", "tok-L2"}));
            QCOMPARE(p.claude.usage.value(p.live.id).fiveHour->utilization, 12.0);
            QVERIFY(!p.claude.errors.contains(p.live.id));
            QVERIFY(p.log().contains("[fetchUsage] Recovered live@example.com via delegated refresh."));
        } else {
            QCOMPARE(liveRequests, QStringList{"tok-L"}); // no second request
            QVERIFY(!p.claude.usage.contains(p.live.id));
            const AppState::UsageErrorState error{true, false, "Token expired. Switch to refresh."};
            QCOMPARE(p.claude.errors.value(p.live.id), error);
        }
        QVERIFY(p.log().contains("[fetchUsage] Token expired for live@example.com"));
        // The live account's refresh token is never used by the app itself.
        const QList<HttpRequest> requests = p.f.server.requests();
        QVERIFY(std::none_of(requests.cbegin(), requests.cend(),
                             [](const HttpRequest& r) { return r.target.contains("/oauth/token"); }));
    }

    void noTokenInTheLogOrArguments()
    {
        Polling p;
        p.f.setUsage("tok-A", expired());
        p.f.setTokenAnswer(
            HttpResponse::json(R"({"access_token":"tok-A2","refresh_token":"rt-new-2","expires_in":3600})"));
        p.f.setUsage("tok-A2", AppStateFixture::usageJson(55, 66));
        p.diagnose();
        p.poll();
        const QByteArray log = p.log();
        // None of the listed access or refresh tokens appears in the log, even after a health
        // check and a silent refresh.
        for (const QByteArray secret : {"tok-L", "tok-A", "tok-A2", "rt-secret", "rt-new-2"})
            QVERIFY2(!log.contains(secret), secret.constData());
        // The arguments of every command run through the fixture's Claude tool contain no token
        // either.
        for (const QStringList& arguments : p.f.claude.invocations())
            QVERIFY(!arguments.join(' ').contains("tok-"));
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestUsagePolling)
#include "TestUsagePolling.moc"
