/*
 * Tests how AccountStore saves and loads its state through a UserDefaults file inside a TempHome,
 * so every test starts from an empty home. They cover a round trip of accounts, profiles and the
 * active profile id. They also check what the store does with values it cannot decode: these are
 * set aside under the unreadable key at the next save and later saves leave them alone. A stale
 * active profile id is only removed from storage when profiles are saved. Pending credential
 * removals keep their order and skip duplicates and bad entries.
 */
#include "TempHome.h"

#include "core/JsonCoding.h"
#include "platform/UserDefaults.h"
#include "state/AccountStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace vondrel {

using namespace test;

namespace {
// Each call makes a fresh QUuid, so accounts built with the same provider and email still differ
// when compared.
Account account(AIProviderType provider, const QString& email, bool isActive)
{
    Account result;
    result.id = QUuid::createUuid();
    result.provider = provider;
    result.email = email;
    result.isActive = isActive;
    return result;
}
} // namespace

class TestAccountStore : public QObject {
    Q_OBJECT

private slots:
    void savedAccountsAndProfilesLoadBack()
    {
        TempHome home;
        UserDefaults defaults(home.filePath(QStringLiteral("defaults.json")));
        // Both Claude accounts are marked active and the Codex one is not, so liveAccount has to
        // choose between two marked accounts.
        const Account claudeA = account(AIProviderType::claudeCode, "a@example.com", true);
        const Account claudeB = account(AIProviderType::claudeCode, "b@example.com", true);
        const Account codex = account(AIProviderType::codex, "c@example.com", false);
        const Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {claudeA.id}, {}};
        {
            // The inner scope destroys this store before the second one is built, so the later
            // checks can only see what reached the defaults file.
            AccountStore store(defaults);
            store.setAccounts({claudeA, codex, claudeB});
            store.setProfiles({work});
            store.setActiveProfileId(work.id);
            store.saveAccounts();
            store.saveProfiles();
        }

        AccountStore store(defaults);
        store.load();
        // The accounts must come back in the order they were set, not grouped by provider.
        QCOMPARE(store.accounts(), (QList<Account>{claudeA, codex, claudeB}));
        QCOMPARE(store.profiles(), QList<Profile>{work});
        QCOMPARE(store.activeProfileId(), work.id);
        // The first marked account is the live one; a tool with none marked has none.
        QCOMPARE(store.liveAccount(AIProviderType::claudeCode), claudeA);
        QCOMPARE(store.liveAccount(AIProviderType::codex), std::nullopt);
        // claudeB is third in the saved order, so its index is 2; an id not in the list gives -1.
        QCOMPARE(store.indexOf(claudeB.id), 2);
        QCOMPARE(store.indexOf(QUuid::createUuid()), -1);
    }

    // Each row puts a single value under one key that the store cannot decode: a non-array JSON
    // value, or an array whose only object lacks fields the decoder needs.
    void undecodableValuesAreKeptAside_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        const QString accounts = AccountStore::accountsKey;
        const QString profiles = AccountStore::profilesKey;
        QTest::newRow("accounts: text") << accounts << QJsonValue(QStringLiteral("not a list"));
        QTest::newRow("accounts: object") << accounts << QJsonValue(QJsonObject{{"id", "x"}});
        QTest::newRow("accounts: number") << accounts << QJsonValue(42);
        QTest::newRow("accounts: null") << accounts << QJsonValue(QJsonValue::Null);
        QTest::newRow("accounts: bad element")
            << accounts << QJsonValue(QJsonArray{QJsonObject{{"email", "a@example.com"}}});
        QTest::newRow("profiles: bad element")
            << profiles << QJsonValue(QJsonArray{QJsonObject{{"name", "x"}}});
    }

    void undecodableValuesAreKeptAside()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        TempHome home;
        UserDefaults defaults(home.filePath(QStringLiteral("defaults.json")));
        defaults.setValue(key, stored);
        AccountStore store(defaults);
        store.load();

        // Whichever key held the bad value, both lists load as empty.
        QVERIFY(store.accounts().isEmpty());
        QVERIFY(store.profiles().isEmpty());
        // Loading alone does not set the raw value aside; that only happens on save.
        QVERIFY(!defaults.contains(AccountStore::unreadableKey(key)));
        if (key == AccountStore::accountsKey)
            QVERIFY(home.logText().contains("[loadAccounts] No saved accounts found"));

        // Saving copies the undecodable value unchanged to unreadableKey(key) and overwrites key
        // with an empty array.
        store.saveAccounts();
        store.saveProfiles();
        QCOMPARE(defaults.value(AccountStore::unreadableKey(key)), stored);
        QCOMPARE(defaults.value(key), QJsonValue(QJsonArray{}));
        QVERIFY(home.logText().contains("could not be read; kept as"));

        // A later save keeps the copy as it was.
        store.saveAccounts();
        store.saveProfiles();
        QCOMPARE(defaults.value(AccountStore::unreadableKey(key)), stored);
    }

    void staleActiveProfileIdIsDroppedAtTheNextSave()
    {
        TempHome home;
        UserDefaults defaults(home.filePath(QStringLiteral("defaults.json")));
        const Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {}, {}};
        defaults.setValue(AccountStore::profilesKey, encodeProfiles({work}));
        // This id matches no stored profile, so load treats it as stale.
        defaults.setValue(AccountStore::activeProfileIdKey, json::uuidText(QUuid::createUuid()));
        AccountStore store(defaults);
        store.load();

        QCOMPARE(store.activeProfileId(), std::nullopt);
        // The stale id is dropped in memory at load but stays in storage until saveProfiles runs.
        QVERIFY(defaults.contains(AccountStore::activeProfileIdKey));
        store.saveProfiles();
        QVERIFY(!defaults.contains(AccountStore::activeProfileIdKey));
    }

    void pendingRemovalsKeepOrderAndSkipDuplicatesAndJunk()
    {
        TempHome home;
        UserDefaults defaults(home.filePath(QStringLiteral("defaults.json")));
        const QUuid first = QUuid::createUuid();
        const QUuid second = QUuid::createUuid();
        // There are four entries: one valid, one with an unknown provider, one with an id that is
        // not a UUID, and one repeating the first. Only the first entry survives.
        defaults.setValue(
            AccountStore::pendingCredentialRemovalsKey,
            QJsonArray{
                QJsonObject{{"provider", rawValue(AIProviderType::codex)}, {"id", json::uuidText(first)}},
                QJsonObject{{"provider", "no such tool"}, {"id", json::uuidText(second)}},
                QJsonObject{{"provider", rawValue(AIProviderType::codex)}, {"id", "x"}},
                QJsonObject{{"provider", rawValue(AIProviderType::codex)}, {"id", json::uuidText(first)}}});
        AccountStore store(defaults);
        using Pending = QList<AccountStore::PendingRemoval>;
        QCOMPARE(store.pendingRemovals(), (Pending{{AIProviderType::codex, first}}));

        // A new entry goes after the existing ones. Re-adding codex with the first id changes
        // nothing, because that pair is already present.
        store.addPendingRemoval(AIProviderType::antigravity, second);
        store.addPendingRemoval(AIProviderType::codex, first);
        QCOMPARE(store.pendingRemovals(),
                 (Pending{{AIProviderType::codex, first}, {AIProviderType::antigravity, second}}));

        // Writing an empty list removes the key instead of storing an empty array.
        store.writePendingRemovals({});
        QVERIFY(!defaults.contains(AccountStore::pendingCredentialRemovalsKey));
    }
};

} // namespace vondrel

// Runs the test slots under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(vondrel::TestAccountStore)
#include "TestAccountStore.moc"
