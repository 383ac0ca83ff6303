/*
 * Tests the token refresh that `fetchUsage` performs, end to end against a loopback HTTP server. A
 * stored login whose access token is close to expiry makes the service POST its refresh token to
 * /oauth/token before calling the usage endpoint with the new bearer token. Each test builds a
 * fresh NetEnv, seeds the stored login and often a live auth.json, and then either queues canned
 * answers in order or installs a handler. It then checks the requests the server saw, the stored
 * and live texts, the log lines, and that no token ever reaches the log. The cases cover refused
 * and partial answers, a store that refuses writes, a live file that cannot be written, timeouts,
 * and overlapping fetches.
 */
#include "CodexFixtures.h"

#include "Await.h"
#include "LoopbackHttpServer.h"
#include "core/DateCoding.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>
#include <atomic>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// The live file and the tool's two lock files, which stay as the tool's own do: no temporary file.
const QStringList kAuthAndLocks{QStringLiteral("auth.json"), QStringLiteral("auth.json.lock"),
                                QStringLiteral("auth.lock")};

// kA is the one account every test works on. kIdText is the same id in upper case, the form the
// expected log lines carry.
const QUuid kA = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
const QByteArray kIdText = "AAAAAAAA-0000-4000-8000-000000000001";
// The plus, slash and equals signs force percent-encoding in the form body, which the request
// check expects as refresh%2B%2F%3D1.
const QString kSpent = QStringLiteral("refresh+/=1");

// A stored login whose access token runs out in 30 s, with keys the refresh must keep.
QJsonObject expiringLogin(const QString& idToken = expiringIdToken(3600, QStringLiteral("a@example.com"),
                                                                   QStringLiteral("acc-a")))
{
    // The null key, agent_identity, the extra token field and last_refresh are all present so the
    // tests can show that a refresh rewrites only "tokens" and "last_refresh" and keeps everything
    // else. Every test here expects a POST before usage, so the 30 s access token lies inside the
    // service's refresh window.
    return QJsonObject{
        {QStringLiteral("auth_mode"), QStringLiteral("chatgpt")},
        {QStringLiteral("OPENAI_API_KEY"), QJsonValue::Null},
        {QStringLiteral("agent_identity"), QJsonObject{{QStringLiteral("n"), qint64(1797296000000)}}},
        {QStringLiteral("tokens"), QJsonObject{{QStringLiteral("id_token"), idToken},
                                               {QStringLiteral("access_token"), expiringToken(30)},
                                               {QStringLiteral("refresh_token"), kSpent},
                                               {QStringLiteral("account_id"), QStringLiteral("acc-a")},
                                               {QStringLiteral("extra"), QStringLiteral("kept")}}},
        {QStringLiteral("last_refresh"), QStringLiteral("2026-01-01T00:00:00.000Z")},
    };
}

// Wraps a JSON object as an HTTP answer. When no status is passed, the undecodable-answer test
// expects it to be seen as a 200.
HttpResponse tokenAnswer(const QJsonObject& fields)
{
    return HttpResponse::json(QJsonDocument(fields).toJson());
}

// Builds a complete renewal: the given access token, refresh-2, and an id token valid for an hour
// whose account is acc-new. A usable new id token moves the stored account_id to acc-new. Each
// call reads the clock, so a test that compares the id token must build this once.
QJsonObject fullTokenFields(const QString& newAccess)
{
    return {{QStringLiteral("access_token"), newAccess},
            {QStringLiteral("refresh_token"), QStringLiteral("refresh-2")},
            {QStringLiteral("id_token"),
             expiringIdToken(3600, QStringLiteral("a@example.com"), QStringLiteral("acc-new"))}};
}

// The usage answer. fetchUsage reports its plan_type as planType.
const HttpResponse kUsage = HttpResponse::json(R"({"plan_type":"plus"})");

// The server is declared first, so it is constructed before env reads server.url() and outlives
// env on destruction. Reordering the two members would break both.
struct NetEnv {
    LoopbackHttpServer server;
    CodexEnv env{Endpoints::allAt(server.url())};

