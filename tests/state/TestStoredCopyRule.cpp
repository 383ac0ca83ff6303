// The one rule that says whether a stored copy of a login may be deleted or taken over.

#include "AppStateFixture.h"

#include "core/JsonCoding.h"
#include "platform/UserDefaults.h"
#include "state/AccountListGaps.h"
#include "state/AccountStore.h"
#include "state/SettingsIdentity.h"
#include "state/StoredCopyRule.h"

#include <QFile>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;
using state::StoredCopyRule;
using Ask = StoredCopyRule::Ask;

Q_DECLARE_METATYPE(StoredCopyRule::Ask)

namespace {
const QString kId = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString kOurs = QStringLiteral("settings-ours");
} // namespace

class TestStoredCopyRule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decides_data()
    {
        QTest::addColumn<Ask>("ask");
        QTest::addColumn<QString>("mark");     // the owner the copy carries, or its note's settings
        QTest::addColumn<QString>("settings"); // this run's identity
        QTest::addColumn<QString>("fileProblem");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<bool>("inMemory"); // listed, or owed a hand-over
        QTest::addColumn<bool>("beingAdded");
        QTest::addColumn<QString>("gaps");
        QTest::addColumn<bool>("asideMayHold");
        QTest::addColumn<bool>("mayGo");
        const QString none;
        // A removal needs no owner: the user chose the account.
        QTest::newRow("removed") << Ask::removed << none << kOurs << none << false << false << false << none
                                 << false << true;
        QTest::newRow("removed, another settings' copy")
            << Ask::removed << "other" << kOurs << none << false << false << false << none << false << true;
        QTest::newRow("removed, while an add of its id runs")
            << Ask::removed << none << kOurs << none << false << false << true << none << false << true;
        QTest::newRow("removed, list not whole")
            << Ask::removed << none << kOurs << none << false << false << false << "aside" << true << true;
        QTest::newRow("removed, the file still lists it")
            << Ask::removed << none << kOurs << none << true << false << false << none << false << false;
        QTest::newRow("removed, listed or owed in memory")
            << Ask::removed << none << kOurs << none << false << true << false << none << false << false;
        QTest::newRow("removed, no identity")
            << Ask::removed << none << none << none << false << false << false << none << false << false;
        QTest::newRow("removed, the file is not this run's")
            << Ask::removed << none << kOurs << "another file" << false << false << false << none << false
            << false;

        // A new account's copy taken back after its list did not save: only a file that lists
        // it now (the save went through after all) or the list in memory keeps it.
        QTest::newRow("taken back") << Ask::takenBack << kOurs << kOurs << none << false << false << true
                                    << none << false << true;
        QTest::newRow("taken back, saves suspended")
            << Ask::takenBack << none << none << none << false << false << true << none << false << true;
        QTest::newRow("taken back, the file cannot be read")
            << Ask::takenBack << kOurs << kOurs << "gone" << false << false << true << none << false << true;
        QTest::newRow("taken back, its save went through")
            << Ask::takenBack << kOurs << kOurs << none << true << false << true << none << false << false;
        QTest::newRow("taken back, listed in memory")
            << Ask::takenBack << kOurs << kOurs << none << false << true << true << none << false << false;

        QTest::newRow("nobody holds it, own copy")
            << Ask::nobodyHolds << kOurs << kOurs << none << false << false << false << none << false << true;
        QTest::newRow("nobody holds it, another settings' copy")
            << Ask::nobodyHolds << "other" << kOurs << none << false << false << false << none << false
            << false;
        QTest::newRow("nobody holds it, unmarked copy")
            << Ask::nobodyHolds << none << kOurs << none << false << false << false << none << false << false;
        QTest::newRow("nobody holds it, list not whole")
            << Ask::nobodyHolds << kOurs << kOurs << none << false << false << false << "aside" << false
            << false;
        QTest::newRow("nobody holds it, being added")
            << Ask::nobodyHolds << kOurs << kOurs << none << false << false << true << none << false << false;
        QTest::newRow("nobody holds it, the file lists it")
            << Ask::nobodyHolds << kOurs << kOurs << none << true << false << false << none << false << false;
        QTest::newRow("nobody holds it, owed a hand-over")
            << Ask::nobodyHolds << kOurs << kOurs << none << false << true << false << none << false << false;
        QTest::newRow("nobody holds it, no identity")
            << Ask::nobodyHolds << none << none << none << false << false << false << none << false << false;
        QTest::newRow("nobody holds it, the file is not this run's")
            << Ask::nobodyHolds << kOurs << kOurs << "another file" << false << false << false << none
            << false << false;

        QTest::newRow("sign-in leftover, noted for these settings")
            << Ask::signInLeftover << kOurs << kOurs << none << false << false << false << none << false
            << true;
        QTest::newRow("sign-in leftover, list not whole but no part aside can hold it")
            << Ask::signInLeftover << kOurs << kOurs << none << false << false << false << "aside" << false
            << true;
        QTest::newRow("sign-in leftover, a part aside may hold it")
            << Ask::signInLeftover << kOurs << kOurs << none << false << false << false << "aside" << true
            << false;
        QTest::newRow("sign-in leftover, noted for other settings")
            << Ask::signInLeftover << "other" << kOurs << none << false << false << false << none << false
            << false;
        QTest::newRow("sign-in leftover, the file lists it")
            << Ask::signInLeftover << kOurs << kOurs << none << true << false << false << none << false
            << false;
    }
    void decides()
    {
        QFETCH(Ask, ask);
        QFETCH(QString, mark);
        QFETCH(QString, settings);
        QFETCH(QString, fileProblem);
        QFETCH(bool, onDisk);
        QFETCH(bool, inMemory);
        QFETCH(bool, beingAdded);
        QFETCH(QString, gaps);
        QFETCH(bool, asideMayHold);
        QFETCH(bool, mayGo);
        StoredCopyRule::Facts facts;
        facts.settings = settings;
        facts.fileProblem = fileProblem;
        if (onDisk)
            facts.onDisk.insert(kId);
        if (inMemory)
            facts.inMemory.insert(kId);
        if (beingAdded)
            facts.beingAdded.insert(kId);
        facts.gaps = gaps;
        facts.asideMayHold = [asideMayHold](const QUuid& id, const std::optional<QStringList>&) {
            return asideMayHold && id == QUuid::fromString(kId);
        };
        // Another id is never held back by this one's listing.
        facts.onDisk.insert(QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002"));
        const StoredCopyRule rule(facts);
        const QString why = rule.whyKept({kId, ask, mark, std::nullopt});
        QCOMPARE(why.isEmpty(), mayGo);
        QCOMPARE(rule.mayGo({kId, ask, mark, std::nullopt}), mayGo);
    }

    // The facts are read from the file on disk at each question, not from the list in memory:
    // a save that did not land leaves the account listed there, and a file that is not the
    // one this run keeps (gone, or another put in its place) lets nothing go.
    void readsTheFileOnDiskNow()
    {
        TempHome home;
        UserDefaults defaults(home.filePath(".config/Kestrovane/defaults.json"));
        const QString settings = state::SettingsIdentity::adopt(defaults);
        QVERIFY(!settings.isEmpty());
        const Account listed = AppStateFixture::claudeAccount("a@example.com");
        const QString listedId = json::uuidText(listed.id);
        const QString other = json::uuidText(QUuid::createUuid());
        defaults.setValue(AccountStore::accountsKey, encodeAccounts({listed}));
        const QByteArray saved = [&] {
            QFile file(defaults.path());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!saved.isEmpty());
        const auto mayGo = [&defaults](const QString& id, const QSet<QString>& inMemory = {}) {
            return StoredCopyRule::now(defaults, inMemory).mayGo({id, Ask::removed, {}, std::nullopt});
        };

        // In memory the list lost the account, on disk it is still there.
        defaults.setValueWithNextSave(AccountStore::accountsKey, encodeAccounts({}));
        QFile::remove(defaults.path());
        QFile keep(defaults.path());
        QVERIFY(keep.open(QIODevice::WriteOnly) && keep.write(saved) == saved.size());
        keep.close();
        QVERIFY(!mayGo(listedId));
        QVERIFY(StoredCopyRule::now(defaults, {}).listedOnDisk(listedId));
        QVERIFY(mayGo(other));
        QVERIFY(!mayGo(other, {other})); // held in memory

        // Another file in its place: its list is not known to this run.
        QVERIFY(QFile::remove(defaults.path()));
        QFile another(defaults.path());
        QVERIFY(another.open(QIODevice::WriteOnly));
        another.write(R"({"com.kestrovane.settingsIdentity": "someone-else"})");
        another.close();
        QVERIFY(!mayGo(other));
        QVERIFY(StoredCopyRule::now(defaults, {})
                    .whyKept({other, Ask::removed, {}, std::nullopt})
                    .contains("is not the one this run keeps"));

        // No file at all.
        QVERIFY(QFile::remove(defaults.path()));
        QVERIFY(!mayGo(other));
    }

    // What the state hands the login stores (their start's settle and their take-over after a
    // store ask it): the same rule, over the held ids and the file on disk as it is when asked.
    void theStoresAskTheRule()
    {
        TempHome home;
        const QString path = home.filePath(".config/Kestrovane/defaults.json");
        UserDefaults(path).setValue(AccountStore::accountsKey, encodeAccounts({}));
        UserDefaults defaults(path); // a start that read the file
        const QString settings = state::SettingsIdentity::adopt(defaults);
        const auto held = std::make_shared<state::HeldAccountIds>();
        const LoginHoldersSource source = state::loginHolders(held, defaults);
        const Account account = AppStateFixture::claudeAccount("a@example.com");
        const QString id = json::uuidText(account.id);

        QVERIFY(source().allowsGoing(id, settings));
        QVERIFY(!source().allowsGoing(id, QStringLiteral("another settings")));
        held->set({account});
        QVERIFY(source().holds(id));
        QVERIFY(!source().allowsGoing(id, settings));
        held->set({});
        // Another writer lists it on disk.
        UserDefaults(defaults.path()).setValue(AccountStore::accountsKey, encodeAccounts({account}));
        QVERIFY(!source().holds(id));
        QCOMPARE(source().whyStays(id, settings), QStringLiteral("the settings file still lists it"));
    }
};

QTEST_GUILESS_MAIN(TestStoredCopyRule)
#include "TestStoredCopyRule.moc"
