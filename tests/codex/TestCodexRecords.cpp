/*
 * Checks CodexServiceError's user texts and equality, and the JSON round trip of CodexUsage and
 * CodexIdentity. errorDescription is looked up in the language set in user defaults each time it
 * is called, while what() keeps English for logs. The language tests change the preference between
 * calls on one error object to show this. Each language test points L10n at a UserDefaults inside
 * a TempHome and clears it with setDefaults(nullptr) at the end.
 */
#include "codex/CodexErrorText.h"
#include "codex/CodexIdentity.h"
#include "codex/CodexServiceError.h"
#include "codex/CodexUsage.h"

#include "TempHome.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QTest>

using namespace vondrel;
using E = CodexServiceError;

// Each data row pairs a constructed error with the English text it must produce.
class TestCodexRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void englishTexts_data()
    {
        QTest::addColumn<CodexServiceError>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("invalidAuthFile") << E::invalidAuthFile(QStringLiteral("not a JSON object"))
                                         << "Invalid Codex auth.json: not a JSON object";
        // The same text appears with or without an e-mail, so the address never shows.
        const QString unmanaged =
            QStringLiteral("Codex is logged in with an account Vondrel does not manage. Import it "
                           "first (Settings → Codex) so switching does not discard it.");
        QTest::newRow("unmanaged with e-mail") << E::unmanagedLogin(QStringLiteral("a@b.c")) << unmanaged;
        QTest::newRow("unmanaged without e-mail") << E::unmanagedLogin(std::nullopt) << unmanaged;
        QTest::newRow("loginFailed") << E::loginFailed(QStringLiteral("x")) << "Codex login failed: x";
        // The wait time is not part of the text.
        QTest::newRow("rateLimited with wait")
            << E::rateLimited(30.0) << "Codex usage endpoint is rate limited.";
        QTest::newRow("rateLimited without wait")
            << E::rateLimited(std::nullopt) << "Codex usage endpoint is rate limited.";
        // Only the status reaches the text; the response body is never shown.
        QTest::newRow("http hides the body") << E::http(503, QStringLiteral("<html>secret</html>"))
                                             << "Codex usage request failed (HTTP 503).";
        // Network errors pick their text from the QNetworkReply code alone; the transport message
        // never shows.
        QTest::newRow("no server") << E::network(QNetworkReply::HostNotFoundError,
                                                 QStringLiteral("Host x not found"))
                                   << "The server could not be found. Check the network connection.";
        QTest::newRow("refused") << E::network(QNetworkReply::ConnectionRefusedError,
                                               QStringLiteral("refused"))
                                 << "The server refused the connection.";
        // A cancelled operation reads as a time-out.
        QTest::newRow("time-out") << E::network(QNetworkReply::OperationCanceledError,
                                                QStringLiteral("cancelled"))
                                  << "The request timed out.";
        QTest::newRow("no network") << E::network(QNetworkReply::TemporaryNetworkFailureError,
                                                  QStringLiteral("down"))
                                    << "No network connection.";
        QTest::newRow("closed") << E::network(QNetworkReply::RemoteHostClosedError,
                                              QStringLiteral("Connection closed"))
                                << "The server closed the connection before it answered.";
        // UnknownNetworkError reads as an unreachable server.
        QTest::newRow("no route")
            << E::network(QNetworkReply::UnknownNetworkError, QStringLiteral("Network unreachable"))
            << "The server cannot be reached from this network. Check the network connection.";
        // Codes without their own text fall back to this general line.
        QTest::newRow("other transport failure")
            << E::network(QNetworkReply::ProtocolFailure, QStringLiteral("Data corrupted"))
            << "The request failed before the server answered.";
        QTest::newRow("appServerStopFailed")
            << E::appServerStopFailed(QStringLiteral("timed out"))
            << "Could not stop the Codex app-server to switch accounts: timed out";
        QTest::newRow("notInstalled") << E::notInstalled() << "The codex CLI was not found.";
        QTest::newRow("notLoggedIn") << E::notLoggedIn() << "Codex is not logged in.";
        QTest::newRow("noStoredCredentials")
            << E::noStoredCredentials() << "No stored Codex credentials for this account.";
        QTest::newRow("storeUnavailable")
            << E::storeUnavailable() << "Credential storage is temporarily unavailable. Try again shortly.";
        QTest::newRow("loginCancelled") << E::loginCancelled() << "Codex login was cancelled.";
        QTest::newRow("unauthorized") << E::unauthorized() << "Codex session expired. Log in again.";
        QTest::newRow("codexAppStillRunning") << E::codexAppStillRunning()
                                              << "Quit ChatGPT (Codex) to switch the Codex account — it "
                                                 "would otherwise write the previous account back.";
        QTest::newRow("notImplemented") << E::notImplemented() << "Not implemented.";
        // The system's message is appended after the fixed English prefix.
        QTest::newRow("writeFailed") << E::writeFailed(QStringLiteral("No space left on device"))
                                     << "Could not write Codex auth.json: No space left on device";
    }
    void englishTexts()
    {
        QFETCH(CodexServiceError, error);
        QFETCH(QString, text);
        vondrel::test::TempHome home;
        // With no language defaults installed, errorDescription and what() give the same English
        // text.
        QCOMPARE(error.errorDescription(), text);
        QCOMPARE(QString::fromUtf8(error.what()), text);
    }

    // One error object gives the new language's text as soon as the preference changes, so the
    // text is built when read, not when the error is made.
    void textFollowsLanguageAtReadTime()
    {
        vondrel::test::TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        L10n::setDefaults(&defaults);
        defaults.setValue(pref::appLanguage.key, QStringLiteral("de"));
        const auto error = E::loginFailed(QStringLiteral("boom"));
        QCOMPARE(error.errorDescription(), QStringLiteral("Codex-Anmeldung fehlgeschlagen: boom"));
        defaults.setValue(pref::appLanguage.key, QStringLiteral("fr"));
        QCOMPARE(error.errorDescription(), QStringLiteral("Échec de la connexion à Codex : boom"));
        // An HTTP error with an empty body keeps only the status in the translated text.
        QCOMPARE(E::http(429, {}).errorDescription(),
                 QStringLiteral("La requête d’utilisation de Codex a échoué (HTTP 429)."));
        // The English form stays for logs.
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Codex login failed: boom"));
        // A request without an answer reads as Claude's does, in the chosen language.
        const auto offline = E::network(QNetworkReply::HostNotFoundError, QStringLiteral("Host not found"));
        defaults.setValue(pref::appLanguage.key, QStringLiteral("ja"));
        QCOMPARE(offline.errorDescription(),
                 QString::fromUtf8("サーバーが見つかりません。ネットワーク接続を確認してください。"));
        defaults.setValue(pref::appLanguage.key, QStringLiteral("de"));
        QCOMPARE(offline.errorDescription(),
                 QStringLiteral("Der Server wurde nicht gefunden. Prüfe die Netzwerkverbindung."));
        // Also a failure the client words only in English: its text never shows.
        const auto noRoute =
            E::network(QNetworkReply::UnknownNetworkError, QStringLiteral("Network unreachable"));
        // The client's English message is dropped; only the code chooses the translated text.
        QCOMPARE(noRoute.errorDescription(),
                 QStringLiteral(
                     "Der Server ist aus diesem Netzwerk nicht erreichbar. Prüfe die Netzwerkverbindung."));
        // A full disk in the chosen language too; the English form keeps the system's words.
        const auto full = E::writeFailed(QStringLiteral("rename: No space left on device"));
        // The known disk-full message is translated and the rename: prefix is dropped, while
        // what() below keeps both.
        QCOMPARE(
            full.errorDescription(),
            QStringLiteral("Codex-auth.json konnte nicht geschrieben werden: Auf dem Datenträger ist kein "
                           "Speicherplatz mehr frei"));
        QCOMPARE(QString::fromUtf8(full.what()),
                 QStringLiteral("Could not write Codex auth.json: rename: No space left on device"));
        defaults.setValue(pref::appLanguage.key, QStringLiteral("ja"));
        // Switching back to Japanese translates the same two errors again, with no cached text.
        QCOMPARE(
            full.errorDescription(),
            QString::fromUtf8("Codex の auth.json を書き込めませんでした: ディスクの空き容量がありません"));
        QCOMPARE(noRoute.errorDescription(),
                 QString::fromUtf8(
                     "このネットワークからサーバーに到達できません。ネットワーク接続を確認してください。"));
        // Cleared because defaults is local and would dangle once this test returns.
        L10n::setDefaults(nullptr);
    }

    // Views match the banner against the plain text, so it must be the error's own in every language.
    void unmanagedTextIsTheErrorsText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("German") << "de";
        QTest::newRow("Japanese") << "ja";
    }
    void unmanagedTextIsTheErrorsText()
    {
        QFETCH(QString, language);
        vondrel::test::TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        L10n::setDefaults(&defaults);
        defaults.setValue(pref::appLanguage.key, language);
        // In the current language, codexUnmanagedLoginText matches the error's text, with or
        // without an e-mail.
        QCOMPARE(codexUnmanagedLoginText(), E::unmanagedLogin(std::nullopt).errorDescription());
        QCOMPARE(codexUnmanagedLoginText(), E::unmanagedLogin(QStringLiteral("a@b.c")).errorDescription());
        // kCodexUnmanagedLoginText holds the English form, so it matches only in the English row.
        QCOMPARE(codexUnmanagedLoginText() == QString::fromUtf8(kCodexUnmanagedLoginText), language == "en");
        L10n::setDefaults(nullptr);
    }

    void equality()
    {
        // Equality compares payloads as well as kind: body text, whether an e-mail is present, and
        // the rate-limit wait.
        QCOMPARE(E::http(500, QStringLiteral("a")), E::http(500, QStringLiteral("a")));
        QVERIFY(!(E::http(500, QStringLiteral("a")) == E::http(500, QStringLiteral("b"))));
        QVERIFY(!(E::unmanagedLogin(QStringLiteral("a@b.c")) == E::unmanagedLogin(std::nullopt)));
        QVERIFY(!(E::notLoggedIn() == E::noStoredCredentials()));
        QVERIFY(!(E::rateLimited(1.0) == E::rateLimited(2.0)));

        // Changing only creditsBalance breaks equality, so that field takes part in the
        // comparison.
        CodexUsage a{QStringLiteral("plus"), CodexUsage::Window{10, 300, {}}, {}, true, false, 5.0};
        CodexUsage b = a;
        QCOMPARE(a, b);
        b.creditsBalance = 5.5;
        QVERIFY(!(a == b));
        CodexIdentity i{QStringLiteral("a@b.c"), QStringLiteral("plus"), QStringLiteral("acc"), false,
                        QStringLiteral("u1")};
        CodexIdentity j = i;
        // For identities, chatgptUserId alone is enough to make two values unequal.
        j.chatgptUserId = QStringLiteral("u2");
        QVERIFY(!(i == j));
    }

    void jsonRoundTrip()
    {
        // The reset time is 500 ms past a whole second, so the round trip must keep milliseconds.
        const CodexUsage usage{
            QStringLiteral("pro"),
            CodexUsage::Window{142.5, 300, QDateTime::fromMSecsSinceEpoch(1800000000500, Qt::UTC)},
            CodexUsage::Window{3, std::nullopt, std::nullopt},
            std::nullopt,
            true,
            12.5};
        const QJsonObject json = usage.toJson();
        // Keys for empty values are left out of the JSON: no hasCredits, and no resetsAt in the
        // secondary window.
        QVERIFY(!json.contains(QStringLiteral("hasCredits")));
        QVERIFY(!json.value(QStringLiteral("secondary")).toObject().contains(QStringLiteral("resetsAt")));
        QCOMPARE(CodexUsage::fromJson(json), std::optional(usage));
        // A null planType reads as a default record.
        QCOMPARE(CodexUsage::fromJson(QJsonObject{{QStringLiteral("planType"), QJsonValue::Null}}),
                 std::optional(CodexUsage{}));
        // A window without usedPercent fails the whole read.
        QVERIFY(!CodexUsage::fromJson(
            QJsonObject{{QStringLiteral("primary"), QJsonObject{{QStringLiteral("windowMinutes"), 300}}}}));

        // Stored numbers past what the record holds fail the read, never wrap.
        const auto storedWindow = [](const char* key, const QJsonValue& value) {
            return QJsonObject{{QStringLiteral("primary"), QJsonObject{{QStringLiteral("usedPercent"), 1},
                                                                       {QLatin1String(key), value}}}};
        };
        // A resetsAt far beyond any representable time fails for either sign.
        QVERIFY(!CodexUsage::fromJson(storedWindow("resetsAt", 1e300)));
        QVERIFY(!CodexUsage::fromJson(storedWindow("resetsAt", -1e300)));
        // windowMinutes accepts up to 2147483647, the largest 32-bit signed int, and fails at
        // 2147483648 instead of wrapping.
        QVERIFY(!CodexUsage::fromJson(storedWindow("windowMinutes", 2147483648.0)));
        QVERIFY(CodexUsage::fromJson(storedWindow("windowMinutes", 2147483647.0)));

        // An identity with no e-mail, account id or user id still round-trips.
        const CodexIdentity apiKey{std::nullopt, QStringLiteral("api_key"), std::nullopt, true, std::nullopt};
        QCOMPARE(CodexIdentity::fromJson(apiKey.toJson()), std::optional(apiKey));
        // An e-mail alone is not enough to read an identity.
        QVERIFY(!CodexIdentity::fromJson(QJsonObject{{QStringLiteral("email"), QStringLiteral("a@b.c")}}));
    }
};

// Only a core event loop is needed, no GUI application.
QTEST_GUILESS_MAIN(TestCodexRecords)
#include "TestCodexRecords.moc"
