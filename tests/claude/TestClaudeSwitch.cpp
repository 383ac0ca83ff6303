#include "ClaudeTestSupport.h"
#include "MemoryKeychain.h"
#include "TempHome.h"
#include "claude/ClaudeCredentialsFile.h"
#include "claude/ClaudeService.h"
#include "claude/KeychainService.h"
#include "core/JsonCoding.h"
#include "platform/SwitchJournal.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

#include <future>

using namespace vondrel;
using namespace vondrel::test;

namespace {

QString credentialText(const QString& accessToken)
{
    return QStringLiteral(
               "{\"claudeAiOauth\":{\"accessToken\":\"%1\",\"refreshToken\":\"sk-ant-ort01-SECRET-R-%1\","
               "\"expiresAt\":1797296000000,\"scopes\":[\"user:inference\"]}}")
        .arg(accessToken);
}

QJsonObject oauthAccount(const QString& email, const QString& uuid)
{
    return {{"emailAddress", email}, {"accountUuid", uuid}, {"organizationName", "Org"}};
}

Account account(const QString& email)
{
    Account a;
    a.id = QUuid::createUuid();
    a.email = email;
    a.displayName = email;
    return a;
}

QByteArray claudeJson(const QJsonObject& oauth)
{
    return QJsonDocument(
               QJsonObject{{"numStartups", 7}, {"firstStartTime", 1797296000123LL}, {"oauthAccount", oauth}})
        .toJson();
}

// A credential file whose writes can be made to fail.
class FailableCredential : public ClaudeCredentialsFile {
public:
    bool failWrites = false;
    int writesLeft = -1; // from then on every write fails, as on a full disk
    bool write(const QString& c, QString* problem = nullptr,
               const std::optional<QString>& expected = std::nullopt) override
    {
        if (failWrites || writesLeft == 0) {
            if (problem)
                *problem = QStringLiteral("No space left on device");
            return false;
        }
        if (writesLeft > 0)
            --writesLeft;
        return ClaudeCredentialsFile::write(c, problem, expected);
    }
};

struct Fixture {
    TempHome home;
    MemoryKeychain keychain;
    FailableCredential credential;
    KeychainService keychainService{keychain, credential};
    FakeTool claude{home.filePath(QStringLiteral(".local/bin")), QStringLiteral("claude")};
    FakeTool shell{home.filePath(QStringLiteral("shell")), QStringLiteral("sh")};
    UserDefaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    QNetworkAccessManager network;
    std::unique_ptr<ClaudeService> service;

    Account source = account(QStringLiteral("alice@example.com"));
    Account target = account(QStringLiteral("bob@example.com"));
    QString sourceToken = credentialText(QStringLiteral("sk-ant-oat01-SECRET-ALICE"));
    AccountBackup targetBackup{credentialText(QStringLiteral("sk-ant-oat01-SECRET-BOB")),
                               oauthAccount(QStringLiteral("bob@example.com"), QStringLiteral("uuid-bob"))};

    Fixture()
    {
        makeFakeClaude(claude);
        shell.respond({}, 1);
        ClaudeToolLocator locator;
        locator.setSystemCandidates({});
        locator.setShell(shell.path());
        locator.setSearchPath({});
        service = std::make_unique<ClaudeService>(
            keychainService, defaults, Endpoints::allAt(QUrl(QStringLiteral("http://127.0.0.1:9"))), &network,
            locator);
    }

    void makeSourceLive(const QString& email = QStringLiteral("alice@example.com"))
    {
        home.writeFile(QStringLiteral(".claude/.credentials.json"), sourceToken.toUtf8() + "\n");
        home.writeFile(QStringLiteral(".claude.json"),
                       claudeJson(oauthAccount(email, QStringLiteral("uuid-alice"))));
    }

    Awaited<ClaudeService::SwitchOutcome> switchNow()
    {
        return await(service->switchAccount(source, target, targetBackup));
    }

    std::optional<QString> liveToken() { return credential.read(); }
    QString liveEmail()
    {
        return QJsonDocument::fromJson(home.readFile(QStringLiteral(".claude.json")))
            .object()
            .value("oauthAccount")
            .toObject()
            .value("emailAddress")
            .toString();
    }
    KeychainService::BackupLookup storedSource()
    {
        return keychainService.lookupAccountBackup(json::uuidText(source.id));
    }

