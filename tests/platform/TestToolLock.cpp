/*
 * Checks the two lock kinds. FolderLock holds a lock by creating a folder; a folder whose time is
 * old enough is taken over when it can be removed, and otherwise the writer gives up after its
 * patience. FileLock holds a lock on a file made with a given mode, and the file stays after
 * release. Each lock is held for the life of its object, and scopes in the tests mark when it is
 * released.
 */
#include "TempHome.h"
#include "platform/ToolLock.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <utime.h>

using namespace vondrel;
using namespace std::chrono_literals;
using vondrel::test::TempHome;

class TestToolLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folderLockIsTakenAndGiven()
    {
        TempHome home;
        const QString path = home.filePath(QStringLiteral(".claude.json.lock"));
        {
            const FolderLock lock(path);
            QVERIFY(lock.held());
            // Holding the lock means the path exists as a folder.
            QVERIFY(QFileInfo(path).isDir());
            // Another writer waits its patience out and goes on without the lock, as the tool does.
            const FolderLock second(path, 50ms);
            // 50 ms of patience passes and the second object reports not held, without removing
            // the first holder's folder.
            QVERIFY(!second.held());
            QVERIFY(QFileInfo(path).isDir());
        }
        // Leaving the scope releases the lock and removes the folder.
        QVERIFY(!QFileInfo::exists(path));
    }

    void staleFolderLockIsTakenOver()
    {
        TempHome home;
        const QString path = home.filePath(QStringLiteral(".storage-write.lock"));
        QVERIFY(QDir().mkpath(path));
        // Access and modification times set 60 seconds in the past make the folder count as stale.
        const struct utimbuf old {
            time(nullptr) - 60, time(nullptr) - 60
        };
        QCOMPARE(::utime(QFile::encodeName(path).constData(), &old), 0);
        {
            // A patience of 0 ms still takes it, so taking over a stale lock needs no waiting.
            const FolderLock lock(path, 0ms);
            QVERIFY(lock.held());
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    // A stale lock that is no empty folder cannot be removed: the writer waits its patience
    // out and goes on, it never spins.
    void unremovableStaleLockEndsAfterPatience_data()
    {
        QTest::addColumn<bool>("asFolder");
        QTest::newRow("folder with a file") << true;
        QTest::newRow("regular file") << false;
    }
    void unremovableStaleLockEndsAfterPatience()
    {
        QFETCH(bool, asFolder);
        TempHome home;
        const QString path = home.filePath(QStringLiteral(".claude.json.lock"));
        if (asFolder) {
            QVERIFY(QDir().mkpath(path));
            home.writeFile(QStringLiteral(".claude.json.lock/inside"), "x");
        } else {
            home.writeFile(QStringLiteral(".claude.json.lock"), "x");
        }
        const struct utimbuf old {
            time(nullptr) - 60, time(nullptr) - 60
        };
        QCOMPARE(::utime(QFile::encodeName(path).constData(), &old), 0);
        // The lock is taken on another thread, so a lock that never gives up ends the test after
        // 10 seconds through qFatal instead of hanging it.
        auto taking = std::async(std::launch::async, [path] { return FolderLock(path, 50ms).held(); });
        if (taking.wait_for(10s) != std::future_status::ready)
            qFatal("the lock never gave up");
        QVERIFY(!taking.get());
        // The stale lock is left in place, since it could not be removed.
        QVERIFY(QFileInfo::exists(path));
    }

    void fileLockExcludesOthersUntilReleased()
    {
        TempHome home;
        const QString path = home.filePath(QStringLiteral("auth.lock"));
        {
            // Created with mode 0644, so others may read the lock file.
            const FileLock first(path, 0644, 0ms);
            QVERIFY(first.held());
            QCOMPARE(QFileInfo(path).permissions() & QFile::ReadOther, QFile::ReadOther);
            // A second lock on the same path fails after 30 ms while the first is held. Its 0600
            // mode does not change the existing file.
            const FileLock second(path, 0600, 30ms);
            QVERIFY(!second.held());
        }
        // After release the same path can be locked again at once.
        const FileLock again(path, 0600, 0ms);
        QVERIFY(again.held());
        QVERIFY(QFileInfo::exists(path)); // never deleted, as the tool's own
    }
};

QTEST_GUILESS_MAIN(TestToolLock)
#include "TestToolLock.moc"
