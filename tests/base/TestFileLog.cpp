/*
 * Exercises FileLog through its static info, warn, debug and error calls, each test under a fresh
 * test::TempHome so that the log lands in that home's Paths::logsDir(). Every test calls
 * FileLog::flush() before it reads the file back with readAll. The file opens with a launch
 * banner, followed by one "[time] [LEVEL] [category] message" line per call. The tests check that
 * format, the message cap, folder and file modes, rotation into numbered generations and call
 * order. They also check that a blocked or non-regular log path drops lines without creating or
 * replacing anything.
 */
#include "TempHome.h"
#include "base/FileLog.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>

using namespace vondrel;

namespace {

// Returns an empty array when the file cannot be opened, so a missing log reads as empty text
// rather than failing inside the helper.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the current log's path, or the path of an older generation when a suffix such as ".1" or
// ".2" is passed.
QString logPath(const QString& suffix = {})
{
    return Paths::logsDir() + QStringLiteral("/Kestrovane-app.log") + suffix;
}

// Lengths are fixed because the timestamp always has 24 characters.
const qsizetype kBannerLength =
    QByteArray("====== Kestrovane launched 2026-01-01T00:00:00.000Z ======\n").size();
// Only the lengths of these sample strings are used, so that lineLength and the rotation test can
// predict exact byte counts.
const qsizetype kTimeLength = QByteArray("2026-01-01T00:00:00.000Z").size();

// Byte size of one written line: "[" + time + "] [" + level + "] [" + category + "] " + message +
// line feed. For INFO, App and "m" this is 1+24+3+4+3+3+2+1+1 = 42. The sizes are QByteArray
// sizes, so multi-byte UTF-8 text counts each byte.
qsizetype lineLength(const QByteArray& level, const QByteArray& category, const QByteArray& message)
{
    return 1 + kTimeLength + 3 + level.size() + 3 + category.size() + 2 + message.size() + 1;
}

// Creates the parent folder if needed and a zero-filled file of exactly size bytes. QVERIFY only
// returns from this helper, so on failure the test is marked failed but the caller carries on.
void writeSized(const QString& path, qsizetype size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.resize(size));
}

} // namespace

class TestFileLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty category still gives "[]", and an empty message leaves the trailing space. A line
    // feed inside a message is written raw, so "lines" becomes its own unprefixed line. Non-ASCII
    // text is stored as UTF-8.
    void lineFormat()
    {
        test::TempHome home;
        FileLog::info(QStringLiteral("Claude"), QStringLiteral("[switchTo] hello"));
        FileLog::warn(QString(), QString());
        FileLog::debug(QStringLiteral("AppState"), QStringLiteral("two\nlines"));
        FileLog::error(QStringLiteral("Pricing"), QStringLiteral("é"));
        FileLog::flush();
        // Splitting on line feeds gives the banner, four prefixed lines, the continuation line and
        // one empty piece after the final line feed: seven in all.
        const QList<QByteArray> lines = readAll(logPath()).split('\n');
        QVERIFY(
            QRegularExpression(QStringLiteral("^====== Kestrovane launched "
                                              "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z ======$"))
                .match(QString::fromUtf8(lines.value(0)))
                .hasMatch());
        const QString stamp = QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\\] ");
        QVERIFY(QRegularExpression(stamp + QStringLiteral("\\[INFO\\] \\[Claude\\] \\[switchTo\\] hello$"))
                    .match(QString::fromUtf8(lines.value(1)))
                    .hasMatch());
        QVERIFY(QRegularExpression(stamp + QStringLiteral("\\[WARN\\] \\[\\] $"))
                    .match(QString::fromUtf8(lines.value(2)))
                    .hasMatch());
        QVERIFY(QRegularExpression(stamp + QStringLiteral("\\[DEBUG\\] \\[AppState\\] two$"))
                    .match(QString::fromUtf8(lines.value(3)))
                    .hasMatch());
        QCOMPARE(lines.value(4), QByteArray("lines"));
        QVERIFY(lines.value(5).endsWith(QStringLiteral("[ERROR] [Pricing] é").toUtf8()));
        QCOMPARE(lines.size(), 7); // ends with a line feed
        // The masked permissions must be empty, so neither group nor others may read the file.
        QCOMPARE(QFile(logPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
    }

    // A message past the cap is cut there and says how much went; a tool's flood of output
    // neither fills the log nor rotates it away.
    void longMessageIsCut_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        const qsizetype cap = FileLog::MaxMessageLength;
        // Exactly MaxMessageLength characters is written whole, with no marker.
        QTest::newRow("at the cap") << QString(cap, 'a') << QString(cap, 'a');
        // The marker counts the UTF-16 units dropped, so one past the cap reports 1.
        QTest::newRow("one past") << QString(cap + 1, 'a')
                                  << QString(cap, 'a') + QStringLiteral("… [1 more characters cut]");
        QTest::newRow("10 M characters")
            << QString(10'000'000, 'a')
            << QString(cap, 'a') + QStringLiteral("… [%1 more characters cut]").arg(10'000'000 - cap);
        // A character outside the BMP is never split in two.
        const QString emoji = QStringLiteral("\U0001F600");
        // The emoji is a surrogate pair that starts at index cap-1. Keeping only its first half
        // would split it, so the cut moves back one unit and both halves, 2 units, are reported as
        // cut.
        QTest::newRow("pair across the cap")
            << QString(cap - 1, 'a') + emoji
            << QString(cap - 1, 'a') + QStringLiteral("… [2 more characters cut]");
    }
    void longMessageIsCut()
    {
        QFETCH(QString, message);
        QFETCH(QString, written);
        test::TempHome home;
        FileLog::info(QStringLiteral("Claude"), message);
        FileLog::flush();
        // The cut keeps even the 10-million-character row from triggering a rotation.
        QVERIFY(!QFile::exists(logPath(QStringLiteral(".1"))));
        const QList<QByteArray> lines = readAll(logPath()).split('\n');
        // Banner, the one message line, and the empty piece after the final line feed.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.value(1).endsWith(" [INFO] [Claude] " + written.toUtf8()));
    }

    // The log tells what the user did and with which accounts: its folder is the owner's alone.
    void folderIsOwnerOnly_data()
    {
        QTest::addColumn<int>("existingMode"); // -1: no folder yet
        QTest::newRow("new") << -1;
        QTest::newRow("existing 0755") << 0755;
        QTest::newRow("existing 0777") << 0777;
    }
    // The folder must end at mode 0700 whether FileLog creates it or finds it open to group or
    // others, so an existing folder's mode has to be tightened.
    void folderIsOwnerOnly()
    {
        QFETCH(int, existingMode);
        test::TempHome home;
        if (existingMode >= 0) {
            QVERIFY(QDir().mkpath(Paths::logsDir()));
            QCOMPARE(::chmod(QFile::encodeName(Paths::logsDir()).constData(), mode_t(existingMode)), 0);
        }
        FileLog::info(QStringLiteral("Test"), QStringLiteral("hello"));
        FileLog::flush();
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(Paths::logsDir()).constData(), &st), 0);
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits.
        QCOMPARE(int(st.st_mode & 07777), 0700);
        QVERIFY(readAll(logPath()).contains("[Test] hello"));
    }

    // A file under the older log name is removed once logging starts, and the current log is
    // created beside it.
    void legacyFileDeleted()
    {
        test::TempHome home;
        writeSized(Paths::logsDir() + QStringLiteral("/Kestrovane.log"), 10);
        FileLog::info(QStringLiteral("App"), QStringLiteral("x"));
        FileLog::flush();
        QVERIFY(!QFile::exists(Paths::logsDir() + QStringLiteral("/Kestrovane.log")));
        QVERIFY(QFile::exists(logPath()));
    }

    void rotationThreshold_data()
    {
        QTest::addColumn<qsizetype>("shortBy");
        QTest::addColumn<bool>("rotates");
        // With 0, the banner plus the new line bring the file to exactly RotationBytes; with 1,
        // the file stays one byte short.
        QTest::newRow("reaches the threshold") << qsizetype(0) << true;
        QTest::newRow("one byte less") << qsizetype(1) << false;
    }
    void rotationThreshold()
    {
        QFETCH(qsizetype, shortBy);
        QFETCH(bool, rotates);
        test::TempHome home;
        const QByteArray message = "m";
        // The preexisting file is sized so that it, the launch banner and one INFO line for App
        // with "m" add up to RotationBytes minus shortBy.
        const qsizetype existing =
            FileLog::RotationBytes - kBannerLength - lineLength("INFO", "App", message) - shortBy;
        writeSized(logPath(), existing);
        FileLog::info(QStringLiteral("App"), QString::fromUtf8(message));
        FileLog::flush();
        // Rotation happens once the size reaches the threshold, not only when it passes it.
        QCOMPARE(QFile::exists(logPath(QStringLiteral(".1"))), rotates);
        if (rotates) {
            // The old file keeps the banner and the line that reached the threshold.
            QCOMPARE(QFileInfo(logPath(QStringLiteral(".1"))).size(), FileLog::RotationBytes);
            // The fresh file opens with a rotation banner in place of the launch banner.
            QVERIFY(readAll(logPath()).startsWith("====== rotated at "));
            QVERIFY(readAll(logPath()).endsWith(" ======\n"));
        } else {
            QCOMPARE(QFileInfo(logPath()).size(), FileLog::RotationBytes - 1);
        }
    }

    // The oversized file from an earlier run first receives the new line and is then rotated. The
    // old .1 (1 byte) moves to .2, replacing the old .2, and the oversized file becomes .1.
    void generations()
    {
        test::TempHome home;
        writeSized(logPath(QStringLiteral(".2")), 2);
        writeSized(logPath(QStringLiteral(".1")), 1);
        writeSized(logPath(), FileLog::RotationBytes + 100); // left over-size by an earlier run
        FileLog::info(QStringLiteral("App"), QStringLiteral("after start"));
        FileLog::flush();
        QCOMPARE(QFileInfo(logPath(QStringLiteral(".2"))).size(), qint64(1));
        QVERIFY(readAll(logPath(QStringLiteral(".1"))).endsWith("[INFO] [App] after start\n"));
        QVERIFY(readAll(logPath()).startsWith("====== rotated at "));
        // After rotation, writes go to the new current file.
        FileLog::info(QStringLiteral("App"), QStringLiteral("next"));
        FileLog::flush();
        QVERIFY(readAll(logPath()).endsWith("[INFO] [App] next\n"));
    }

    // 200 rapid calls must reach the file in call order. lines[0] is the banner and the split adds
    // one trailing empty piece, hence 202.
    void orderKept()
    {
        test::TempHome home;
        for (int i = 0; i < 200; ++i)
            FileLog::info(QStringLiteral("App"), QString::number(i));
        FileLog::flush();
        const QList<QByteArray> lines = readAll(logPath()).split('\n');
        QCOMPARE(lines.size(), 202);
        for (int i = 0; i < 200; ++i)
            QVERIFY(lines[i + 1].endsWith("] " + QByteArray::number(i)));
    }

    // A plain file at the folder path makes every write fail. The call returns, the file stays a
    // file and the line is lost.
    void blockedFolderIsHarmless()
    {
        test::TempHome home;
        // A plain file where the log folder should be: nothing can be created below it.
        QDir().mkpath(QFileInfo(Paths::logsDir()).absolutePath());
        writeSized(Paths::logsDir(), 0);
        FileLog::error(QStringLiteral("App"), QStringLiteral("dropped"));
        FileLog::flush();
        QVERIFY(QFileInfo(Paths::logsDir()).isFile());
        QVERIFY(!QFile::exists(logPath()));
    }

    // Only a regular file is written, also behind a link; anything else in the log's place
    // leaves the log off without holding the caller.
    void onlyARegularFileIsWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::newRow("FIFO nobody reads") << QStringLiteral("fifo") << false;
        QTest::newRow("link to a FIFO") << QStringLiteral("link to fifo") << false;
        QTest::newRow("link to a regular file") << QStringLiteral("link to file") << true;
    }
    // For the FIFO rows the test passes only if error and flush return and the path is still a
    // FIFO afterwards.
    void onlyARegularFileIsWritten()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);
        test::TempHome home;
        QVERIFY(QDir().mkpath(Paths::logsDir()));
        // In the plain FIFO row the FIFO sits at the log path itself; otherwise the target lives
        // in the home and the log path becomes a symlink to it.
        const QString victim =
            kind == QLatin1String("fifo") ? logPath() : home.filePath(QStringLiteral("victim"));
        if (kind.endsWith(QLatin1String("fifo")))
            QCOMPARE(::mkfifo(QFile::encodeName(victim).constData(), 0600), 0);
        else
            home.writeFile(QStringLiteral("victim"), "kept\n");
        if (kind.startsWith(QLatin1String("link")))
            QVERIFY(QFile::link(victim, logPath()));

        FileLog::error(QStringLiteral("App"), QStringLiteral("through"));
        FileLog::flush();
        if (written) {
            const QByteArray text = readAll(victim);
            // The link target is appended to, not truncated, so its earlier content stays ahead of
            // the launch banner.
            QVERIFY(text.startsWith("kept\n====== Kestrovane launched "));
            QVERIFY(text.endsWith("[ERROR] [App] through\n"));
        } else {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(victim).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        }
    }
};

QTEST_GUILESS_MAIN(TestFileLog)
#include "TestFileLog.moc"
