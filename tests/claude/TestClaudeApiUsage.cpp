#include "claude/ClaudeApi.h"
#include "core/TransportFailureText.h"

#include "ClaudeApiFixture.h"
#include "LanguageScope.h"
#include "LoopbackHttpServer.h"
#include "TempHome.h"
#include "core/Preferences.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;
using Kind = ClaudeApi::UsageError::Kind;

Q_DECLARE_METATYPE(ClaudeApi::UsageError::Kind)
Q_DECLARE_METATYPE(vondrel::test::HttpResponse)

namespace {

const QByteArray kToken = "sk-ant-oat01-secret-access";

struct Outcome {
    std::optional<UsageAPIResponse> usage;
    std::optional<ClaudeApi::UsageError> usageError;
    std::optional<HttpTransportError> transportError;
};

// QCoro::waitFor never returns when the awaited task throws, so catch inside a coroutine.
QCoro::Task<Outcome> tryFetch(ClaudeApi& api)
{
    Outcome out;
    try {
        out.usage = co_await api.getUsageLimits(QString::fromLatin1(kToken));
    } catch (const ClaudeApi::UsageError& e) {
        out.usageError = e;
    } catch (const HttpTransportError& e) {
        out.transportError = e;
    }
    co_return out;
}

Outcome fetch(ClaudeApi& api)
{
    return QCoro::waitFor(tryFetch(api));
}

HttpResponse withHeader(HttpResponse r, const QByteArray& name, const QByteArray& value)
{
    r.headers.append(qMakePair(name, value));
    return r;
}

} // namespace

class TestClaudeApiUsage : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ClaudeApiFixture> m_f;

    QByteArray log() const { return m_f->home.logText(); }

