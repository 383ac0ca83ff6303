/*
 * Checks that BoundedFile::read returns a file's bytes only when the path leads, directly or
 * through a link, to a regular file no larger than the 64-byte limit. Each data row names a kind
 * of path and the status expected for it. The test function builds that path in a throwaway home,
 * either directly or through makeHostile, and then reads it. Success must bring the exact bytes
 * and no error. Every failure must bring no bytes and an error text that names the path.
 */
#include "HostileFile.h"
#include "TempHome.h"
#include "platform/BoundedFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace vondrel;
using Status = BoundedFile::Result::Status;
using vondrel::test::makeHostile;
using vondrel::test::TempHome;

// Lets the Status enum be stored in a QTest data column and fetched back with QFETCH.
Q_DECLARE_METATYPE(Status)

class TestBoundedFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsOnlyWholeRegularFilesWithinTheLimit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("regular file") << "regular" << Status::ok << QByteArray("{\"a\":1}");
        QTest::newRow("empty file") << "empty" << Status::ok << QByteArray();
        // Sixty-four bytes equals the limit used by the test, so a file of exactly the limit must
        // still be accepted.
        QTest::newRow("exactly at the limit") << "at limit" << Status::ok << QByteArray(64, 'x');
        QTest::newRow("link to a regular file") << "link" << Status::ok << QByteArray("linked");
        QTest::newRow("nothing there") << "missing" << Status::missing << QByteArray();
        QTest::newRow("link to nothing") << "dangling" << Status::missing << QByteArray();
        QTest::newRow("FIFO nobody writes to") << "fifo" << Status::notRegular << QByteArray();
        QTest::newRow("link to an endless device") << "endless" << Status::notRegular << QByteArray();
        QTest::newRow("folder") << "folder" << Status::notRegular << QByteArray();
        // makeHostile is given limit + 1 as its size, so this file is 65 bytes, one past the
        // 64-byte limit.
        QTest::newRow("one byte over the limit") << "huge" << Status::tooLarge << QByteArray();
        QTest::newRow("no permission") << "unreadable" << Status::unreadable << QByteArray();
    }
    void readsOnlyWholeRegularFilesWithinTheLimit()
    {
        QFETCH(QString, kind);
        QFETCH(Status, status);
        QFETCH(QByteArray, bytes);
        constexpr qint64 limit = 64;
        TempHome home;
        const QString path = home.filePath(QStringLiteral("data/file.json"));
        // The three plain kinds write the row's bytes at the path itself, while "link" writes them
        // elsewhere and leaves only a link at the path.
        if (kind == QLatin1String("regular") || kind == QLatin1String("empty") ||
            kind == QLatin1String("at limit")) {
            home.writeFile(QStringLiteral("data/file.json"), bytes);
        } else if (kind == QLatin1String("link")) {
            const QString real = home.writeFile(QStringLiteral("elsewhere/real.json"), bytes);
            // Nothing has been written under "data" in the link case, so its folder must exist
            // before QFile::link can place the link there.
            QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("data"))));
            QVERIFY(QFile::link(real, path));
        } else if (kind != QLatin1String("missing")) {
            if (!makeHostile(path, kind, limit + 1))
                QSKIP("this kind of file cannot be made here");
        }

        test::WithoutPermissionOverride asAnyUser;
        const BoundedFile::Result r = BoundedFile::read(path, limit);
        QCOMPARE(r.status, status);
        // ok() must agree with the status: true for ok and false for each failing status.
        QCOMPARE(r.ok(), status == Status::ok);
        if (r.ok()) {
            QCOMPARE(r.bytes, bytes);
            QVERIFY(r.error.isEmpty());
        } else {
            QVERIFY(r.bytes.isEmpty());
            // QVERIFY2 prints the actual error text when it lacks the path.
            QVERIFY2(r.error.contains(path), qPrintable(r.error));
        }
    }
};

QTEST_GUILESS_MAIN(TestBoundedFile)
#include "TestBoundedFile.moc"
