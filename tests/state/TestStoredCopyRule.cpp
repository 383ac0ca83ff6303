// The one rule that says whether a stored copy of a login may be deleted or taken over.

#include "AppStateFixture.h"

#include "core/JsonCoding.h"
#include "platform/CopyOwner.h"
#include "platform/FolderPresence.h"
#include "platform/UserDefaults.h"
#include "state/AccountListGaps.h"
#include "state/AccountStore.h"
#include "state/SettingsIdentity.h"
#include "state/StoredCopyRule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

    // A removal weighs every settings the copy names: it goes unless other settings that are
    // still there stored it too; then it stays theirs, without these settings (nor those gone)
    // among its owners. The older marks read as they were written: one settings, or "shared"
    // (which others is not known, so it stays).
    void aRemovalWeighsEveryOwner_data()
    {
        QTest::addColumn<QString>("mark");       // owners: "ours", "there", "gone"; or a literal older mark
        QTest::addColumn<bool>("mayGo");
        QTest::addColumn<QStringList>("after"); // the owners it carries from now on, when kept
        QTest::newRow("ours alone") << "ours" << true << QStringList();
        QTest::newRow("ours and settings still there") << "ours,there" << false << QStringList{"there"};
        QTest::newRow("ours and settings gone") << "ours,gone" << true << QStringList();
        QTest::newRow("only settings gone (a careful move)") << "gone" << true << QStringList();
        QTest::newRow("only settings still there (a copied folder)") << "there" << false << QStringList{"there"};
        QTest::newRow("one gone, one there") << "ours,gone,there" << false << QStringList{"there"};
        QTest::newRow("older mark: ours") << "=ours" << true << QStringList();
        QTest::newRow("older mark: another's") << "=there" << false << QStringList{"there"};
        QTest::newRow("older mark: shared") << "=shared" << false << QStringList{"shared"};
    }
    void aRemovalWeighsEveryOwner()
    {
        QFETCH(QString, mark);
        QFETCH(bool, mayGo);
        QFETCH(QStringList, after);
        QString text;
        if (mark.startsWith('=')) {
            text = mark.mid(1) == "shared" ? CopyOwner::shared : mark.mid(1);
        } else {
            CopyOwner::Mark owners;
            for (const QString& owner : mark.split(','))
                owners.owners.append(CopyOwner::Owner(owner, "/settings/" + owner, 1));
            text = CopyOwner::text(owners);
        }
        StoredCopyRule::Facts facts;
        facts.settings = "ours";
        facts.stillThere = [](const CopyOwner::Owner& owner) {
            if (owner.folder.isEmpty())
                return QStringLiteral("settings kept where it is not known hold it too");
            return owner.identity == "gone" ? QString() : QStringLiteral("the settings in %1 hold it too").arg(owner.folder);
        };
        const StoredCopyRule::Verdict verdict = StoredCopyRule(facts).judge({kId, Ask::removed, text, std::nullopt});
        QCOMPARE(verdict.whyKept.isEmpty(), mayGo);
        QCOMPARE(verdict.othersHold, !mayGo);
        if (mayGo)
            return;
        const CopyOwner::Mark left = CopyOwner::read(verdict.markAfter);
        QStringList named;
        if (left.othersUnknown)
            named.append("shared");
        for (const CopyOwner::Owner& owner : left.owners)
            named.append(owner.identity);
        QCOMPARE(named, after);
        QVERIFY2(verdict.whyKept.contains(mark.startsWith('=') ? "not known" : "/settings/there"),
                 qPrintable(verdict.whyKept));
    }

    // Whether settings a copy names are still there, from their folder: gone when the folder is
    // gone from a volume that is there, or holds settings of another identity (or none); there
    // when it holds theirs, cannot be read, is on a volume that is not mounted now, or is not
    // known (an older mark).
    void settingsStillThereAreToldByTheirFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("there");
        QTest::newRow("holds theirs") << "theirs" << true;
        QTest::newRow("holds theirs in the file only") << "file only" << true;
        QTest::newRow("gone") << "gone" << false;
        QTest::newRow("holds another identity") << "another" << false;
        QTest::newRow("holds no settings") << "empty" << false;
        QTest::newRow("file cut short") << "cut short" << true;
        QTest::newRow("on a volume not mounted now") << "unmounted" << true;
        QTest::newRow("not known") << "not known" << true;
    }
    void settingsStillThereAreToldByTheirFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, there);
        TempHome home;
        const QString path = home.filePath("settings/Kestrovane");
        QVERIFY(QDir().mkpath(path));
        const QString canonical = QFileInfo(path).canonicalFilePath();
        CopyOwner::Owner owner("theirs", canonical, FolderPresence::deviceOf(canonical));
        const auto put = [&](const QString& name, const QByteArray& bytes) {
            QFile file(QDir(path).filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        const QByteArray theirs = "{\"com.kestrovane.settingsIdentity\": \"theirs\"}";
        const QByteArray theirsBeside = "{\"identity\": \"theirs\", \"folder\": \"x\"}";
        const QByteArray newFile = "{\"com.kestrovane.settingsIdentity\": \"new\"}";
        const QByteArray newBeside = "{\"identity\": \"new\", \"folder\": \"x\"}";
        if (folder == "theirs" || folder == "unmounted")
            QVERIFY(put(SettingsIdentity::fileName, theirsBeside) && put("defaults.json", theirs));
        if (folder == "file only")
            QVERIFY(put("defaults.json", theirs));
        if (folder == "another")
            QVERIFY(put(SettingsIdentity::fileName, newBeside) && put("defaults.json", newFile));
        if (folder == "cut short")
            QVERIFY(put("defaults.json", theirs.left(20)));
        if (folder == "gone" || folder == "unmounted")
            QVERIFY(QDir(path).removeRecursively());
        // What a volume that is not mounted leaves: its mount point, on another volume.
        if (folder == "unmounted")
            owner.device += 1;
        if (folder == "not known")
            owner = CopyOwner::Owner("theirs");
        const QString why = SettingsIdentity::stillThere(owner, "defaults.json");
        QVERIFY2(why.isEmpty() != there, qPrintable(why));
    }

    // The marks a store keeps: a new copy is its settings', one stored again by other settings
    // names both (older marks read as they were written), and a run without settings marks
    // nothing new.
    void marksNameEverySettingsThatStored_data()
    {
        QTest::addColumn<QString>("before"); // "none": a new copy
        QTest::addColumn<QString>("self");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("othersUnknown");
        QTest::newRow("new copy") << "none" << "a" << QStringList{"a"} << false;
        QTest::newRow("new copy, no settings") << "none" << "" << QStringList() << false;
        QTest::newRow("unmarked copy") << "" << "a" << QStringList{"a"} << false;
        QTest::newRow("older mark of the same") << "a" << "a" << QStringList{"a"} << false;
        QTest::newRow("older mark of another") << "b" << "a" << QStringList{"b", "a"} << false;
        QTest::newRow("older shared") << CopyOwner::shared << "a" << QStringList{"a"} << true;
        QTest::newRow("older mark, no settings") << "b" << "" << QStringList{"b"} << false;
        QTest::newRow("older shared, no settings") << CopyOwner::shared << "" << QStringList() << true;
    }
    void marksNameEverySettingsThatStored()
    {
        QFETCH(QString, before);
        QFETCH(QString, self);
        QFETCH(QStringList, after);
        QFETCH(bool, othersUnknown);
        const CopyOwner::Owner owner = self.isEmpty() ? CopyOwner::Owner() : CopyOwner::Owner(self, "/s/" + self, 7);
        const QString text =
            CopyOwner::afterStore(before == "none" ? std::nullopt : std::optional(before), owner);
        const CopyOwner::Mark mark = CopyOwner::read(text);
        QStringList named;
        for (const CopyOwner::Owner& o : mark.owners)
            named.append(o.identity);
        QCOMPARE(named, after);
        QCOMPARE(mark.othersUnknown, othersUnknown);
        if (!self.isEmpty())
            QCOMPARE(mark.owners.last(), owner); // with where it is kept now
        else
            QCOMPARE(text, before == "none" ? QString() : before); // untouched
        // Read back as written.
        QCOMPARE(CopyOwner::text(CopyOwner::read(text)), text);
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
