#include "claude/ClaudeApi.h"
#include "claude/ClaudeVersion.h"

#include "LoopbackHttpServer.h"
#include "TempHome.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

Q_DECLARE_METATYPE(vondrel::test::HttpResponse)

class TestClaudeApiVersion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isPureSemver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("two parts") << "1.2" << true;
        QTest::newRow("four parts") << "1.2.3.4" << true;
        QTest::newRow("typical") << "2.0.14" << true;
        QTest::newRow("trailing dot") << "1." << false;
        QTest::newRow("leading dot") << ".5" << false;
        QTest::newRow("single number") << "12" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("double dot") << "1..2" << false;
        QTest::newRow("pre-release") << "1.2.3-beta.4" << false;
        QTest::newRow("build suffix") << "1.2.3+abc" << false;
        QTest::newRow("letters") << "1.2a" << false;
        QTest::newRow("space") << "1.2 " << false;
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("1.\u0662") << false;
        QTest::newRow("32 characters") << QString("1.") + QString(30, u'0') << true;
        QTest::newRow("33 characters") << QString("1.") + QString(31, u'0') << false;
    }
    void isPureSemver()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(vondrel::isPureSemver(text), expected);
    }

    void fetchLatestVersion_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<QString>("expected");   // empty: absent
        QTest::addColumn<QByteArray>("logLine"); // empty: nothing logged
        QTest::newRow("clean") << HttpResponse::text("2.1.7") << "2.1.7" << QByteArray();
        QTest::newRow("trailing line break") << HttpResponse::text("2.1.7\n") << "2.1.7" << QByteArray();
        QTest::newRow("surrounding blanks")
            << HttpResponse::text(" \t2.0.14 \r\n") << "2.0.14" << QByteArray();
        QTest::newRow("pre-release") << HttpResponse::text("2.1.7-beta") << "" << QByteArray();
        QTest::newRow("letter before") << HttpResponse::text("v2.1.7") << "" << QByteArray();
        QTest::newRow("single number") << HttpResponse::text("2") << "" << QByteArray();
        QTest::newRow("HTML") << HttpResponse::text("<html><body>2.1.7</body></html>") << "" << QByteArray();
        QTest::newRow("404") << HttpResponse::text("not found", 404) << ""
                             << QByteArray("[WARN] [Claude] [fetchLatestVersion] non-200 response");
        QTest::newRow("500 with version")
            << HttpResponse::text("2.1.7", 500) << "" << QByteArray("[fetchLatestVersion] non-200 response");
    }
    void fetchLatestVersion()
    {
        QFETCH(HttpResponse, response);
        QFETCH(QString, expected);
        QFETCH(QByteArray, logLine);
        TempHome home;
        LoopbackHttpServer server;
        QNetworkAccessManager network;
        Endpoints endpoints = Endpoints::allAt(server.url());
        endpoints.claudeReleases = QUrl(server.url().toString() + QStringLiteral("/dist"));
        ClaudeApi api(endpoints, &network);
        server.enqueue(response);

        const std::optional<QString> version = QCoro::waitFor(api.fetchLatestVersion());
        QCOMPARE(version.value_or(QString()), expected);
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.requests().first().method, QByteArray("GET"));
        QCOMPARE(server.requests().first().target, QByteArray("/dist/claude-code-releases/latest"));
        QVERIFY(server.requests().first().header("Authorization").isEmpty());
        const QByteArray text = home.logText();
        if (logLine.isEmpty())
            QVERIFY2(!text.contains("[fetchLatestVersion]"), text.constData());
        else
            QVERIFY2(text.contains(logLine), text.constData());
    }

    void fetchLatestVersionTimesOut()
    {
        TempHome home;
        LoopbackHttpServer server;
        QNetworkAccessManager network;
        ClaudeApi api(Endpoints::allAt(server.url()), &network);
        QCOMPARE(api.timeouts().latestVersion, std::chrono::milliseconds(5000));
        api.setTimeouts({std::chrono::milliseconds(60000), std::chrono::milliseconds(60000),
                         std::chrono::milliseconds(200)});
        HttpResponse silent;
        silent.neverReply = true;
        server.enqueue(silent);

        QVERIFY(!QCoro::waitFor(api.fetchLatestVersion()));
        QVERIFY(
            home.logText().contains("[WARN] [Claude] [fetchLatestVersion] error: The request timed out."));
    }
};

QTEST_GUILESS_MAIN(TestClaudeApiVersion)
#include "TestClaudeApiVersion.moc"
