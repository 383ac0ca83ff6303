/*
 * Checks that transportFailureText maps each listed QNetworkReply error code to a fixed text in
 * English, German and Japanese. Each data row gives a code, the client's own message for it, and
 * the three expected texts. Several codes share one text: the four proxy codes, the three
 * protocol-level codes, and the two timeout codes. The test switches language through LanguageHome
 * before each call, so the function must read the chosen language at call time, and passing false
 * as the second argument must give the English form whatever the language.
 */
#include "core/TransportFailureText.h"

#include "LanguageHome.h"

#include <QNetworkReply>
#include <QTest>

using namespace vondrel;
using vondrel::test::LanguageHome;


// Every failure of a request that got no HTTP answer reads as a text of ours, in the chosen
// language: the HTTP client's own English never shows in German or Japanese.
class TestTransportFailureText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneTextOfOursPerFailure_data()
    {
        // clientText is never expected as output; it only has to be absent from every shown text,
        // compared case-insensitively.
        QTest::addColumn<QNetworkReply::NetworkError>("code");
        QTest::addColumn<QString>("clientText"); // what the HTTP client says for it
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("ja");
        QTest::newRow("host not found")
            << QNetworkReply::HostNotFoundError << "Host api.example.com not found"
            << "The server could not be found. Check the network connection."
            << "Der Server wurde nicht gefunden. Prüfe die Netzwerkverbindung."
            << "サーバーが見つかりません。ネットワーク接続を確認してください。";
        // UnknownNetworkError maps to the unreachable-network text, not to the generic fallback
        // used by the protocol rows below.
        QTest::newRow("no route")
            << QNetworkReply::UnknownNetworkError << "Network unreachable"
            << "The server cannot be reached from this network. Check the network "
               "connection."
            << "Der Server ist aus diesem Netzwerk nicht erreichbar. Prüfe die "
               "Netzwerkverbindung."
            << "このネットワークからサーバーに到達できません。ネットワーク接続を確認してください。";
        QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << "Connection refused"
                                 << "The server refused the connection."
                                 << "Der Server hat die Verbindung abgelehnt."
                                 << "サーバーが接続を拒否しました。";
        QTest::newRow("closed") << QNetworkReply::RemoteHostClosedError << "Connection closed"
                                << "The server closed the connection before it answered."
                                << "Der Server hat die Verbindung getrennt, bevor er geantwortet hat."
                                << "サーバーが応答する前に接続を切断しました。";
        QTest::newRow("timed out") << QNetworkReply::TimeoutError << "Socket operation timed out"
                                   << "The request timed out."
                                   << "Die Anfrage hat zu lange gedauert."
                                   << "リクエストがタイムアウトしました。";
        // OperationCanceledError must read exactly as TimeoutError does, which the row name ties
        // to a time-out of our own.
        QTest::newRow("our time-out") << QNetworkReply::OperationCanceledError << "Operation canceled"
                                      << "The request timed out."
                                      << "Die Anfrage hat zu lange gedauert."
                                      << "リクエストがタイムアウトしました。";
        QTest::newRow("tls") << QNetworkReply::SslHandshakeFailedError << "SSL handshake failed"
                             << "A secure connection to the server could not be made."
                             << "Es konnte keine sichere Verbindung zum Server hergestellt werden."
                             << "サーバーとの安全な接続を確立できませんでした。";
        // TemporaryNetworkFailureError gets its own offline text rather than the generic one.
        QTest::newRow("offline") << QNetworkReply::TemporaryNetworkFailureError
                                 << "Temporary network failure."
                                 << "No network connection."
                                 << "Keine Netzwerkverbindung."
                                 << "ネットワークに接続されていません。";
        // These three texts are shared by all four proxy codes below.
        const QString proxyEn =
            QStringLiteral("The proxy server could not be used. Check the proxy settings.");
        const QString proxyDe =
            QStringLiteral("Der Proxyserver konnte nicht verwendet werden. Prüfe die Proxy-Einstellungen.");
        const QString proxyJa =
            QStringLiteral("プロキシサーバーを使用できませんでした。プロキシの設定を確認してください。");
        QTest::newRow("proxy refused") << QNetworkReply::ProxyConnectionRefusedError
                                       << "Proxy connection refused" << proxyEn << proxyDe << proxyJa;
        QTest::newRow("proxy not found")
            << QNetworkReply::ProxyNotFoundError << "Proxy not found" << proxyEn << proxyDe << proxyJa;
        QTest::newRow("proxy authentication")
            << QNetworkReply::ProxyAuthenticationRequiredError << "Proxy requires authentication" << proxyEn
            << proxyDe << proxyJa;
        QTest::newRow("proxy timed out")
            << QNetworkReply::ProxyTimeoutError << "Proxy server connection timed out" << proxyEn << proxyDe
            << proxyJa;
        // Protocol failures, unknown protocols and redirect loops all fall into this generic text.
        const QString otherEn = QStringLiteral("The request failed before the server answered.");
        const QString otherDe =
            QStringLiteral("Die Anfrage ist fehlgeschlagen, bevor der Server geantwortet hat.");
        const QString otherJa = QStringLiteral("サーバーが応答する前にリクエストが失敗しました。");
        QTest::newRow("protocol failure")
            << QNetworkReply::ProtocolFailure << "Data corrupted" << otherEn << otherDe << otherJa;
        QTest::newRow("unknown protocol") << QNetworkReply::ProtocolUnknownError
                                          << "Unknown protocol specified" << otherEn << otherDe << otherJa;
        QTest::newRow("too many redirects")
            << QNetworkReply::TooManyRedirectsError << "Too many redirects" << otherEn << otherDe << otherJa;
    }
    void oneTextOfOursPerFailure()
    {
        QFETCH(QNetworkReply::NetworkError, code);
        QFETCH(QString, clientText);
        QFETCH(QString, en);
        QFETCH(QString, de);
        QFETCH(QString, ja);
        // choose() switches the interface language that transportFailureText reads.
        LanguageHome language;
        // One code is checked in all three languages in a single pass, so a text held over from
        // the previous language would fail a later comparison.
        for (const auto& [lang, expected] :
             {std::pair{QStringLiteral("en"), en}, std::pair{QStringLiteral("de"), de},
              std::pair{QStringLiteral("ja"), ja}}) {
            language.choose(lang);
            const QString shown = transportFailureText(code);
            QCOMPARE(shown, expected);
            // Besides matching exactly, the shown text must not contain the client's message; on
            // failure the shown text is printed.
            QVERIFY2(!shown.contains(clientText, Qt::CaseInsensitive), qPrintable(shown));
        }
        // The English form, for the log, whatever the language.
        QCOMPARE(transportFailureText(code, false), en);
        // Guards the data itself: if a German or Japanese text equalled the English one, the
        // language checks above could pass without any translation.
        QVERIFY(de != en && ja != en);
    }
};

QTEST_GUILESS_MAIN(TestTransportFailureText)
#include "TestTransportFailureText.moc"
