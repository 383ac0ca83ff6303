/*
 * Drives ClaudeApi::refreshOAuthCredentials against a LoopbackHttpServer held by a fresh
 * ClaudeApiFixture, queuing canned HTTP answers and then checking the RefreshResult, the requests
 * the server saw and the fixture home's log. A stored credential is a JSON document whose
 * claudeAiOauth object holds the tokens. A successful refresh must replace only accessToken,
 * refreshToken and expiresAt and keep every other field. An unusable stored credential, or an
 * invalid_grant error on a non-200 answer, gives Rejected; the other failures tried here give
 * TransientFailure. Every path is checked to keep token values out of the log.
 */
#include "claude/ClaudeApi.h"

#include "ClaudeApiFixture.h"
#include "LoopbackHttpServer.h"
#include "TempHome.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;
using Kind = ClaudeApi::RefreshResult::Kind;

// Registered so that Kind and HttpResponse can serve as QTest data columns.
Q_DECLARE_METATYPE(ClaudeApi::RefreshResult::Kind)
Q_DECLARE_METATYPE(vondrel::test::HttpResponse)

namespace {

// Holds extra fields at both levels (a null, a nested object with a fraction and a top-level
// number), so the round trip can show that nothing else changes.
const QByteArray kStored =
    R"({"claudeAiOauth":{"accessToken":"old-access-secret","refreshToken":"old-refresh-secret",)"
    R"("expiresAt":1700000000000,"scopes":["user:inference","user:profile"],)"
    R"("subscriptionType":"max","rateLimitTier":null},"mcpOAuth":{"x":{"n":1.5}},"v":7})";

// Invalid JSON, or JSON whose top level is not an object, yields an empty QJsonObject.
QJsonObject parse(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestClaudeApiRefresh : public QObject {
    Q_OBJECT
private:
    // Created in init and destroyed in cleanup, so each test function and data row starts with a
    // new server, API and home.
    std::unique_ptr<ClaudeApiFixture> m_f;

    // Blocks on the coroutine with QCoro::waitFor, running the event loop until the refresh
    // finishes.
    ClaudeApi::RefreshResult refresh(const QByteArray& credential)
    {
        return QCoro::waitFor(m_f->api.refreshOAuthCredentials(QString::fromUtf8(credential)));
    }
    // Searches the full log text for all four token values, so neither the stored nor the received
    // tokens may appear in any line.
    void verifyNoSecretLogged()
    {
        const QByteArray text = m_f->home.logText();
        for (const char* secret :
             {"old-access-secret", "old-refresh-secret", "new-access-secret", "new-refresh-secret"})
            QVERIFY2(!text.contains(secret), secret);
    }

private Q_SLOTS:
    void init() { m_f = std::make_unique<ClaudeApiFixture>(); }
    void cleanup() { m_f.reset(); }

    void refreshRewritesOnlyTokenFields_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<qint64>("lifetimeMs");
        QTest::addColumn<QByteArray>("logLine");
        // expires_in is in seconds: 28800 s gives 28,800,000 ms and is logged as 8h 0m.
        QTest::newRow("new refresh token")
            << QByteArray(
                   R"({"access_token":"new-access-secret","expires_in":28800,"refresh_token":"new-refresh-secret","token_type":"Bearer"})")
            << "new-refresh-secret" << qint64(28800000) << QByteArray("valid for 8h 0m");
        // A fractional 3725.9 s becomes 3,725,900 ms. That is 1 h 2 min 5 s, logged as 1h 2m.
        // Without a refresh_token in the answer, the stored one is kept.
        QTest::newRow("refresh token kept")
            << QByteArray(R"({"access_token":"new-access-secret","expires_in":3725.9})")
            << "old-refresh-secret" << qint64(3725900) << QByteArray("valid for 1h 2m");
        // An empty refresh_token counts as absent; 60 s is logged as 0h 1m.
        QTest::newRow("empty refresh token ignored")
            << QByteArray(R"({"access_token":"new-access-secret","expires_in":60,"refresh_token":""})")
            << "old-refresh-secret" << qint64(60000) << QByteArray("valid for 0h 1m");
    }
    void refreshRewritesOnlyTokenFields()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, refreshToken);
        QFETCH(qint64, lifetimeMs);
        QFETCH(QByteArray, logLine);
        m_f->server.enqueue(HttpResponse::json(answer));
        // Reading the clock before and after the call bounds expiresAt between before + lifetime
        // and after + lifetime, whenever during the call it was computed.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const ClaudeApi::RefreshResult result = refresh(kStored);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(result.kind, Kind::Refreshed);

