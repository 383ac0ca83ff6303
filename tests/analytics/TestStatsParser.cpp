/*
 * Checks StatsParser against files written into a TempHome: the statistics cache at
 * .claude/stats-cache.json and the per-session JSON files under .claude/sessions. The helpers
 * build rows and whole files, and they read or restore a file's nanosecond modification time so
 * that a rewrite can look unchanged. The tests cover how the summary and the recent days are
 * picked from the rows, and that a malformed file yields nothing at all. They also cover reuse of
 * a decoded file by one parser until its size or time changes, the size limit with its single log
 * line, and which session files count.
 */
#include "TempHome.h"
#include "analytics/StatsParser.h"
#include "platform/BoundedFile.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Every row carries all four counts, because a row lacking toolCallCount makes the whole file
// unreadable (see unreadableStatistics).
QJsonObject day(const QString& date, int messages)
{
    return {{"date", date}, {"messageCount", messages}, {"sessionCount", 1}, {"toolCallCount", 2}};
}

// Dates are relative to the day the test runs, so a negative n gives a future date; for example,
// daysAgo(-1) is tomorrow.
QString daysAgo(int n)
{
    return QDate::currentDate().addDays(-n).toString(QStringLiteral("yyyy-MM-dd"));
}

// The totals are fixed at 500 messages and 40 sessions, whatever the rows say, so checks on the
// totals do not depend on the rows.
void writeStats(TempHome& home, const QJsonArray& rows)
{
    home.writeFile(".claude/stats-cache.json",
                   QJsonDocument(QJsonObject{{"version", 2},
                                             {"dailyActivity", rows},
                                             {"totalMessages", 500},
                                             {"totalSessions", 40},
                                             {"hourCounts", QJsonObject{{"9", 3}}}})
                       .toJson());
}

// The file's modification time to the nanosecond, and setting it back.
timespec mtimeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

bool setMtime(const QString& path, timespec mtime)
{
    // The first entry, the access time, is UTIME_OMIT so it is left alone; only the modification
    // time is set, nanoseconds included.
    const timespec times[2] = {{0, UTIME_OMIT}, mtime};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A statistics file whose today's count is `messages`, padded to `size` bytes.
QByteArray statsOf(int messages, qsizetype size)
{
    QByteArray text = QJsonDocument(QJsonObject{{"dailyActivity", QJsonArray{day(daysAgo(0), messages)}}})
                          .toJson(QJsonDocument::Compact);
    // Trailing spaces pad the compact JSON, so counts with the same number of digits, such as 11
    // and 22, give files of exactly the same size.
    return text + QByteArray(size - text.size(), ' ');
}

} // namespace

class TestStatsParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summary()
    {
        TempHome home;
        // The rows come in no date order: one 8 days old, two for today, one exactly 7 days old,
        // one for tomorrow and one with an unparsable date.
        writeStats(home, {day(daysAgo(8), 100), day(daysAgo(0), 5), day(daysAgo(7), 10),
                          day(daysAgo(-1), 1000), day(QStringLiteral("not-a-day"), 7), day(daysAgo(0), 50)});
        const UsageSummary s = StatsParser().getUsageSummary();
        QCOMPARE(s.todayMessages, 5); // the first row of today
        // The week runs from today back to 7 days ago inclusive, giving 5 + 10 + 50 = 65; it
        // leaves out the 8-day-old 100, tomorrow's 1000 and the unparsable 7.
        QCOMPARE(s.weeklyMessages, 5 + 10 + 50);
        QCOMPARE(s.totalMessages, 500);
        QCOMPARE(s.totalSessions, 40);
        // All six rows are kept as read, the unparsable and future ones included.
        QCOMPARE(s.dailyActivity.size(), 6);
    }

    void recentActivity_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QList<int>>("messages");
        // Expected lists are in date order, with equal dates kept in file order (5 before 50).
        // Future rows stay, while the empty date and the 8-day-old row are dropped.
        QTest::newRow("a week") << 7 << QList<int>{10, 5, 50, 1000};
        // With 0 days the cut-off is today itself, so only today's rows and tomorrow's row remain.
        QTest::newRow("today only") << 0 << QList<int>{5, 50, 1000};
    }
    void recentActivity()
    {
        QFETCH(int, days);
        QFETCH(QList<int>, messages);
        TempHome home;
        writeStats(home, {day(daysAgo(0), 5), day(daysAgo(-1), 1000), day(daysAgo(8), 100),
                          day(daysAgo(7), 10), day(QString(), 7), day(daysAgo(0), 50)});
        QList<int> got;
        for (const DailyActivity& row : StatsParser().getRecentActivity(days))
            got.append(int(row.messageCount));
        QCOMPARE(got, messages);
    }

    void unreadableStatistics_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Each case is one bad field away from valid, and any one of them empties both the summary
        // and the activity list.
        QTest::newRow("row without toolCallCount")
            << QByteArray(R"({"dailyActivity":[{"date":"2025-01-01","messageCount":1,"sessionCount":1}]})");
        QTest::newRow("count as text") << QByteArray(R"({"totalMessages":"12"})");
        QTest::newRow("not JSON") << QByteArray("{");
    }
    void unreadableStatistics()
    {
        QFETCH(QByteArray, content);
        TempHome home;
        home.writeFile(".claude/stats-cache.json", content);
        const StatsParser parser;
        QCOMPARE(parser.getUsageSummary(), UsageSummary::empty());
        QVERIFY(parser.getRecentActivity(7).isEmpty());
        // A malformed file leaves no log line mentioning the statistics, unlike an oversized one.
        QVERIFY(!home.logText().contains("stats"));
    }

    // A cycle asks for the summary and then the recent days: the file is decoded once, and
    // not again until its size or modification time changes.
    void decodedAgainOnlyWhenSizeOrTimeChange_data()
    {
        QTest::addColumn<bool>("sameSize");
        QTest::addColumn<bool>("sameTime");
        QTest::newRow("same size and time: kept") << true << true;
        QTest::newRow("time changed") << true << false;
        QTest::newRow("size changed") << false << true;
    }
    void decodedAgainOnlyWhenSizeOrTimeChange()
    {
        QFETCH(bool, sameSize);
        QFETCH(bool, sameTime);
        TempHome home;
        // 200 bytes leaves room to pad either count to the same size.
        const QString path = home.writeFile(".claude/stats-cache.json", statsOf(11, 200));
        const timespec before = mtimeOf(path);
        const StatsParser parser;
        QCOMPARE(parser.getUsageSummary().todayMessages, 11);

        // Rewriting changes the modification time, so it is set back below to the first time
        // unless this row asks for a different time.
        home.writeFile(".claude/stats-cache.json", statsOf(22, sameSize ? 200 : 201));
        timespec after = before;
        if (!sameTime)
            after.tv_sec += 1;
        // Moving the time forward by one whole second is enough to count as a change.
        QVERIFY(setMtime(path, after));
        // Only an unchanged size and time keep the earlier decoded 11; either change forces a
        // fresh decode to 22.
        const int expected = sameSize && sameTime ? 11 : 22;
        // The recent days are asked for first and the summary second, and both must agree on the
        // same decoded content.
        const QList<DailyActivity> recent = parser.getRecentActivity(7);
        QCOMPARE(recent.size(), 1);
        QCOMPARE(recent[0].messageCount, expected);
        QCOMPARE(parser.getUsageSummary().todayMessages, expected);

        // Gone: nothing, whatever was decoded before.
        QVERIFY(QFile::remove(path));
        // Removing the file drops the kept content instead of serving it again.
        QCOMPARE(parser.getUsageSummary(), UsageSummary::empty());
    }

    // A file over the limit is refused, named in one ERROR line while it stays as it is; once
    // it is back within the limit it is read.
    void anOverLargeFileIsRefusedOnce()
    {
        TempHome home;
        // The file is one byte over BoundedFile's limit for this file.
        const QString path =
            home.writeFile(".claude/stats-cache.json", statsOf(5, BoundedFile::Limit::claudeStats + 1));
        const StatsParser parser;
        QCOMPARE(parser.getUsageSummary(), UsageSummary::empty());
        QVERIFY(parser.getRecentActivity(7).isEmpty());
        const QByteArray log = home.logText();
        // Both calls above meet the oversized file, yet only one ERROR line appears.
        QCOMPARE(log.count("[ERROR]"), 1);
        QVERIFY2(log.contains(QFile::encodeName(path) + " is larger than"), log.constData());

        // The same parser reads the file again once it shrinks to 300 bytes.
        home.writeFile(".claude/stats-cache.json", statsOf(5, 300));
        QCOMPARE(parser.getUsageSummary().todayMessages, 5);
    }

    void missingFiles()
    {
        TempHome home;
        const StatsParser parser;
        QCOMPARE(parser.getUsageSummary(), UsageSummary::empty());
        QVERIFY(parser.getRecentActivity(7).isEmpty());
        QVERIFY(parser.getActiveSessions().isEmpty());
    }

    void activeSessions()
    {
        TempHome home;
        // Only the first two files count: each is a .json file with a numeric pid and a sessionId,
        // while cwd and startedAt are optional.
        home.writeFile(".claude/sessions/1.json",
                       R"({"pid":101,"sessionId":"s1","cwd":"/w","startedAt":1.5})");
        home.writeFile(".claude/sessions/2.json", R"({"pid":102,"sessionId":"s2"})");
        home.writeFile(".claude/sessions/3.json", R"({"sessionId":"no-pid"})");
        home.writeFile(".claude/sessions/4.json", R"({"pid":"104","sessionId":"s4"})");
        home.writeFile(".claude/sessions/5.txt", R"({"pid":105,"sessionId":"s5"})");
        home.writeFile(".claude/sessions/6.json/inside", R"({"pid":106,"sessionId":"s6"})"); // a folder
        QList<SessionInfo> sessions = StatsParser().getActiveSessions();
        // Sorting by sessionId keeps the comparison independent of the order the files were listed
        // in.
        std::sort(sessions.begin(), sessions.end(),
                  [](const SessionInfo& a, const SessionInfo& b) { return a.sessionId < b.sessionId; });
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions[0], (SessionInfo{101, "s1", QStringLiteral("/w"), 1.5}));
        // A missing cwd and startedAt come back as std::nullopt.
        QCOMPARE(sessions[1], (SessionInfo{102, "s2", std::nullopt, std::nullopt}));
    }
};

QTEST_GUILESS_MAIN(TestStatsParser)
#include "TestStatsParser.moc"
