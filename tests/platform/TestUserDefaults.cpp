#include "HostileFile.h"
#include "TempHome.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QDir>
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
        // The file is a link into a folder that is not there yet, so the write fails.
        const QString target = home.filePath(QStringLiteral("elsewhere/defaults.json"));
        QVERIFY(QDir().mkpath(QFileInfo(Paths::defaultsFile()).absolutePath()));
        QVERIFY(QFile::link(target, Paths::defaultsFile()));
        UserDefaults d(Paths::defaultsFile());
        QVERIFY(d.loadProblem().isEmpty());
        QSignalSpy failures(&d, &UserDefaults::saveFailed);

        d.setValue(QStringLiteral("a"), 1);
        QVERIFY(!d.lastSaveSucceeded());
        QCOMPARE(d.successfulSaves(), quint64(0));
        QCOMPARE(failures.count(), 1);
        QVERIFY(failures.at(0).at(0).toString().startsWith(QStringLiteral("create: ")));
        QCOMPARE(d.lastSaveError(), failures.at(0).at(0).toString());
        QVERIFY(home.logText().contains("[ERROR]"));
        QVERIFY(home.logText().contains("Could not save " + QFile::encodeName(Paths::defaultsFile())));

        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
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
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("saved");
        QTest::newRow("a file appeared where none was") << "appeared" << false;
        QTest::newRow("the file replaced") << "replaced" << false;
        QTest::newRow("the file beside replaced") << "beside replaced" << false;
        QTest::newRow("the file beside appeared") << "beside appeared" << false;
        QTest::newRow("the file removed") << "removed" << true;
        QTest::newRow("the same bytes written anew") << "rewritten alike" << true;
    }
    void aSaveGoesOnlyOverTheFileThisRunWrote()
    {
        QFETCH(QString, change);
        QFETCH(bool, saved);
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
        QCOMPARE(d.stop(), UserDefaults::Stop::fileReplaced);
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
