/*
 * Checks that the fake programs and stores in ServiceFixture answer the real services as the real
 * tools would, and how errors turn into user-facing text. Each test builds a fresh fixture and
 * runs service calls through `awaitTask`. That result carries either a value or an error: the
 * tests test `value` before dereferencing it, and `errorText()` supplies the failure message. The
 * backup test follows one id through save, lookup and remove, and toggles the keychain's
 * availability in between. The last test holds one case for each error type `userFacingText`
 * accepts, plus a plain `std::runtime_error`.
 */
#include "Await.h"
#include "ServiceFixture.h"
#include "core/UserFacingError.h"

#include <QJsonDocument>
#include <QTest>
#include <stdexcept>

using namespace vondrel;
using namespace vondrel::test;

class TestServiceFixture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fake `claude` reads the live login files the way the real one does.
    void claudeFollowsTheLiveLogin()
    {
        ServiceFixture f;
        auto loggedOut = awaitTask(f.claudeService->getAuthStatus());
        QVERIFY2(loggedOut.value, qPrintable(loggedOut.errorText()));
        QCOMPARE(loggedOut.value->loggedIn, false);

        // Nothing else changes between the two calls, so the switch from logged out to logged in
        // comes only from the live login files this writes.
        f.setClaudeLive(QStringLiteral("alice@example.com"));
        auto loggedIn = awaitTask(f.claudeService->getAuthStatus());
        QVERIFY2(loggedIn.value, qPrintable(loggedIn.errorText()));
        QCOMPARE(loggedIn.value->loggedIn, true);
        QCOMPARE(loggedIn.value->email, QStringLiteral("alice@example.com"));
    }

    void claudeBackupStoreIsAwaitable()
    {
        ServiceFixture f;
        const QUuid id = QUuid::createUuid();
        const QString token = ServiceFixture::claudeCredentialText(QStringLiteral("oat-9"));
        const QJsonObject account = ServiceFixture::claudeOAuthAccount(QStringLiteral("b@example.com"));
        // Before saving, lookup reports `notFound`; `save` then answers `true`.
        QCOMPARE(awaitTask(f.claudeBackups.lookup(id)).value->status, LookupStatus::notFound);
        QCOMPARE(*awaitTask(f.claudeBackups.save(token, account, id)).value, true);
        // Stored under the upper-case text of the id.
        const QJsonObject map =
            QJsonDocument::fromJson(f.keychain.secret(KeychainService::backupItem())).object();
        // Exactly one key, the id without braces, upper-cased.
        QCOMPARE(map.keys(), QStringList{id.toString(QUuid::WithoutBraces).toUpper()});
        const auto found = awaitTask(f.claudeBackups.lookup(id));
        QCOMPARE(found.value->status, LookupStatus::found);
        QCOMPARE(found.value->backup->token, token);

        // While the keychain is unavailable, lookup says `unavailable` rather than `notFound`, and
        // `remove` fails with `false`; once it is available again, the same remove succeeds and
        // the entry is gone.
        f.keychain.setUnavailable(true);
        QCOMPARE(awaitTask(f.claudeBackups.lookup(id)).value->status, LookupStatus::unavailable);
        QCOMPARE(*awaitTask(f.claudeBackups.remove(id)).value, false);
        f.keychain.setUnavailable(false);
        QCOMPARE(*awaitTask(f.claudeBackups.remove(id)).value, true);
        QCOMPARE(awaitTask(f.claudeBackups.lookup(id)).value->status, LookupStatus::notFound);
    }

    void everyServiceAnswersOverTheFakes()
    {
        ServiceFixture f;
        const auto codex = awaitTask(f.codexService->readCurrentIdentity());
        QVERIFY2(codex.value, qPrintable(codex.errorText()));
        // The value is an optional of an optional: the outer one means the call succeeded, and the
        // empty inner one means no identity is logged in.
        QVERIFY(!codex.value->has_value());
        const auto agy = awaitTask(f.antigravityService->readLiveIdentity());
        QVERIFY2(agy.value, qPrintable(agy.errorText()));
        QVERIFY(!agy.value->has_value());
        QCOMPARE(*awaitTask(f.codexService->codexBinaryPath()).value, std::optional(f.codex.path()));
        // Only checks that nothing threw; the next line then expects an empty cost summary.
        QVERIFY(!awaitTask(f.parseCache->refreshFromFilesystem()).threw());
        QCOMPARE(awaitTask(f.parseCache->costSummary()).value->dailyCosts.size(), 0);
    }

    void userFacingTextOfEveryError()
    {
        // A Claude service error's text is its own description, unchanged.
        QCOMPARE(userFacingText(ClaudeServiceError::cliError(QStringLiteral("exit 1"))),
                 ClaudeServiceError::cliError(QStringLiteral("exit 1")).description());
        // A usage failure says what happened; its kind's name and raw detail are for the log.
        const auto answered = ClaudeApi::UsageError::answered(503);
        QCOMPARE(userFacingText(answered), QStringLiteral("The server answered with HTTP status 503."));
        QCOMPARE(answered.logText(), QStringLiteral("network: HTTP 503"));
        // Status 0 gets the same "could not be read" text as a decode failure.
        QCOMPARE(userFacingText(ClaudeApi::UsageError::answered(0)),
                 QStringLiteral("The server's answer could not be read."));
        QCOMPARE(userFacingText(ClaudeApi::UsageError::network(QStringLiteral("invalid url"))),
                 QStringLiteral("The server address is not valid."));
        const auto undecodable = ClaudeApi::UsageError::decode(QStringLiteral("unexpected token"));
        QCOMPARE(userFacingText(undecodable), QStringLiteral("The server's answer could not be read."));
        QCOMPARE(undecodable.logText(), QStringLiteral("decode: unexpected token"));
        QCOMPARE(userFacingText(ClaudeApi::UsageError::expired()),
                 QStringLiteral("Session expired. Re-authenticate (↻) to fix."));
        QCOMPARE(ClaudeApi::UsageError::expired().logText(), QStringLiteral("expired"));
        // Every transport failure reads in the app's own words, never in the HTTP client's.
        QCOMPARE(userFacingText(HttpTransportError(QNetworkReply::TimeoutError, QStringLiteral("timed out"))),
                 QStringLiteral("The request timed out."));
        QCOMPARE(
            userFacingText(HttpTransportError(QNetworkReply::ProtocolFailure, QStringLiteral("garbled"))),
            QStringLiteral("The request failed before the server answered."));
        // Codex and Antigravity errors show their `errorDescription()` as they are.
        QCOMPARE(userFacingText(CodexServiceError::notLoggedIn()),
                 CodexServiceError::notLoggedIn().errorDescription());
        const AntigravityServiceError agy(AntigravityServiceError::Kind::notInstalled);
        QCOMPARE(userFacingText(agy), agy.errorDescription());
        // Any other exception falls back to its `what()` text.
        QCOMPARE(userFacingText(std::runtime_error("plain")), QStringLiteral("plain"));
    }
};

QTEST_GUILESS_MAIN(TestServiceFixture)
#include "TestServiceFixture.moc"
