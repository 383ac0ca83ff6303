/*
 * Checks PrivateFile's atomic writes. Content goes to a temporary file beside the target and is
 * then renamed into place, so the target ends whole with mode 0600. A failure leaves the old file
 * and no temporary behind, and names the step that failed and a reason. A write takes either bytes
 * or a producer fed through a Sink, with options for durability and for writing through a link.
 * Further cases check how dangling links on the way are found, which names count as leftovers of a
 * crashed write, and that cleanup removes only those.
 */
#include "FileMode.h"
#include "TempHome.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace vondrel;
using vondrel::test::fileMode;
using vondrel::test::TempHome;

namespace {

// Lists every entry, hidden ones included, without . and .., sorted by name. A leftover temporary
// starts with a dot and so shows up in the comparisons.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

} // namespace

class TestPrivateFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replacesWholeAndPrivate_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("durable");
        QTest::newRow("new file") << false << true;
        QTest::newRow("over a readable file") << true << true;
        // The not-durable row expects the same visible result: the file whole, at 0600 and alone.
        QTest::newRow("not durable") << true << false;
    }
    void replacesWholeAndPrivate()
    {
        QFETCH(bool, existing);
        QFETCH(bool, durable);
        TempHome home;
        const QString dir = home.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/file.json");
        // The old file is 0644, so the write must also narrow the mode to 0600.
        if (existing)
            home.writeFile(QStringLiteral("data/file.json"), QByteArray(4096, 'x'),
                           QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

        PrivateFile::WriteError error;
        // The designated initializer sets only the named option and leaves the others at their
        // defaults.
        QVERIFY(PrivateFile::writeAtomically(path, "{\"new\":true}", &error, {.durable = durable}));
        QCOMPARE(home.readFile(QStringLiteral("data/file.json")), QByteArray("{\"new\":true}"));
        QCOMPARE(fileMode(path), 0600);
        // Only the target remains in the folder, so no temporary was left behind.
        QCOMPARE(entries(dir), QStringList{QStringLiteral("file.json")});
    }

    // Content made while it is written arrives whole and in order; a producer that gives up
    // leaves the old file and no trace.
    void contentMadeWhileWritten()
    {
        TempHome home;
        home.writeFile(QStringLiteral("data/file.json"), "old");
        const QString dir = home.filePath(QStringLiteral("data"));
        const QString path = dir + QStringLiteral("/file.json");
        // Each Sink call appends, and an empty chunk is accepted. The producer's true result is
        // what lets the write go ahead, so all three chunks are joined as {"a":1}.
        QVERIFY(PrivateFile::writeAtomically(
            path, [](const PrivateFile::Sink& sink) { return sink("{\"a\":") && sink("") && sink("1}"); }));
        QCOMPARE(home.readFile(QStringLiteral("data/file.json")), QByteArray("{\"a\":1}"));
        QCOMPARE(fileMode(path), 0600);

        PrivateFile::WriteError error;
        // The producer writes half and returns false. The write fails at the write step, and the
        // half content never reaches the target.
        QVERIFY(!PrivateFile::writeAtomically(
            path, [](const PrivateFile::Sink& sink) { return sink("half") && false; }, &error));
        QCOMPARE(error.step, QStringLiteral("write"));
        QVERIFY(!error.reason.isEmpty());
        QCOMPARE(home.readFile(QStringLiteral("data/file.json")), QByteArray("{\"a\":1}"));
        // The temporary made for the failed write is gone as well.
        QCOMPARE(entries(dir), QStringList{QStringLiteral("file.json")});
    }

    void failureLeavesTheOldFileAndNoTrace_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("step");
        // A missing folder fails at create, because the temporary cannot be made beside the
        // target. A folder at the target path fails at rename, after the temporary exists.
        QTest::newRow("folder missing") << QStringLiteral("missing/file.json") << QStringLiteral("create");
        QTest::newRow("a folder in the way") << QStringLiteral("data/sub") << QStringLiteral("rename");
    }
    void failureLeavesTheOldFileAndNoTrace()
    {
        QFETCH(QString, target);
        QFETCH(QString, step);
        TempHome home;
        // This makes data/sub a non-empty folder, which is what the rename in the second row runs
        // into.
        home.writeFile(QStringLiteral("data/sub/old"), "old");
        const QStringList before = entries(home.filePath(QStringLiteral("data")));

        PrivateFile::WriteError error;
        QVERIFY(!PrivateFile::writeAtomically(home.filePath(target), "new", &error));
        QCOMPARE(error.step, step);
        QVERIFY(!error.reason.isEmpty());
        // text() joins the step and the reason with a colon and a space.
        QCOMPARE(error.text(), step + QStringLiteral(": ") + error.reason);
        QCOMPARE(entries(home.filePath(QStringLiteral("data"))), before);
        QCOMPARE(home.readFile(QStringLiteral("data/sub/old")), QByteArray("old"));
        // The failed write did not create the missing folder.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("missing"))));
        QVERIFY(!PrivateFile::writeAtomically(home.filePath(target), "new")); // no error wanted
    }

    // Files a user links elsewhere (kept with other settings) stay linked when asked.
    void symbolicLink_data()
    {
        QTest::addColumn<bool>("throughSymlink");
        QTest::newRow("replaces the link") << false;
        QTest::newRow("writes through the link") << true;
    }
    void symbolicLink()
    {
        QFETCH(bool, throughSymlink);
        TempHome home;
        const QString real = home.writeFile(QStringLiteral("elsewhere/real.json"), "old");
        const QString link = home.filePath(QStringLiteral("data/link.json"));
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(real, link));

        // Without throughSymlink, the rename replaces the link itself with a regular file and the
        // real file keeps "old". With it, the link stays and the real file gets the new content.
        QVERIFY(PrivateFile::writeAtomically(link, "new", nullptr, {.throughSymlink = throughSymlink}));
        QCOMPARE(QFileInfo(link).isSymLink(), throughSymlink);
        QCOMPARE(home.readFile(QStringLiteral("data/link.json")), QByteArray("new"));
        QCOMPARE(home.readFile(QStringLiteral("elsewhere/real.json")),
                 throughSymlink ? QByteArray("new") : "old");
        // No temporary is left beside the real file either, whichever way the write went.
        QCOMPARE(entries(home.filePath(QStringLiteral("elsewhere"))),
                 QStringList{QStringLiteral("real.json")});
    }

    // Through a link, only a regular file is written; anything else the link ends at stays as
    // it is, and where it leads to nothing no file is made.
    void throughALinkOnlyToARegularFile_data()
    {
        QTest::addColumn<QString>("victim");
        QTest::addColumn<bool>("written");
        QTest::newRow("FIFO") << QStringLiteral("fifo") << false;
        QTest::newRow("folder") << QStringLiteral("folder") << false;
        QTest::newRow("chain of links to a FIFO") << QStringLiteral("chain to fifo") << false;
        QTest::newRow("nothing yet") << QStringLiteral("nothing") << false;
        QTest::newRow("chain of links to nothing") << QStringLiteral("chain to nothing") << false;
        QTest::newRow("chain of links to a regular file") << QStringLiteral("chain to file") << true;
    }
    void throughALinkOnlyToARegularFile()
    {
        QFETCH(QString, victim);
        QFETCH(bool, written);
        TempHome home;
        const QString target = home.filePath(QStringLiteral("elsewhere/victim"));
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("elsewhere"))));
        // The FIFO rows make a FIFO, "folder" makes a folder and "chain to file" makes a regular
        // file. "nothing" and "chain to nothing" leave the victim absent.
        if (victim.endsWith(QLatin1String("fifo")))
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        else if (victim == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(target));
        else if (victim == QLatin1String("chain to file"))
            home.writeFile(QStringLiteral("elsewhere/victim"), "old");
        QString pointed = target;
        // In the chain rows the link points at hop, a relative link to victim, so two links have
        // to be followed to reach the end.
        if (victim.startsWith(QLatin1String("chain"))) {
            pointed = home.filePath(QStringLiteral("elsewhere/hop"));
            QVERIFY(QFile::link(QStringLiteral("victim"), pointed)); // relative, as users write them
        }
        const QString link = home.filePath(QStringLiteral("data/link.json"));
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(pointed, link));
        // A snapshot of the target's folder, to show a refused write adds nothing there.
        const QStringList before = entries(home.filePath(QStringLiteral("elsewhere")));

        PrivateFile::WriteError error;
        // The result must equal written, which is true only when the end of the chain is a regular
        // file.
        QCOMPARE(PrivateFile::writeAtomically(link, "new", &error, {.throughSymlink = true}), written);
        // In every row the link itself is left as a link.
        QVERIFY(QFileInfo(link).isSymLink());
        const QFileInfo after(target);
        if (written) {
            QCOMPARE(home.readFile(QStringLiteral("elsewhere/victim")), QByteArray("new"));
            QVERIFY(after.isFile());
        } else {
            // A refusal fails at step target, and its reason names the end the links lead to.
            QCOMPARE(error.step, QStringLiteral("target"));
            QVERIFY(error.reason.contains(target));
            if (victim.endsWith(QLatin1String("nothing")))
                QCOMPARE(error.reason,
                         QStringLiteral("%1 is a link to %2, which does not exist").arg(link, target));
            QCOMPARE(after.isDir(), victim == QLatin1String("folder"));
            QVERIFY(!after.isFile());
            // A refusal creates nothing, neither a file at the end nor a temporary beside the
            // link.
            QCOMPARE(entries(home.filePath(QStringLiteral("elsewhere"))), before);
            QCOMPARE(entries(home.filePath(QStringLiteral("data"))),
                     QStringList{QStringLiteral("link.json")});
        }
    }

    // The link a write would go through into a place that is not there: the file's own, or a
    // folder's above it; none where the path is there or only its end is missing.
    void linkToNothingOnTheWay_data()
    {
        // Link and target are the expected dangling link and where it points. Both are empty in
        // the rows where nothing should be reported.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("link");   // relative to the home; empty: none
        QTest::addColumn<QString>("target"); // relative to the home
        QTest::newRow("the file there") << "file" << QString() << QString();
        QTest::newRow("the file missing in a real folder") << "missing file" << QString() << QString();
        QTest::newRow("the folder missing too") << "missing folder" << QString() << QString();
        QTest::newRow("the file a link to a file") << "file link" << QString() << QString();
        QTest::newRow("the file a link to nothing") << "file dangling"
                                                    << "cfg/app/settings.json"
                                                    << "vol/settings.json";
        QTest::newRow("the file a chain of links to nothing") << "file chain"
                                                              << "cfg/app/settings.json"
                                                              << "vol/settings.json";
        QTest::newRow("the folder a link to nothing") << "folder dangling"
                                                      << "cfg/app"
                                                      << "vol/app";
        QTest::newRow("a folder above a link to nothing") << "parent dangling"
                                                          << "cfg"
                                                          << "vol/cfg";
        QTest::newRow("the folder a link to a folder, the file missing")
            << "folder link" << QString() << QString();
        // A loop of links is not reported as a link to nothing.
        QTest::newRow("a loop of links") << "loop" << QString() << QString();
    }
    void linkToNothingOnTheWay()
    {
        QFETCH(QString, layout);
        QFETCH(QString, link);
        QFETCH(QString, target);
        TempHome home;
        const QString path = home.filePath(QStringLiteral("cfg/app/settings.json"));
        // cfg/app is a real folder in every row except those where it is missing, is a link, or
        // lies under a linked cfg.
        if (layout != QLatin1String("missing folder") && layout != QLatin1String("parent dangling") &&
            layout != QLatin1String("folder dangling") && layout != QLatin1String("folder link"))
            QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("cfg/app"))));
        if (layout == QLatin1String("file"))
            home.writeFile(QStringLiteral("cfg/app/settings.json"), "{}");
        if (layout == QLatin1String("file link"))
            QVERIFY(QFile::link(home.writeFile(QStringLiteral("vol/settings.json"), "{}"), path));
        if (layout == QLatin1String("file dangling"))
            QVERIFY(QFile::link(home.filePath(QStringLiteral("vol/settings.json")), path));
        if (layout == QLatin1String("file chain")) {
            // settings.json points at the relative hop.json, which points at a missing file. The
            // expected report is the file's own path with the chain's final target, not the hop.
            QVERIFY(QFile::link(QStringLiteral("hop.json"), path)); // relative, as users write them
            QVERIFY(QFile::link(home.filePath(QStringLiteral("vol/settings.json")),
                                home.filePath(QStringLiteral("cfg/app/hop.json"))));
        }
        // cfg/app becomes a link to vol/app, and only the "folder link" row also creates vol/app.
        if (layout == QLatin1String("folder dangling") || layout == QLatin1String("folder link")) {
            QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("cfg"))));
            if (layout == QLatin1String("folder link"))
                QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("vol/app"))));
            QVERIFY(QFile::link(home.filePath(QStringLiteral("vol/app")),
                                home.filePath(QStringLiteral("cfg/app"))));
        }
        // Here cfg itself is a link to a missing vol/cfg, so the reported link is a folder above
        // the file.
        if (layout == QLatin1String("parent dangling"))
            QVERIFY(
                QFile::link(home.filePath(QStringLiteral("vol/cfg")), home.filePath(QStringLiteral("cfg"))));
        // settings.json and other.json point at each other, so the chain never ends.
        if (layout == QLatin1String("loop")) {
            QVERIFY(QFile::link(home.filePath(QStringLiteral("cfg/app/other.json")), path));
            QVERIFY(QFile::link(path, home.filePath(QStringLiteral("cfg/app/other.json"))));
        }

        // The expected values are relative to the home and are joined to it before comparing.
        const std::optional<PrivateFile::DanglingLink> found = PrivateFile::linkToNothing(path);
        QCOMPARE(found.has_value(), !link.isEmpty());
        if (found) {
            QCOMPARE(found->link, home.filePath(link));
            QCOMPARE(found->target, home.filePath(target));
        }
    }

    // Leftovers of a crash share one name pattern, so a later start can find and delete them.
    void temporaryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("temporary");
        // A leftover's name is a dot, the target's file name, the fixed marker shown, and a full
        // UUID in either letter case, with nothing after it.
        QTest::newRow("auth.json") << ".auth.json.kestrovane-0F8FAD5B-D9CB-469F-A165-70867728950E" << true;
        QTest::newRow("lower-case uuid")
            << ".claude.json.kestrovane-0f8fad5b-d9cb-469f-a165-70867728950e" << true;
        QTest::newRow("no leading dot")
            << "auth.json.kestrovane-0F8FAD5B-D9CB-469F-A165-70867728950E" << false;
        QTest::newRow("suffix after the uuid")
            << ".auth.json.kestrovane-0F8FAD5B-D9CB-469F-A165-70867728950E.bak" << false;
        QTest::newRow("short uuid") << ".auth.json.kestrovane-0F8FAD5B" << false;
        // A temporary written under another naming scheme does not match and is never taken for a
        // leftover.
        QTest::newRow("the tool's own temp") << ".claude.json.tmp.123.abc" << false;
        QTest::newRow("the file itself") << "auth.json" << false;
    }
    void temporaryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, temporary);
        QCOMPARE(PrivateFile::isTemporaryName(name), temporary);
    }

    void writesUnderTheTemporaryName()
    {
        TempHome home;
        const QString dir = home.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(dir));
        // A folder where the rename lands makes the write fail after the temporary file exists.
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/auth.json/x")));
        QVERIFY(!PrivateFile::writeAtomically(dir + QStringLiteral("/auth.json"), "new"));
        // Even after failing once the temporary existed, only the folder in the way is left in
        // data.
        QCOMPARE(entries(dir), QStringList{QStringLiteral("auth.json")});
        QVERIFY(PrivateFile::writeAtomically(dir + QStringLiteral("/other.json"), "new"));
        // The next write in the same folder adds only its target.
        QCOMPARE(entries(dir), (QStringList{QStringLiteral("auth.json"), QStringLiteral("other.json")}));
    }

    void removesOnlyStaleTemporaryFiles()
    {
        TempHome home;
        const QString dir = home.filePath(QStringLiteral("data"));
        const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
        // Two leftovers, one with an upper-case UUID and one with a lower-case UUID. Both match
        // the pattern and are regular files.
        home.writeFile(QStringLiteral("data/.auth.json.kestrovane-") + uuid, "login");
        home.writeFile(QStringLiteral("data/.defaults.json.kestrovane-") + uuid.toLower(), "prefs");
        home.writeFile(QStringLiteral("data/auth.json"), "live");
        // The marker followed by something that is not a UUID is not a leftover and stays.
        home.writeFile(QStringLiteral("data/.auth.json.kestrovane-keep"), "not ours");
        // A link named like a leftover is not ours to delete, nor what it points to.
        const QString victim = home.writeFile(QStringLiteral("victim/file"), "victim");
        QVERIFY(QFile::link(victim, dir + QStringLiteral("/.x.kestrovane-") + uuid));
        // A folder named like a leftover is kept too.
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/.y.kestrovane-") + uuid));

        // Only the two regular-file leftovers count. The link, the folder, the name without a UUID
        // and the live file all stay.
        QCOMPARE(PrivateFile::removeStaleTemporaries(dir), 2);
        QCOMPARE(entries(dir),
                 (QStringList{QStringLiteral(".auth.json.kestrovane-keep"),
                              QStringLiteral(".x.kestrovane-") + uuid,
                              QStringLiteral(".y.kestrovane-") + uuid, QStringLiteral("auth.json")}));
        // The file the look-alike link pointed to keeps its content.
        QCOMPARE(home.readFile(QStringLiteral("victim/file")), QByteArray("victim"));
        // A folder that does not exist removes nothing and returns 0.
        QCOMPARE(PrivateFile::removeStaleTemporaries(home.filePath(QStringLiteral("missing"))), 0);
    }
};

QTEST_GUILESS_MAIN(TestPrivateFile)
#include "TestPrivateFile.moc"