    // No token may reach the log or any child's argument list.
    void checkNoSecretLeaked()
    {
        QVERIFY(!home.logText().contains("SECRET"));
        for (const QStringList& args : claude.invocations())
            QVERIFY(!args.join(' ').contains("SECRET"));
    }
};

} // namespace

class TestClaudeSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void happyPath()
    {
        Fixture f;
        f.makeSourceLive();
        const auto outcome = f.switchNow();
        QCOMPARE(outcome.error, std::nullopt);
        QVERIFY(!outcome.value->identityHiddenBy);

        // The source's live login was captured before anything was written.
        const auto stored = f.storedSource();
        QCOMPARE(stored.status, LookupStatus::found);
        QCOMPARE(stored.backup->token, f.sourceToken);
        QCOMPARE(stored.backup->oauthAccount.value("accountUuid").toString(), QStringLiteral("uuid-alice"));

        QCOMPARE(f.liveToken(), f.targetBackup.token);
        const QJsonObject file =
            QJsonDocument::fromJson(f.home.readFile(QStringLiteral(".claude.json"))).object();
        QCOMPARE(file.value("oauthAccount").toObject(), f.targetBackup.oauthAccount);
        QCOMPARE(file.value("firstStartTime").toInteger(), 1797296000123LL);

        QCOMPARE(f.claude.invocations(), (QList<QStringList>{{"auth", "status"}}));
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[switchAccount] Step 1: Backup saved: true"));
        QVERIFY(log.contains("[switchAccount] Step 4: Switch verified — logged in as bob@example.com"));
        f.checkNoSecretLeaked();
    }

    void liveLoginOfSomeoneElseIsNotCaptured_data()
    {
        QTest::addColumn<QString>("liveEmail");
        QTest::newRow("other address") << QStringLiteral("carol@example.com");
        QTest::newRow("letter case differs") << QStringLiteral("Alice@example.com");
    }
    void liveLoginOfSomeoneElseIsNotCaptured()
    {
        QFETCH(QString, liveEmail);
        Fixture f;
        f.makeSourceLive(liveEmail);
        QCOMPARE(f.switchNow().value, ClaudeService::SwitchOutcome{});
        QCOMPARE(f.storedSource().status, LookupStatus::notFound);
        QCOMPARE(f.liveToken(), f.targetBackup.token);
        QVERIFY(f.home.logText().contains("[switchAccount] Step 1: oauthAccount email (" +
                                          liveEmail.toUtf8() +
                                          ") != source (alice@example.com), skipping backup"));
    }

    void liveLoginNoStoredAccountHolds_data()
    {
        QTest::addColumn<QString>("liveEmail");
        QTest::addColumn<QStringList>("storedEmails");
        QTest::addColumn<bool>("refused");
        QTest::newRow("stored nowhere") << QStringLiteral("carol@example.com")
                                        << QStringList{"alice@example.com", "bob@example.com"} << true;
        QTest::newRow("letter case differs")
            << QStringLiteral("Carol@example.com") << QStringList{"carol@example.com"} << true;
        QTest::newRow("a removed account's")
            << QStringLiteral("carol@example.com") << QStringList{"carol@example.com"} << false;
    }
    // Writing the target over a login nobody stored would lose it: refused before any write.
    // A removed account's login (known, without an account) is overwritten.
    void liveLoginNoStoredAccountHolds()
    {
        QFETCH(QString, liveEmail);
        QFETCH(QStringList, storedEmails);
        QFETCH(bool, refused);
        Fixture f;
        f.makeSourceLive(liveEmail);
        const QByteArray before = f.home.readFile(QStringLiteral(".claude.json"));
        QList<ClaudeService::KnownLogin> known;
        for (const QString& email : std::as_const(storedEmails))
            known.append({email, refused ? std::optional(QUuid::createUuid()) : std::nullopt});
        const auto outcome = await(f.service->switchAccount(f.source, f.target, f.targetBackup, known));
        QCOMPARE(f.storedSource().status, LookupStatus::notFound);
        if (!refused) {
            QCOMPARE(outcome.error, std::nullopt);
            QCOMPARE(f.liveToken(), f.targetBackup.token);
            QCOMPARE(f.keychain.writeCount(), 0);
            return;
        }
        QCOMPARE(outcome.error, ClaudeServiceError::unmanagedLogin(liveEmail).description());
        QCOMPARE(f.liveToken(), f.sourceToken);
        QCOMPARE(f.home.readFile(QStringLiteral(".claude.json")), before);
        QCOMPARE(f.keychain.writeCount(), 0);
        QCOMPARE(f.claude.callCount(), 0);
        QVERIFY(f.home.logText().contains("[switchAccount] Step 1: Live login (" + liveEmail.toUtf8() +
                                          ") belongs to no stored account; nothing was switched"));
    }

    void liveLoginOfAnotherStoredAccountIsKeptUnderIt_data()
    {
        QTest::addColumn<bool>("liveIsTargets");
        QTest::addColumn<bool>("keepFails");
        QTest::newRow("a third account's") << false << false;
        QTest::newRow("the target's") << true << false;
        QTest::newRow("a third account's, not kept") << false << true;
    }
    // The app calls another account live than the one whose login the tool holds (a status
    // read before a switch, a login made outside): that login is kept under its own account
    // before anything is written, or nothing is switched.
    void liveLoginOfAnotherStoredAccountIsKeptUnderIt()
    {
        QFETCH(bool, liveIsTargets);
        QFETCH(bool, keepFails);
        Fixture f;
        const QString owner = liveIsTargets ? f.target.email : QStringLiteral("carol@example.com");
        const QUuid ownerId = liveIsTargets ? f.target.id : QUuid::createUuid();
        f.makeSourceLive(owner);
        const QByteArray before = f.home.readFile(QStringLiteral(".claude.json"));
        if (keepFails)
            f.keychain.failWritesAt({1});
        const QList<ClaudeService::KnownLogin> known{
            {f.source.email, f.source.id}, {f.target.email, f.target.id}, {owner, ownerId}};
        const auto outcome = await(f.service->switchAccount(f.source, f.target, f.targetBackup, known));
        QCOMPARE(f.storedSource().status, LookupStatus::notFound);
        const auto kept = f.keychainService.lookupAccountBackup(json::uuidText(ownerId));
        if (keepFails) {
            QCOMPARE(outcome.error, ClaudeServiceError::liveLoginNotKept(owner).description());
            QCOMPARE(kept.status, LookupStatus::notFound);
            QCOMPARE(f.liveToken(), f.sourceToken);
            QCOMPARE(f.home.readFile(QStringLiteral(".claude.json")), before);
            QCOMPARE(f.claude.callCount(), 0);
            return;
        }
        QCOMPARE(outcome.error, std::nullopt);
        QCOMPARE(kept.backup->token, f.sourceToken);
        QCOMPARE(emailAddress(kept.backup->oauthAccount), owner);
        // The target's stored login, which for the target itself is the one just kept.
        QCOMPARE(f.liveToken(), liveIsTargets ? f.sourceToken : f.targetBackup.token);
        QCOMPARE(f.liveEmail(), f.target.email);
        QVERIFY(!f.home.logText().contains("skipping backup"));
        f.checkNoSecretLeaked();
    }

    // A renewal replaced the target's stored login after the caller read it: the copy the
    // caller holds has a spent refresh token, so the stored one goes live.
    void targetRenewedSinceTheCallerReadItGoesLiveAsStored()
    {
        Fixture f;
        f.makeSourceLive();
        const QString renewed = credentialText(QStringLiteral("sk-ant-oat01-SECRET-BOB-RENEWED"));
        QVERIFY(f.keychainService.saveAccountBackup(renewed, f.targetBackup.oauthAccount,
                                                    json::uuidText(f.target.id)));
        QCOMPARE(f.switchNow().error, std::nullopt);
        QCOMPARE(f.liveToken(), renewed);
        QCOMPARE(f.liveEmail(), f.target.email);
        QVERIFY(f.home.logText().contains(
            "[switchAccount] Step 3: The target's stored login was renewed meanwhile; writing that one"));
    }

    void unreadableLiveLoginIsSkipped()
    {
        Fixture f;
        f.home.writeFile(QStringLiteral(".claude.json"), "{}");
        QCOMPARE(f.switchNow().value, ClaudeService::SwitchOutcome{});
        QCOMPARE(f.liveToken(), f.targetBackup.token);
        QVERIFY(f.home.logText().contains(
            "[switchAccount] Step 1: Could not read current token or oauthAccount"));
    }

    // Without the source's backup the switch would overwrite its only current login.
    void unavailableStoreWritesNothing()
    {
        Fixture f;
        f.makeSourceLive();
        const QByteArray before = f.home.readFile(QStringLiteral(".claude.json"));
        f.keychain.setUnavailable(true);
        QCOMPARE(f.switchNow().error, ClaudeServiceError::keychainWriteFailed().description());
        QCOMPARE(f.liveToken(), f.sourceToken);
        QCOMPARE(f.home.readFile(QStringLiteral(".claude.json")), before);
        QCOMPARE(f.keychain.writeCount(), 0);
        QCOMPARE(f.claude.callCount(), 0);
    }

    void noBackupForTheTargetMeansNoSwitch()
    {
        Fixture f;
        f.makeSourceLive();
        // What the caller does before a switch: a missing copy ends it there.
        const auto lookup = f.keychainService.lookupAccountBackup(json::uuidText(f.target.id));
        QCOMPARE(lookup.status, LookupStatus::notFound);
        QVERIFY(!lookup.backup);
        QCOMPARE(f.liveToken(), f.sourceToken);
    }

    // The banner names the file and why, not a keychain.
    void credentialWriteFails()
    {
        Fixture f;
        f.makeSourceLive();
        const QByteArray before = f.home.readFile(QStringLiteral(".claude.json"));
        f.credential.failWrites = true;
        QCOMPARE(f.switchNow().error,
                 QStringLiteral("Could not write ~/.claude/.credentials.json: No space left on device"));
        QCOMPARE(f.home.readFile(QStringLiteral(".claude.json")), before);
        QCOMPARE(f.liveToken(), f.sourceToken);
        QCOMPARE(f.claude.callCount(), 0);
        QVERIFY(f.home.logText().contains("[switchAccount] Step 3: Could not write " +
                                          f.home.filePath(".claude/.credentials.json").toUtf8() +
                                          ": No space left on device"));
    }

    // A half-switched login would make the next switch store the target's token as the
    // source's backup: the credential that was live goes back.
    void accountObjectWriteFailsRestoresTheCredential_data()
    {
        QTest::addColumn<bool>("credentialBefore");
        QTest::newRow("credential restored") << true;
        QTest::newRow("no credential before") << false;
    }
    void accountObjectWriteFailsRestoresTheCredential()
    {
        QFETCH(bool, credentialBefore);
        Fixture f;
        if (credentialBefore)
            f.home.writeFile(QStringLiteral(".claude/.credentials.json"), f.sourceToken.toUtf8());
        f.home.writeFile(QStringLiteral(".claude.json"), "{\"truncated\":"); // cannot be rewritten
        QCOMPARE(f.switchNow().error, QStringLiteral("Failed to write oauthAccount to ~/.claude.json"));
        QCOMPARE(f.liveToken(), credentialBefore ? std::optional(f.sourceToken) : std::nullopt);
        QCOMPARE(f.home.readFile(QStringLiteral(".claude.json")), QByteArray("{\"truncated\":"));
        QCOMPARE(f.claude.callCount(), 0);
        QVERIFY(f.home.logText().contains("[switchAccount] Step 3: Previous credential restored: true"));
        f.checkNoSecretLeaked();
    }

    // The disk fills between the two live writes and the undo fails too: the target's
    // credential sits beside the source's identity. The note of the switch stays, and the next
    // start or capture finishes the switch instead of filing that credential as the source's.
    void halfDoneSwitchIsFinishedLater()
    {
        Fixture f;
        f.makeSourceLive();
        QVERIFY(f.service->captureCurrentCredentials(json::uuidText(f.source.id)));
        QVERIFY(f.keychainService.saveAccountBackup(f.targetBackup.token, f.targetBackup.oauthAccount,
                                                    json::uuidText(f.target.id)));
        const QByteArray intact = f.home.readFile(QStringLiteral(".claude.json"));
        f.credential.writesLeft = 1;
        f.home.writeFile(QStringLiteral(".claude.json"), "{\"truncated\":"); // cannot be rewritten
        QCOMPARE(f.switchNow().error, QStringLiteral("Failed to write oauthAccount to ~/.claude.json"));
        QVERIFY(f.home.logText().contains("[switchAccount] Step 3: Previous credential restored: false"));
        QCOMPARE(f.liveToken(), f.targetBackup.token);
        QVERIFY(SwitchJournal::pending(KeychainService::journalProvider).has_value());

        // A capture for the source settles the switch first; what is then live is the target's
        // whole login, which is not filed as the source's.
        f.home.writeFile(QStringLiteral(".claude.json"), intact);
        f.credential.writesLeft = -1;
        QVERIFY(!f.service->captureCurrentCredentials(json::uuidText(f.source.id)));
        QCOMPARE(f.storedSource().backup->token, f.sourceToken);
        QCOMPARE(f.liveEmail(), QStringLiteral("bob@example.com"));
        QVERIFY(!SwitchJournal::pending(KeychainService::journalProvider));
        f.checkNoSecretLeaked();
    }

    // Whatever a crash left between the two live writes, the pair becomes one account's again:
    // the one whose credential is live.
    void interruptedSwitchIsSettled_data()
    {
        QTest::addColumn<bool>("targetCredentialLive");
        QTest::addColumn<bool>("targetIdentityLive");
        QTest::addColumn<QString>("settledEmail");
        QTest::newRow("killed before the credential") << false << false << "alice@example.com";
        QTest::newRow("killed between the two writes") << true << false << "bob@example.com";
        QTest::newRow("killed after both writes") << true << true << "bob@example.com";
        QTest::newRow("identity ahead of the credential") << false << true << "alice@example.com";
    }
    void interruptedSwitchIsSettled()
    {
        QFETCH(bool, targetCredentialLive);
        QFETCH(bool, targetIdentityLive);
        QFETCH(QString, settledEmail);
        Fixture f;
        f.makeSourceLive();
        const QJsonObject aliceIdentity =
            oauthAccount(QStringLiteral("alice@example.com"), QStringLiteral("uuid-alice"));
        const QString sourceId = json::uuidText(f.source.id);
        const QString targetId = json::uuidText(f.target.id);
        QVERIFY(f.keychainService.saveAccountBackup(f.sourceToken, aliceIdentity, sourceId));
        QVERIFY(
            f.keychainService.saveAccountBackup(f.targetBackup.token, f.targetBackup.oauthAccount, targetId));
        QVERIFY(SwitchJournal::begin({KeychainService::journalProvider, sourceId, targetId}));
        if (targetCredentialLive)
            f.home.writeFile(QStringLiteral(".claude/.credentials.json"), f.targetBackup.token.toUtf8());
        if (targetIdentityLive)
            f.home.writeFile(QStringLiteral(".claude.json"), claudeJson(f.targetBackup.oauthAccount));

        // A switch still running in this process is not settled under it.
        QVERIFY(f.keychainService.beginSwitch(sourceId, targetId));
        QVERIFY(!f.keychainService.resolveInterruptedSwitch());
        f.keychainService.endSwitchUnfinished();

        QVERIFY(f.keychainService.resolveInterruptedSwitch());
        QCOMPARE(f.liveEmail(), settledEmail);
        QCOMPARE(f.liveToken(), settledEmail.startsWith('b') ? f.targetBackup.token : f.sourceToken);
        QCOMPARE(QJsonDocument::fromJson(f.home.readFile(QStringLiteral(".claude.json")))
                     .object()
                     .value("numStartups")
                     .toInt(),
                 7);
        QVERIFY(!SwitchJournal::pending(KeychainService::journalProvider));
        // Both stored logins are as they were.
        QCOMPARE(f.storedSource().backup->token, f.sourceToken);
        QCOMPARE(f.keychainService.lookupAccountBackup(targetId).backup->token, f.targetBackup.token);
    }

    // A capture on another thread settles a cut-short switch while a new switch begins: the
    // new switch's note must outlive the settling of the old one.
    void settlingNeverRemovesTheNoteOfASwitchBegunMeanwhile()
    {
        Fixture f;
        f.makeSourceLive();
        const QString sourceId = json::uuidText(f.source.id);
        const QString targetId = json::uuidText(f.target.id);
        QVERIFY(f.keychainService.saveAccountBackup(
            f.sourceToken, oauthAccount(QStringLiteral("alice@example.com"), QStringLiteral("uuid-alice")),
            sourceId));
        QVERIFY(
            f.keychainService.saveAccountBackup(f.targetBackup.token, f.targetBackup.oauthAccount, targetId));
        QVERIFY(SwitchJournal::begin({KeychainService::journalProvider, sourceId, targetId}));

        f.keychain.holdReads();
        auto settling =
            std::async(std::launch::async, [&f] { return f.keychainService.resolveInterruptedSwitch(); });
        f.keychain.waitForHeldRead(); // past its check for a running switch
        auto begun = std::async(std::launch::async, [&f, sourceId, targetId] {
            return f.keychainService.beginSwitch(targetId, sourceId);
        });
        // Unguarded, the new note is written now and then removed by the settling.
        begun.wait_for(std::chrono::milliseconds(300));
        f.keychain.releaseReads();
        QVERIFY(settling.get());
        QVERIFY(begun.get());

        const std::optional<SwitchJournal::Entry> note =
            SwitchJournal::pending(KeychainService::journalProvider);
        QVERIFY(note);
        QCOMPARE(note->from, targetId);
        QCOMPARE(note->to, sourceId);
        f.keychainService.endSwitchUnfinished();
    }

    // Independently of any note: a login stored for one account is never filed under another,
    // whatever identity ~/.claude.json shows beside it.
    void captureNeverFilesAnotherAccountsLogin()
    {
        Fixture f;
        f.makeSourceLive();
        const QString sourceId = json::uuidText(f.source.id);
        QVERIFY(f.keychainService.saveAccountBackup(
            f.sourceToken, oauthAccount(QStringLiteral("alice@example.com"), QStringLiteral("uuid-alice")),
            sourceId));
        QVERIFY(f.keychainService.saveAccountBackup(f.targetBackup.token, f.targetBackup.oauthAccount,
                                                    json::uuidText(f.target.id)));
        f.home.writeFile(QStringLiteral(".claude/.credentials.json"), f.targetBackup.token.toUtf8());

        QVERIFY(!f.service->captureCurrentCredentials(sourceId));
        QCOMPARE(f.storedSource().backup->token, f.sourceToken);
        QVERIFY(f.home.logText().contains("[saveBackup] REFUSED: this login is stored for"));
        // The switch away from that half-changed login captures nothing either: the target's
        // login is stored as it is, so the switch goes on and writes it whole.
        QVERIFY(!f.switchNow().error);
        QCOMPARE(f.storedSource().backup->token, f.sourceToken);
        QCOMPARE(f.liveToken(), f.targetBackup.token);
        QCOMPARE(f.liveEmail(), QString("bob@example.com"));
        QVERIFY(f.home.logText().contains("[switchAccount] Step 1: The live credential is stored under " +
                                          json::uuidText(f.target.id).toUtf8()));
        f.checkNoSecretLeaked();
    }

    void verificationFailures_data()
    {
        QTest::addColumn<QByteArray>("status"); // empty: the fake reads the files
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("another address")
            << QByteArray(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "mallory@example.com"})")
            << 0
            << "Switch failed: expected bob@example.com but got mallory@example.com. Try removing and "
               "re-adding the "
               "account.";
        QTest::newRow("address differs in case")
            << QByteArray(R"({"loggedIn": true, "email": "Bob@example.com"})") << 0
            << "Switch failed: expected bob@example.com but got Bob@example.com. Try removing and re-adding "
               "the "
               "account.";
        QTest::newRow("not logged in")
            << QByteArray(R"({"loggedIn": false})") << 0 << "Account switch verification failed";
        QTest::newRow("logged out, exit 1") << QByteArray(R"({"loggedIn": false, "authMethod": "none"})") << 1
                                            << "Account switch verification failed";
        QTest::newRow("garbage") << QByteArray("Segmentation fault") << 0
                                 << "Unreadable output from claude auth status: illegal value at offset 1";
    }
    void verificationFailures()
    {
        QFETCH(QByteArray, status);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        Fixture f;
        f.makeSourceLive();
        setFakeStatus(f.claude, status, exitCode);
        QCOMPARE(f.switchNow().error, error);
        // Both were written; nothing is rolled back after a failed verification.
        QCOMPARE(f.liveToken(), f.targetBackup.token);
        QCOMPARE(f.liveEmail(), QStringLiteral("bob@example.com"));
        f.checkNoSecretLeaked();
    }

    void hiddenIdentityIsCheckedOnDisk_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("method"); // empty: verification fails
        QTest::addColumn<bool>("targetHasAccessToken");
        QTest::newRow("api key") << QByteArray(R"({"loggedIn": true, "authMethod": "api_key"})") << "api_key"
                                 << true;
        QTest::newRow("no method") << QByteArray(R"({"loggedIn": true})") << "unknown" << true;
        QTest::newRow("subscription method")
            << QByteArray(R"({"loggedIn": true, "authMethod": "claude.ai"})") << "unknown" << true;
        QTest::newRow("backup without access token")
            << QByteArray(R"({"loggedIn": true, "authMethod": "api_key"})") << QString() << false;
    }
    void hiddenIdentityIsCheckedOnDisk()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, method);
        QFETCH(bool, targetHasAccessToken);
        Fixture f;
        f.makeSourceLive();
        if (!targetHasAccessToken)
            f.targetBackup.token =
                QStringLiteral("{\"claudeAiOauth\":{\"refreshToken\":\"sk-ant-ort01-SECRET\"}}");
        setFakeStatus(f.claude, status);
        const auto outcome = f.switchNow();
        const QByteArray log = f.home.logText();
        if (method.isEmpty()) {
            QCOMPARE(outcome.error, QStringLiteral("Account switch verification failed"));
            QVERIFY(
                log.contains("[switchAccount] Keychain token does not match the target account's backup"));
        } else {
            QCOMPARE(outcome.error, std::nullopt);
            QCOMPARE(outcome.value->identityHiddenBy, method);
            QVERIFY(log.contains("CLI reports authMethod=" + method.toUtf8() +
                                 " and omits the account identity"));
        }
        f.checkNoSecretLeaked();
    }

    void capture()
    {
        Fixture f;
        const QString id = json::uuidText(f.source.id);
        QVERIFY(!f.service->captureCurrentCredentials(id));
        QVERIFY(f.home.logText().contains("[capture] Failed: no token found in keychain"));

        f.home.writeFile(QStringLiteral(".claude/.credentials.json"), f.sourceToken.toUtf8());
        QVERIFY(!f.service->captureCurrentCredentials(id));
        QVERIFY(f.home.logText().contains("[capture] Failed: no oauthAccount found in ~/.claude.json"));

        f.makeSourceLive(QStringLiteral("someone@example.com")); // no identity check here
        QVERIFY(f.service->captureCurrentCredentials(id));
        QCOMPARE(f.storedSource().backup->token, f.sourceToken);

        f.keychain.setUnavailable(true);
        QVERIFY(!f.service->captureCurrentCredentials(id));
        QVERIFY(f.home.logText().contains("[capture] Save result: false"));
        f.checkNoSecretLeaked();
    }

    void extractAccessToken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: absent
        QTest::newRow("credential") << credentialText(QStringLiteral("tok")) << "tok";
        QTest::newRow("not json") << "sk-ant-oat01" << QString();
        QTest::newRow("no claudeAiOauth") << R"({"accessToken":"tok"})" << QString();
        QTest::newRow("numeric token") << R"({"claudeAiOauth":{"accessToken":5}})" << QString();
        QTest::newRow("array") << R"([{"claudeAiOauth":{"accessToken":"tok"}}])" << QString();
    }
    void extractAccessToken()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto token = ClaudeService::extractAccessToken(text);
        QCOMPARE(token, expected.isEmpty() ? std::nullopt : std::optional(expected));
    }
};

QTEST_GUILESS_MAIN(TestClaudeSwitch)
#include "TestClaudeSwitch.moc"
