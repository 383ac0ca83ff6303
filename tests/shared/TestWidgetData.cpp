/*
 * Tests WidgetData's JSON snapshot. encode writes a compact object with a fixed key set, leaves
 * out absent optionals and counts dates in seconds from 2001-01-01 UTC. It returns no bytes for a
 * non-finite number or a missing date. decode accepts an edited object only while its required
 * members keep their kinds. save writes through a WidgetChannel into an owner-only folder, leaves
 * no temporary file, treats a channel without group id or folder as off, and on failure reports
 * why through an optional error string while leaving what sat at the path as it was.
 */
#include "shared/WidgetData.h"

#include "FileMode.h"
#include "TempHome.h"
#include "platform/BuildInfo.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <limits>
#include <sys/stat.h>

using namespace vondrel;
using vondrel::test::fileMode;

// Needed so whole WidgetData values can be rows of nonFiniteNumberKeepsThePreviousFile_data.
Q_DECLARE_METATYPE(vondrel::WidgetData)

namespace {

QDateTime from2001(double seconds)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
}

// Fills every optional member, so the encoded account shows the full key list checked in
// writesExactKeys.
WidgetAccountData fullAccount()
{
    WidgetAccountData a;
    a.email = QStringLiteral("ali*@*.com");
    a.displayName = QStringLiteral("Work");
    a.subscriptionType = QStringLiteral("Max");
    a.isActive = true;
    a.sessionUtilization = 42.5;
    a.sessionResetTime = QStringLiteral("1 hr 5 min");
    a.weeklyUtilization = 0.1;
    a.weeklyResetTime = QStringLiteral("Tue 3:00 PM");
    a.extraUsageEnabled = false;
    a.hasError = true;
    a.errorMessage = QStringLiteral("Rate limited");
    return a;
}

// Sets only the two text members and leaves the rest at WidgetAccountData's defaults, so its
// encoded form is the shortest key list writesExactKeys expects.
WidgetAccountData bareAccount()
{
    WidgetAccountData a;
    a.email = QStringLiteral("bob*@*.org");
    a.displayName = QStringLiteral("bob*@*.org");
    return a;
}

// One value set shared by most tests: a full and a bare account, a cost with more than six
// significant digits and a line count above the 32-bit range, so neither may be rounded or cut on
// encoding.
WidgetData snapshot()
{
    WidgetData d;
    d.accounts = {fullAccount(), bareAccount()};
    d.todayCost = 12.3456789;
    d.conversationTurns = 17;
    d.activeCodingTime = QStringLiteral("2h 5m");
    d.linesWritten = 9000000000LL;
    d.modelUsage = {{QStringLiteral("opus"), 3}, {QStringLiteral("sonnet"), 11}};
    d.lastUpdated = from2001(794000000.25);
    return d;
}

// Dereferences encode()'s result unchecked, so it is only called with data that encodes.
QJsonObject encodedObject(const WidgetData& d)
{
    return QJsonDocument::fromJson(*d.encode()).object();
}

} // namespace

