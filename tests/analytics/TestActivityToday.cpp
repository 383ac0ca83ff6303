/*
 * Checks that today's activity figures come from main session logs dated today, while the cost
 * summary also counts sub-agent logs. Each test writes logs under a temporary home, builds a
 * PricingService against a loopback server and a SessionParseCacheV2 over it, refreshes from the
 * file system, and compares the stats and the cache's log lines.
 */
#include "LogFixtures.h"
#include "LoopbackHttpServer.h"
#include "TempHome.h"
#include "analytics/PricingService.h"
#include "analytics/SessionParseCacheV2.h"

#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

QString isoAt(const QDateTime& t)
{
    // ISO format with milliseconds is the timestamp form the log lines carry.
    return t.toString(Qt::ISODateWithMs);
}

} // namespace

class TestActivityToday : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Days are taken in local time, so pinning TZ to UTC makes "today" the UTC day of
    // currentDateTimeUtc.
    void initTestCase() { qputenv("TZ", "UTC"); }

    void addsTodayOfMainLogsOnly()
    {
        TempHome home;
        LoopbackHttpServer server;
        const QString table = home.writeFile("table.json", pricingEnvelope({}));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString sonnet = QStringLiteral("claude-sonnet-4-5");
        const QJsonObject edit = toolUse("Edit", {{"old_string", "a"}, {"new_string", "a\nb\nc"}});

        home.writeFile(
            ".claude/projects/p/a.jsonl",
            jsonLines({userLine(isoAt(now), "one"), userLine(isoAt(now), "two"),
                       assistantLine(isoAt(now), sonnet, "m1", "r1", Usage{}, {edit, edit, edit})}));
        // Yesterday's work adds nothing today.
        home.writeFile(".claude/projects/p/b.jsonl",
                       jsonLines({userLine(isoAt(now.addDays(-1)), "old"),
                                  assistantLine(isoAt(now.addDays(-1)), sonnet, "m0", "r0", Usage{}, {edit}),
                                  assistantLine(isoAt(now), "claude-opus-4-1", "m2", "r2", Usage{},
                                                {edit, edit, edit, edit})}));
        // A sub-agent's log counts for cost, never for activity.
        home.writeFile(".claude/projects/p/a/subagents/agent-1.jsonl",
                       jsonLines({userLine(isoAt(now), "sub"),
                                  assistantLine(isoAt(now), sonnet, "m3", "r3", Usage{}, {edit})}));

        PricingService pricing(Endpoints::allAt(server.url()), table);
        SessionParseCacheV2 cache(pricing);
        QCoro::waitFor(cache.refreshFromFilesystem());
        const ActivityStats stats = QCoro::waitFor(cache.activityStatsToday());

        // The two user lines of a.jsonl count. b's user line is dated yesterday, and the
        // sub-agent's user line is left out.
        QCOMPARE(stats.conversationTurns, 2);
        // The count is 3 edits from a plus 4 from b's line dated today. b's edit from yesterday
        // and the sub-agent's edit are not counted.
        QCOMPARE(stats.toolUsage, (QMap<QString, qint64>{{"Edit", 7}}));
        // The 7 counted edits give 14 lines, 2 per edit.
        QCOMPARE(stats.linesWritten, 14);
        // Models are counted by family: one line of the sonnet-family model in a and one of the
        // opus-family model in b, both today.
        QCOMPARE(stats.modelUsage, (QMap<QString, qint64>{{"Opus", 1}, {"Sonnet", 1}}));
        QCOMPARE(stats.activeCodingMinutes, 4); // two files of one moment each: added, not merged
        QVERIFY(home.logText().contains("[INFO] [CacheV2] activityStatsToday: turns=2 active=4m lines=14"));

        // The sub-agent's request still costs: three requests of 10 input tokens today.
        const CostSummary cost = QCoro::waitFor(cache.costSummary());
        QCOMPARE(cost.dailyCosts.value(0).date, now.toString(QStringLiteral("yyyy-MM-dd")));
        // a's m1, b's m2 and the sub-agent's m3 each carry Usage's default of 10 input tokens, so
        // 30 today.
        QCOMPARE(cost.dailyCosts.value(0).inputTokens, 30);
    }

    void nothingToday()
    {
        TempHome home;
        LoopbackHttpServer server;
        PricingService pricing(Endpoints::allAt(server.url()),
                               home.writeFile("table.json", pricingEnvelope({})));
        SessionParseCacheV2 cache(pricing);
        QCoro::waitFor(cache.refreshFromFilesystem());
        // With no logs at all, every field equals the empty value, and the log line reports zeros.
        QCOMPARE(QCoro::waitFor(cache.activityStatsToday()), ActivityStats::empty());
        QVERIFY(home.logText().contains("activityStatsToday: turns=0 active=0m lines=0"));
    }
};

QTEST_GUILESS_MAIN(TestActivityToday)
#include "TestActivityToday.moc"
