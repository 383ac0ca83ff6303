/*
 * Drives the Codex service's usage fetch against a loopback HTTP server and checks both the
 * decoded CodexUsage and the exact requests that were sent. Each test builds a NetEnv and writes a
 * live login or puts a stored one. It then queues canned responses in the order the service will
 * consume them and runs fetchUsage to completion through QCoro::waitFor or errorOf. The second
 * argument picks the live login (true) or the stored copy for kA (false), and in these tests only
 * the stored path refreshes tokens. Afterwards the server's recorded requests and the log text
 * show headers, refresh order, and that secrets stayed out of the log.
 */
#include "CodexFixtures.h"

#include "LoopbackHttpServer.h"

#include <QJsonDocument>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Account id passed to every fetchUsage call here; the 401 log line in
// unauthorizedStoredAccountRefreshesOnce shows it upper-cased.
const QUuid kA = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));

// The balance arrives as text and unknown_key must be ignored rather than fail decoding;
// used_percent 101 is expected back unchanged, not clamped.
const QByteArray kFullAnswer = R"({
  "plan_type": "pro",
  "rate_limit": {
    "primary_window": {"used_percent": 42.5, "limit_window_seconds": 18000, "reset_at": 1800000000},
    "secondary_window": {"used_percent": 101, "limit_window_seconds": 604800, "reset_at": 1800500000}
  },
  "credits": {"has_credits": true, "unlimited": false, "balance": "12.5"},
  "unknown_key": [1, 2]
})";

// ChatGPT login for the fixed account acc-a with the given access token; the default refresh token
// refresh-1 is one of the secrets the log is checked not to contain.
QJsonObject loginWithAccess(const QString& access, const QString& refresh = QStringLiteral("refresh-1"))
{
    return chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-a"), QStringLiteral("user-a"),
                        access, refresh);
}

// Reply for the /oauth/token call during a refresh: a new access token, refresh-2 and an id token
// good for 3600 seconds for the same account, so the request that follows must carry the new
// access token.
HttpResponse tokenAnswer(const QString& access)
{
    return HttpResponse::json(
        QJsonDocument(
            QJsonObject{{QStringLiteral("access_token"), access},
                        {QStringLiteral("refresh_token"), QStringLiteral("refresh-2")},
                        {QStringLiteral("id_token"),
                         expiringIdToken(3600, QStringLiteral("a@example.com"), QStringLiteral("acc-a"))}})
            .toJson());
}

// Members initialize in declaration order, so server must come before env: env's endpoints are
// built from server.url(), which is why both the usage and the token requests in these tests reach
// this server.
struct NetEnv {
    LoopbackHttpServer server;
    CodexEnv env{Endpoints::allAt(server.url())};
};

// Expected window; reset is seconds since the epoch and becomes a UTC QDateTime only when given,
// so leaving it out expects resetsAt to stay empty.
CodexUsage::Window window(double used, std::optional<int> minutes, std::optional<qint64> reset = {})
{
    CodexUsage::Window w;
    w.usedPercent = used;
    w.windowMinutes = minutes;
    if (reset)
        w.resetsAt = QDateTime::fromSecsSinceEpoch(*reset, Qt::UTC);
    return w;
}

// Window JSON with used_percent 1, the given length in seconds and no reset_at, for the
// window-placement rows.
QByteArray windowJson(int seconds)
{
    return R"({"used_percent": 1, "limit_window_seconds": )" + QByteArray::number(seconds) + "}";
}

} // namespace

