#include "TempHome.h"
#include "analytics/StatsParser.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

QJsonObject day(const QString& date, int messages)
{
    return {{"date", date}, {"messageCount", messages}, {"sessionCount", 1}, {"toolCallCount", 2}};
}

QString daysAgo(int n)
{
    return QDate::currentDate().addDays(-n).toString(QStringLiteral("yyyy-MM-dd"));
}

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

} // namespace

class TestStatsParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summary()
    {
        TempHome home;
        writeStats(home, {day(daysAgo(8), 100), day(daysAgo(0), 5), day(daysAgo(7), 10),
                          day(daysAgo(-1), 1000), day(QStringLiteral("not-a-day"), 7), day(daysAgo(0), 50)});
        const UsageSummary s = StatsParser().getUsageSummary();
        QCOMPARE(s.todayMessages, 5); // the first row of today
        QCOMPARE(s.weeklyMessages, 5 + 10 + 50);
        QCOMPARE(s.totalMessages, 500);
        QCOMPARE(s.totalSessions, 40);
        QCOMPARE(s.dailyActivity.size(), 6);
    }

    void recentActivity_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QList<int>>("messages");
        QTest::newRow("a week") << 7 << QList<int>{10, 5, 50, 1000};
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
        QVERIFY(!home.logText().contains("stats"));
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
        home.writeFile(".claude/sessions/1.json",
                       R"({"pid":101,"sessionId":"s1","cwd":"/w","startedAt":1.5})");
        home.writeFile(".claude/sessions/2.json", R"({"pid":102,"sessionId":"s2"})");
        home.writeFile(".claude/sessions/3.json", R"({"sessionId":"no-pid"})");
        home.writeFile(".claude/sessions/4.json", R"({"pid":"104","sessionId":"s4"})");
        home.writeFile(".claude/sessions/5.txt", R"({"pid":105,"sessionId":"s5"})");
        home.writeFile(".claude/sessions/6.json/inside", R"({"pid":106,"sessionId":"s6"})"); // a folder
        QList<SessionInfo> sessions = StatsParser().getActiveSessions();
        std::sort(sessions.begin(), sessions.end(),
                  [](const SessionInfo& a, const SessionInfo& b) { return a.sessionId < b.sessionId; });
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions[0], (SessionInfo{101, "s1", QStringLiteral("/w"), 1.5}));
        QCOMPARE(sessions[1], (SessionInfo{102, "s2", std::nullopt, std::nullopt}));
    }
};

QTEST_GUILESS_MAIN(TestStatsParser)
#include "TestStatsParser.moc"