private Q_SLOTS:
    void init() { m_f = std::make_unique<ClaudeApiFixture>(); }
    void cleanup() { m_f.reset(); }

    void fullAnswerDecodes()
    {
        m_f->server.enqueue(HttpResponse::json(R"({
            "five_hour": {"utilization": 42, "resets_at": "2025-01-01T05:00:00Z"},
            "seven_day": {"utilization": 7.5, "resets_at": "2025-01-07T00:00:00.123Z"},
            "seven_day_opus": {"utilization": 1}, "seven_day_sonnet": null,
            "extra_usage": {"is_enabled": false},
            "limits": [{"kind": "weekly_scoped", "percent": 3, "scope": {"model": {"display_name": "Opus"}}}]
        })"));
        const Outcome out = fetch(m_f->api);
        QVERIFY(out.usage);
        QCOMPARE(out.usage->fiveHour, (UsageWindow{42.0, QStringLiteral("2025-01-01T05:00:00Z")}));
        QCOMPARE(out.usage->sevenDay, (UsageWindow{7.5, QStringLiteral("2025-01-07T00:00:00.123Z")}));
        QCOMPARE(out.usage->sevenDayOpus, (UsageWindow{1.0, std::nullopt}));
        QVERIFY(!out.usage->sevenDaySonnet);
        QCOMPARE(out.usage->extraUsage, (ExtraUsage{false, {}, {}, {}}));
        QCOMPARE(out.usage->modelWeeklyLimits().size(), 1);

        QCOMPARE(m_f->server.requestCount(), 1);
        const HttpRequest request = m_f->server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/api/oauth/usage"));
        QCOMPARE(request.header("Authorization"), "Bearer " + kToken);
        QCOMPARE(request.header("anthropic-beta"), QByteArray("oauth-2025-04-20"));

        const QByteArray text = log();
        QVERIFY(text.contains("[DEBUG] [Claude] [getUsageLimits] REQUEST URL: " +
                              m_f->server.url().toString().toUtf8() + "/api/oauth/usage"));
        QVERIFY(text.contains("[INFO] [Claude] [getUsageLimits] session=42.0%, weekly=7.5%"));
        QVERIFY(!text.contains(kToken));
    }

    void missingWindowsLogAsMinusOne()
    {
        m_f->server.enqueue(HttpResponse::json(R"({"seven_day": {"resets_at": "2025-01-07T00:00:00Z"}})"));
        const Outcome out = fetch(m_f->api);
        QVERIFY(out.usage);
        QVERIFY(!out.usage->fiveHour);
        QVERIFY(log().contains("[getUsageLimits] session=-1.0%, weekly=-1.0%"));
    }

    void basePathIsKept()
    {
        Endpoints endpoints = Endpoints::allAt(m_f->server.url());
        endpoints.claudeApi = QUrl(m_f->server.url().toString() + QStringLiteral("/proxy/"));
        ClaudeApi api(endpoints, &m_f->network);
        m_f->server.enqueue(HttpResponse::json("{}"));
        QVERIFY(fetch(api).usage);
        QCOMPARE(m_f->server.requests().first().target, QByteArray("/proxy/api/oauth/usage"));
    }

    void errorAnswers_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("retryAfter"); // -1: absent
        QTest::addColumn<QByteArray>("logLine");

        QTest::newRow("401") << HttpResponse::json(R"({"error": "unauthorized"})", 401) << Kind::Expired << ""
                             << -1.0 << QByteArray("[ERROR] [Claude] [getUsageLimits] HTTP 401");
        QTest::newRow("401 with challenge")
            << withHeader(HttpResponse::json("{}", 401), "WWW-Authenticate", R"(Bearer realm="api")")
            << Kind::Expired << "" << -1.0 << QByteArray("HTTP 401");
        QTest::newRow("400 token_expired") << HttpResponse::json(R"({"type": "token_expired"})", 400)
                                           << Kind::Expired << "" << -1.0 << QByteArray("HTTP 400");
        QTest::newRow("500 token_expired") << HttpResponse::text("token_expired", 500) << Kind::Expired << ""
                                           << -1.0 << QByteArray("HTTP 500");
        QTest::newRow("429 with hint")
            << withHeader(HttpResponse::json("{}", 429), "Retry-After", "120") << Kind::RateLimited << ""
            << 120.0 << QByteArray("[WARN] [Claude] [getUsageLimits] 429, Retry-After: 120s");
        QTest::newRow("429 fractional hint")
            << withHeader(HttpResponse::json("{}", 429), "Retry-After", "2.5") << Kind::RateLimited << ""
            << 2.5 << QByteArray("Retry-After: 2");
        QTest::newRow("429 without hint") << HttpResponse::json("{}", 429) << Kind::RateLimited << "" << -1.0
                                          << QByteArray("429, Retry-After: none");
        QTest::newRow("429 date hint")
            << withHeader(HttpResponse::json("{}", 429), "Retry-After", "Wed, 21 Oct 2025 07:28:00 GMT")
            << Kind::RateLimited << "" << -1.0 << QByteArray("Retry-After: none");
        QTest::newRow("403") << HttpResponse::json(R"({"error": "permission_error"})", 403) << Kind::Forbidden
                             << R"({"error": "permission_error"})" << -1.0
                             << QByteArray(
                                    R"([WARN] [Claude] [getUsageLimits] 403 permission error: {"error")");
        QTest::newRow("500") << HttpResponse::text("oops", 500) << Kind::Network << "HTTP 500" << -1.0
                             << QByteArray("HTTP 500");
        QTest::newRow("503") << HttpResponse::text("", 503) << Kind::Network << "HTTP 503" << -1.0
                             << QByteArray("HTTP 503");
        QTest::newRow("418") << HttpResponse::text("teapot", 418) << Kind::Network << "HTTP 418" << -1.0
                             << QByteArray("HTTP 418");
        QTest::newRow("404") << HttpResponse::text("", 404) << Kind::Network << "HTTP 404" << -1.0
                             << QByteArray("HTTP 404");
        QTest::newRow("not JSON") << HttpResponse::text("<html>maintenance</html>") << Kind::Decode << "*"
                                  << -1.0 << QByteArray("[ERROR] [Claude] [getUsageLimits] Decode Error: ");
        QTest::newRow("empty body") << HttpResponse::json("") << Kind::Decode << "*" << -1.0
                                    << QByteArray("Decode Error: ");
        QTest::newRow("window of wrong kind") << HttpResponse::json(R"({"five_hour": "x"})") << Kind::Decode
                                              << "*" << -1.0 << QByteArray("five_hour");
    }
    void errorAnswers()
    {
        QFETCH(HttpResponse, response);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        QFETCH(double, retryAfter);
        QFETCH(QByteArray, logLine);
        m_f->server.enqueue(response);
        const Outcome out = fetch(m_f->api);
        QVERIFY(out.usageError);
        QCOMPARE(out.usageError->kind(), kind);
        if (text == QLatin1String("*"))
            QVERIFY(!out.usageError->text().isEmpty());
        else
            QCOMPARE(out.usageError->text(), text);
        QCOMPARE(out.usageError->retryAfter().value_or(-1.0), retryAfter);
        const QByteArray written = log();
        QVERIFY2(written.contains(logLine), written.constData());
        QVERIFY(!written.contains(kToken));
    }

    void forbiddenBodyCutInLogOnly()
    {
        const QByteArray body = QByteArray(200, 'a') + QByteArray(800, 'b');
        m_f->server.enqueue(HttpResponse::text(body, 403));
        const Outcome out = fetch(m_f->api);
        QVERIFY(out.usageError);
        QCOMPARE(out.usageError->kind(), Kind::Forbidden);
        QCOMPARE(out.usageError->text(), QString::fromLatin1(body));
        const QByteArray written = log();
        QVERIFY(written.contains("403 permission error: " + QByteArray(200, 'a') + "\n"));
        QVERIFY(!written.contains("ab"));
    }

    void transportErrors_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<int>("code");
        HttpResponse silent;
        silent.neverReply = true;
        HttpResponse hangUp;
        hangUp.hangUp = true;
        QTest::newRow("time-out") << silent << int(QNetworkReply::OperationCanceledError);
        QTest::newRow("hang-up") << hangUp << int(QNetworkReply::RemoteHostClosedError);
    }
    void transportErrors()
    {
        QFETCH(HttpResponse, response);
        QFETCH(int, code);
        ClaudeApi::Timeouts timeouts;
        timeouts.usage = std::chrono::milliseconds(300);
        m_f->api.setTimeouts(timeouts);
        // The HTTP client resends a dropped idempotent request: every attempt gets the same.
        m_f->server.setHandler([response](const HttpRequest&) { return response; });
        const Outcome out = fetch(m_f->api);
        QVERIFY(out.transportError);
        QCOMPARE(int(out.transportError->code()), code);
        QVERIFY(!out.transportError->description().isEmpty());
    }

    void connectionRefused()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
        ClaudeApi api(Endpoints::allAt(closed), &m_f->network);
        const Outcome out = fetch(api);
        QVERIFY(out.transportError);
        QCOMPARE(out.transportError->code(), QNetworkReply::ConnectionRefusedError);
    }

    // The banner shows the app's own text in the chosen language, for every failure; the HTTP
    // client's English stays in the log.
    void transportFailuresInTheChosenLanguage_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("clientText");
        QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << "Host x not found";
        QTest::newRow("no route") << int(QNetworkReply::UnknownNetworkError) << "Network unreachable";
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << "Connection refused";
        QTest::newRow("timed out") << int(QNetworkReply::TimeoutError) << "Socket operation timed out";
        QTest::newRow("our time-out")
            << int(QNetworkReply::OperationCanceledError) << "The request timed out.";
        QTest::newRow("tls") << int(QNetworkReply::SslHandshakeFailedError) << "SSL handshake failed";
        QTest::newRow("no network") << int(QNetworkReply::TemporaryNetworkFailureError) << "Network down";
        QTest::newRow("proxy") << int(QNetworkReply::ProxyConnectionRefusedError)
                               << "Proxy connection refused";
        QTest::newRow("other") << int(QNetworkReply::ProtocolFailure) << "Data corrupted";
    }
    void transportFailuresInTheChosenLanguage()
    {
        QFETCH(int, code);
        QFETCH(QString, clientText);
        UserDefaults defaults(m_f->home.filePath(QStringLiteral("language.json")));
        defaults.setValue(pref::appLanguage.key, QStringLiteral("de"));
        LanguageScope scope(defaults);
        const HttpTransportError error(QNetworkReply::NetworkError(code), clientText);
        const QString german = error.userFacingText();
        QCOMPARE(german, transportFailureText(QNetworkReply::NetworkError(code)));
        QVERIFY2(!german.contains(clientText), qPrintable(german));
        QCOMPARE(QString::fromUtf8(error.what()), clientText);
        // Rendered when asked: a later language change is followed.
        defaults.setValue(pref::appLanguage.key, QStringLiteral("ja"));
        QCOMPARE(error.userFacingText(), transportFailureText(QNetworkReply::NetworkError(code)));
        QVERIFY(error.userFacingText() != german);
    }

    void refusedConnectionReadsInGerman()
    {
        UserDefaults defaults(m_f->home.filePath(QStringLiteral("language.json")));
        defaults.setValue(pref::appLanguage.key, QStringLiteral("de"));
        LanguageScope scope(defaults);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
        ClaudeApi api(Endpoints::allAt(closed), &m_f->network);
        const Outcome out = fetch(api);
        QVERIFY(out.transportError);
        QCOMPARE(out.transportError->userFacingText(),
                 QStringLiteral("Der Server hat die Verbindung abgelehnt."));
        QVERIFY(
            m_f->home.logText().contains("[send] 127.0.0.1: " + out.transportError->description().toUtf8()));
    }

    void invalidUrl()
    {
        Endpoints endpoints = Endpoints::allAt(m_f->server.url());
        endpoints.claudeApi = QUrl();
        ClaudeApi api(endpoints, &m_f->network);
        const Outcome out = fetch(api);
        QVERIFY(out.usageError);
        QCOMPARE(out.usageError->kind(), Kind::Network);
        QCOMPARE(out.usageError->text(), QStringLiteral("invalid url"));
        QCOMPARE(m_f->server.requestCount(), 0);
    }

    void tokenNeverFollowsRedirectToAnotherOrigin()
    {
        LoopbackHttpServer other;
        other.enqueue(HttpResponse::json("{}"));
        m_f->server.enqueue(withHeader(HttpResponse::text("", 302), "Location",
                                       other.url().toString().toUtf8() + "/api/oauth/usage"));
        const Outcome out = fetch(m_f->api);
        QVERIFY(out.transportError);
        QCOMPARE(out.transportError->code(), QNetworkReply::InsecureRedirectError);
        QCOMPARE(other.requestCount(), 0);
    }

    void sameOriginRedirectIsFollowed()
    {
        m_f->server.enqueue(withHeader(HttpResponse::text("", 307), "Location", "/v2/usage"));
        m_f->server.enqueue(HttpResponse::json(R"({"five_hour": {"utilization": 5}})"));
        const Outcome out = fetch(m_f->api);
        QVERIFY(out.usage);
        QCOMPARE(out.usage->fiveHour, (UsageWindow{5.0, std::nullopt}));
        QCOMPARE(m_f->server.requests().last().target, QByteArray("/v2/usage"));
        QCOMPARE(m_f->server.requests().last().header("Authorization"), "Bearer " + kToken);
    }
};

QTEST_GUILESS_MAIN(TestClaudeApiUsage)
#include "TestClaudeApiUsage.moc"