        QJsonObject got = parse(result.credential.toUtf8());
        QJsonObject oauth = got.value("claudeAiOauth").toObject();
        QCOMPARE(oauth.value("accessToken").toString(), QStringLiteral("new-access-secret"));
        QCOMPARE(oauth.value("refreshToken").toString(), refreshToken);
        const qint64 expiresAt = oauth.value("expiresAt").toInteger(-1);
        // expiresAt must stay a JSON number, as in the stored credential.
        QVERIFY(oauth.value("expiresAt").isDouble());
        QVERIFY(expiresAt >= before + lifetimeMs && expiresAt <= after + lifetimeMs);

        // Everything else survives unchanged, at both levels.
        QJsonObject expected = parse(kStored);
        QJsonObject expectedOauth = expected.value("claudeAiOauth").toObject();
        // The three rewritten keys are stripped from both sides, so the remaining fields (scopes,
        // mcpOAuth, v and the rest) must match exactly.
        for (const char* key : {"accessToken", "refreshToken", "expiresAt"}) {
            oauth.remove(key);
            expectedOauth.remove(key);
        }
        got.insert("claudeAiOauth", oauth);
        expected.insert("claudeAiOauth", expectedOauth);
        QCOMPARE(got, expected);

        // Exactly one POST reaches the token path, with a JSON body holding only the grant type,
        // the old refresh token and the default client id.
        QCOMPARE(m_f->server.requestCount(), 1);
        const HttpRequest request = m_f->server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v1/oauth/token"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject sent = parse(request.body);
        const QJsonObject expectedGrant{{"grant_type", "refresh_token"},
                                        {"refresh_token", "old-refresh-secret"},
                                        {"client_id", Endpoints::defaults().claudeClientId}};
        QCOMPARE(sent, expectedGrant);

