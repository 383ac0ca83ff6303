// The one rule that says whether a stored copy of a login may be deleted or taken over.

#include "AppStateFixture.h"

#include "core/JsonCoding.h"
#include "platform/CopyOwner.h"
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
using state::SettingsIdentity;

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
        QTest::addColumn<QString>("gaps");
        QTest::addColumn<bool>("asideMayHold");
        QTest::addColumn<bool>("mayGo");
        const QString none;
        // The user's removal takes these settings' copy, or one nobody marked; another
        // settings' copy (or one two settings stored) stays theirs.
        QTest::newRow("removed, own copy")
            << Ask::removed << kOurs << kOurs << none << false << false << none << false << true;
        QTest::newRow("removed, unmarked copy")
            << Ask::removed << none << kOurs << none << false << false << none << false << true;
        QTest::newRow("removed, another settings' copy")
            << Ask::removed << "other" << kOurs << none << false << false << none << false << false;
        QTest::newRow("removed, a shared copy")
            << Ask::removed << CopyOwner::shared << kOurs << none << false << false << none << false << false;
        QTest::newRow("removed, list not whole")
            << Ask::removed << kOurs << kOurs << none << false << false << "aside" << true << true;
        QTest::newRow("removed, the file still lists it")
            << Ask::removed << kOurs << kOurs << none << true << false << none << false << false;
        QTest::newRow("removed, listed or owed in memory")
            << Ask::removed << kOurs << kOurs << none << false << true << none << false << false;
        QTest::newRow("removed, no identity")
            << Ask::removed << none << none << none << false << false << none << false << false;
        QTest::newRow("removed, the file is not this run's")
            << Ask::removed << kOurs << kOurs << "another file" << false << false << none << false << false;

        // A new account's copy taken back after its list did not save: only a file that lists
        // it now (the save went through after all) or the list in memory keeps it.
        QTest::newRow("taken back") << Ask::takenBack << kOurs << kOurs << none << false << false << none
                                    << false << true;
        QTest::newRow("taken back, saves suspended")
            << Ask::takenBack << none << none << none << false << false << none << false << true;
        QTest::newRow("taken back, the file cannot be read")
            << Ask::takenBack << kOurs << kOurs << "gone" << false << false << none << false << true;
        QTest::newRow("taken back, its save went through")
            << Ask::takenBack << kOurs << kOurs << none << true << false << none << false << false;
        QTest::newRow("taken back, listed in memory")
            << Ask::takenBack << kOurs << kOurs << none << false << true << none << false << false;

        // No record lets a copy go that no list names, whatever the file says.
        QTest::newRow("nobody holds it, own copy")
            << Ask::nobodyHolds << kOurs << kOurs << none << false << false << none << false << false;
        QTest::newRow("nobody holds it, another settings' copy")
            << Ask::nobodyHolds << "other" << kOurs << none << false << false << none << false << false;
        QTest::newRow("nobody holds it, unmarked copy")
            << Ask::nobodyHolds << none << kOurs << none << false << false << none << false << false;
        QTest::newRow("nobody holds it, list not whole")
            << Ask::nobodyHolds << kOurs << kOurs << none << false << false << "aside" << false << false;
        QTest::newRow("nobody holds it, the file lists it")
            << Ask::nobodyHolds << kOurs << kOurs << none << true << false << none << false << false;
        QTest::newRow("nobody holds it, owed a hand-over")
            << Ask::nobodyHolds << kOurs << kOurs << none << false << true << none << false << false;
        QTest::newRow("nobody holds it, no identity")
            << Ask::nobodyHolds << none << none << none << false << false << none << false << false;
        QTest::newRow("nobody holds it, the file is not this run's")
            << Ask::nobodyHolds << kOurs << kOurs << "another file" << false << false << none << false
            << false;

        QTest::newRow("sign-in leftover, noted for these settings")
            << Ask::signInLeftover << kOurs << kOurs << none << false << false << none << false << true;
        QTest::newRow("sign-in leftover, list not whole but no part aside can hold it")
            << Ask::signInLeftover << kOurs << kOurs << none << false << false << "aside" << false << true;
        QTest::newRow("sign-in leftover, a part aside may hold it")
            << Ask::signInLeftover << kOurs << kOurs << none << false << false << "aside" << true << false;
        QTest::newRow("sign-in leftover, noted for other settings")
            << Ask::signInLeftover << "other" << kOurs << none << false << false << none << false << false;
        QTest::newRow("sign-in leftover, the file lists it")
            << Ask::signInLeftover << kOurs << kOurs << none << true << false << none << false << false;
    }
    void decides()
    {
        QFETCH(Ask, ask);
        QFETCH(QString, mark);
        QFETCH(QString, settings);
        QFETCH(QString, fileProblem);
        QFETCH(bool, onDisk);
        QFETCH(bool, inMemory);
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

    // A settings file of this run's identity that is not read whole lets no removal go: an
    // account list that does not decode, or a file cut short, may list the account.
    void aFileNotReadWholeLetsNothingGo_data()
    {
        QTest::addColumn<QByteArray>("accounts"); // the value's JSON text in the file
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("an account that does not decode") << QByteArray(R"([{"id": 7}])") << false;
        QTest::newRow("accounts not a list") << QByteArray(R"("not a list")") << false;
        QTest::newRow("cut short") << QByteArray("[]") << true;
    }
    void aFileNotReadWholeLetsNothingGo()
    {
        QFETCH(QByteArray, accounts);
        QFETCH(bool, cutShort);
        TempHome home;
        UserDefaults defaults(home.filePath(".config/Kestrovane/defaults.json"));
        const QString settings = state::SettingsIdentity::adopt(defaults);
        QVERIFY(!settings.isEmpty());
        const QString id = json::uuidText(QUuid::createUuid());
        const auto whyKept = [&] {
            return StoredCopyRule::now(defaults, {}).whyKept({id, Ask::removed, settings, std::nullopt});
        };
        defaults.setValue(AccountStore::accountsKey, encodeAccounts({}));
        QCOMPARE(whyKept(), QString()); // read whole, it lists nothing

        QByteArray text = "{\"" + SettingsIdentity::key.toUtf8() + "\": \"" + settings.toUtf8() + "\", \"" +
                          AccountStore::accountsKey.toUtf8() + "\": " + accounts + "}";
        if (cutShort)
            text.chop(2);
        QVERIFY(QFile::remove(defaults.path()));
        QFile file(defaults.path());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        file.close();
        QVERIFY2(!whyKept().isEmpty(), text.constData());
    }

    // What the state hands the login stores (their start's look and their take-over after a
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

        // Nobody holds it, and no record lets it go.
        QVERIFY(!source().holds(id));
        QCOMPARE(source().whyStays(id, settings), QStringLiteral("no record of these settings lets it go"));
        QVERIFY(!source().allowsGoing(id, QStringLiteral("another settings")));
        held->set({account});
        QVERIFY(source().holds(id));
        QCOMPARE(source().whyStays(id, settings),
                 QStringLiteral("an account holds it or is owed a hand-over"));
        held->set({});
        // Another writer lists it on disk.
        UserDefaults(defaults.path()).setValue(AccountStore::accountsKey, encodeAccounts({account}));
        QVERIFY(!source().holds(id));
        QCOMPARE(source().whyStays(id, settings), QStringLiteral("the settings file still lists it"));
    }
};

QTEST_GUILESS_MAIN(TestStoredCopyRule)
#include "TestStoredCopyRule.moc"