    // Dereferences the stored optional, so call it only when kA has stored credentials.
    QJsonObject storedRoot() const { return QJsonDocument::fromJson(env.stored(kA)->toUtf8()).object(); }
    QJsonObject storedTokens() const { return storedRoot().value(QStringLiteral("tokens")).toObject(); }
};

// Starts two fetches of the account at once; how many of them succeeded.
QCoro::Task<int> fetchTwiceAtOnce(CodexService& service)
{
    // Both fetches are created before either is awaited, so the second one starts while the first
    // is still in flight.
    QCoro::Task<CodexUsage> first = service.fetchUsage(kA, false);
    QCoro::Task<CodexUsage> second = service.fetchUsage(kA, false);
    // Each await has its own try so that a failure of the first fetch cannot hide the outcome of
    // the second. The result ranges from 0 to 2.
    int succeeded = 0;
    try {
        co_await first;
        ++succeeded;
    } catch (const CodexServiceError&) {
    }
    try {
        co_await second;
        ++succeeded;
    } catch (const CodexServiceError&) {
    }
    co_return succeeded;
}

} // namespace

// Each slot builds its own NetEnv, so no server queue, stored login or log carries over from one
// test to the next.
class TestCodexRefresh : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Stores an expiring login for kA while auth.json holds another account's login. The refresh
    // must renew the stored copy and leave the live file alone.
    void refreshBeforeTheRequest()
    {
        NetEnv net;
        const QJsonObject login = expiringLogin();
        net.env.putStored(kA, canonical(login));
        const QByteArray live = pretty(
            chatgptLogin(QStringLiteral("b@example.com"), QStringLiteral("acc-b"), QStringLiteral("u-b")));
        net.env.writeLive(live);
        const QString newAccess = expiringToken(3600, QStringLiteral("new"));
        // Built once: the id token's expiry is read from the clock.
        const QJsonObject answered = fullTokenFields(newAccess);
        net.server.enqueue(tokenAnswer(answered));
        net.server.enqueue(kUsage);
        // Taken 1 ms early so that a last_refresh written at millisecond precision still compares
        // at or after this instant.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);

        const auto usage = QCoro::waitFor(net.env.service.fetchUsage(kA, false));

        QCOMPARE(usage.planType, std::optional<QString>(QStringLiteral("plus")));
        const auto requests = net.server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].target, QByteArray("/oauth/token"));
        QCOMPARE(requests[0].header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // The exact form body pins the field order, the encoding of kSpent and the client id.
        QCOMPARE(requests[0].body, QByteArray("grant_type=refresh_token&refresh_token=refresh%2B%2F%3D1"
                                              "&client_id=app_Qw3TzRb8NcKv5LpYj2Hs6Dgu"));
        // The usage call carries the renewed access token, which shows it waited for the refresh
        // to finish.
        QCOMPARE(requests[1].header("authorization"), "Bearer " + newAccess.toUtf8());

        // Only "tokens" and "last_refresh" change; the text stays canonical.
        QJsonObject expected = login;
        QJsonObject tokens = login.value(QStringLiteral("tokens")).toObject();
        tokens.insert(QStringLiteral("access_token"), newAccess);
        tokens.insert(QStringLiteral("refresh_token"), QStringLiteral("refresh-2"));
        tokens.insert(QStringLiteral("id_token"), answered.value(QStringLiteral("id_token")));
        tokens.insert(QStringLiteral("account_id"), QStringLiteral("acc-new"));
        expected.insert(QStringLiteral("tokens"), tokens);
        const QJsonObject stored = net.storedRoot();
        expected.insert(QStringLiteral("last_refresh"), stored.value(QStringLiteral("last_refresh")));
        QCOMPARE(stored, expected);
        // Beyond JSON equality, the stored text must match the canonical form byte for byte.
        QCOMPARE(*net.env.stored(kA), canonical(expected));
        const auto refreshedAt = parseIso8601Strict(stored.value(QStringLiteral("last_refresh")).toString());
        QVERIFY(refreshedAt && *refreshedAt >= before && *refreshedAt <= QDateTime::currentDateTimeUtc());
        QVERIFY(stored.value(QStringLiteral("last_refresh")).toString().endsWith(QLatin1Char('Z')));

        // The live file belongs to another account, so it is not touched and no "became live" line
        // is logged.
        QCOMPARE(net.env.live(), std::optional(live)); // another account's login
        const QByteArray log = net.env.home.logText();
        QVERIFY(log.contains("[INFO] [CodexService] [refresh] " + kIdText + " refreshed and persisted"));
        QVERIFY(!log.contains("became live"));
        // None of the spent refresh token, the new refresh token or the new access token may
        // appear anywhere in the log.
        for (const QString& secret : {kSpent, QStringLiteral("refresh-2"), newAccess})
            QVERIFY(!log.contains(secret.toUtf8()));
    }

    // Here auth.json carries the same spent token plus an extra key. After the refresh it must
    // equal the stored text exactly, the extra key included in what gets dropped.
    void liveFileWithTheSpentTokenIsRewritten()
    {
        NetEnv net;
        net.env.putStored(kA, canonical(expiringLogin()));
        QJsonObject live = expiringLogin();
        live.insert(QStringLiteral("tool_only"), true); // the live file may differ, but holds the spent token
        net.env.writeLive(pretty(live));
        net.server.enqueue(tokenAnswer(fullTokenFields(expiringToken(3600))));
        net.server.enqueue(kUsage);

        QVERIFY(!errorOf(net.env.service.fetchUsage(kA, false)));

        QCOMPARE(net.env.live(), std::optional(net.env.stored(kA)->toUtf8()));
        // The rewritten auth.json keeps mode 0600. The directory holds only the file and the two
        // lock files, so no temporary file is left behind.
        QCOMPARE(fileMode(net.env.authPath()), 0600);
        QCOMPARE(net.env.codexHomeEntries(), kAuthAndLocks);
        QVERIFY(
            net.env.home.logText().contains("[refresh] account became live mid-refresh; updated auth.json"));
    }

    // Each row maps an error answer to the code that appears in the log line. The code comes from
    // a string "error", or from error.code, then error.type, else "unknown". A top-level "code"
    // counts only up to 64 characters and only without blanks.
    void tokenEndpointTurnsItDown_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<CodexServiceError>("error");
        // Rows with status 400 or 401 end as unauthorized. The 503 row becomes an HTTP error that
        // carries its body.
        const auto unauthorized = CodexServiceError::unauthorized();
        QTest::newRow("400 invalid_grant") << 400 << QByteArray(R"({"error":"invalid_grant"})")
                                           << QByteArray("invalid_grant") << unauthorized;
        QTest::newRow("401 code in an error object")
            << 401
            << QByteArray(R"({"error":{"code":"token_expired","message":"Your refresh token has expired"}})")
            << QByteArray("token_expired") << unauthorized;
        QTest::newRow("type when no code")
            << 400 << QByteArray(R"({"error":{"type":"invalid_request_error"}})")
            << QByteArray("invalid_request_error") << unauthorized;
        QTest::newRow("message only")
            << 400 << QByteArray(R"({"error":{"message":"nope"}})") << QByteArray("unknown") << unauthorized;
        QTest::newRow("code of 65 characters")
            << 400 << "{\"code\":\"" + QByteArray(65, 'x') + "\"}" << QByteArray("unknown") << unauthorized;
        QTest::newRow("code of 64 characters")
            << 400 << "{\"code\":\"" + QByteArray(64, 'x') + "\"}" << QByteArray(64, 'x') << unauthorized;
        QTest::newRow("code with a blank")
            << 400 << QByteArray(R"({"code":"bad code"})") << QByteArray("unknown") << unauthorized;
        QTest::newRow("503") << 503 << QByteArray("<html>busy</html>") << QByteArray("unknown")
                             << CodexServiceError::http(503, QStringLiteral("<html>busy</html>"));
    }
    // A refused refresh stops the fetch: one request only, no usage call, no store write and no
    // change to auth.json.
    void tokenEndpointTurnsItDown()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, code);
        QFETCH(CodexServiceError, error);
        NetEnv net;
        net.env.putStored(kA, canonical(expiringLogin()));
        net.env.writeLive(pretty(expiringLogin()));
        const QByteArray live = *net.env.live();
        net.server.enqueue(HttpResponse::json(body, status));

        QCOMPARE(errorOf(net.env.service.fetchUsage(kA, false)), std::optional(error));

        QCOMPARE(net.server.requestCount(), 1);
        QCOMPARE(net.env.keychain.writeCount(), 0);
        QCOMPARE(net.env.live(), std::optional(live));
        const QByteArray log = net.env.home.logText();
        // The trailing newline and a count of exactly one pin the whole log line, so anything
        // logged after the code would fail the check.
        QCOMPARE(log.count("[ERROR] [CodexService] [refresh] " + kIdText + " failed: HTTP " +
                           QByteArray::number(status) + " error=" + code + "\n"),
                 1);
        QVERIFY(!log.contains(kSpent.toUtf8()));
    }

    // The refresh token of the stored copy is spent the moment the endpoint answers: a renewed
    // login the store refuses is kept, used, and saved once the store takes it again.
    void renewedLoginTheStoreRefusesIsKeptAndSavedLater_data()
    {
        // Controls whether auth.json holds the login being renewed or another account's login.
        QTest::addColumn<bool>("liveHoldsTheSpentToken");
        QTest::newRow("live is this login") << true;
        QTest::newRow("live is another login") << false;
    }
    // With store writes failing, the renewal is still used for usage calls and kept, while the
    // stored text stays the spent login. If auth.json holds that login, it gets the renewal even
    // though the store refused it.
    void renewedLoginTheStoreRefusesIsKeptAndSavedLater()
    {
        QFETCH(bool, liveHoldsTheSpentToken);
        NetEnv net;
        const QString spentLogin = canonical(expiringLogin());
        net.env.putStored(kA, spentLogin);
        const QByteArray other = pretty(
            chatgptLogin(QStringLiteral("b@example.com"), QStringLiteral("acc-b"), QStringLiteral("u-b")));
        net.env.writeLive(liveHoldsTheSpentToken ? pretty(expiringLogin()) : other);
        net.env.keychain.setWritesFail(true);
        const QString newAccess = expiringToken(3600, QStringLiteral("new"));
        net.server.enqueue(tokenAnswer(fullTokenFields(newAccess)));
        net.server.enqueue(kUsage);

        QVERIFY(!errorOf(net.env.service.fetchUsage(kA, false)));
        QCOMPARE(net.server.requests().size(), 2);
        QCOMPARE(net.server.requests()[1].header("authorization"), "Bearer " + newAccess.toUtf8());
        QCOMPARE(*net.env.stored(kA), spentLogin);
        QByteArray log = net.env.home.logText();
        QVERIFY(log.contains("[WARN] [CodexService] [refresh] " + kIdText +
                             " refreshed, but the store refused it; kept until it can be saved"));
        QVERIFY(!log.contains("refreshed and persisted"));
        const auto liveTokens = [&net] {
            return QJsonDocument::fromJson(*net.env.live())
                .object()
                .value(QStringLiteral("tokens"))
                .toObject();
        };
        if (liveHoldsTheSpentToken)
            QCOMPARE(liveTokens().value(QStringLiteral("refresh_token")).toString(),
                     QStringLiteral("refresh-2"));
        else
            QCOMPARE(net.env.live(), std::optional(other));

        // Still refused: the kept login serves the next fetch and nothing is spent again.
        net.server.enqueue(kUsage);
        QVERIFY(!errorOf(net.env.service.fetchUsage(kA, false)));
        QCOMPARE(net.server.requests().size(), 3);
        QCOMPARE(net.server.requests()[2].header("authorization"), "Bearer " + newAccess.toUtf8());
        QCOMPARE(*net.env.stored(kA), spentLogin);

        // Once writes work again, the hasStoredCredentials call is what writes the kept renewal to
        // the store. That save is logged exactly once.
        net.env.keychain.setWritesFail(false);
        QVERIFY(QCoro::waitFor(net.env.service.hasStoredCredentials(kA)));
        QCOMPARE(net.storedTokens().value(QStringLiteral("refresh_token")).toString(),
                 QStringLiteral("refresh-2"));
        QCOMPARE(net.storedTokens().value(QStringLiteral("access_token")).toString(), newAccess);
        log = net.env.home.logText();
        QCOMPARE(log.count("[refresh] " + kIdText + " renewed login saved after an earlier refusal"), 1);
        for (const QString& secret : {kSpent, QStringLiteral("refresh-2"), newAccess})
            QVERIFY(!log.contains(secret.toUtf8()));
    }

    void spentLoginIsNeverStoredOverItsRenewal_data()
    {
        QTest::addColumn<bool>("storeRefused");
        // switchToIt replaces the final sync with a switch to kA.
        QTest::addColumn<bool>("switchToIt"); // at the end, in place of the cycle's sync
        QTest::newRow("renewal stored") << false << false;
        QTest::newRow("renewal kept while the store refuses it") << true << false;
        QTest::newRow("renewal stored, then a switch to its account") << false << true;
    }
    // The tool still holds the login a renewal spent, as auth.json could not be written: a
    // capture of it keeps the renewal, one for another account is refused, and the cycle's
    // sync stores nothing and puts the renewal live once auth.json can be written.
    void spentLoginIsNeverStoredOverItsRenewal()
    {
        QFETCH(bool, storeRefused);
        QFETCH(bool, switchToIt);
        NetEnv net;
        // A second account id with nothing stored, used to try a capture under the wrong id.
        const QUuid other = QUuid::createUuid();
        // One login for both: its access token's expiry is counted from now.
        const QJsonObject login = expiringLogin();
        const QByteArray spent = pretty(login);
        net.env.putStored(kA, canonical(login));
        net.env.writeLive(spent);
        // The lock beside auth.json cannot be made: every write of the file fails.
        const QString lock = net.env.authPath() + QStringLiteral(".lock");
        // A directory sits where auth.json.lock should be created, so the lock cannot be taken and
        // every write of auth.json fails until it is removed.
        QVERIFY(QDir().mkpath(lock));
        net.env.keychain.setWritesFail(storeRefused);
        net.server.enqueue(tokenAnswer(fullTokenFields(expiringToken(3600, QStringLiteral("new")))));
        net.server.enqueue(kUsage);
        QVERIFY(!errorOf(net.env.service.fetchUsage(kA, false)));
        // auth.json could not be written, so it still holds the login the renewal spent.
        QCOMPARE(net.env.live(), std::optional(spent));

        // Capturing the live login for kA succeeds but keeps the renewal instead of the spent
        // login. errorOf gives nullopt on success.
        QCOMPARE(errorOf(net.env.service.captureCurrentCredentials(kA, QStringLiteral("acc-a"))),
                 std::nullopt);
        // When the store refuses writes, the stored text is still the spent login, so the refresh
        // token is checked only when the store accepted the renewal.
        if (!storeRefused)
            QCOMPARE(net.storedTokens().value(QStringLiteral("refresh_token")).toString(),
                     QStringLiteral("refresh-2"));
        // The spent login in auth.json belongs to kA, so capturing it under another id is refused
        // and nothing gets stored for that id.
        QCOMPARE(errorOf(net.env.service.captureCurrentCredentials(other, QStringLiteral("acc-a"))),
                 std::optional(CodexServiceError::loginMismatch()));
        // The sync stores nothing and cannot put the renewal live yet. It logs the reason, which
        // the next check matches.
        QVERIFY(!QCoro::waitFor(net.env.service.refreshLiveBackupIfChanged(kA)));
        QCOMPARE(net.env.live(), std::optional(spent));
        const QByteArray log = net.env.home.logText();
        // Exactly one such line: only the capture under kA compares against the renewal.
        QCOMPARE(log.count("kept the stored login of " + kIdText +
                           ": the one offered is the login its renewal superseded"),
                 1);
        QVERIFY(log.contains("[refresh] auth.json holds a login whose renewal " + kIdText +
                             " stores, and that renewal could not be written there ("));
        QVERIFY(!net.env.stored(other));

        net.env.keychain.setWritesFail(false);
        // Removing the directory frees the lock path, so auth.json can be written again.
        QVERIFY(QDir(lock).removeRecursively());
        // The switch finds its target's spent login live: not "already live", the renewal goes there.
        if (switchToIt)
            QCOMPARE(errorOf(net.env.service.switchAccount(kA, std::nullopt)), std::nullopt);
        else
            QVERIFY(!QCoro::waitFor(net.env.service.refreshLiveBackupIfChanged(kA)));
        // This call also saves a renewal still kept from the refused row. Either way, refresh-2
        // ends up stored and auth.json equals the stored text.
        QVERIFY(QCoro::waitFor(net.env.service.hasStoredCredentials(kA)));
        QCOMPARE(net.storedTokens().value(QStringLiteral("refresh_token")).toString(),
                 QStringLiteral("refresh-2"));
        QCOMPARE(net.env.live(), std::optional(net.env.stored(kA)->toUtf8()));
        // Only the sync path logs that the renewal went live. The switch puts it live without this
        // line.
        QCOMPARE(net.env.home.logText().contains("[refresh] auth.json held a login whose renewal " + kIdText +
                                                 " stores; that renewal is live now"),
                 !switchToIt);
    }

    // A removed account's renewed login is never saved again under its id.
    void renewedLoginOfARemovedAccountIsDropped()
    {
        // The renewal is kept only because the store refuses it. Removing the account while it is
        // still unsaved must discard it.
        NetEnv net;
        net.env.putStored(kA, canonical(expiringLogin()));
        net.env.keychain.setWritesFail(true);
        net.server.enqueue(tokenAnswer(fullTokenFields(expiringToken(3600))));
        net.server.enqueue(kUsage);
        QVERIFY(!errorOf(net.env.service.fetchUsage(kA, false)));

        net.env.keychain.setWritesFail(false);
        QCoro::waitFor(net.env.service.removeStoredCredentials(kA));
        QVERIFY(!QCoro::waitFor(net.env.service.hasStoredCredentials(kA)));
        QVERIFY(!net.env.stored(kA));
        // No delayed save happens, neither during the removal nor during the check that follows
        // it.
        QVERIFY(!net.env.home.logText().contains("saved after an earlier refusal"));
    }

    // Each row gives a token answer that lacks some fields, together with the old id token. The
    // expected outcome says whether the old id token is kept, which refresh token is stored, and
    // whether the login is still unusable afterwards.
    void partialAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("oldIdToken");
        QTest::addColumn<bool>("keepsOldIdToken");
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<bool>("stillStale");
        const QString validId =
            expiringIdToken(3600, QStringLiteral("a@example.com"), QStringLiteral("acc-a"));
        const QString expiredId =
            expiringIdToken(-10, QStringLiteral("a@example.com"), QStringLiteral("acc-a"));
        const QJsonObject accessOnly{{QStringLiteral("access_token"), expiringToken(3600)}};
        // With no refresh token in the answer, the spent one is kept as it was.
        QTest::newRow("no refresh token keeps the old one")
            << accessOnly << validId << true << kSpent << false;
        // A new id token that expires in 30 s, or one that has no expiry, is not taken. The old
        // valid one stays, and so does its account, acc-a rather than acc-z.
        QJsonObject soonId = accessOnly;
        soonId.insert(QStringLiteral("id_token"),
                      expiringIdToken(30, QStringLiteral("a@example.com"), QStringLiteral("acc-z")));
        QTest::newRow("new id token expiring within 60 s") << soonId << validId << true << kSpent << false;
        QJsonObject noExpId = accessOnly;
        noExpId.insert(QStringLiteral("id_token"),
                       jwt({{QStringLiteral("email"), QStringLiteral("a@example.com")}}));
        QTest::newRow("new id token without expiry") << noExpId << validId << true << kSpent << false;
        // With no new id token and an old one already expired, the login is still stale after the
        // refresh and the fetch ends as unauthorized.
        QTest::newRow("no id token, old one expired") << accessOnly << expiredId << true << kSpent << true;
    }
    void partialAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, oldIdToken);
        QFETCH(bool, keepsOldIdToken);
        QFETCH(QString, refreshToken);
        QFETCH(bool, stillStale);
        NetEnv net;
        net.env.putStored(kA, canonical(expiringLogin(oldIdToken)));
        net.env.writeLive(pretty(expiringLogin(oldIdToken)));
        net.server.enqueue(tokenAnswer(answer));
        net.server.enqueue(kUsage);

        const auto error = errorOf(net.env.service.fetchUsage(kA, false));

        // When still stale, the fetch stops after the token request and never calls usage.
        QCOMPARE(error, stillStale ? std::optional(CodexServiceError::unauthorized()) : std::nullopt);
        QCOMPARE(net.server.requestCount(), stillStale ? 1 : 2);
        // The renewed tokens are stored, and the live file follows, also when still stale.
        const QJsonObject tokens = net.storedTokens();
        QCOMPARE(tokens.value(QStringLiteral("access_token")), answer.value(QStringLiteral("access_token")));
        QCOMPARE(tokens.value(QStringLiteral("refresh_token")).toString(), refreshToken);
        QCOMPARE(tokens.value(QStringLiteral("id_token")).toString() == oldIdToken, keepsOldIdToken);
        // In every row the old id token is kept, so account_id stays acc-a.
        QCOMPARE(tokens.value(QStringLiteral("account_id")).toString(), QStringLiteral("acc-a"));
        QCOMPARE(net.env.live(), std::optional(net.env.stored(kA)->toUtf8()));
    }

    // The kept id token carries only an expiry and the stored login has no account_id. With no new
    // id token in the answer, none is added, and the other token fields survive.
    void accountIdFollowsTheKeptIdToken()
    {
        NetEnv net;
        QJsonObject login =
            expiringLogin(jwt({{QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 3600}}));
        QJsonObject tokens = login.value(QStringLiteral("tokens")).toObject();
        tokens.remove(QStringLiteral("account_id"));
        login.insert(QStringLiteral("tokens"), tokens);
        net.env.putStored(kA, canonical(login));
        net.server.enqueue(tokenAnswer({{QStringLiteral("access_token"), expiringToken(3600)}}));
        net.server.enqueue(kUsage);

        QVERIFY(!errorOf(net.env.service.fetchUsage(kA, false)));
        QVERIFY(!net.storedTokens().contains(QStringLiteral("account_id")));
        QCOMPARE(net.storedTokens().value(QStringLiteral("extra")).toString(), QStringLiteral("kept"));
    }

    // An answer without an access token cannot be used. It is reported as an HTTP 200 error, and
    // the store is never written.
    void undecodableAnswerWritesNothing()
    {
        NetEnv net;
        net.env.putStored(kA, canonical(expiringLogin()));
        net.server.enqueue(HttpResponse::json(R"({"refresh_token":"x"})"));
        QCOMPARE(errorOf(net.env.service.fetchUsage(kA, false)),
                 std::optional(CodexServiceError::http(200, QStringLiteral("undecodable refresh response"))));
        QCOMPARE(net.env.keychain.writeCount(), 0);
    }

    void timeOutWritesAndLogsNothing()
    {
        NetEnv net;
        net.env.putStored(kA, canonical(expiringLogin()));
        // The server accepts the token request but never answers it.
        HttpResponse silent;
        silent.neverReply = true;
        net.server.enqueue(silent);
        // With one of the limits set to 300 ms, the silent token request ends as a network timeout
        // well before the test's own wait runs out.
        net.env.service.setRequestTimeouts(std::chrono::milliseconds(60000), std::chrono::milliseconds(300));

        const auto error = errorOf(net.env.service.fetchUsage(kA, false));

        QVERIFY(error);
        QCOMPARE(error->kind(), CodexServiceError::Kind::network);
        QCOMPARE(error->errorDescription(), QStringLiteral("The request timed out."));
        QCOMPARE(net.env.keychain.writeCount(), 0);
        // A timed-out refresh writes nothing and, unlike a refused one, logs no [refresh] line.
        QVERIFY(!net.env.home.logText().contains("[refresh]"));
    }

    // Two fetches of one account at once: the refresh token is spent once, both get usage.
    void concurrentFetchesShareOneRefresh()
    {
        NetEnv net;
        net.env.putStored(kA, canonical(expiringLogin()));
        const QString renewed = expiringToken(3600, QStringLiteral("renewed"));
        // Delaying the token answer by 300 ms makes the second fetch arrive while the refresh is
        // still in flight. `renewed` is captured by reference, which holds because every request
        // finishes before the test returns.
        net.server.setHandler([&renewed](const HttpRequest& r) {
            if (r.target == "/oauth/token") {
                HttpResponse slow = tokenAnswer(fullTokenFields(renewed));
                slow.delayMs = 300;
                return slow;
            }
            return kUsage;
        });

        QCOMPARE(QCoro::waitFor(fetchTwiceAtOnce(net.env.service)), 2);

        const auto requests = net.server.requests();
        // Exactly one token request and two usage requests mean the refresh token was spent only
        // once.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].target, QByteArray("/oauth/token"));
        // Both go on with the renewed tokens.
        QCOMPARE(requests[1].header("authorization"), "Bearer " + renewed.toUtf8());
        QCOMPARE(requests[2].header("authorization"), "Bearer " + renewed.toUtf8());
    }

    // A fetch that read the login before another fetch renewed it finds the renewed copy
    // in the store instead of spending the old refresh token a second time.
    void laterRefreshWithAnOldLoginUsesTheStoredOne()
    {
        NetEnv net;
        QJsonObject login = expiringLogin();
        QJsonObject tokens = login.value(QStringLiteral("tokens")).toObject();
        // An opaque access token has no expiry to read, so each fetch calls usage first and
        // refreshes only after the 401 it gets back.
        tokens.insert(QStringLiteral("access_token"), QStringLiteral("opaque-access"));
        login.insert(QStringLiteral("tokens"), tokens);
        net.env.putStored(kA, canonical(login));
        // Counted on the server's thread, read on the test's.
        std::atomic<int> oldTokenUses = 0;
        // Each fetch's first answer is held: the second fetch reads the old login before the
        // first renews it, and hears its refusal only once the first is done. Both gates are
        // made here, before any request: the handler only picks one, wherever it runs.
        const auto firstRefusal = std::make_shared<HttpGate>();
        const auto secondRefusal = std::make_shared<HttpGate>();
        std::atomic<int> refusals = 0;
        net.server.setHandler([&, firstRefusal, secondRefusal](const HttpRequest& r) {
            if (r.target == "/oauth/token") {
                // The first use of the old refresh token renews the login. Any later use gets
                // invalid_grant, which would fail the second fetch.
                if (r.body.contains("refresh_token=refresh%2B%2F%3D1") && oldTokenUses++ > 0)
                    return HttpResponse::json(R"({"error":"invalid_grant"})", 400);
                return tokenAnswer(fullTokenFields(QStringLiteral("renewed-access")));
            }
            if (r.header("authorization") == "Bearer renewed-access")
                return kUsage;
            HttpResponse refusal = HttpResponse::json("{}", 401);
            // The first 401 is held by firstRefusal, and every later one by secondRefusal.
            refusal.gate = refusals++ == 0 ? firstRefusal : secondRefusal;
            return refusal;
        });

        QCoro::Task<CodexUsage> first = net.env.service.fetchUsage(kA, false);
        // QTRY_VERIFY keeps the event loop running until the first usage request is held. The
        // second fetch starts only then, so it reads the login before the renewal.
        QTRY_VERIFY(firstRefusal->reached());
        QCoro::Task<CodexUsage> second = net.env.service.fetchUsage(kA, false);
        QTRY_VERIFY(secondRefusal->reached());
        // Releasing the first refusal lets the first fetch refresh and succeed, while the second
        // fetch is still held.
        firstRefusal->release();
        QVERIFY(!awaitTask(std::move(first)).threw());
        QCOMPARE(oldTokenUses.load(), 1);
        // The second fetch now gets its 401. It must take the renewed login from the store rather
        // than POST the old refresh token, so oldTokenUses stays at 1.
        secondRefusal->release();
        const auto secondEnd = awaitTask(std::move(second));
        QVERIFY2(!secondEnd.threw(), qPrintable(secondEnd.errorText()));
        QCOMPARE(oldTokenUses.load(), 1);
        // Exactly two refusals: the second fetch's retry with renewed-access gets usage, not a
        // third 401.
        QCOMPARE(refusals.load(), 2);
        QCOMPARE(net.storedTokens().value(QStringLiteral("refresh_token")).toString(),
                 QStringLiteral("refresh-2"));
    }
};

// Runs the tests under a QCoreApplication with no GUI. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCodexRefresh)
#include "TestCodexRefresh.moc"