        const QByteArray text = m_f->home.logText();
        QVERIFY(text.contains("[INFO] [Claude] [refreshOAuth] Access token refreshed, " + logLine));
        verifyNoSecretLogged();
    }

    void unusableStoredCredential_data()
    {
        QTest::addColumn<QByteArray>("credential");
        QTest::newRow("not JSON") << QByteArray("not json");
        QTest::newRow("top-level array") << QByteArray("[]");
        QTest::newRow("no oauth object") << QByteArray(R"({"other":{}})");
        QTest::newRow("oauth not an object") << QByteArray(R"({"claudeAiOauth":"x"})");
        QTest::newRow("no refresh token") << QByteArray(R"({"claudeAiOauth":{"accessToken":"a"}})");
        QTest::newRow("empty refresh token") << QByteArray(R"({"claudeAiOauth":{"refreshToken":""}})");
        QTest::newRow("refresh token not text") << QByteArray(R"({"claudeAiOauth":{"refreshToken":5}})");
    }
    // Each malformed credential is rejected and logged with a warning before any network request
    // is made.
    void unusableStoredCredential()
    {
        QFETCH(QByteArray, credential);
        QCOMPARE(refresh(credential), ClaudeApi::RefreshResult::rejected());
        QCOMPARE(m_f->server.requestCount(), 0);
        QVERIFY(m_f->home.logText().contains(
            "[WARN] [Claude] [refreshOAuth] Stored credential has no refresh token"));
    }

    void refreshNotApplied_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("logLine");
        // The logged byte count is the response body's length, computed here from the body itself.
        const QByteArray grant = R"({"error":"invalid_grant","error_description":"Refresh token revoked"})";
        QTest::newRow("invalid_grant")
            << HttpResponse::json(grant, 400) << Kind::Rejected
            << "(HTTP 400, error=invalid_grant, " + QByteArray::number(grant.size()) + " bytes)";
        // Only invalid_grant gives Rejected; invalid_client, though an error answer too, stays
        // transient.
        QTest::newRow("invalid_client")
            << HttpResponse::json(R"({"error":"invalid_client"})", 401) << Kind::TransientFailure
            << QByteArray("(HTTP 401, error=invalid_client, 26 bytes)");
        // An unknown error string is logged as "unrecognized" rather than echoed, and a non-string
        // error is logged as "none".
        QTest::newRow("unknown error") << HttpResponse::json(R"({"error":"server_busy"})", 400)
                                       << Kind::TransientFailure << QByteArray("error=unrecognized");
        QTest::newRow("error not text") << HttpResponse::json(R"({"error":{"type":"invalid_grant"}})", 400)
                                        << Kind::TransientFailure << QByteArray("error=none");
        QTest::newRow("HTML") << HttpResponse::text("<html>bad gateway</html>", 502) << Kind::TransientFailure
                              << QByteArray("(HTTP 502, error=none, 24 bytes)");
        // invalid_grant gives Rejected even with a 500 status, but the last row shows that on a
        // 200 answer it does not.
        QTest::newRow("500 invalid_grant") << HttpResponse::json(R"({"error":"invalid_grant"})", 500)
                                           << Kind::Rejected << QByteArray("HTTP 500, error=invalid_grant");
        // These 200 rows show that a missing or empty access_token, or a missing or text
        // expires_in, makes the answer transient.
        QTest::newRow("200 without access token")
            << HttpResponse::json(R"({"expires_in":60})") << Kind::TransientFailure
            << QByteArray("(HTTP 200, error=none, 17 bytes)");
        QTest::newRow("200 without lifetime")
            << HttpResponse::json(R"({"access_token":"new-access-secret"})") << Kind::TransientFailure
            << QByteArray("(HTTP 200, error=none");
        QTest::newRow("200 with text lifetime")
            << HttpResponse::json(R"({"access_token":"new-access-secret","expires_in":"3600"})")
            << Kind::TransientFailure << QByteArray("(HTTP 200, error=none");
        QTest::newRow("200 with empty access token")
            << HttpResponse::json(R"({"access_token":"","expires_in":3600})") << Kind::TransientFailure
            << QByteArray("(HTTP 200, error=none");
        QTest::newRow("200 with invalid_grant")
            << HttpResponse::json(R"({"error":"invalid_grant"})") << Kind::TransientFailure
            << QByteArray("(HTTP 200, error=invalid_grant");
    }
    void refreshNotApplied()
    {
        QFETCH(HttpResponse, response);
        QFETCH(Kind, kind);
        QFETCH(QByteArray, logLine);
        m_f->server.enqueue(response);
        const ClaudeApi::RefreshResult result = refresh(kStored);
        QCOMPARE(result.kind, kind);
        // No credential is returned for any of these outcomes.
        QVERIFY(result.credential.isEmpty());
        const QByteArray text = m_f->home.logText();
        QVERIFY2(text.contains("[WARN] [Claude] [refreshOAuth] Refresh not applied "), text.constData());
        QVERIFY2(text.contains(logLine), text.constData());
        verifyNoSecretLogged();
    }

    // A server that never replies within the 300 ms token timeout gives a transient failure, with
    // the timeout text in the log.
    void transportFailureIsTransient()
    {
        ClaudeApi::Timeouts timeouts;
        timeouts.token = std::chrono::milliseconds(300);
        m_f->api.setTimeouts(timeouts);
        HttpResponse silent;
        silent.neverReply = true;
        m_f->server.enqueue(silent);
        QCOMPARE(refresh(kStored), ClaudeApi::RefreshResult::transientFailure());
        QVERIFY(m_f->home.logText().contains(
            "[WARN] [Claude] [refreshOAuth] Refresh failed: The request timed out."));

        // Listening on port 0 picks a free port; closing it right away leaves a port that refuses
        // connections.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
        // A second ClaudeApi shares the fixture's network manager but has every endpoint at the
        // closed port.
        ClaudeApi refused(Endpoints::allAt(closed), &m_f->network);
        QCOMPARE(QCoro::waitFor(refused.refreshOAuthCredentials(QString::fromUtf8(kStored))),
                 ClaudeApi::RefreshResult::transientFailure());
        QVERIFY(m_f->home.logText().contains("[refreshOAuth] Refresh failed: Connection refused"));
        verifyNoSecretLogged();
    }

    // The 307 points to a second loopback server on another port, so another origin. The result is
    // transient and that server records no request, so the refresh token never reaches it.
    void refreshTokenNeverFollowsRedirectToAnotherOrigin()
    {
        LoopbackHttpServer other;
        other.enqueue(HttpResponse::json(R"({"access_token":"new-access-secret","expires_in":60})"));
        HttpResponse redirect = HttpResponse::text("", 307);
        redirect.headers.append({"Location", other.url().toString().toUtf8() + "/v1/oauth/token"});
        m_f->server.enqueue(redirect);
        QCOMPARE(refresh(kStored), ClaudeApi::RefreshResult::transientFailure());
        QCOMPARE(other.requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestClaudeApiRefresh)
#include "TestClaudeApiRefresh.moc"
