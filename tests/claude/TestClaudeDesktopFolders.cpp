/*
 * Checks the folder helpers of ClaudeDesktopService: which names are valid, how config folders are
 * scanned and sorted, how accounts are matched to folders, how new folder names are made, how a
 * data folder is read from a command line, and which launch arguments a folder needs. The
 * table-driven slots call the static helpers directly with rows from their _data slots.
 * scanFolders and launchArguments run on a service built with a null controller and a support
 * root. The two scan tests each make their own TempHome, so the support root resolves inside a
 * fresh temporary home and no test depends on another.
 */
#include "claude/ClaudeDesktopService.h"
#include "core/JsonCoding.h"
#include "platform/Paths.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace vondrel;

namespace {

using Folder = ClaudeDesktopService::Folder;

// A null controller is enough for scanning. Under a TempHome, Paths::applicationSupportDir()
// resolves inside the temporary home, which is where the scan test writes its .config folders.
ClaudeDesktopService folderService()
{
    return ClaudeDesktopService(nullptr, Paths::applicationSupportDir());
}

// "name" or "name=uuid"
QList<Folder> foldersFrom(const QStringList& specs)
{
    // Splits only at the first '=', so "n=x=y" gives name "n" and uuid "x=y". A spec with no '='
    // gives a folder with no uuid, while "n=" gives a uuid that is present but empty.
    QList<Folder> out;
    for (const QString& s : specs) {
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        if (eq < 0)
            out.append({s, std::nullopt});
        else
            out.append({s.left(eq), s.mid(eq + 1)});
    }
    return out;
}

} // namespace

