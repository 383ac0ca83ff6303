#include "HostileFile.h"
#include "TempHome.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace vondrel;

class TestUserDefaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesKeepTheirKindAcrossASave()
    {
        test::TempHome home;
        {
            UserDefaults d(Paths::defaultsFile());
            d.setValue(QStringLiteral("refreshInterval"), 300);
            d.setValue(QStringLiteral("showFullEmail"), true);
            d.setValue(QStringLiteral("appLanguage"), QStringLiteral("de"));
            d.setValue(QStringLiteral("com.kestrovane.accounts"), QJsonArray{1, 2});
        }
        UserDefaults d(Paths::defaultsFile());
        QCOMPARE(d.integer(QStringLiteral("refreshInterval"), 0), 300);
        QVERIFY(d.value(QStringLiteral("showFullEmail")).isBool());
        QCOMPARE(d.string(QStringLiteral("appLanguage")), QStringLiteral("de"));
        QCOMPARE(d.value(QStringLiteral("com.kestrovane.accounts")).toArray().size(), 2);
        // A value of another kind is not silently converted.
        QCOMPARE(d.boolean(QStringLiteral("refreshInterval"), false), false);
        QCOMPARE(d.string(QStringLiteral("refreshInterval"), QStringLiteral("x")), QStringLiteral("x"));
        QCOMPARE(QFile(Paths::defaultsFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    void changedIsEmittedOnRealChangesOnly()
    {
        test::TempHome home;
        UserDefaults d(Paths::defaultsFile());
        QSignalSpy spy(&d, &UserDefaults::changed);
        d.setValue(QStringLiteral("k"), 1);
        d.setValue(QStringLiteral("k"), 1);
        d.remove(QStringLiteral("k"));
        d.remove(QStringLiteral("k"));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("k"));
        QVERIFY(!d.contains(QStringLiteral("k")));
    }

    void corruptFileIsKeptAside()
    {
        test::TempHome home;
        home.writeFile(QStringLiteral(".config/Kestrovane/defaults.json"), "{ not json");
        UserDefaults d(Paths::defaultsFile());
        QVERIFY(!d.loadProblem().isEmpty());
        QVERIFY(!d.contains(QStringLiteral("anything")));
        d.setValue(QStringLiteral("a"), 1);
        const QStringList aside = QDir(QFileInfo(Paths::defaultsFile()).absolutePath())
                                      .entryList({QStringLiteral("defaults.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(home.readFile(QStringLiteral(".config/Kestrovane/") + aside.first()),
                 QByteArray("{ not json"));
        const QString asidePath = QFileInfo(Paths::defaultsFile()).absoluteDir().filePath(aside.first());
        QCOMPARE(d.movedAsidePath(), asidePath);
        QVERIFY(d.loadProblem().endsWith(QStringLiteral("moved to ") + asidePath));
    }

    // A file moved aside at an earlier start is found beside the file by every later one,
    // until it is removed; a file of another name, or another document's, is not.
    void filesMovedAsideAreFoundUntilRemoved()
    {
        test::TempHome home;
        const QString path = Paths::defaultsFile();
        QCOMPARE(UserDefaults(path).movedAsideFiles(), QStringList()); // no folder yet
        home.writeFile(QStringLiteral(".config/Kestrovane/defaults.json"), "{ not json");
        QString aside;
        {
            UserDefaults d(path);
            aside = d.movedAsidePath();
            QCOMPARE(d.movedAsideFiles(), QStringList{aside});
            d.setValue(QStringLiteral("a"), 1);
        }
        home.writeFile(QStringLiteral(".config/Kestrovane/other.json.corrupt-20260101000000"), "x");
        home.writeFile(QStringLiteral(".config/Kestrovane/defaults.json.bak"), "x");
        UserDefaults later(path);
        QVERIFY(later.loadProblem().isEmpty());
        QVERIFY(later.movedAsidePath().isEmpty());
        QCOMPARE(later.movedAsideFiles(), QStringList{aside});
        QVERIFY(QFile::remove(aside));
        QCOMPARE(later.movedAsideFiles(), QStringList());
    }

    // A folder that cannot be listed may hold a file moved aside: none is ruled out.
    void anUnlistableFolderRulesNothingOut()
    {
        test::TempHome home;
        const QString path = home.writeFile(QStringLiteral("cfg/defaults.json"), "{}");
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner));
        const auto restore = qScopeGuard(
            [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        test::WithoutPermissionOverride asAnyUser;
        UserDefaults d(path);
        QVERIFY(d.loadProblem().isEmpty());
        QCOMPARE(d.movedAsideFiles(), std::nullopt);
    }

    // Every corrupt load keeps its own copy, even several in one second.
    void eachCorruptFileKeepsItsOwnCopy()
    {
        test::TempHome home;
        const QList<QByteArray> bodies{"{ first", "[\"second\"]", "third"};
        for (const QByteArray& body : bodies) {
            home.writeFile(QStringLiteral(".config/Kestrovane/defaults.json"), body);
            UserDefaults d(Paths::defaultsFile());
            QVERIFY(d.loadProblem().contains(QStringLiteral("moved to")));
            QVERIFY(!d.savesSuspended());
        }
        const QDir dir(QFileInfo(Paths::defaultsFile()).absolutePath());
        const QStringList aside = dir.entryList({QStringLiteral("defaults.json.corrupt-*")});
        QCOMPARE(aside.size(), bodies.size());
        QList<QByteArray> kept;
        for (const QString& name : aside)
            kept.append(home.readFile(QStringLiteral(".config/Kestrovane/") + name));
        std::sort(kept.begin(), kept.end());
        QList<QByteArray> expected = bodies;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(kept, expected);
    }

    // A corrupt file that cannot be moved aside (here: its aside name would be too long for
    // the file system) is never saved over; values live in memory for the run.
    void corruptFileThatCannotMoveIsNotOverwritten()
    {
        test::TempHome home;
        const QString name = QString(240, QLatin1Char('d')) + QStringLiteral(".json");
        const QString path = home.writeFile(QStringLiteral("cfg/") + name, "{ not json");
        test::WithoutPermissionOverride asAnyUser;
        UserDefaults d(path);
        QVERIFY(d.savesSuspended());
        QVERIFY(d.loadProblem().contains(QStringLiteral("could not be moved aside")));
        QVERIFY(d.readProblem().startsWith(path));
        d.setValue(QStringLiteral("a"), 1);
        QCOMPARE(d.integer(QStringLiteral("a"), 0), 1);
        QVERIFY(!d.lastSaveSucceeded());
        QCOMPARE(home.readFile(QStringLiteral("cfg/") + name), QByteArray("{ not json"));
        QCOMPARE(QDir(home.filePath(QStringLiteral("cfg"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void missingFolderIsCreated()
    {
        test::TempHome home;
        UserDefaults d(Paths::defaultsFile());
        QVERIFY(d.loadProblem().isEmpty());
        d.setValue(QStringLiteral("a"), QStringLiteral("b"));
        QVERIFY(d.lastSaveSucceeded());
        QVERIFY(QFile::exists(Paths::defaultsFile()));
    }

    // A file that cannot be read is not corrupt: it stays as it is, nothing is saved over it,
    // and the values of this run live in memory.
    void unreadableFileStaysAndSavesAreSuspended_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : test::hostileKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void unreadableFileStaysAndSavesAreSuspended()
    {
        QFETCH(QString, kind);
        test::TempHome home;
        const QString path = Paths::defaultsFile();
        if (!test::makeHostile(path, kind, BoundedFile::Limit::defaults + 1))
            QSKIP("this kind of file cannot be made here");
        const QFileInfo before(path);
        const QDir dir = before.absoluteDir();
        const QStringList entriesBefore =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

        test::WithoutPermissionOverride asAnyUser;
        UserDefaults d(path);
        QVERIFY(d.savesSuspended());
        QVERIFY2(d.readProblem().contains(path), qPrintable(d.readProblem()));
        QVERIFY(!d.loadProblem().contains(QStringLiteral("moved to")));
        QSignalSpy failures(&d, &UserDefaults::saveFailed);
        d.setValue(QStringLiteral("a"), 1);
        QCOMPARE(d.integer(QStringLiteral("a"), 0), 1);
        QVERIFY(!d.lastSaveSucceeded());
        QCOMPARE(failures.count(), 0);

        const QFileInfo after(path);
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 entriesBefore);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.size(), before.size());
    }

    // A failed save says why in the log and by a signal, and the next change saves every
    // value again.
    void failedSaveIsReportedAndRetried()
    {
        test::TempHome home;
        // The file is a link into a folder that goes away under the run (a volume unmounted),
        // so the write fails: no file is made where the link leads to nothing.
        const QString target = home.writeFile(QStringLiteral("elsewhere/defaults.json"), "{}");
        const QString folder = QFileInfo(target).absolutePath();
        QVERIFY(QDir().mkpath(QFileInfo(Paths::defaultsFile()).absolutePath()));
        QVERIFY(QFile::link(target, Paths::defaultsFile()));
        UserDefaults d(Paths::defaultsFile());
        QVERIFY(d.loadProblem().isEmpty());
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".away")));
        QSignalSpy failures(&d, &UserDefaults::saveFailed);

        d.setValue(QStringLiteral("a"), 1);
        QVERIFY(!d.lastSaveSucceeded());
        QVERIFY(!d.savesSuspended());
        QCOMPARE(d.successfulSaves(), quint64(0));
        QCOMPARE(failures.count(), 1);
        QCOMPARE(
            failures.at(0).at(0).toString(),
            QStringLiteral("%1 is a link to %2, which does not exist").arg(Paths::defaultsFile(), target));
        QCOMPARE(d.lastSaveError(), failures.at(0).at(0).toString());
        QVERIFY(home.logText().contains("[ERROR]"));
        QVERIFY(home.logText().contains("Could not save " + QFile::encodeName(Paths::defaultsFile())));
        QVERIFY(!QFileInfo::exists(folder));

        QVERIFY(QDir().rename(folder + QStringLiteral(".away"), folder));
        QSignalSpy changes(&d, &UserDefaults::changed);
        d.setValue(QStringLiteral("a"), 1); // the same value: saved again all the same
        QCOMPARE(changes.count(), 0);
        QVERIFY(d.lastSaveSucceeded());
        QCOMPARE(d.successfulSaves(), quint64(1));
        QVERIFY(d.lastSaveError().isEmpty());
        QCOMPARE(failures.count(), 1);
        QVERIFY(QFileInfo(Paths::defaultsFile()).isSymLink());
        QCOMPARE(UserDefaults(Paths::defaultsFile()).integer(QStringLiteral("a"), 0), 1);
    }

    // A save goes only over the file this run read or last wrote, and the file kept beside it
    // alike: one that appeared after the start found none, or one changed behind the run,
    // stays as it is; the run stops saving and says so once, naming the file. One removed
    // meanwhile, or written again with the same bytes, holds nothing to lose.
    void aSaveGoesOnlyOverTheFileThisRunWrote_data()
    {
        using Stop = UserDefaults::Stop;
        QTest::addColumn<QString>("change");
        QTest::addColumn<Stop>("stop"); // none: saved
        QTest::newRow("a file appeared where none was") << "appeared" << Stop::fileAppeared;
        QTest::newRow("the file replaced") << "replaced" << Stop::fileReplaced;
        QTest::newRow("the file beside replaced") << "beside replaced" << Stop::fileReplaced;
        QTest::newRow("the file beside appeared") << "beside appeared" << Stop::fileAppeared;
        QTest::newRow("the file removed") << "removed" << Stop::none;
        QTest::newRow("the same bytes written anew") << "rewritten alike" << Stop::none;
    }
    void aSaveGoesOnlyOverTheFileThisRunWrote()
    {
        QFETCH(QString, change);
        QFETCH(UserDefaults::Stop, stop);
        const bool saved = stop == UserDefaults::Stop::none;
        test::TempHome home;
        const QString path = Paths::defaultsFile();
        const QString beside = QFileInfo(path).absoluteDir().filePath(QStringLiteral("beside.json"));
        const auto put = [](const QString& file, const QByteArray& bytes) {
            QFile::remove(file);
            QFile out(file);
            return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        };
        UserDefaults d(path);
        // Beside each save: how many it followed.
        const auto written = std::make_shared<int>(0);
        d.keepBeside({QStringLiteral("beside.json"), std::nullopt, false, [written] {
                          return QByteArray::number(++*written);
                      }});
        if (change != "appeared" && change != "beside appeared") {
            d.setValue(QStringLiteral("a"), 1);
            QVERIFY(d.lastSaveSucceeded());
            QCOMPARE(home.readFile(QDir(home.path()).relativeFilePath(beside)), QByteArray("1"));
        }
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray theirs = "{\"com.kestrovane.accounts\": [1, 2, 3], \"refreshInterval\": 120}";
        QString held = path;
        if (change == "appeared" || change == "replaced") {
            QVERIFY(put(path, theirs));
        } else if (change == "beside replaced" || change == "beside appeared") {
            QVERIFY(put(beside, "7"));
            held = beside;
        } else if (change == "removed") {
            QVERIFY(QFile::remove(path));
        } else {
            const QByteArray ours = home.readFile(QDir(home.path()).relativeFilePath(path));
            QVERIFY(put(path, ours));
        }
        const QByteArray before =
            QFile::exists(held) ? home.readFile(QDir(home.path()).relativeFilePath(held)) : QByteArray();
        QSignalSpy failures(&d, &UserDefaults::saveFailed);
        d.setValue(QStringLiteral("b"), 2);
        QCOMPARE(d.integer(QStringLiteral("b"), 0), 2);
        if (saved) {
            QVERIFY(d.lastSaveSucceeded());
            QCOMPARE(d.stop(), UserDefaults::Stop::none);
            QCOMPARE(UserDefaults(path).integer(QStringLiteral("b"), 0), 2);
            QCOMPARE(home.readFile(QDir(home.path()).relativeFilePath(beside)), QByteArray::number(*written));
            QVERIFY(*written >= 2);
            return;
        }
        QCOMPARE(d.stop(), stop);
        QCOMPARE(d.stoppedOver(), held);
        QVERIFY(d.savesSuspended());
        QCOMPARE(failures.count(), 1);
        QVERIFY2(failures.at(0).at(0).toString().contains(held), qPrintable(failures.at(0).at(0).toString()));
        QCOMPARE(home.readFile(QDir(home.path()).relativeFilePath(held)), before);
        if (held == path)
            QCOMPARE(before, theirs);
        // Said once; later changes live in memory only.
        d.setValue(QStringLiteral("c"), 3);
        d.setValueWithNextSave(QStringLiteral("d"), 4);
        QCOMPARE(failures.count(), 1);
        QCOMPARE(d.integer(QStringLiteral("c"), 0), 3);
        QCOMPARE(home.readFile(QDir(home.path()).relativeFilePath(held)), before);
    }

    // A file this run read or wrote that cannot be read when the next save comes (a FIFO, a
    // folder, a device, one too large, one it may not read put in its place) may hold what it
    // cannot see: nothing is written over it, nor over the file beside, and saves stop.
    void aFileUnreadableAtSaveTimeIsNotWrittenOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("beside");
        for (const QString& kind : test::hostileKinds()) {
            QTest::addRow("the file, %s", qPrintable(kind)) << kind << false;
            QTest::addRow("the file beside, %s", qPrintable(kind)) << kind << true;
        }
    }
    void aFileUnreadableAtSaveTimeIsNotWrittenOver()
    {
        QFETCH(QString, kind);
        QFETCH(bool, beside);
        test::TempHome home;
        const QString path = Paths::defaultsFile();
        const QDir dir = QFileInfo(path).absoluteDir();
        const QString besidePath = dir.filePath(QStringLiteral("beside.json"));
        UserDefaults d(path);
        d.keepBeside({QStringLiteral("beside.json"), std::nullopt, false, [] {
                          return QByteArrayLiteral("beside");
                      }});
        d.setValue(QStringLiteral("a"), 1);
        QVERIFY(d.lastSaveSucceeded());
        const QString held = beside ? besidePath : path;
        if (!test::makeHostile(held, kind, BoundedFile::Limit::defaults + 1))
            QSKIP("this kind of file cannot be made here");
        const QFileInfo before(held);
        const QStringList entriesBefore =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QByteArray otherBefore =
            home.readFile(QDir(home.path()).relativeFilePath(beside ? path : besidePath));

        test::WithoutPermissionOverride asAnyUser;
        QSignalSpy failures(&d, &UserDefaults::saveFailed);
        d.setValue(QStringLiteral("b"), 2);
        QCOMPARE(d.integer(QStringLiteral("b"), 0), 2);
        QVERIFY(!d.lastSaveSucceeded());
        QCOMPARE(d.stop(), UserDefaults::Stop::fileReplaced);
        QCOMPARE(d.stoppedOver(), held);
        QCOMPARE(failures.count(), 1);
        QVERIFY2(failures.at(0).at(0).toString().contains(held), qPrintable(failures.at(0).at(0).toString()));

        const QFileInfo after(held);
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 entriesBefore);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isFile(), before.isFile());
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.permissions(), before.permissions());
        QCOMPARE(home.readFile(QDir(home.path()).relativeFilePath(beside ? path : besidePath)), otherBefore);
    }

    // Settings kept through a link to a place that is not there yet (a synced folder, a volume
    // not mounted): the load says so, naming the link and where it leads, no file is made
    // there, nothing else is written, and the values live in memory for the run.
    void aLinkToNothingMakesNoFile_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("link");   // relative to the settings folder's parent
        QTest::addColumn<QString>("target"); // relative to the home
        QTest::newRow("the file a link to nothing") << "file"
                                                    << "Kestrovane/defaults.json"
                                                    << "Sync/defaults.json";
        QTest::newRow("the file a link into a folder that is there") << "file in folder"
                                                                     << "Kestrovane/defaults.json"
                                                                     << "Sync/defaults.json";
        QTest::newRow("the folder a link to nothing") << "folder"
                                                      << "Kestrovane"
                                                      << "Sync/Kestrovane";
        QTest::newRow("the file beside a link to nothing") << "beside"
                                                           << "Kestrovane/beside.json"
                                                           << "Sync/beside.json";
    }
    void aLinkToNothingMakesNoFile()
    {
        QFETCH(QString, layout);
        QFETCH(QString, link);
        QFETCH(QString, target);
        test::TempHome home;
        const QString path = Paths::defaultsFile();
        const QString parent = QFileInfo(QFileInfo(path).absolutePath()).absolutePath();
        const QString linkPath = QDir(parent).filePath(link);
        const QString targetPath = home.filePath(target);
        QVERIFY(QDir().mkpath(parent));
        if (layout != QLatin1String("folder"))
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (layout == QLatin1String("file in folder"))
            QVERIFY(QDir().mkpath(QFileInfo(targetPath).absolutePath()));
        if (layout == QLatin1String("beside"))
            home.writeFile(QDir(home.path()).relativeFilePath(path), "{\"a\": 1}");
        QVERIFY(QFile::link(targetPath, linkPath));
        // The settings' side of the home and where the link leads (the log is elsewhere).
        const auto listing = [&home, &parent] {
            QStringList all;
            for (const QString& root : {parent, home.filePath(QStringLiteral("Sync"))}) {
                QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
                while (it.hasNext())
                    all.append(it.next());
            }
            all.sort();
            return all;
        };
        const QStringList before = listing();

        UserDefaults d(path);
        QSignalSpy failures(&d, &UserDefaults::saveFailed);
        d.keepBeside({QStringLiteral("beside.json"), std::nullopt, false, [] {
                          return QByteArrayLiteral("beside");
                      }});
        QVERIFY(d.savesSuspended());
        QCOMPARE(d.foundNoFile(), layout != QLatin1String("beside"));
        const std::optional<PrivateFile::DanglingLink> dangling = d.danglingLink();
        QVERIFY(dangling);
        QCOMPARE(dangling->link, linkPath);
        QCOMPARE(dangling->target, targetPath);
        QVERIFY2(d.readProblem().contains(linkPath) && d.readProblem().contains(targetPath),
                 qPrintable(d.readProblem()));
        // Found at the load, before anything was asked of it, it is told by the start; found for
        // the file beside, by a signal.
        QCOMPARE(failures.count(), layout == QLatin1String("beside") ? 1 : 0);
        if (layout != QLatin1String("beside"))
            QVERIFY2(d.loadProblem().contains(linkPath), qPrintable(d.loadProblem()));

        d.setValue(QStringLiteral("b"), 2);
        d.setValueWithNextSave(QStringLiteral("c"), 3);
        QCOMPARE(d.writeBeside(), false);
        QCOMPARE(d.integer(QStringLiteral("b"), 0), 2);
        QCOMPARE(d.integer(QStringLiteral("c"), 0), 3);
        QVERIFY(!d.lastSaveSucceeded());
        QCOMPARE(listing(), before);
        QVERIFY(QFileInfo(linkPath).isSymLink());
        QVERIFY(!QFileInfo::exists(targetPath));
    }

    // Another run taking the settings stops the saves of this one, said once.
    void savesStopWhenAnotherRunTakesTheSettings()
    {
        test::TempHome home;
        UserDefaults d(Paths::defaultsFile());
        d.setValue(QStringLiteral("a"), 1);
        QSignalSpy failures(&d, &UserDefaults::saveFailed);
        d.stopSaves(UserDefaults::Stop::otherInstance, d.path());
        d.stopSaves(UserDefaults::Stop::fileReplaced, d.path());
        QCOMPARE(failures.count(), 1);
        QCOMPARE(d.stop(), UserDefaults::Stop::otherInstance);
        d.setValue(QStringLiteral("a"), 2);
        QCOMPARE(UserDefaults(Paths::defaultsFile()).integer(QStringLiteral("a"), 0), 1);
        QCOMPARE(d.integer(QStringLiteral("a"), 0), 2);
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "TestUserDefaults.moc"