class TestWidgetData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesExactKeys()
    {
        const QJsonObject o = encodedObject(snapshot());
        // QJsonObject::keys() returns the keys sorted, so the expected lists are alphabetical
        // rather than in member order.
        QCOMPARE(o.keys(), (QStringList{"accounts", "activeCodingTime", "conversationTurns", "lastUpdated",
                                        "linesWritten", "modelUsage", "todayCost"}));
        const QJsonArray accounts = o.value("accounts").toArray();
        QCOMPARE(accounts.at(0).toObject().keys(),
                 (QStringList{"displayName", "email", "errorMessage", "extraUsageEnabled", "hasError",
                              "isActive", "sessionResetTime", "sessionUtilization", "subscriptionType",
                              "weeklyResetTime", "weeklyUtilization"}));
        // Absent optionals are left out, never written as null.
        QCOMPARE(accounts.at(1).toObject().keys(),
                 (QStringList{"displayName", "email", "hasError", "isActive"}));
        // Read with toInteger, so the count must come back whole as a 64-bit integer.
        QCOMPARE(o.value("linesWritten").toInteger(), 9000000000LL);
        QCOMPARE(o.value("modelUsage").toObject().value("sonnet").toInteger(), 11);

        // An empty account list is still written, as an empty array rather than left out.
        WidgetData none = snapshot();
        none.accounts.clear();
        QVERIFY(encodedObject(none).value("accounts").isArray());
        QVERIFY(encodedObject(none).value("accounts").toArray().isEmpty());
    }

    void compactText()
    {
        const QByteArray bytes = *snapshot().encode();
        QVERIFY(!bytes.contains('\n'));
        // No newline and no ": " separator means the compact form; the cost keeps all nine
        // significant digits.
        QVERIFY(!bytes.contains(": "));
        QVERIFY(bytes.contains("\"todayCost\":12.3456789"));
    }

    void datesCountFrom2001_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<double>("seconds");
        QTest::newRow("2001 epoch") << QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC) << 0.0;
        QTest::newRow("one day later") << QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC) << 86400.0;
        // From 1970 to 2001 is 31 years with 8 leap days, 11323 days, and 11323 × 86400 =
        // 978307200 seconds before the epoch.
        QTest::newRow("before 2001") << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC) << -978307200.0;
        // 01:00:00.500 at UTC+1 hour is 00:00:00.500 UTC, so 0.5 seconds after the epoch.
        QTest::newRow("fraction, other zone")
            << QDateTime(QDate(2001, 1, 1), QTime(1, 0, 0, 500), QTimeZone(3600)) << 0.5;
    }
    void datesCountFrom2001()
    {
        QFETCH(QDateTime, moment);
        QFETCH(double, seconds);
        WidgetData d;
        d.lastUpdated = moment;
        QCOMPARE(encodedObject(d).value("lastUpdated").toDouble(), seconds);
        // QDateTime equality compares instants, so the decoded value matches even where its zone
        // differs from the one given.
        QCOMPARE(WidgetData::decode(*d.encode())->lastUpdated, moment);
    }

    void saveRoundTrips()
    {
        test::TempHome home;
        const WidgetChannel channel{QStringLiteral("group.test"), home.filePath("group")};
        const WidgetData d = snapshot();
        d.save(channel);
        QFile file(channel.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto back = WidgetData::decode(file.readAll());
        QVERIFY(back);
        QCOMPARE(*back, d);
        // The folder must be owner-only (0700) and the file owner read and write only (0600).
        QCOMPARE(fileMode(channel.containerDir), 0700);
        QCOMPARE(fileMode(channel.filePath()), 0600);
        // No temporary file is left beside it.
        QCOMPARE(QDir(channel.containerDir).entryList(QDir::Files), QStringList{"widget-data.json"});
    }

    void standardChannelUsesTheBuildGroup()
    {
        test::TempHome home;
        const WidgetChannel channel = WidgetChannel::standard();
        QCOMPARE(channel.appGroupId, QString::fromUtf8(BuildInfo::appGroupId));
        QCOMPARE(channel.containerDir, Paths::appGroupDir());
        // The two equalities are checked before the skip, so they hold for builds with the channel
        // off as well; only the write needs a group id.
        if (channel.appGroupId.isEmpty())
            QSKIP("built with the snapshot channel off");
        // The standard container must lie under the test's home, so the write below stays inside
        // the temporary folder.
        QVERIFY(channel.filePath().startsWith(home.path()));
        // save() without arguments writes to the standard channel, as the check on its folder
        // shows.
        snapshot().save();
        QVERIFY(QFileInfo::exists(channel.containerDir + "/widget-data.json"));
    }

    void offWithoutGroupId_data()
    {
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<bool>("withFolder");
        QTest::newRow("no group id") << QString() << true;
        QTest::newRow("no container") << QStringLiteral("group.test") << false;
    }
    void offWithoutGroupId()
    {
        QFETCH(QString, groupId);
        QFETCH(bool, withFolder);
        test::TempHome home;
        // The listing includes hidden entries, so even a dot-file or a leftover temporary file
        // from the off channel would show up in the comparison.
        const QStringList before =
            QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Either missing part, no group id or no folder, turns the channel off; its filePath is
        // then empty.
        const WidgetChannel channel{groupId, withFolder ? home.filePath("group") : QString()};
        QVERIFY(channel.filePath().isEmpty());
        snapshot().save(channel);
        QVERIFY(!QFileInfo::exists(home.filePath("group")));
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }

    void nonFiniteNumberKeepsThePreviousFile_data()
    {
        QTest::addColumn<WidgetData>("bad");
        // The -inf row starts from the NaN row's copy, which is harmless because it replaces the
        // same member; every later row starts again from snapshot(), so each row holds one bad
        // value.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        WidgetData d = snapshot();
        d.todayCost = nan;
        QTest::newRow("cost NaN") << d;
        d.todayCost = -inf;
        QTest::newRow("cost -inf") << d;
        d = snapshot();
        d.accounts[1].sessionUtilization = inf;
        QTest::newRow("session utilisation") << d;
        d = snapshot();
        d.accounts[0].weeklyUtilization = nan;
        QTest::newRow("weekly utilisation") << d;
        d = snapshot();
        // A default QDateTime is invalid, and encode must refuse it just as it refuses a
        // non-finite number.
        d.lastUpdated = QDateTime();
        QTest::newRow("no date") << d;
    }
    void nonFiniteNumberKeepsThePreviousFile()
    {
        QFETCH(WidgetData, bad);
        test::TempHome home;
        const WidgetChannel channel{QStringLiteral("group.test"), home.filePath("group")};
        QVERIFY(!bad.encode());
        bad.save(channel);
        // A refused snapshot writes nothing at all, so not even the container folder is created.
        QVERIFY(!QFileInfo::exists(channel.containerDir)); // not even the folder

        WidgetData good = snapshot();
        // A good save with a changed turn count gives known bytes on disk; the bad save after it
        // must leave them byte for byte.
        good.conversationTurns = 1;
        good.save(channel);
        const QByteArray previous = home.readFile("group/widget-data.json");
        QVERIFY(!previous.isEmpty());
        bad.save(channel);
        QCOMPARE(home.readFile("group/widget-data.json"), previous);
    }

    // Something other than a file in the snapshot's place: the write fails, says why and
    // leaves that thing as it was. A link to a regular file is written through; one to nothing
    // makes no file where it leads.
    void writeInPlaceOfTheFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // empty: written
        // Each row names what is put at the snapshot's path and a text the error must contain; the
        // last row has none because writing through a link to a regular file succeeds.
        QTest::newRow("container is a file") << "container file"
                                             << "cannot create the folder ";
        QTest::newRow("folder") << "folder"
                                << "rename: ";
        QTest::newRow("link loop") << "loop"
                                   << "target: ";
        QTest::newRow("link to a FIFO") << "fifo link"
                                        << "is not a regular file";
        QTest::newRow("link to nothing") << "dangling link"
                                         << "which does not exist";
        QTest::newRow("link to a file") << "file link" << QString();
    }
    void writeInPlaceOfTheFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        test::TempHome home;
        const WidgetChannel channel{QStringLiteral("group.test"), home.filePath("group")};
        const QString file = channel.filePath();
        if (kind == "container file") {
            // A regular file takes the container's name, so the folder cannot be created.
            home.writeFile("group", "not a folder");
        } else {
            QVERIFY(QDir().mkpath(channel.containerDir));
            if (kind == "folder")
                QVERIFY(QDir().mkpath(file + "/inside"));
            if (kind == "loop") {
                // Two links that point at each other: following either never reaches a file.
                QVERIFY(QFile::link(home.filePath("group/other"), file));
                QVERIFY(QFile::link(file, home.filePath("group/other")));
            }
            if (kind == "fifo link") {
                // mkfifo returns 0 on success; the link at the snapshot's path then leads to a
                // FIFO instead of a regular file.
                QCOMPARE(::mkfifo(QFile::encodeName(home.filePath("fifo")).constData(), 0600), 0);
                QVERIFY(QFile::link(home.filePath("fifo"), file));
            }
            if (kind == "file link") {
                home.writeFile("elsewhere.json", "old");
                QVERIFY(QFile::link(home.filePath("elsewhere.json"), file));
            }
            if (kind == "dangling link")
                QVERIFY(QFile::link(home.filePath("synced/widget-data.json"), file));
        }

        QString error;
        const bool saved = snapshot().save(channel, &error);

        // An empty reason means the save must succeed; any reason means it must fail.
        QCOMPARE(saved, reason.isEmpty());
        if (!saved) {
            QVERIFY2(error.contains(reason), qPrintable(error));
            // The error names the container folder when that folder could not be made, and the
            // snapshot's path in every other case.
            QVERIFY2(error.contains(kind == "container file" ? channel.containerDir : file),
                     qPrintable(error));
        }
        if (kind == "container file")
            QCOMPARE(home.readFile("group"), QByteArray("not a folder"));
        if (kind == "folder")
            QVERIFY(QFileInfo(file + "/inside").isDir());
        if (kind == "fifo link") {
            struct stat st {};
            // lstat examines the FIFO itself, so this confirms the save did not replace it with a
            // regular file.
            QCOMPARE(::lstat(QFile::encodeName(home.filePath("fifo")).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        }
        if (kind == "file link") {
            QVERIFY(QFileInfo(file).isSymLink());
            // The link is still a link and its target now decodes to the snapshot, so the write
            // went through it.
            QCOMPARE(WidgetData::decode(home.readFile("elsewhere.json")), std::optional(snapshot()));
        }
        if (kind == "dangling link") {
            QVERIFY(QFileInfo(file).isSymLink());
            QVERIFY(!QFileInfo::exists(home.filePath("synced")));
        }
        // No temporary file is left beside it.
        if (QFileInfo(channel.containerDir).isDir())
            QCOMPARE(QDir(channel.containerDir).entryList(QDir::Files | QDir::Hidden).filter("kestrovane"),
                     QStringList());
    }

    void offChannelCountsAsDone()
    {
        test::TempHome home;
        QString error = QStringLiteral("untouched");
        // An off channel counts as success and leaves the error string untouched.
        QVERIFY(snapshot().save(WidgetChannel{QString(), home.filePath("group")}, &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        WidgetData bad = snapshot();
        bad.todayCost = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!bad.save(WidgetChannel{QStringLiteral("group.test"), home.filePath("group")}, &error));
        // Data that cannot encode fails even on a working channel, with this fixed message.
        QCOMPARE(error, QStringLiteral("the snapshot holds a value JSON cannot carry"));
    }

    void strictReading_data()
    {
        QTest::addColumn<QString>("edit");     // a JSON pointer-like path: "key" or "accounts/0/key"
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the member
        QTest::addColumn<bool>("readable");
        // Extra members, a null optional and an integer cost are accepted. A missing or null
        // required member, a value of the wrong kind, fractional turns or a date out of range is
        // refused.
        QTest::newRow("extra member") << "newThing" << QJsonValue(1) << true;
        QTest::newRow("extra account member") << "accounts/0/newThing" << QJsonValue("x") << true;
        QTest::newRow("null optional") << "accounts/0/errorMessage" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("integer cost") << "todayCost" << QJsonValue(3) << true;
        QTest::newRow("account without hasError")
            << "accounts/1/hasError" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("without todayCost") << "todayCost" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("without modelUsage") << "modelUsage" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("null required") << "activeCodingTime" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("fractional turns") << "conversationTurns" << QJsonValue(1.5) << false;
        QTest::newRow("date as text") << "lastUpdated" << QJsonValue("2026-03-10") << false;
        QTest::newRow("date past any millisecond count") << "lastUpdated" << QJsonValue(1e300) << false;
        QTest::newRow("date before any millisecond count") << "lastUpdated" << QJsonValue(-1e300) << false;
        // Multiplied by 1000, 9.2e15 is 9.2e18, just inside qint64's range of about ±9.22e18,
        // while ±1e300 lies far beyond it.
        QTest::newRow("date far but holdable") << "lastUpdated" << QJsonValue(9.2e15) << true;
        QTest::newRow("model count as text")
            << "modelUsage" << QJsonValue(QJsonObject{{"opus", "3"}}) << false;
        QTest::newRow("accounts not an array") << "accounts" << QJsonValue(QJsonObject{}) << false;
        QTest::newRow("optional of wrong kind")
            << "accounts/0/sessionUtilization" << QJsonValue("42") << false;
        QTest::newRow("isActive as number") << "accounts/1/isActive" << QJsonValue(1) << false;
    }
    void strictReading()
    {
        QFETCH(QString, edit);
        QFETCH(QJsonValue, value);
        QFETCH(bool, readable);
        QJsonObject o = encodedObject(snapshot());
        const QStringList path = edit.split('/');
        // An undefined value removes the key; anything else, null included, is inserted.
        const auto apply = [&](QJsonObject& target, const QString& key) {
            if (value.isUndefined())
                target.remove(key);
            else
                target.insert(key, value);
        };
        if (path.size() == 1) {
            apply(o, path[0]);
        } else {
            // toArray and toObject return copies, so the edited account is written back into the
            // array and the array back into the object.
            QJsonArray accounts = o.value("accounts").toArray();
            QJsonObject account = accounts.at(path[1].toInt()).toObject();
            apply(account, path[2]);
            accounts[path[1].toInt()] = account;
            o.insert("accounts", accounts);
        }
        // toJson defaults to the indented form, so decode is also shown to accept text that is not
        // compact.
        const auto back = WidgetData::decode(QJsonDocument(o).toJson());
        QCOMPARE(back.has_value(), readable);
        if (back)
            QCOMPARE(back->accounts.size(), 2);
    }

    void unreadableText()
    {
        // A top-level array, cut-off text and empty input are each refused.
        QVERIFY(!WidgetData::decode("[]"));
        QVERIFY(!WidgetData::decode("{\"accounts\": ["));
        QVERIFY(!WidgetData::decode(""));
    }
};

// Only a QCoreApplication is created; nothing here needs GUI classes.
QTEST_GUILESS_MAIN(TestWidgetData)
#include "TestWidgetData.moc"
