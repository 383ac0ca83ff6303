#include "MemoryKeychain.h"
#include "TempHome.h"
#include "VirtualClock.h"
#include "claude/ClaudeCredentialsFile.h"
#include "claude/KeychainService.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>

using namespace vondrel;
using vondrel::test::TempHome;
using vondrel::test::VirtualClock;

namespace {

const QString kToken = QStringLiteral(
    R"({"claudeAiOauth":{"accessToken":"sk-ant-oat01-SECRETAAA","refreshToken":"sk-ant-ort01-SECRETBBB","expiresAt":1797296000000}})");
const QString kIdA = QStringLiteral("11111111-1111-1111-1111-111111111111");
const QString kIdB = QStringLiteral("22222222-2222-2222-2222-222222222222");

QJsonObject account(const QString& email)
{
    return QJsonDocument::fromJson(
               QStringLiteral(R"({"emailAddress":"%1","accountUuid":"u-1","since":1797296000000,
        "ratio":1.5,"note":null,"name":"Zoë","nested":{"b":[1,2.25,true],"a":"x"}})")
                   .arg(email)
                   .toUtf8())
        .object();
}

QByteArray entry(const QString& token, const QString& email)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("token"), token},
                                     {QStringLiteral("oauthAccount"), account(email)}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

struct Fixture {
    TempHome home;
    MemoryKeychain keychain;
    ClaudeCredentialsFile credential;
    std::unique_ptr<KeychainService> service;
    Fixture() { service = std::make_unique<KeychainService>(keychain, credential); }
    QByteArray item() const { return keychain.secret(KeychainService::backupItem()); }
    void setItem(const QByteArray& data) { keychain.set(KeychainService::backupItem(), data); }
};

class TestClaudeBackupStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itemNamesTheBundle()
    {
        const KeychainItem item = KeychainService::backupItem();
        QCOMPARE(item.service, QStringLiteral("com.kestrovane.vondrel.backups"));
        QCOMPARE(item.account, QStringLiteral("all-accounts"));
    }

    void freshStoreSavesAndFinds()
    {
        Fixture f;
        QCOMPARE(f.service->lookupAccountBackup(kIdA).status, LookupStatus::notFound);
        QVERIFY(f.home.logText().contains("[getBackup] No backup for accountId=" + kIdA.toUtf8() +
                                          " (store is empty)"));
        QVERIFY(!f.keychain.contains(KeychainService::backupItem()));

        QVERIFY(f.service->saveAccountBackup(kToken, account("a@example.com"), kIdA));
        const auto found = f.service->lookupAccountBackup(kIdA);
        QCOMPARE(found.status, LookupStatus::found);
        QCOMPARE(found.backup->token, kToken);
        // Every member comes back with its kind, including those the app never reads.
        QCOMPARE(found.backup->oauthAccount, account("a@example.com"));
        QVERIFY(found.backup->oauthAccount.value("since").isDouble());
        QCOMPARE(found.backup->oauthAccount.value("since").toInteger(), 1797296000000LL);
        QVERIFY(found.backup->oauthAccount.value("note").isNull());
        QVERIFY(!f.item().contains('\n'));
        QCOMPARE(f.service->lookupAccountBackup(kIdB).status, LookupStatus::notFound);
    }

    void saveReplacesOnlyThatEntry()
    {
        Fixture f;
        QVERIFY(f.service->saveAccountBackup(QStringLiteral("first"), account("a@example.com"), kIdA));
        QVERIFY(f.service->saveAccountBackup(QStringLiteral("other"), account("b@example.com"), kIdB));
        QVERIFY(f.service->saveAccountBackup(QStringLiteral("second"), account("a2@example.com"), kIdA));
        const QJsonObject stored = QJsonDocument::fromJson(f.item()).object();
        QCOMPARE(stored.keys(), (QStringList{kIdA, kIdB}));
        QCOMPARE(f.service->lookupAccountBackup(kIdA).backup->token, QStringLiteral("second"));
        QCOMPARE(f.service->lookupAccountBackup(kIdB).backup->token, QStringLiteral("other"));
    }

    void removal()
    {
        Fixture f;
        // No item: nothing to write, nothing created.
        QVERIFY(f.service->removeAccountBackup(kIdA));
        QVERIFY(!f.keychain.contains(KeychainService::backupItem()));

        QVERIFY(f.service->saveAccountBackup(kToken, account("a@example.com"), kIdA));
        const int writes = f.keychain.writeCount();
        QVERIFY(f.service->removeAccountBackup(kIdB)); // not stored: rewritten unchanged
        QCOMPARE(f.keychain.writeCount(), writes + 1);
        QCOMPARE(f.service->lookupAccountBackup(kIdA).status, LookupStatus::found);

        QVERIFY(f.service->removeAccountBackup(kIdA));
        QCOMPARE(f.item(), QByteArray("{}"));
        QCOMPARE(f.service->lookupAccountBackup(kIdA).status, LookupStatus::notFound);
    }

    void failedWriteReportsFalse()
    {
        Fixture f;
        QVERIFY(f.service->saveAccountBackup(kToken, account("a@example.com"), kIdA));
        f.keychain.setWritesFail(true);
        QVERIFY(!f.service->saveAccountBackup(QStringLiteral("new"), account("b@example.com"), kIdB));
        QVERIFY(!f.service->removeAccountBackup(kIdA));
        f.keychain.setWritesFail(false);
        QCOMPARE(f.service->lookupAccountBackup(kIdA).backup->token, kToken);
        QCOMPARE(f.service->lookupAccountBackup(kIdB).status, LookupStatus::notFound);
        QVERIFY(f.home.logText().contains("[saveBackupStore] Failed to save to Keychain"));
    }

    // A store that exists but cannot be read must never be overwritten by a partial map.
    void unreadableStoreRefusesWrites_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("keychainDown");
        QTest::addColumn<QString>("reason");
        QTest::newRow("keychain unavailable") << QByteArray() << true << "keychain unavailable (test)";
        QTest::newRow("not json") << QByteArray("{not json") << false << "undecodable store data";
        QTest::newRow("top-level array") << QByteArray("[]") << false << "undecodable store data";
        QTest::newRow("entry without oauthAccount")
            << ("{\"" + kIdA.toUtf8() + "\":" + entry(kToken, "a@example.com") + ",\"" + kIdB.toUtf8() +
                "\":{\"token\":\"t\"}}")
            << false << "undecodable store data";
        QTest::newRow("numeric token")
            << QByteArray(R"({"x":{"token":5,"oauthAccount":{}}})") << false << "undecodable store data";
        QTest::newRow("no data") << QByteArray() << false << "keychain returned no data";
    }
    void unreadableStoreRefusesWrites()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, keychainDown);
        QFETCH(QString, reason);
        Fixture f;
        if (!keychainDown)
            f.setItem(data);
        f.keychain.setUnavailable(keychainDown);
        const int writes = f.keychain.writeCount();

        QCOMPARE(f.service->lookupAccountBackup(kIdA).status, LookupStatus::unavailable);
        QVERIFY(!f.service->saveAccountBackup(kToken, account("a@example.com"), kIdA));
        QVERIFY(!f.service->removeAccountBackup(kIdA));

        QCOMPARE(f.keychain.writeCount(), writes);
        f.keychain.setUnavailable(false);
        if (!keychainDown)
            QCOMPARE(f.item(), data);
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[getBackup] Store unreadable (" + reason.toUtf8() + "); " + kIdA.toUtf8()));
        QVERIFY(log.contains("[saveBackup] REFUSED: store unreadable (" + reason.toUtf8() + ")"));
        QVERIFY(log.contains("[removeBackup] REFUSED"));
    }

    void legacyFileIsImportedOnce()
    {
        Fixture f;
        const QByteArray legacy = "{\"" + kIdA.toUtf8() + "\":" + entry("tokA", "a@example.com") + ",\"" +
                                  kIdB.toUtf8() + "\":" + entry("tokB", "b@example.com") + "}";
        f.home.writeFile(QStringLiteral(".kestrovane/backups.json"), legacy);

        const QString idC = QStringLiteral("33333333-3333-3333-3333-333333333333");
        QVERIFY(f.service->saveAccountBackup(QStringLiteral("tokC"), account("c@example.com"), idC));
        QVERIFY(!QFile::exists(f.service->backupsFilePath()));
        const QJsonObject stored = QJsonDocument::fromJson(f.item()).object();
        QCOMPARE(stored.keys(), (QStringList{kIdA, kIdB, idC}));
        QCOMPARE(f.service->lookupAccountBackup(kIdB).backup->token, QStringLiteral("tokB"));
        QVERIFY(
            f.home.logText().contains("[loadBackupStore] Migration complete, local backups.json removed"));
    }

    void legacyImportThatCannotSaveKeepsTheFile()
    {
        Fixture f;
        const QByteArray legacy = "{\"" + kIdA.toUtf8() + "\":" + entry("tokA", "a@example.com") + "}";
        f.home.writeFile(QStringLiteral(".kestrovane/backups.json"), legacy);
        f.keychain.setWritesFail(true);
        QCOMPARE(f.service->lookupAccountBackup(kIdA).status, LookupStatus::unavailable);
        QVERIFY(!f.service->saveAccountBackup(kToken, account("b@example.com"), kIdB));
        QCOMPARE(f.home.readFile(QStringLiteral(".kestrovane/backups.json")), legacy);
        QVERIFY(f.home.logText().contains("Migration save failed; keeping backups.json"));

        f.keychain.setWritesFail(false); // the next load retries the import
        QCOMPARE(f.service->lookupAccountBackup(kIdA).backup->token, QStringLiteral("tokA"));
        QVERIFY(!QFile::exists(f.service->backupsFilePath()));
    }

    void unreadableLegacyFileIsMovedAside()
    {
        TempHome home;
        MemoryKeychain keychain;
        ClaudeCredentialsFile credential;
        VirtualClock clock(QDateTime::fromSecsSinceEpoch(1797296000, Qt::UTC));
        KeychainService service(keychain, credential, &clock);
        home.writeFile(QStringLiteral(".kestrovane/backups.json"), "not json at all");
        QCOMPARE(service.lookupAccountBackup(kIdA).status, LookupStatus::notFound);
        QCOMPARE(QDir(home.filePath(QStringLiteral(".kestrovane")))
                     .entryList({QStringLiteral("backups.json*")}, QDir::Files),
                 QStringList{QStringLiteral("backups.json.unreadable-1797296000")});
        QCOMPARE(home.readFile(QStringLiteral(".kestrovane/backups.json.unreadable-1797296000")),
                 QByteArray("not json at all"));
        QVERIFY(service.saveAccountBackup(kToken, account("a@example.com"), kIdA));
    }

    void constructionTidiesTheLegacyFolder_data()
    {
        QTest::addColumn<bool>("withBackups");
        QTest::addColumn<bool>("tokensKept");
        QTest::newRow("tokens.json alone is removed") << false << false;
        QTest::newRow("kept beside backups.json") << true << true;
    }
    void constructionTidiesTheLegacyFolder()
    {
        QFETCH(bool, withBackups);
        QFETCH(bool, tokensKept);
        TempHome home;
        home.writeFile(QStringLiteral(".kestrovane/tokens.json"), "{}");
        if (withBackups)
            home.writeFile(QStringLiteral(".kestrovane/backups.json"), "{}");
        MemoryKeychain keychain;
        ClaudeCredentialsFile credential;
        KeychainService service(keychain, credential);
        QCOMPARE(QFile::exists(home.filePath(QStringLiteral(".kestrovane/tokens.json"))), tokensKept);
    }

    void legacyFolderIsCreated()
    {
        TempHome home;
        MemoryKeychain keychain;
        ClaudeCredentialsFile credential;
        KeychainService service(keychain, credential);
        QVERIFY(QFileInfo(home.filePath(QStringLiteral(".kestrovane"))).isDir());
        QVERIFY(home.logText().contains("init: claudeAccount="));
    }

    // The same login stored under another id: refused while an account holds that id (and while
    // nobody said who holds what); a copy nobody holds is taken over when these settings stored
    // it and the account list is whole, and left beside the new one otherwise.
    void aLoginStoredUnderAnotherId_data()
    {
        QTest::addColumn<QString>("holders");  // "unknown", "held", "nobody", "nobody, not whole"
        QTest::addColumn<QString>("storedBy"); // the settings that stored the first copy
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("otherStays");
        QTest::newRow("nobody said") << "unknown"
                                     << "these" << false << true;
        QTest::newRow("an account holds it") << "held"
                                             << "these" << false << true;
        QTest::newRow("nobody holds it") << "nobody"
                                         << "these" << true << false;
        QTest::newRow("nobody holds it, list not whole") << "nobody, not whole"
                                                         << "these" << true << true;
        QTest::newRow("nobody holds it, another settings' copy") << "nobody"
                                                                 << "other" << true << true;
        QTest::newRow("nobody holds it, stored before copies were marked") << "nobody"
                                                                           << "" << true << true;
    }
    void aLoginStoredUnderAnotherId()
    {
        QFETCH(QString, holders);
        QFETCH(QString, storedBy);
        QFETCH(bool, saved);
        QFETCH(bool, otherStays);
        Fixture f;
        f.service->setCopyOwner(storedBy);
        QVERIFY(f.service->saveAccountBackup(kToken, account("a@example.com"), kIdA));
        f.service->setCopyOwner(QStringLiteral("these"));
        if (holders != "unknown") {
            f.service->setLoginHolders([holders] {
                LoginHolders h;
                if (holders == "held")
                    h.ids.insert(kIdA);
                // Stands in for the state's rule: the store asks it with the copy's owner.
                const bool whole = holders != "nobody, not whole";
                h.whyKept = [whole](const QString&, const QString& mark) {
                    return whole && CopyOwner::owns(QStringLiteral("these"), mark) ? QString()
                                                                                   : QStringLiteral("kept");
                };
                return h;
            });
        }
        QString heldBy;
        QCOMPARE(f.service->saveAccountBackup(kToken, account("a@example.com"), kIdB, &heldBy), saved);
        QCOMPARE(heldBy, saved ? QString() : kIdA);
        QCOMPARE(f.service->lookupAccountBackup(kIdB).backup.has_value(), saved);
        QCOMPARE(f.service->lookupAccountBackup(kIdA).backup.has_value(), otherStays);
        QCOMPARE(f.home.logText().contains("[saveBackup] REFUSED: this login is stored for " + kIdA.toUtf8()),
                 !saved);
    }

    // A copy carries the settings that stored it; stored over by other settings it names both,
    // first stored with none it gains the one that stores it. removeBackupIf() asks with that
    // mark, and writes back the one the asker leaves when the copy stays.
    void copiesCarryTheSettingsThatStoredThem()
    {
        Fixture f;
        const auto markOf = [&f](const QString& id) {
            QString mark = QStringLiteral("unasked");
            f.service->removeBackupIf(id, [&mark](const QString& carried) {
                mark = carried;
                return false;
            });
            return mark;
        };
        QString tokenB = kToken;
        tokenB.replace(QStringLiteral("SECRET"), QStringLiteral("OTHER"));
        QVERIFY(f.service->saveAccountBackup(tokenB, account("b@example.com"), kIdB));
        f.service->setCopyOwner(QStringLiteral("settings-1"));
        QVERIFY(f.service->saveAccountBackup(kToken, account("a@example.com"), kIdA));
        QCOMPARE(markOf(kIdA), QStringLiteral("settings-1"));
        QVERIFY(f.service->saveAccountBackup(tokenB, account("b@example.com"), kIdB));
        QCOMPARE(markOf(kIdB), QStringLiteral("settings-1")); // first stored with none

        f.service->setCopyOwner(QStringLiteral("settings-2"));
        QVERIFY(f.service->saveAccountBackup(kToken, account("a@example.com"), kIdA));
        const CopyOwner::Mark both = CopyOwner::read(markOf(kIdA));
        QCOMPARE(both.owners, (QList<CopyOwner::Owner>{QStringLiteral("settings-1"), QStringLiteral("settings-2")}));
        QVERIFY(f.service->lookupAccountBackup(kIdA).backup.has_value()); // asked, and told no

        // Kept for settings-1, without settings-2.
        const auto dropTheSecond = [](QString& mark) {
            CopyOwner::Mark read = CopyOwner::read(mark);
            read.drop(QStringLiteral("settings-2"));
            mark = CopyOwner::text(read);
            return false;
        };
        QCOMPARE(f.service->removeBackupIf(kIdA, dropTheSecond), CopyRemoval::kept);
        QCOMPARE(markOf(kIdA), QStringLiteral("settings-1"));
        QVERIFY(f.service->lookupAccountBackup(kIdA).backup.has_value());
    }

    void credentialsNeverReachTheLog()
    {
        Fixture f;
        QVERIFY(f.service->saveAccountBackup(kToken, account("a@example.com"), kIdA));
        QVERIFY(f.service->lookupAccountBackup(kIdA).backup);
        QVERIFY(f.service->removeAccountBackup(kIdA));
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("token length=" + QByteArray::number(kToken.size())));
        QVERIFY(!log.contains("SECRET"));
    }
};

QTEST_GUILESS_MAIN(TestClaudeBackupStore)
#include "TestClaudeBackupStore.moc"
