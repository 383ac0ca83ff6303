/*
 * Checks ProcessTable against a fake proc folder built in a temporary home, and against the live
 * system. Terminal numbers are checked for their names. Listings of the fake folder are sorted
 * before comparing, so folder order does not matter. The live test starts `/bin/sleep` children
 * and, where `/bin/ps` exists, compares one listing line with what ps prints for the same process.
 */
#include "FakeProcFolder.h"
#include "ProcessListed.h"
#include "TempHome.h"
#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

QStringList sortedLines(const QString& listing)
{
    // Empty pieces are dropped, so a trailing newline or an empty listing adds no blank entry.
    QStringList lines = listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

} // namespace

class TestProcessTable : public QObject {
    Q_OBJECT

private slots:
    void terminalNames_data()
    {
        QTest::addColumn<quint32>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << 0u << "?";
        // The major number sits in bits 8 to 15, the low minor bits in 0 to 7, and the high minor
        // bits from bit 20. So `16u << 20` adds 16 × 256 to the minor: 4096 here.
        QTest::newRow("pts/0") << (136u << 8) << "pts/0";
        // Major 137 continues the pts range after 136, so minor 44 maps to 256 + 44 = 300.
        QTest::newRow("pts/300: the next major") << ((137u << 8) | 44u) << "pts/300";
        QTest::newRow("pts/4096: minor above 255") << ((136u << 8) | (16u << 20)) << "pts/4096";
        QTest::newRow("console") << ((4u << 8) | 1u) << "tty1";
        QTest::newRow("serial") << ((4u << 8) | 64u) << "ttyS0";
    }
    void terminalNames()
    {
        QFETCH(quint32, number);
        QFETCH(QString, name);
        QCOMPARE(ProcessTable::terminalName(number), name);
    }

    void readsAProcFolder()
    {
        TempHome home;
        FakeProcFolder proc(home.filePath("proc"));
        // The byte counts include the embedded NULs. Arguments are joined with single spaces,
        // giving "/sbin/init splash".
        proc.addProcess(1, QByteArray("/sbin/init\0splash\0", 18));
        proc.addProcess(4242, QByteArray("/usr/bin/codex\0--full-auto\0", 27), (136u << 8) | 3u);
        // A name with blanks and parentheses does not shift the fields that follow it.
        proc.addProcess(77, QByteArray("agy\0chat", 8), (136u << 8) | 1u, "a) (b c");
        // An argument holding a line break stays on its process's line.
        proc.addProcess(88, QByteArray("sh\0-c\0echo 1\necho 2\0", 21));
        // 15 bytes, because ü takes two bytes in UTF-8 and no NUL ends the line. The expected line
        // shows it is decoded as UTF-8.
        proc.addProcess(99, QByteArray("/opt/Grüne/app", 15));
        proc.addProcess(2, QByteArray()); // a kernel thread: no command line
        // "self" is not a number, so the copy of pid 1's command line placed here must not appear
        // as a process.
        QDir().mkpath(proc.path() + "/self");
        QFile::copy(proc.path() + "/1/cmdline", proc.path() + "/self/cmdline");
        // Gone between its command line and its stat: not listed with a guessed terminal.
        proc.addProcess(500, QByteArray("vim\0", 4));
        // With its stat gone, pid 500 is left out of listing() but still appears in commandLines()
        // as "vim", so commandLines needs no stat.
        QFile::remove(proc.path() + "/500/stat");

        QCOMPARE(sortedLines(ProcessTable::listing(proc.path()).value_or("<none>")),
                 (QStringList{"1 ? /sbin/init splash", "4242 pts/3 /usr/bin/codex --full-auto",
                              "77 pts/1 agy chat", "88 ? sh -c echo 1?echo 2",
                              QString::fromUtf8("99 ? /opt/Grüne/app")}));
        // Only command lines are listed here, without pid or terminal, and the newline inside an
        // argument still becomes '?'.
        QCOMPARE(sortedLines(ProcessTable::commandLines(proc.path()).value_or("<none>")),
                 (QStringList{"/opt/Grüne/app", "/sbin/init splash", "/usr/bin/codex --full-auto", "agy chat",
                              "sh -c echo 1?echo 2", "vim"}));
    }

    void unreadableFolderGivesNothing()
    {
        TempHome home;
        // A folder that does not exist gives no value at all.
        QVERIFY(!ProcessTable::listing(home.filePath("no/proc")).has_value());
        QVERIFY(!ProcessTable::commandLines(home.filePath("no/proc")).has_value());
        FakeProcFolder empty(home.filePath("proc"));
        // An existing but empty folder gives an empty string, not an empty optional.
        QCOMPARE(ProcessTable::listing(empty.path()), std::optional<QString>(QString()));
    }

    // The real table lists this test's own child as ps does.
    void listsAChildAsPsDoes()
    {
        QProcess child;
        // The extra argument "17" makes the child's command line unlikely to match any other
        // process's.
        child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("300"), QStringLiteral("17")});
        QVERIFY(child.waitForStarted());
        QVERIFY(waitUntilListed(child.processId(), QStringLiteral("/bin/sleep")));
        const QString pid = QString::number(child.processId());
        const std::optional<QString> listing = ProcessTable::listing();
        // The child is killed before any check, so a failing QVERIFY, which returns at once,
        // cannot leave it running.
        child.kill();
        child.waitForFinished();
        QVERIFY(listing.has_value());
        QString line;
        for (const QString& l : listing->split(QLatin1Char('\n'))) {
            if (l.startsWith(pid + QLatin1Char(' ')))
                line = l;
        }
        // The pid prefix with its trailing space keeps pid 12 from matching a line for pid 123.
        QVERIFY2(line.endsWith(QStringLiteral(" /bin/sleep 300 17")), qPrintable(line));
        // The test's own process must be listed as well.
        QVERIFY(listing->contains(QString::number(QCoreApplication::applicationPid()) + QLatin1Char(' ')));
        // Without ps the comparison below is skipped, and the test still passes.
        if (!QFile::exists(QStringLiteral("/bin/ps")))
            return;
        // Compared with what ps says of the same process, while it still runs.
        QProcess again;
        again.start(QStringLiteral("/bin/sleep"), {QStringLiteral("300"), QStringLiteral("18")});
        QVERIFY(again.waitForStarted());
        QVERIFY(waitUntilListed(again.processId(), QStringLiteral("/bin/sleep")));
        const QString againPid = QString::number(again.processId());
        // The listing is taken while the second child still runs, before ps is asked about it.
        const std::optional<QString> fresh = ProcessTable::listing();
        QProcess ps;
        // The trailing '=' on each ps field suppresses the header line.
        ps.start(QStringLiteral("/bin/ps"), {QStringLiteral("-o"), QStringLiteral("pid=,tty=,command="),
                                             QStringLiteral("-p"), againPid});
        QVERIFY(ps.waitForFinished());
        again.kill();
        again.waitForFinished();
        // simplified() collapses ps's column padding into single spaces, the form listing()
        // writes.
        const QString expected = QString::fromUtf8(ps.readAllStandardOutput()).simplified();
        QVERIFY(!expected.isEmpty());
        QVERIFY2(sortedLines(fresh.value_or(QString())).contains(expected), qPrintable(expected));
    }
};

QTEST_GUILESS_MAIN(TestProcessTable)
#include "TestProcessTable.moc"
