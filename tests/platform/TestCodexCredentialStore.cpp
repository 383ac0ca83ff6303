/*
 * Tests CodexCredentialStore against an in-memory keychain. All account copies live in one
 * keychain item: a JSON object that maps account ids to login texts, with two extra text members.
 * "supersedes" holds digests of spent refresh tokens and "owners" holds which settings stored each
 * copy; both are hidden from the copies that loadAll and lookup return. Each test checks the
 * returned results, the raw item, writeCount and the log text. The tests establish that an item
 * which does not read, or a keychain that is down, refuses writes; that a failed write keeps the
 * old content; and that concurrent saves lose no entry.
 */
#include "platform/CodexCredentialStore.h"
#include "platform/RenewalNotes.h"

#include "MemoryKeychain.h"
#include "TempHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtConcurrent>

using namespace vondrel;
using vondrel::test::TempHome;

namespace {

// Every store built with the first service constant reads and writes this item, and the tests
// inspect it directly.
const KeychainItem kItem{QStringLiteral("Kestrovane-codex-backups"), QStringLiteral("all-accounts")};
const QString kA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString kB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");

// Decodes the raw item; content that is not a JSON object gives an empty object.
QJsonObject stored(const MemoryKeychain& keychain)
{
    return QJsonDocument::fromJson(keychain.secret(kItem)).object();
}

} // namespace

class TestCodexCredentialStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyStore()
    {
        TempHome home;
        MemoryKeychain keychain;
        CodexCredentialStore store(keychain, CodexCredentialStore::CodexService);

        // The "(store is empty)" note marks a lookup made before any item exists.
        QVERIFY(store.lookup(kA).notFound());
        QVERIFY(
            home.logText().contains("[lookup] No backup for accountId=" + kA.toUtf8() + " (store is empty)"));
        QVERIFY(store.loadAll().empty());
        // Removing from an empty store succeeds without touching the keychain, as the zero
        // writeCount shows.
        QVERIFY(store.remove(kA));
        QCOMPARE(keychain.writeCount(), 0);

        QVERIFY(store.save(QStringLiteral("{\"a\":1}"), kA));
        QCOMPARE(stored(keychain), (QJsonObject{{kA, QStringLiteral("{\"a\":1}")}}));
        const auto found = store.lookup(kA);
        QVERIFY(found.found());
        QCOMPARE(found.text, QStringLiteral("{\"a\":1}"));
    }

    void saveAndRemoveLeaveOtherAccounts()
    {
        TempHome home;
        MemoryKeychain keychain;
        CodexCredentialStore store(keychain, CodexCredentialStore::CodexService);
        QVERIFY(store.save(QStringLiteral("login-a"), kA));
        QVERIFY(store.save(QStringLiteral("login-b"), kB));
        // A second save for the same id replaces its text; it never adds a second entry.
        QVERIFY(store.save(QStringLiteral("login-a2"), kA));
        QCOMPARE(stored(keychain),
                 (QJsonObject{{kA, QStringLiteral("login-a2")}, {kB, QStringLiteral("login-b")}}));

        QVERIFY(store.remove(kA));
        QCOMPARE(stored(keychain), (QJsonObject{{kB, QStringLiteral("login-b")}}));
        QVERIFY(store.lookup(kA).notFound());
        QCOMPARE(store.lookup(kB).text, QStringLiteral("login-b"));

        const int writes = keychain.writeCount();
        // Removing an id that was never stored succeeds with no write.
        QVERIFY(store.remove(QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003")));
        QCOMPARE(keychain.writeCount(), writes);

        // The last entry leaves an empty object, not a missing item.
        QVERIFY(store.remove(kB));
        QCOMPARE(keychain.secret(kItem), QByteArray("{}"));
        // An item holding "{}" still loads, and a lookup in it logs a plain miss without the
        // empty-store note.
        QVERIFY(store.loadAll().loaded());
        QVERIFY(store.lookup(kB).notFound());
        const QByteArray log = home.logText();
        QVERIFY(log.contains("[lookup] No backup for accountId=" + kB.toUtf8() + "\n"));
        QVERIFY(!log.contains("[lookup] No backup for accountId=" + kB.toUtf8() + " (store is empty)"));
    }

    // Beside the copies, the digests of the refresh tokens their renewals spent: kept in a text
    // member, so the item stays a map of texts, never shown as an account, bounded, gone with
    // the copy. A note that does not read leaves the copies readable.
    void spentTokensAreNotedBesideTheCopies()
    {
        TempHome home;
        MemoryKeychain keychain;
        CodexCredentialStore store(keychain, CodexCredentialStore::CodexService);
        QVERIFY(store.save(QStringLiteral("login-b"), kB));
        // Ten renewals of kA spend "rt-0" to "rt-9". Only the 8 newest digests are kept, newest
        // first, so rt-9 leads the list and rt-1 and rt-0 are dropped.
        for (int i = 0; i < 10; ++i)
            QVERIFY(store.saveRenewal(QStringLiteral("login-a%1").arg(i), kA,
                                      RenewalNotes::digest(QStringLiteral("rt-%1").arg(i))));

        const QJsonObject item = stored(keychain);
        QCOMPARE(item.value(kA).toString(), QStringLiteral("login-a9"));
        QVERIFY(item.value(QStringLiteral("supersedes")).isString());
        // The member holds digests, never the token text itself.
        QVERIFY(!item.value(QStringLiteral("supersedes")).toString().contains(QStringLiteral("rt-")));
        const auto all = store.loadAll();
        // "supersedes" does not appear among the account keys.
        QCOMPARE(all.map.keys(), (QStringList{kA, kB}));
        const QStringList digests = all.superseded.value(kA);
        QCOMPARE(digests.size(), 8);
        QCOMPARE(digests.first(), RenewalNotes::digest(QStringLiteral("rt-9")));
        QVERIFY(!digests.contains(RenewalNotes::digest(QStringLiteral("rt-1"))));
        QVERIFY(!all.superseded.contains(kB));

        // A plain save keeps what was spent; the removal takes it along.
        QVERIFY(store.save(QStringLiteral("login-a-new"), kA));
        // A plain save leaves the spent list as it was. Removing the copy drops its list, and with
        // no list left the member itself goes.
        QCOMPARE(store.loadAll().superseded.value(kA), digests);
        QVERIFY(store.remove(kA));
        QVERIFY(!stored(keychain).contains(QStringLiteral("supersedes")));
        QVERIFY(store.loadAll().superseded.isEmpty());

        // A "supersedes" member that is not JSON is ignored, and the copies still read.
        keychain.set(kItem, R"({"supersedes":"not json","BBBBBBBB-0000-0000-0000-000000000002":"login-b"})");
        QCOMPARE(store.lookup(kB).text, QStringLiteral("login-b"));
        QVERIFY(store.loadAll().superseded.isEmpty());
    }

    // Which settings stored each copy is kept beside the copies as JSON text under "owners", as
    // the spent tokens are: a map of texts still, and hidden from the copies. A new copy takes
    // the store's owner; one stored over by other settings names both, and one first stored with
    // none gains the one that stores it. removeCopyIf() asks with the mark a copy carries, and
    // writes back the mark the asker leaves when the copy stays.
    void copiesCarryTheSettingsThatStoredThem()
    {
        TempHome home;
        MemoryKeychain keychain;
        CodexCredentialStore store(keychain, CodexCredentialStore::CodexService);
        CodexCredentialStore other(keychain, CodexCredentialStore::CodexService);
        const QString kC = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");
        // A store with no owner set saves without adding an owners entry.
        QVERIFY(store.save(QStringLiteral("login-c"), kC)); // no owner yet: nobody's
        QVERIFY(!store.loadAll().owners.contains(kC));
        store.setCopyOwner(QStringLiteral("settings-1"));
        other.setCopyOwner(QStringLiteral("settings-2"));
        QVERIFY(store.save(QStringLiteral("login-a"), kA));
        QVERIFY(other.save(QStringLiteral("login-b"), kB));

        const QJsonObject item = stored(keychain);
        for (auto it = item.begin(); it != item.end(); ++it)
            QVERIFY2(it.value().isString(), qPrintable(it.key()));
        // Each member stays a string. "owners" is JSON text mapping each id to its owner's
        // identity.
        QCOMPARE(QJsonDocument::fromJson(item.value(QStringLiteral("owners")).toString().toUtf8()).object(),
                 (QJsonObject{{kA, QStringLiteral("settings-1")}, {kB, QStringLiteral("settings-2")}}));
        const auto all = store.loadAll();
        QCOMPARE(all.map.keys(), (QStringList{kA, kB, kC}));
        QCOMPARE(all.owners.value(kA), QStringLiteral("settings-1"));

        // Lists the identities in a copy's mark in their stored order.
        const auto ownersOf = [&store](const QString& id) {
            QStringList named;
            for (const CopyOwner::Owner& owner : CopyOwner::read(store.loadAll().owners.value(id)).owners)
                named.append(owner.identity);
            return named;
        };
        // Renewed by its owner, a copy stays its own; stored over by other settings, both own
        // it, and once each; an unmarked one is its storer's.
        QVERIFY(
            store.saveRenewal(QStringLiteral("login-a2"), kA, RenewalNotes::digest(QStringLiteral("rt-a"))));
        QCOMPARE(ownersOf(kA), QStringList{"settings-1"});
        QVERIFY(store.save(QStringLiteral("login-b2"), kB));
        // The storer is placed last and each owner appears once. b2 by settings-1 gives [2, 1]; b3
        // by settings-2 then moves 2 to the end, giving [1, 2].
        QCOMPARE(ownersOf(kB), (QStringList{"settings-2", "settings-1"}));
        QVERIFY(other.save(QStringLiteral("login-b3"), kB));
        QCOMPARE(ownersOf(kB), (QStringList{"settings-1", "settings-2"}));
        QVERIFY(other.save(QStringLiteral("login-c2"), kC));
        // kC carried no owner, so it gains only the settings that store it now.
        QCOMPARE(ownersOf(kC), QStringList{"settings-2"});

        // Stands in for the state's rule: a copy goes when `of` alone owns it; one others own
        // too stays, without `of`.
        const auto soleOwner = [](const CodexCredentialStore& of) {
            return [&of](QString& mark) {
                CopyOwner::Mark read = CopyOwner::read(mark);
                if (read.owners == QList<CopyOwner::Owner>{of.copyOwner()})
                    return true;
                read.drop(of.copyOwner().identity);
                mark = CopyOwner::text(read);
                return false;
            };
        };
        // kA is owned only by settings-1, so dropping settings-2 keeps the copy with an unchanged
        // mark.
        QCOMPARE(other.removeCopyIf(kA, soleOwner(other)), CopyRemoval::kept);
        QCOMPARE(ownersOf(kA), QStringList{"settings-1"});
        keychain.setWritesFail(true);
        // The copy would stay with a new mark, but the write fails, so the stored mark still names
        // both owners.
        QCOMPARE(store.removeCopyIf(kB, soleOwner(store)), CopyRemoval::failed); // the new mark not written
        QCOMPARE(store.removeCopyIf(kA, soleOwner(store)), CopyRemoval::failed);
        keychain.setWritesFail(false);
        QCOMPARE(ownersOf(kB), (QStringList{"settings-1", "settings-2"}));
        QCOMPARE(store.removeCopyIf(kB, soleOwner(store)), CopyRemoval::kept);
        QCOMPARE(ownersOf(kB), QStringList{"settings-2"});
        // Removing kA also drops its owners entry, as the raw "owners" text compared below shows.
        QCOMPARE(store.removeCopyIf(kA, soleOwner(store)), CopyRemoval::removed);
        QCOMPARE(store.loadAll().map.keys(), (QStringList{kB, kC}));
        QCOMPARE(QJsonDocument::fromJson(stored(keychain).value(QStringLiteral("owners")).toString().toUtf8())
                     .object(),
                 (QJsonObject{{kB, QStringLiteral("settings-2")}, {kC, QStringLiteral("settings-2")}}));
        QCOMPARE(other.removeCopyIf(kB, soleOwner(other)), CopyRemoval::removed); // the last owner
        // Asking about a copy that is already gone still reports it removed.
        QCOMPARE(store.removeCopyIf(kA, soleOwner(store)), CopyRemoval::removed); // gone already

        // Marks that do not decode are dropped: the copies are nobody's, and still read.
        keychain.set(kItem, R"({"owners":"not json","AAAAAAAA-0000-0000-0000-000000000001":"login-a"})");
        QCOMPARE(store.lookup(kA).text, QStringLiteral("login-a"));
        QVERIFY(!store.loadAll().owners.contains(kA));
    }

    void unreadableStoreRefusesWrites_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("keychainDown");
        // Each row holds content that cannot be read as the store's map, or the keychain is down:
        // no JSON object, a value that is not text, or hex with an odd number of digits.
        QTest::newRow("not JSON") << QByteArray("not json at all") << false;
        QTest::newRow("JSON array") << QByteArray("[\"x\"]") << false;
        QTest::newRow("non-text value") << QByteArray("{\"A\":\"x\",\"B\":{\"t\":1}}") << false;
        QTest::newRow("odd hex") << QByteArray("7b7") << false;
        QTest::newRow("keychain unavailable") << QByteArray("{\"A\":\"x\"}") << true;
    }
    void unreadableStoreRefusesWrites()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, keychainDown);
        TempHome home;
        MemoryKeychain keychain;
        keychain.set(kItem, content);
        keychain.setUnavailable(keychainDown);
        CodexCredentialStore store(keychain, CodexCredentialStore::CodexService);

        // An unreadable store answers lookup with unavailable, not notFound, so a caller cannot
        // take the copy as absent.
        QVERIFY(store.lookup(kA).unavailable());
        QVERIFY(store.loadAll().unreadable());
        QVERIFY(!store.save(QStringLiteral("login"), kA));
        QVERIFY(!store.remove(kA));

        QCOMPARE(keychain.writeCount(), 0);
        // The unreadable content stays exactly as it was and is not overwritten.
        QCOMPARE(keychain.secret(kItem), content);
        const QByteArray log = home.logText();
        QVERIFY(log.contains("[save] REFUSED: store unreadable ("));
        QVERIFY(log.contains("[remove] REFUSED: store unreadable ("));
        QVERIFY(log.contains("unavailable until it recovers"));
    }

    void storedFormsThatRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The nested login text escapes its slash, and a lookup must give back a/b. The other rows
        // add trailing whitespace or hex-encode the whole item.
        const QByteArray json = "{\"" + kA.toUtf8() + "\":\"{\\\"p\\\":\\\"a\\/b\\\"}\"}";
        QTest::newRow("escaped slash") << json;
        QTest::newRow("trailing line end") << json + " \n";
        QTest::newRow("hexadecimal") << json.toHex();
        QTest::newRow("upper-case hexadecimal") << json.toHex().toUpper() + "\n";
    }
    void storedFormsThatRead()
    {
        QFETCH(QByteArray, content);
        TempHome home;
        MemoryKeychain keychain;
        keychain.set(kItem, content);
        CodexCredentialStore store(keychain, CodexCredentialStore::CodexService);

        const auto found = store.lookup(kA);
        QVERIFY(found.found());
        QCOMPARE(found.text, QStringLiteral("{\"p\":\"a/b\"}"));
    }

    void failedWriteKeepsPreviousValue()
    {
        TempHome home;
        MemoryKeychain keychain;
        CodexCredentialStore store(keychain, CodexCredentialStore::CodexService);
        QVERIFY(store.save(QStringLiteral("login-a"), kA));
        keychain.setWritesFail(true);

        // With writes failing, both save and remove report false and the item keeps "login-a".
        QVERIFY(!store.save(QStringLiteral("login-b"), kB));
        QVERIFY(!store.remove(kA));

        QCOMPARE(stored(keychain), (QJsonObject{{kA, QStringLiteral("login-a")}}));
        QVERIFY(home.logText().contains("[save] accountId=" + kB.toUtf8() + " result=false"));
    }

    void instancesUseTheirOwnItem()
    {
        TempHome home;
        MemoryKeychain keychain;
        CodexCredentialStore codex(keychain, CodexCredentialStore::CodexService);
        // The two service constants select two items with the same "all-accounts" account, so the
        // same id stays separate in each.
        CodexCredentialStore agy(keychain, CodexCredentialStore::AntigravityService);
        QVERIFY(codex.save(QStringLiteral("codex-login"), kA));
        QVERIFY(agy.lookup(kA).notFound());
        QVERIFY(agy.save(QStringLiteral("agy-login"), kA));
        QCOMPARE(codex.lookup(kA).text, QStringLiteral("codex-login"));
        QCOMPARE(keychain.secret({CodexCredentialStore::AntigravityService, QStringLiteral("all-accounts")}),
                 QByteArray("{\"" + kA.toUtf8() + "\":\"agy-login\"}"));
    }

    void concurrentSavesKeepEveryEntry()
    {
        TempHome home;
        MemoryKeychain keychain;
        CodexCredentialStore store(keychain, CodexCredentialStore::CodexService);
        QList<int> ids;
        for (int i = 0; i < 40; ++i)
            ids << i;
        // Forty saves on one store run in parallel, and every entry must survive. No save's read
        // and write of the shared item may overwrite another's.
        QtConcurrent::blockingMap(ids, [&store](int i) {
            store.save(QStringLiteral("login-%1").arg(i), QStringLiteral("ID-%1").arg(i));
        });
        const auto all = store.loadAll();
        QVERIFY(all.loaded());
        QCOMPARE(all.map.size(), 40);
        QCOMPARE(all.map.value(QStringLiteral("ID-17")), QStringLiteral("login-17"));
    }
};

QTEST_GUILESS_MAIN(TestCodexCredentialStore)
#include "TestCodexCredentialStore.moc"
