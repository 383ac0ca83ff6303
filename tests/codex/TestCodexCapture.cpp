/*
 * Drives the service's identity, capture, removal and refresh coroutines synchronously through
 * QCoro::waitFor against a CodexEnv. That environment supplies a live auth file, a fake keychain
 * that counts writes and can be made to refuse or fail, and a temporary home whose log text is
 * checked. Each test writes the live file first, then calls the service, then inspects three
 * things: what the keychain holds per id, the write count and the log. The live file is written in
 * pretty layout while stored copies are compared with canonical(), so the checks show the service
 * reformats what it saves.
 */
#include "CodexFixtures.h"

#include "core/JsonCoding.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Two fixed ids; the log assertions below spell them in upper case, so those strings must change
// together with these.
const QUuid kA = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
const QUuid kB = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002"));

// Takes root by value so the caller's object is untouched; insert replaces any existing tokens
// entry instead of merging into it.
QJsonObject withTokens(QJsonObject root, const QJsonObject& tokens)
{
    root.insert(QStringLiteral("tokens"), tokens);
    return root;
}

} // namespace

class TestCodexCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs raw live-file bytes with the identity readCurrentIdentity must report, or an
    // empty optional when the file holds no usable login.
    void readCurrentIdentity_data()
    {
        QTest::addColumn<QByteArray>("live");
        QTest::addColumn<std::optional<CodexIdentity>>("expected");
        const QString email = QStringLiteral("a@example.com");
        const QString idTok = idToken(email, QStringLiteral("acc-1"), QStringLiteral("user-1"));
        // The plan text plus is not passed to chatgptLogin, so this expectation depends on what
        // that fixture puts into its tokens.
        const CodexIdentity chatgpt{email, QStringLiteral("plus"), QStringLiteral("acc-1"), false,
                                    QStringLiteral("user-1")};
        // An API-key login reports the plan as api_key, the API-key flag set, and no e-mail,
        // account id or user id.
        const CodexIdentity apiKey{std::nullopt, QStringLiteral("api_key"), std::nullopt, true, std::nullopt};

        QTest::newRow("chatgpt login")
            << pretty(chatgptLogin(email, QStringLiteral("acc-1"), QStringLiteral("user-1")))
            << std::optional(chatgpt);
        // The tokens lack a refresh_token, so despite a readable id_token the row expects the
        // API-key identity, not the e-mail inside the token.
        QTest::newRow("tokens without refresh token and an API key")
            << pretty(withTokens(apiKeyLogin(), {{QStringLiteral("id_token"), idTok},
                                                 {QStringLiteral("access_token"), QStringLiteral("a")}}))
            << std::optional(apiKey);
        // A full token set and a non-empty API key together; the expected identity is the token
        // one, so tokens take precedence.
        QJsonObject both = chatgptLogin(email, QStringLiteral("acc-1"), QStringLiteral("user-1"));
        both.insert(QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sk-1"));
        QTest::newRow("tokens win over an API key") << pretty(both) << std::optional(chatgpt);
        // The id_token carries only an e-mail, so the account id must come from the account_id
        // field beside the tokens while plan and user id stay empty.
        QJsonObject plainToken{{QStringLiteral("id_token"), jwt({{QStringLiteral("email"), email}})},
                               {QStringLiteral("access_token"), QStringLiteral("a")},
                               {QStringLiteral("refresh_token"), QStringLiteral("r")},
                               {QStringLiteral("account_id"), QStringLiteral("acc-from-tokens")}};
        QTest::newRow("account id from the tokens")
            << pretty(withTokens({}, plainToken))
            << std::optional(CodexIdentity{email, std::nullopt, QStringLiteral("acc-from-tokens"), false,
                                           std::nullopt});
        // An empty or null API key with no tokens reads as not logged in: an empty optional, not
        // an error.
        QTest::newRow("no tokens, empty API key")
            << pretty(apiKeyLogin(QString())) << std::optional<CodexIdentity>();
        QTest::newRow("no tokens, null API key")
            << QByteArray(R"({"OPENAI_API_KEY": null})") << std::optional<CodexIdentity>();
        // A numeric id_token makes the token set unusable, and with no API key to fall back on the
        // result is empty rather than an error.
        QTest::newRow("tokens of the wrong kind")
            << QByteArray(R"({"tokens": {"id_token": 1, "access_token": "a", "refresh_token": "r"}})")
            << std::optional<CodexIdentity>();
    }
    void readCurrentIdentity()
    {
        QFETCH(QByteArray, live);
        QFETCH(std::optional<CodexIdentity>, expected);
        CodexEnv env;
        env.writeLive(live);
        QCOMPARE(QCoro::waitFor(env.service.readCurrentIdentity()), expected);
    }

    // A missing file yields no identity, but any file that exists and is not a JSON object, the
    // empty one included, is an invalidAuthFile error.
    void readCurrentIdentityWithoutUsableFile()
    {
        CodexEnv env;
        QCOMPARE(QCoro::waitFor(env.service.readCurrentIdentity()), std::optional<CodexIdentity>());
        // The same env is reused; each writeLive replaces the live file before the next read.
        for (const QByteArray& bad : {QByteArray("[]"), QByteArray("not json"), QByteArray()}) {
            env.writeLive(bad);
            QCOMPARE(errorOf(env.service.readCurrentIdentity()),
                     std::optional(CodexServiceError::invalidAuthFile(QStringLiteral("not a JSON object"))));
        }
    }

    void captureStoresCanonicalText()
    {
        CodexEnv env;
        const QJsonObject login =
            chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-1"), QStringLiteral("user-1"));
        env.writeLive(pretty(login));

        // The second argument is the expected login key, user id and account id joined by a colon,
        // which must match the live file for capture to go ahead.
        const CodexIdentity id =
            QCoro::waitFor(env.service.captureCurrentCredentials(kA, QStringLiteral("user-1:acc-1")));

        QCOMPARE(id.chatgptAccountId, std::optional<QString>(QStringLiteral("acc-1")));
        // What lands in the keychain is the canonical single-line text, not the pretty bytes read
        // from disk.
        QCOMPARE(env.stored(kA), std::optional(canonical(login)));
        QVERIFY(!env.stored(kA)->contains(QLatin1Char('\n')));
        // The log line names the id in upper case and records whether the saved login is an API
        // key.
        QVERIFY(env.home.logText().contains(
            "captured credentials for AAAAAAAA-0000-4000-8000-000000000001 (apiKey=false)"));
        QCOMPARE(*env.live(), pretty(login)); // the live file is not touched

        env.writeLive(pretty(apiKeyLogin()));
        // With no expected key the API-key login is accepted and filed under kB.
        QVERIFY(QCoro::waitFor(env.service.captureCurrentCredentials(kB, std::nullopt)).isApiKey);
        QVERIFY(env.home.logText().contains(
            "captured credentials for BBBBBBBB-0000-4000-8000-000000000002 (apiKey=true)"));
    }

    // Texts that go through the store must come back as the same text, numbers included.
    void canonicalTextIsStable()
    {
        CodexEnv env;
        QJsonObject login =
            chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-1"), QStringLiteral("user-1"));
        // Splices an object of large, fractional, exponent and negative numbers plus an escaped
        // slash just before auth_mode, to test how numbers and escapes survive storage.
        env.writeLive(pretty(login).replace(
            "\"auth_mode\"",
            R"("n": {"ms": 1797296000000, "f": 0.1, "e": 1e21, "neg": -3, "one": 1.0, "big": 12345678901234567890, "url": "https:\/\/x\/y"}, "auth_mode")"));

        QCoro::waitFor(env.service.captureCurrentCredentials(kA, QStringLiteral("user-1:acc-1")));
        const QString stored = *env.stored(kA);
        // The 13-digit integer must come back digit for digit, not rounded or rewritten with an
        // exponent.
        QVERIFY(stored.contains(QStringLiteral("\"ms\":1797296000000")));
        QVERIFY(stored.contains(QStringLiteral("\"url\":\"https://x/y\"")));
        // Parsing the stored text and writing it compact again must reproduce it exactly, so
        // canonicalising twice changes nothing.
        QCOMPARE(QString::fromUtf8(QJsonDocument::fromJson(stored.toUtf8()).toJson(QJsonDocument::Compact)),
                 stored);

        // Because the stored copy already equals the canonical live login, a refresh must report
        // no change and make no keychain write.
        const int writes = env.keychain.writeCount();
        QVERIFY(!QCoro::waitFor(env.service.refreshLiveBackupIfChanged(kA)));
        QCOMPARE(env.keychain.writeCount(), writes);
    }

    // No file gives notLoggedIn, a non-object gives invalidAuthFile, and an object without tokens
    // or key gives notLoggedIn again.
    void captureFailures()
    {
        CodexEnv env;
        QCOMPARE(errorOf(env.service.captureCurrentCredentials(kA, QStringLiteral("user-1:acc-1"))),
                 std::optional(CodexServiceError::notLoggedIn()));
        env.writeLive("[]");
        QCOMPARE(errorOf(env.service.captureCurrentCredentials(kA, QStringLiteral("user-1:acc-1"))),
                 std::optional(CodexServiceError::invalidAuthFile(QStringLiteral("not a JSON object"))));
        env.writeLive(R"({"auth_mode": "chatgpt"})");
        QCOMPARE(errorOf(env.service.captureCurrentCredentials(kA, QStringLiteral("user-1:acc-1"))),
                 std::optional(CodexServiceError::notLoggedIn()));
        // None of the three failures reached the keychain.
        QCOMPARE(env.keychain.writeCount(), 0);

        env.writeLive(pretty(chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-1"),
                                          QStringLiteral("user-1"))));
        // Unparseable bytes under the store's default service and account make the store unusable;
        // capture fails with storeUnavailable and those bytes are left as they were.
        env.keychain.set({CodexCredentialStore::CodexService, CodexCredentialStore::DefaultAccount},
                         "garbage");
        QCOMPARE(errorOf(env.service.captureCurrentCredentials(kA, QStringLiteral("user-1:acc-1"))),
                 std::optional(CodexServiceError::storeUnavailable()));
        QCOMPARE(
            env.keychain.secret({CodexCredentialStore::CodexService, CodexCredentialStore::DefaultAccount}),
            QByteArray("garbage"));
    }

    // A login that changed after the caller read it is filed under no account.
    void captureRefusesAnotherLogin()
    {
        // A different token login and an API-key login both fail loginMismatch against
        // user-1:acc-1, with no write and nothing stored for kA.
        CodexEnv env;
        env.writeLive(pretty(chatgptLogin(QStringLiteral("b@example.com"), QStringLiteral("acc-2"),
                                          QStringLiteral("user-2"))));
        QCOMPARE(errorOf(env.service.captureCurrentCredentials(kA, QStringLiteral("user-1:acc-1"))),
                 std::optional(CodexServiceError::loginMismatch()));
        env.writeLive(pretty(apiKeyLogin()));
        QCOMPARE(errorOf(env.service.captureCurrentCredentials(kA, QStringLiteral("user-1:acc-1"))),
                 std::optional(CodexServiceError::loginMismatch()));
        QCOMPARE(env.keychain.writeCount(), 0);
        QVERIFY(!env.stored(kA));
    }

    void removedAccountIsNeverSavedAgain()
    {
        CodexEnv env;
        const QJsonObject login =
            chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-1"), QStringLiteral("user-1"));
        env.writeLive(pretty(login));
        QCoro::waitFor(env.service.captureCurrentCredentials(kA, QStringLiteral("user-1:acc-1")));
        // hasStoredCredentials sees the entry that the capture just wrote.
        QVERIFY(QCoro::waitFor(env.service.hasStoredCredentials(kA)));

        QVERIFY(QCoro::waitFor(env.service.removeStoredCredentials(kA)));

        QVERIFY(!env.stored(kA));
        QVERIFY(!QCoro::waitFor(env.service.hasStoredCredentials(kA)));
        // After removal the id stays blocked: capturing for kA again fails noStoredCredentials,
        // writes nothing and logs a warning.
        QCOMPARE(errorOf(env.service.captureCurrentCredentials(kA, QStringLiteral("user-1:acc-1"))),
                 std::optional(CodexServiceError::noStoredCredentials()));
        QVERIFY(!env.stored(kA));
        QVERIFY(
            env.home.logText().contains("[WARN] [CodexService] refusing to save a backup for removed account "
                                        "AAAAAAAA-0000-4000-8000-000000000001"));
    }

    // removeStoredCredentials reports false when keychain writes fail, yet the id is still
    // blocked, so a later refresh fails and the old copy survives untouched.
    void removalWhileStoreRefusesKeepsTheIdBlocked()
    {
        CodexEnv env;
        QJsonObject login =
            chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-1"), QStringLiteral("user-1"));
        env.putStored(kA, canonical(login));
        env.keychain.setWritesFail(true);
        QVERIFY(!QCoro::waitFor(env.service.removeStoredCredentials(kA)));
        env.keychain.setWritesFail(false);
        QVERIFY(env.stored(kA)); // the store could not drop it

        // The fourth argument gives a new access token, so without the block this live file would
        // count as changed and be refreshed.
        env.writeLive(pretty(chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-1"),
                                          QStringLiteral("user-1"), QStringLiteral("access-2"))));
        QCOMPARE(errorOf(env.service.refreshLiveBackupIfChanged(kA)),
                 std::optional(CodexServiceError::noStoredCredentials()));
        QCOMPARE(env.stored(kA), std::optional(canonical(login)));
    }

    // Rows give live bytes, the stored copy for kA with empty meaning none, and whether a refresh
    // should happen; only a changed token set for the same account and user refreshes.
    void refreshLiveBackupIfChanged_data()
    {
        QTest::addColumn<QByteArray>("live");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refreshed");
        const QJsonObject login =
            chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-1"), QStringLiteral("user-1"));
        const QJsonObject rotated = chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-1"),
                                                 QStringLiteral("user-1"), QStringLiteral("access-2"));
        // Built with an empty user id, then its id_token is rebuilt with no user id at all, so the
        // stored copy carries nothing to match the live user against.
        const QJsonObject noUser =
            chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-1"), QString());
        QJsonObject noUserLogin = noUser;
        QJsonObject tokens = noUserLogin.value(QStringLiteral("tokens")).toObject();
        tokens.insert(QStringLiteral("id_token"),
                      idToken(QStringLiteral("a@example.com"), QStringLiteral("acc-1"), std::nullopt));
        noUserLogin.insert(QStringLiteral("tokens"), tokens);

        // Same content in the tool's own layout: the canonical texts are equal.
        QTest::newRow("same login, other layout") << pretty(login) << canonical(login) << false;
        QTest::newRow("access token changed") << pretty(rotated) << canonical(login) << true;
        QTest::newRow("another account")
            << pretty(chatgptLogin(QStringLiteral("b@example.com"), QStringLiteral("acc-2"),
                                   QStringLiteral("user-2")))
            << canonical(login) << false;
        // Without a user id in the stored copy the rotated login cannot be tied to it, so nothing
        // is refreshed.
        QTest::newRow("stored copy lacks the user id") << pretty(rotated) << canonical(noUserLogin) << false;
        QTest::newRow("stored copy not JSON") << pretty(rotated) << QStringLiteral("garbage") << false;
        QTest::newRow("live not an object") << QByteArray("[]") << canonical(login) << false;
        QTest::newRow("live API key") << pretty(apiKeyLogin()) << canonical(login) << false;
        // An empty stored string means putStored is skipped, so kA has no copy at all.
        QTest::newRow("no copy") << pretty(rotated) << QString() << false;
        QTest::newRow("no live file") << QByteArray() << canonical(login) << false;
    }
    void refreshLiveBackupIfChanged()
    {
        QFETCH(QByteArray, live);
        QFETCH(QString, stored);
        QFETCH(bool, refreshed);
        CodexEnv env;
        // Empty bytes mean no live file is written, unlike the empty file in
        // readCurrentIdentityWithoutUsableFile.
        if (!live.isEmpty())
            env.writeLive(live);
        if (!stored.isEmpty())
            env.putStored(kA, stored);
        // kB holds a copy so every row also proves that refreshing kA leaves other entries alone.
        env.putStored(kB, QStringLiteral("other"));

        QCOMPARE(QCoro::waitFor(env.service.refreshLiveBackupIfChanged(kA)), refreshed);

        // After a refresh the copy must equal the canonical form of the live bytes; otherwise it
        // is the row's stored value, or empty when none was put.
        const QString expected = refreshed ? canonical(QJsonDocument::fromJson(live).object()) : stored;
        QCOMPARE(env.stored(kA).value_or(QString()), expected);
        QCOMPARE(env.stored(kB), std::optional<QString>(QStringLiteral("other")));
        // A refresh costs exactly one keychain write and one log line; every other outcome costs
        // none.
        QCOMPARE(env.keychain.writeCount(), refreshed ? 1 : 0);
        QCOMPARE(env.home.logText().count(
                     "refreshed backup of AAAAAAAA-0000-4000-8000-000000000001 from live auth.json"),
                 refreshed ? 1 : 0);
    }

    // An unreadable keychain turns a refresh into a storeUnavailable error instead of a false
    // result.
    void refreshWithUnreadableStore()
    {
        CodexEnv env;
        env.writeLive(pretty(chatgptLogin(QStringLiteral("a@example.com"), QStringLiteral("acc-1"),
                                          QStringLiteral("user-1"))));
        env.keychain.setUnavailable(true);
        QCOMPARE(errorOf(env.service.refreshLiveBackupIfChanged(kA)),
                 std::optional(CodexServiceError::storeUnavailable()));
    }
};

QTEST_GUILESS_MAIN(TestCodexCapture)
#include "TestCodexCapture.moc"