// Each slot ending in _data feeds rows to the slot of the same name without the suffix.
class TestClaudeDesktopFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Letters, combining marks and digits from any script are accepted, as are hyphen, underscore,
    // dot and plain space. Tab, line feed, no-break space, '+', slashes, an emoji and NUL are
    // refused. "..." passes because only "." and ".." are refused as dot names.
    void isValidFolderName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("default") << "Claude" << true;
        QTest::newRow("hyphen underscore dot space") << "Claude-my_work.2 laptop" << true;
        QTest::newRow("non-latin letters") << QString::fromUtf8("Claude-日本語") << true;
        QTest::newRow("combining mark") << QString::fromUtf8("Claude-e\u0301") << true;
        QTest::newRow("other-script digit") << QString::fromUtf8("Claude-\u0663") << true;
        // U+20000 takes two UTF-16 units; this row is accepted, so the surrogate pair is judged as
        // one letter rather than as two lone surrogates.
        QTest::newRow("letter beyond the BMP") << QString::fromUtf8("Claude-\U00020000") << true;
        QTest::newRow("three dots is a plain name") << "..." << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "Claude/x" << false;
        QTest::newRow("climbs out") << "../Claude" << false;
        QTest::newRow("backslash") << "Claude\\x" << false;
        QTest::newRow("plus") << "Claude-a+b" << false;
        QTest::newRow("tab") << "Claude\tx" << false;
        QTest::newRow("no-break space") << QString::fromUtf8("Claude\u00a0x") << false;
        QTest::newRow("line feed") << "Claude\nx" << false;
        // Like the row for U+20000, this emoji lies beyond the BMP, but it is not a letter, so it
        // is refused.
        QTest::newRow("emoji") << QString::fromUtf8("Claude-\U0001F600") << false;
        // QChar(0) is appended after construction because a string literal would end at the NUL.
        QTest::newRow("nul") << QString(QStringLiteral("Claude") + QChar(0)) << false;
    }
    void isValidFolderName()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(ClaudeDesktopService::isValidFolderName(name), valid);
    }

    void scanFoldersFiltersReadsAndSorts()
    {
        test::TempHome home;
        const QString root = QStringLiteral(".config/");
        const auto config = [&](const QString& folder, const QByteArray& json) {
            home.writeFile(root + folder + QStringLiteral("/config.json"), json);
        };
        // Each call writes <home>/.config/<folder>/config.json. Only a string lastKnownAccountUuid
        // becomes the folder's uuid, and it is kept exactly: mixed case and the surrounding blanks
        // of " padded " survive.
        config("Claude", R"({"lastKnownAccountUuid":"uuid-default"})");
        config("Claude-work", R"({"lastKnownAccountUuid":"uuid-lower","other":1})");
        config("Claude-Work", R"({"lastKnownAccountUuid":"AbC-Mixed"})");
        config("Claude-3P", R"({"lastKnownAccountUuid":"uuid-3P"})");
        config("Claude-Work Laptop", R"({"lastKnownAccountUuid":" padded "})");
        config(QString::fromUtf8("Claude-\U00020000"), "{}");
        config(QString::fromUtf8("Claude-\uFF21"), "{}");
        // Listed without an account uuid.
        config("Claude-array", "[]");
        // A number, a null, text that is not JSON, a top-level array and a missing key all keep
        // the folder in the list, but with no uuid.
        config("Claude-number", R"({"lastKnownAccountUuid":5})");
        config("Claude-null", R"({"lastKnownAccountUuid":null})");
        config("Claude-garbage", "not json");
        config("Claude-nokey", R"({"userThemeMode":"dark"})");
        // Left out by name.
        config("Claude-x-3p", "{}");
        // A lower-case "-3p" ending drops the folder, but "-3P" above is kept, so that test is
        // case-sensitive. The prefix test is case-sensitive too ("claude-lower" is dropped).
        // "ClaudeX" is dropped although its name is valid.
        config("Claude-3p", "{}");
        config("claude-lower", "{}");
        config("Claude-a+b", "{}");
        config("Other", "{}");
        config("ClaudeX", "{}");
        // Left out because config.json cannot be read.
        QDir().mkpath(home.filePath(root + "Claude-empty"));
        QDir().mkpath(home.filePath(root + "Claude-dirconfig/config.json"));
        QDir().mkpath(home.filePath(root + "Claude-dangling"));
        // QFile::link creates the second path as a symlink to the first path, and nothing is ever
        // written at the first path.
        QFile::link(home.filePath(root + "missing.json"),
                    home.filePath(root + "Claude-dangling/config.json"));
        home.writeFile(root + "Claude-file", "{}");

        // Names sort by code point, so upper case comes before lower case ("-Work" before "-array"
        // before "-work"), and the bare default name comes first as the shortest.
        const QList<Folder> expected{
            {"Claude", "uuid-default"},
            {"Claude-3P", "uuid-3P"},
            {"Claude-Work", "AbC-Mixed"},
            {"Claude-Work Laptop", " padded "},
            {"Claude-array", std::nullopt},
            {"Claude-garbage", std::nullopt},
            {"Claude-nokey", std::nullopt},
            {"Claude-null", std::nullopt},
            {"Claude-number", std::nullopt},
            {"Claude-work", "uuid-lower"},
            // Code-point order puts U+FF21 before U+20000, unlike UTF-16 unit order.
            {QString::fromUtf8("Claude-\uFF21"), std::nullopt},
            {QString::fromUtf8("Claude-\U00020000"), std::nullopt},
        };
        const QList<Folder> folders = folderService().scanFolders();
        QStringList names;
        for (const Folder& f : folders)
            names << f.name;
        QStringList expectedNames;
        for (const Folder& f : expected)
            expectedNames << f.name;
        // Comparing the names as string lists first means a wrong order shows up readably in the
        // failure message. The QVERIFY then also checks every uuid, present or absent.
        QCOMPARE(names, expectedNames);
        QVERIFY(folders == expected);
    }

    void scanFoldersOfMissingRootIsEmpty()
    {
        test::TempHome home;
        // A fresh TempHome has no support directory, and the scan of a missing root gives an empty
        // list rather than an error.
        QVERIFY(!QDir(Paths::applicationSupportDir()).exists());
        QVERIFY(folderService().scanFolders().isEmpty());
    }

    void autoMap_data()
    {
        // Accounts and results as "id-digit=value"; ids are 0000…000<digit>.
        QTest::addColumn<QStringList>("accounts");
        // Folders use the foldersFrom spec, claimed lists folder names that are already taken, and
        // expected maps account digits to folder names. Together the rows show how matching works:
        // uuid case is ignored, the first unclaimed folder in list order wins, a folder goes to at
        // most one account with lower ids served first, and a folder without a uuid never matches.
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("claimed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("case-insensitive uuid")
            << QStringList{"1=ABCD-EF"} << QStringList{"Claude=other", "Claude-a=abcd-ef"} << QStringList{}
            << QStringList{"1=Claude-a"};
        QTest::newRow("first folder in order wins")
            << QStringList{"1=u1"} << QStringList{"Claude-a=u1", "Claude-b=u1"} << QStringList{}
            << QStringList{"1=Claude-a"};
        QTest::newRow("claimed folder never assigned")
            << QStringList{"1=u1"} << QStringList{"Claude-a=u1"} << QStringList{"Claude-a"} << QStringList{};
        QTest::newRow("claimed skipped for the next match")
            << QStringList{"1=u1"} << QStringList{"Claude-a=u1", "Claude-b=u1"} << QStringList{"Claude-a"}
            << QStringList{"1=Claude-b"};
        // Accounts b and a share u1. Account a has the lower id, so it gets the first folder, x,
        // and b gets the next, y, whatever the insertion order.
        QTest::newRow("same uuid, lower id first")
            << QStringList{"b=u1", "a=u1"} << QStringList{"Claude-x=u1", "Claude-y=u1"} << QStringList{}
            << QStringList{"a=Claude-x", "b=Claude-y"};
        // Only one folder matches, so only account 1, the lower id, is mapped; account 2 is absent
        // from the result rather than mapped to an empty name.
        QTest::newRow("one folder for two accounts")
            << QStringList{"2=u1", "1=u1"} << QStringList{"Claude-x=u1"} << QStringList{}
            << QStringList{"1=Claude-x"};
        QTest::newRow("folder without uuid never matches")
            << QStringList{"1="} << QStringList{"Claude-x"} << QStringList{} << QStringList{};
        // No folder carries u1, so account 1 is left out of the map entirely.
        QTest::newRow("no match") << QStringList{"1=u1", "2=u2"} << QStringList{"Claude-x=u2"}
                                  << QStringList{} << QStringList{"2=Claude-x"};
    }
    void autoMap()
    {
        QFETCH(QStringList, accounts);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, claimed);
        QFETCH(QStringList, expected);
        const auto id = [](const QString& digit) {
            // Appending the digit completes the last group of the UUID text: "1" gives
            // 00000000-0000-0000-0000-000000000001, and a hex digit such as "b" works the same
            // way.
            return QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000") + digit);
        };
        QHash<QUuid, QString> accountUuids;
        for (const QString& a : accounts)
            accountUuids.insert(id(a.section('=', 0, 0)), a.section('=', 1));
        QHash<QUuid, QString> want;
        for (const QString& e : expected)
            want.insert(id(e.section('=', 0, 0)), e.section('=', 1));
        const QSet<QString> claimedSet(claimed.cbegin(), claimed.cend());

        QCOMPARE(ClaudeDesktopService::autoMap(accountUuids, foldersFrom(folders), claimedSet), want);
    }

    // The rows show how a name is built. A label that is not blank is used; otherwise the address
    // part before '@' is used, with leading '@' skipped; failing both, the word "account".
    // Characters other than ASCII letters and digits become single hyphens, and hyphens at the
    // edges are trimmed. A name taken ignoring case gets the first free number from 2 upward, and
    // the label's own case is kept.
    void newFolderName_data()
    {
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        const std::optional<QString> none;
        const QStringList base{"Claude"};
        QTest::newRow("label") << std::optional<QString>("Work Laptop") << "a@x.com" << base
                               << "Claude-Work-Laptop";
        QTest::newRow("address") << none << "first.last@example.com" << base << "Claude-first-last";
        QTest::newRow("empty label uses address")
            << std::optional<QString>("") << "bob@x.io" << base << "Claude-bob";
        QTest::newRow("blank label") << std::optional<QString>("   ") << "a@x.com" << base
                                     << "Claude-account";
        QTest::newRow("non-ascii label")
            << std::optional<QString>(QString::fromUtf8("日本語")) << "a@x.com" << base << "Claude-account";
        QTest::newRow("no label, empty address") << none << "" << base << "Claude-account";
        QTest::newRow("leading at signs") << none << "@@alice@x.com" << base << "Claude-alice";
        QTest::newRow("runs and edges of hyphens")
            << std::optional<QString>("-a__b..c+d-") << "" << base << "Claude-a-b-c-d";
        // "ë" is not ASCII, so it becomes a separator; being last, it is trimmed away, leaving
        // "Zo".
        QTest::newRow("accented letter")
            << std::optional<QString>(QString::fromUtf8("Zoë")) << "" << base << "Claude-Zo";
        // The existing "claude-work" equals "Claude-Work" when case is ignored, so "-2" is
        // appended.
        QTest::newRow("taken ignoring case")
            << std::optional<QString>("Work") << "" << QStringList{"claude-work"} << "Claude-Work-2";
        QTest::newRow("next number") << std::optional<QString>("Work") << ""
                                     << QStringList{"claude-work", "Claude-Work-2"} << "Claude-Work-3";
        QTest::newRow("keeps the label's case")
            << std::optional<QString>("work") << "" << QStringList{"CLAUDE-WORK"} << "Claude-work-2";
        // "-3p" is refused as an ending even though nothing collides, matching the scan, which
        // leaves such names out; appending "-2" moves the ending away.
        QTest::newRow("3p suffix refused") << std::optional<QString>("x-3p") << "" << base << "Claude-x-3p-2";
    }
    void newFolderName()
    {
        QFETCH(std::optional<QString>, label);
        QFETCH(QString, email);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        const QString name = ClaudeDesktopService::newFolderName(
            label, email, QSet<QString>(existing.cbegin(), existing.cend()));
        QCOMPARE(name, expected);
        // Every generated name must also pass isValidFolderName, so the generator cannot produce a
        // name that the rest of the service would reject.
        QVERIFY(ClaudeDesktopService::isValidFolderName(name));
    }

    // dataDir returns the bare folder name when the data folder sits directly in the support root,
    // and the absolute path otherwise. With no --user-data-dir flag, matched case-sensitively, it
    // returns the default name. Quotes, blanks, tabs and a trailing slash are stripped, ".." is
    // resolved, and both the "=" form and the space form are read.
    void dataDirFromCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("supportRoot");
        QTest::addColumn<QString>("expected");
        const QString root = QStringLiteral("/home/u/.config");
        const QString app = QStringLiteral("/opt/Claude/claude ");
        QTest::newRow("no flag") << app + "--no-sandbox" << root << "Claude";
        QTest::newRow("flag case matters")
            << app + "--USER-DATA-DIR=/home/u/.config/Claude-a" << root << "Claude";
        QTest::newRow("equals, next option")
            << app + "--user-data-dir=/home/u/.config/Claude-work --other" << root << "Claude-work";
        QTest::newRow("double quotes")
            << app + "--user-data-dir=\"/home/u/.config/Claude-work\"" << root << "Claude-work";
        QTest::newRow("single quotes")
            << app + "--user-data-dir='/home/u/.config/Claude-work'" << root << "Claude-work";
        QTest::newRow("trailing slash")
            << app + "--user-data-dir=/home/u/.config/Claude-work/" << root << "Claude-work";
        QTest::newRow("blanks and tabs")
            << app + "--user-data-dir= \t/home/u/.config/Claude-work\t " << root << "Claude-work";
        QTest::newRow("space form") << app + "--user-data-dir /home/u/.config/Claude-work" << root
                                    << "Claude-work";
        // The "=" form is used even though the space form comes earlier in the command.
        QTest::newRow("equals form first")
            << app + "--user-data-dir /elsewhere --user-data-dir=/home/u/.config/Claude-z" << root
            << "Claude-z";
        // The value runs up to the next " --", so a path with blanks stays whole; here the support
        // root itself holds a blank too.
        QTest::newRow("spaces in the path") << app + "--user-data-dir=/h/Application Support/Claude-a b --x"
                                            << "/h/Application Support"
                                            << "Claude-a b";
        QTest::newRow("dot dot resolved")
            << app + "--user-data-dir=/home/u/.config/sub/../Claude-w" << root << "Claude-w";
        QTest::newRow("root given with slash")
            << app + "--user-data-dir=/home/u/.config/Claude-w" << root + "/"
            << "Claude-w";
        // Outside the root, the absolute path comes back, with its trailing slash removed.
        QTest::newRow("outside the root")
            << app + "--user-data-dir=/tmp/elsewhere/Claude-x/" << root << "/tmp/elsewhere/Claude-x";
        // One level below the root does not count as a support folder, so the full path is
        // returned.
        QTest::newRow("nested below the root")
            << app + "--user-data-dir=/home/u/.config/a/Claude-w" << root << "/home/u/.config/a/Claude-w";
    }
    void dataDirFromCommand()
    {
        QFETCH(QString, command);
        QFETCH(QString, supportRoot);
        QFETCH(QString, expected);
        QCOMPARE(ClaudeDesktopService::dataDir(command, supportRoot), expected);
    }

    // The default name needs no arguments. Any other name gives a single --user-data-dir argument
    // made of root, '/' and name, kept as one element even though it holds blanks.
    void launchArguments()
    {
        const ClaudeDesktopService service(nullptr, QStringLiteral("/h/Application Support"));
        QCOMPARE(service.launchArguments(QStringLiteral("Claude")), QStringList{});
        QCOMPARE(service.launchArguments(QStringLiteral("Claude-Work Laptop")),
                 QStringList{QStringLiteral("--user-data-dir=/h/Application Support/Claude-Work Laptop")});
        // Not the default: the comparison is exact.
        QCOMPARE(service.launchArguments(QStringLiteral("claude")),
                 QStringList{QStringLiteral("--user-data-dir=/h/Application Support/claude")});
    }
};

// Q_OBJECT on a class defined in this .cpp needs the generated moc file included here.
QTEST_GUILESS_MAIN(TestClaudeDesktopFolders)
#include "TestClaudeDesktopFolders.moc"