// Each slot is one QtTest case; a _data slot supplies rows that the slot of the same name reads
// with QFETCH.
class TestCodexUsage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullAnswerForTheLiveAccount()
    {
        NetEnv net;
        net.env.writeLive(pretty(loginWithAccess(QStringLiteral("live-access"))));
        net.server.enqueue(HttpResponse::json(kFullAnswer));

        // waitFor runs the coroutine to completion on an event loop, which lets the loopback
        // server answer within the same test.
        const CodexUsage usage = QCoro::waitFor(net.env.service.fetchUsage(kA, true));

        // Expected lengths: 18000 s / 60 = 300 minutes for primary and 604800 s / 60 = 10080
        // minutes for secondary; the text balance "12.5" becomes 12.5.
        CodexUsage expected;
        expected.planType = QStringLiteral("pro");
        expected.primary = window(42.5, 300, 1800000000);
        expected.secondary = window(101, 10080, 1800500000);
        expected.hasCredits = true;
        expected.unlimitedCredits = false;
        expected.creditsBalance = 12.5;
        QCOMPARE(usage, expected);

        // Exactly one request: the live login's token is used as it is, with no token call before
        // it.
        QCOMPARE(net.server.requestCount(), 1);
        const HttpRequest r = net.server.requests().first();
        const QByteArray origin = net.server.url().toString().toUtf8();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, QByteArray("/backend-api/wham/usage"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer live-access"));
        QCOMPARE(r.header("chatgpt-account-id"), QByteArray("acc-a"));
        // Origin and Referer both carry the server's own URL, so they follow whatever endpoint the
        // service was given.
        QCOMPARE(r.header("origin"), origin);
        QCOMPARE(r.header("referer"), origin);
        // These headers are pinned byte for byte, so any change to the browser-style header set
        // the service sends fails here.
        QCOMPARE(r.header("accept"), QByteArray("application/json, text/plain, */*"));
        QCOMPARE(r.header("accept-language"), QByteArray("en-US,en;q=0.9"));
        QVERIFY(r.header("user-agent").startsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
        QCOMPARE(r.header("sec-fetch-site"), QByteArray("same-origin"));
        QCOMPARE(r.header("sec-fetch-mode"), QByteArray("cors"));
        QCOMPARE(r.header("sec-fetch-dest"), QByteArray("empty"));
    }

    // A lone window is placed by its length: 300 minutes goes to primary, 10080 minutes to
    // secondary, and other lengths keep the key they came under. A pair is swapped only when it is
    // exactly week and five hours in the wrong keys. Seconds become minutes rounding up.
    void windowsAndCredits_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<CodexUsage::Window>>("primary");
        QTest::addColumn<std::optional<CodexUsage::Window>>("secondary");
        const auto rl = [](const QByteArray& inner) {
            return R"({"rate_limit": {)" + inner + "}}";
        };
        using W = std::optional<CodexUsage::Window>;
        QTest::newRow("no rate_limit") << QByteArray("{}") << W() << W();
        QTest::newRow("neither window") << rl("") << W() << W();
        // A lone secondary window of 18000 s moves to primary as 300 minutes.
        QTest::newRow("only secondary, 5 hours")
            << rl(R"("secondary_window": )" + windowJson(18000)) << W(window(1, 300)) << W();
        // A lone secondary of another length, 3600 s = 60 minutes, stays secondary.
        QTest::newRow("only secondary, other length")
            << rl(R"("secondary_window": )" + windowJson(3600)) << W() << W(window(1, 60));
        // A lone primary of 604800 s moves to secondary as 10080 minutes.
        QTest::newRow("only primary, a week")
            << rl(R"("primary_window": )" + windowJson(604800)) << W() << W(window(1, 10080));
        // 61 s rounds up to 2 minutes, and a lone primary of that length stays primary.
        QTest::newRow("only primary, other length")
            << rl(R"("primary_window": )" + windowJson(61)) << W(window(1, 2)) << W();
        // A week in primary and five hours in secondary trade places.
        QTest::newRow("swapped") << rl(R"("primary_window": )" + windowJson(604800) +
                                       R"(, "secondary_window": )" + windowJson(18000))
                                 << W(window(1, 300)) << W(window(1, 10080));
        // 60 and 300 minutes stay in their keys even though the 300-minute window sits in
        // secondary, because only the week/five-hour pair is swapped.
        QTest::newRow("other pair stays") << rl(R"("primary_window": )" + windowJson(3600) +
                                                R"(, "secondary_window": )" + windowJson(18000))
                                          << W(window(1, 60)) << W(window(1, 300));
        // Only used_percent is required; without a length or reset both stay empty.
        QTest::newRow("no length, no reset")
            << rl(R"("primary_window": {"used_percent": 7})") << W(window(7, {})) << W();
        QTest::newRow("60 seconds") << rl(R"("primary_window": )" + windowJson(60)) << W(window(1, 1)) << W();
        // Past what minutes or a date can hold: no length, no reset, the rest kept.
        QTest::newRow("length at the 64-bit limit")
            << rl(R"("primary_window": {"used_percent": 1, "limit_window_seconds": 9223372036854775807})")
            << W(window(1, {})) << W();
        // 128849018880 s / 60 = 2147483648 minutes, one more than the largest int, so the length
        // is dropped.
        QTest::newRow("length past an int of minutes")
            << rl(R"("primary_window": {"used_percent": 1, "limit_window_seconds": 128849018880})")
            << W(window(1, {})) << W();
        // The most negative 64-bit length also gives no length rather than a failed reply.
        QTest::newRow("negative length at the limit")
            << rl(R"("primary_window": {"used_percent": 1, "limit_window_seconds": -9223372036854775808})")
            << W(window(1, {})) << W();
        QTest::newRow("reset at the 64-bit limit")
            << rl(R"("primary_window": {"used_percent": 2, "reset_at": 9223372036854775807})")
            << W(window(2, {})) << W();
        // -9223372036854775807, one above the 64-bit minimum, is still refused as a reset.
        QTest::newRow("reset before the 64-bit limit")
            << rl(R"("primary_window": {"used_percent": 2, "reset_at": -9223372036854775807})")
            << W(window(2, {})) << W();
    }
    // None of these answers has credits or plan_type, so those fields must stay empty whatever the
    // windows do.
    void windowsAndCredits()
    {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<CodexUsage::Window>, primary);
        QFETCH(std::optional<CodexUsage::Window>, secondary);
        NetEnv net;
        net.env.writeLive(pretty(loginWithAccess(QStringLiteral("a"))));
        net.server.enqueue(HttpResponse::json(answer));

        const CodexUsage usage = QCoro::waitFor(net.env.service.fetchUsage(kA, true));

        QCOMPARE(usage.primary, primary);
        QCOMPARE(usage.secondary, secondary);
        QVERIFY(!usage.hasCredits && !usage.creditsBalance && !usage.planType);
    }

    // Credits decode leniently, field by field. The balance may be a JSON number or text that
    // parses as a whole. Text with surrounding blanks or a line break, a null balance, or a
    // has_credits that is not a JSON bool leaves that field empty rather than failing the reply.
    void lenientCredits_data()
    {
        QTest::addColumn<QByteArray>("credits");
        QTest::addColumn<std::optional<bool>>("hasCredits");
        QTest::addColumn<std::optional<double>>("balance");
        QTest::newRow("balance as number")
            << QByteArray(R"({"balance": 12.5})") << std::optional<bool>() << std::optional(12.5);
        QTest::newRow("balance as text")
            << QByteArray(R"({"balance": "12.5"})") << std::optional<bool>() << std::optional(12.5);
        QTest::newRow("balance not a number")
            << QByteArray(R"({"balance": "lots"})") << std::optional<bool>() << std::optional<double>();
        QTest::newRow("balance text with blanks")
            << QByteArray(R"({"balance": " 12.5 "})") << std::optional<bool>() << std::optional<double>();
        QTest::newRow("balance text with a line break") << QByteArray(R"({"balance": "12.5
"})") << std::optional<bool>() << std::optional<double>();
        QTest::newRow("has_credits as number") << QByteArray(R"({"has_credits": 1, "balance": null})")
                                               << std::optional<bool>() << std::optional<double>();
        QTest::newRow("has_credits") << QByteArray(R"({"has_credits": false})") << std::optional(false)
                                     << std::optional<double>();
    }
    // Wraps each credits object as the only key of the reply and checks just the two credit
    // fields.
    void lenientCredits()
    {
        QFETCH(QByteArray, credits);
        QFETCH(std::optional<bool>, hasCredits);
        QFETCH(std::optional<double>, balance);
        NetEnv net;
        net.env.writeLive(pretty(loginWithAccess(QStringLiteral("a"))));
        net.server.enqueue(HttpResponse::json(R"({"credits": )" + credits + "}"));

        const CodexUsage usage = QCoro::waitFor(net.env.service.fetchUsage(kA, true));

        QCOMPARE(usage.hasCredits, hasCredits);
        QCOMPARE(usage.creditsBalance, balance);
    }

    // Maps HTTP outcomes to service errors. Retry-After is used only as whole seconds, so an HTTP
    // date or a missing header gives rateLimited with no wait.
    void failures_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<CodexServiceError>("error");
        HttpResponse limited = HttpResponse::json("{}", 429);
        limited.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("30")));
        QTest::newRow("429 with a wait") << limited << CodexServiceError::rateLimited(30.0);
        HttpResponse limitedDate = HttpResponse::json("{}", 429);
        limitedDate.headers.append(
            qMakePair(QByteArray("Retry-After"), QByteArray("Wed, 21 Oct 2026 07:28:00 GMT")));
        QTest::newRow("429 with a date") << limitedDate << CodexServiceError::rateLimited(std::nullopt);
        QTest::newRow("429 without header")
            << HttpResponse::json("{}", 429) << CodexServiceError::rateLimited(std::nullopt);
        // A body of more than 10000 bytes: the error keeps only its first 200 bytes, decoded as
        // UTF-8.
        const QByteArray html = "<html>" + QByteArray(10000, 'e') + "</html>";
        QTest::newRow("500 with a long body")
            << HttpResponse::text(html, 500)
            << CodexServiceError::http(500, QString::fromUtf8(html.left(200)));
        // Invalid UTF-8 in the body becomes U+FFFD instead of failing the decode.
        QTest::newRow("502 with invalid UTF-8")
            << HttpResponse::text("bad \xff gateway", 502)
            << CodexServiceError::http(502, QStringLiteral("bad \uFFFD gateway"));
        // A 200 that is not JSON, or JSON lacking the required used_percent, is reported as an
        // HTTP 200 error with a fixed message, not as empty usage.
        QTest::newRow("not JSON") << HttpResponse::text("<html>login</html>")
                                  << CodexServiceError::http(200,
                                                             QStringLiteral("undecodable usage response"));
        QTest::newRow("window without used_percent")
            << HttpResponse::json(R"({"rate_limit": {"primary_window": {"limit_window_seconds": 60}}})")
            << CodexServiceError::http(200, QStringLiteral("undecodable usage response"));
        QTest::newRow("401 of the live account")
            << HttpResponse::json("{}", 401) << CodexServiceError::unauthorized();
    }
    void failures()
    {
        QFETCH(HttpResponse, response);
        QFETCH(CodexServiceError, error);
        NetEnv net;
        // An expired access token, so any refresh attempt would show up as a second recorded
        // request.
        net.env.writeLive(pretty(loginWithAccess(expiringToken(-100))));
        net.server.enqueue(response);

        QCOMPARE(errorOf(net.env.service.fetchUsage(kA, true)), std::optional(error));
        // The live account's tokens belong to the tool: never refreshed here, even when expired.
        QCOMPARE(net.server.requestCount(), 1);
    }

    // Two network failures, a server that never replies and a server that drops every connection;
    // both must surface as Kind::network.
    void noHttpAnswer()
    {
        NetEnv net;
        net.env.writeLive(pretty(loginWithAccess(QStringLiteral("a"))));
        HttpResponse silent;
        silent.neverReply = true;
        net.server.enqueue(silent);
        // The shortened timeouts let the unanswered request fail within the test instead of
        // hanging.
        net.env.service.setRequestTimeouts(std::chrono::milliseconds(300), std::chrono::milliseconds(10000));
        const auto timedOut = errorOf(net.env.service.fetchUsage(kA, true));
        QVERIFY(timedOut);
        QCOMPARE(timedOut->kind(), CodexServiceError::Kind::network);
        QCOMPARE(timedOut->errorDescription(), QStringLiteral("The request timed out."));
        // The client's own words are the log's.
        QVERIFY(net.env.home.logText().contains("[WARN] [CodexService] [send] 127.0.0.1: "));

        // The network layer resends a GET after a dropped connection: every attempt hangs up.
        HttpResponse hangUp;
        hangUp.hangUp = true;
        // A handler answers every request, so each resent GET also gets the hang-up instead of
        // reaching an empty queue.
        net.server.setHandler([hangUp](const HttpRequest&) { return hangUp; });
        const auto error = errorOf(net.env.service.fetchUsage(kA, true));
        QVERIFY(error);
        QCOMPARE(error->kind(), CodexServiceError::Kind::network);
        // A dropped connection has no HTTP status, so the description must not read as an HTTP
        // error.
        QVERIFY(!error->errorDescription().contains(QStringLiteral("HTTP")));
    }

    // A stored token that expires in 30 seconds counts as stale: the token call goes first and the
    // usage request carries the fresh token.
    void staleStoredTokenRefreshedBeforeTheRequest()
    {
        NetEnv net;
        net.env.putStored(kA, canonical(loginWithAccess(expiringToken(30))));
        const QString fresh = expiringToken(3600, QStringLiteral("fresh"));
        // Queue order matches call order: the token reply first, then the usage reply.
        net.server.enqueue(tokenAnswer(fresh));
        net.server.enqueue(HttpResponse::json(kFullAnswer));

        QVERIFY(!errorOf(net.env.service.fetchUsage(kA, false)));

        QCOMPARE(net.server.requests().at(0).target, QByteArray("/oauth/token"));
        QCOMPARE(net.server.requests().at(1).header("authorization"), "Bearer " + fresh.toUtf8());
    }

    // Second usage reply after the refresh: a success, or another 401 that ends as unauthorized
    // with no further refresh.
    void unauthorizedStoredAccountRefreshesOnce_data()
    {
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<std::optional<CodexServiceError>>("error");
        QTest::newRow("then success") << 200 << std::optional<CodexServiceError>();
        QTest::newRow("401 again") << 401 << std::optional(CodexServiceError::unauthorized());
    }
    // Stored path on a 401: one refresh and one retry, so there are exactly three requests in
    // either row.
    void unauthorizedStoredAccountRefreshesOnce()
    {
        QFETCH(int, secondStatus);
        QFETCH(std::optional<CodexServiceError>, error);
        NetEnv net;
        // No readable expiry: sent as it is, refreshed only after the 401.
        net.env.putStored(kA, canonical(loginWithAccess(QStringLiteral("opaque-access"))));
        net.server.enqueue(HttpResponse::json("{}", 401));
        net.server.enqueue(tokenAnswer(QStringLiteral("renewed-access")));
        net.server.enqueue(HttpResponse::json(kFullAnswer, secondStatus));

        QCOMPARE(errorOf(net.env.service.fetchUsage(kA, false)), error);

        const auto requests = net.server.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].header("authorization"), QByteArray("Bearer opaque-access"));
        QCOMPARE(requests[1].target, QByteArray("/oauth/token"));
        QCOMPARE(requests[2].header("authorization"), QByteArray("Bearer renewed-access"));
        const QByteArray log = net.env.home.logText();
        // The retry is logged once, with the upper-cased account id, and no token appears in the
        // log.
        QCOMPARE(log.count("[INFO] [CodexService] [usage] 401 for AAAAAAAA-0000-4000-8000-000000000001; "
                           "refreshing once"),
                 1);
        for (const QByteArray& secret :
             {QByteArray("opaque-access"), QByteArray("renewed-access"), QByteArray("refresh-1")})
            QVERIFY(!log.contains(secret));
    }

    // Logins settled without the network. An API-key login yields usage holding only planType
    // api_key. Missing, token-less or non-object logins give errors that differ between the live
    // login and the stored copy.
    void loginsWithoutTokens_data()
    {
        QTest::addColumn<bool>("isLive");
        QTest::addColumn<QByteArray>("login");
        QTest::addColumn<std::optional<CodexServiceError>>("error");
        QTest::newRow("live API key") << true << pretty(apiKeyLogin()) << std::optional<CodexServiceError>();
        QTest::newRow("stored API key")
            << false << pretty(apiKeyLogin()) << std::optional<CodexServiceError>();
        QTest::newRow("live without login")
            << true << QByteArray() << std::optional(CodexServiceError::notLoggedIn());
        QTest::newRow("stored without copy")
            << false << QByteArray() << std::optional(CodexServiceError::noStoredCredentials());
        QTest::newRow("live without tokens")
            << true << QByteArray("{}") << std::optional(CodexServiceError::notLoggedIn());
        QTest::newRow("stored without tokens")
            << false << QByteArray("{}") << std::optional(CodexServiceError::noStoredCredentials());
        QTest::newRow("live not an object")
            << true << QByteArray("[1]")
            << std::optional(CodexServiceError::invalidAuthFile(QStringLiteral("not a JSON object")));
        QTest::newRow("stored not an object")
            << false << QByteArray("[1]")
            << std::optional(CodexServiceError::invalidAuthFile(QStringLiteral("not a JSON object")));
    }
    void loginsWithoutTokens()
    {
        QFETCH(bool, isLive);
        QFETCH(QByteArray, login);
        QFETCH(std::optional<CodexServiceError>, error);
        NetEnv net;
        // An empty login means nothing is written, so the live file or stored copy is absent.
        if (!login.isEmpty()) {
            if (isLive)
                net.env.writeLive(login);
            else
                net.env.putStored(kA, QString::fromUtf8(login));
        }

        std::optional<CodexUsage> usage;
        // errorOf yields only the error, so the lambda stores the usage in the outer optional to
        // check the API-key result.
        const auto run = [&]() -> QCoro::Task<void> {
            usage = co_await net.env.service.fetchUsage(kA, isLive);
        };
        QCOMPARE(errorOf(run()), error);

        if (!error) {
            CodexUsage apiKey;
            apiKey.planType = QStringLiteral("api_key");
            QCOMPARE(usage, std::optional(apiKey));
        }
        // No row makes any HTTP request.
        QCOMPARE(net.server.requestCount(), 0);
    }

    void storeUnavailable()
    {
        NetEnv net;
        // With the keychain unavailable, a stored fetch fails before any request.
        net.env.keychain.setUnavailable(true);
        QCOMPARE(errorOf(net.env.service.fetchUsage(kA, false)),
                 std::optional(CodexServiceError::storeUnavailable()));
        QCOMPARE(net.server.requestCount(), 0);
    }

    // Without tokens.account_id the chatgpt-account-id header is left out entirely, and the
    // request still succeeds.
    void accountHeaderLeftOutWithoutAccountId()
    {
        NetEnv net;
        QJsonObject login = loginWithAccess(QStringLiteral("a"));
        QJsonObject tokens = login.value(QStringLiteral("tokens")).toObject();
        tokens.remove(QStringLiteral("account_id"));
        login.insert(QStringLiteral("tokens"), tokens);
        net.env.writeLive(pretty(login));
        net.server.enqueue(HttpResponse::json("{}"));

        QVERIFY(!errorOf(net.env.service.fetchUsage(kA, true)));
        QVERIFY(!net.server.requests().first().headers.contains("chatgpt-account-id"));
    }

    // The bearer token never follows a redirect to another origin.
    void redirectToAnotherOriginNotFollowed()
    {
        NetEnv net;
        // A second loopback server on another port, which makes it another origin.
        LoopbackHttpServer elsewhere;
        elsewhere.enqueue(HttpResponse::json(kFullAnswer));
        HttpResponse redirect = HttpResponse::text("moved", 302);
        redirect.headers.append(
            {"Location", elsewhere.url().toString().toUtf8() + "/backend-api/wham/usage"});
        net.server.enqueue(redirect);
        net.env.writeLive(pretty(loginWithAccess(QStringLiteral("secret-access"))));

        const auto error = errorOf(net.env.service.fetchUsage(kA, true));

        QVERIFY(error);
        // elsewhere never saw a request, so the bearer token never left the first server.
        QCOMPARE(elsewhere.requestCount(), 0);
        QVERIFY(!error->errorDescription().contains(QStringLiteral("secret-access")));
    }
};

QTEST_GUILESS_MAIN(TestCodexUsage)
#include "TestCodexUsage.moc"
