/*
 * Checks how ActivityStats formats coding time and ranks models, how DailyCost parses its date
 * text, and the zero values given by the empty() constructors of ActivityStats and CostSummary.
 */
#include "core/ActivityStats.h"
#include "core/CostSummary.h"

#include <QTest>

using namespace vondrel;

class TestActivityCost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Minutes print as hours and minutes, dropping the minute part when it is zero: 125 gives 2h
    // 5m, 120 gives 2h, and below an hour only minutes show.
    void activeCodingTime_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "0m";
        QTest::newRow("under an hour") << qint64(59) << "59m";
        QTest::newRow("one hour") << qint64(60) << "1h";
        QTest::newRow("hour and a minute") << qint64(61) << "1h 1m";
        QTest::newRow("two hours") << qint64(120) << "2h";
        QTest::newRow("two hours five") << qint64(125) << "2h 5m";
        QTest::newRow("long day") << qint64(1439) << "23h 59m";
    }
    void activeCodingTime()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        ActivityStats stats;
        stats.activeCodingMinutes = minutes;
        QCOMPARE(stats.activeCodingTimeString(), text);
    }

    // topModels sorts by count, highest first, and keeps input order on ties, so haiku stays
    // before opus at 5; a zero count is still listed.
    void topModelsMostUsedFirstStable()
    {
        ActivityStats stats;
        stats.modelUsage = {{"haiku", 5}, {"sonnet", 9}, {"opus", 5}, {"zeta", 0}};
        const QList<ModelUseCount> expected{{"sonnet", 9}, {"haiku", 5}, {"opus", 5}, {"zeta", 0}};
        QCOMPARE(stats.topModels(), expected);
        QVERIFY(ActivityStats::empty().topModels().isEmpty());
    }

    void emptyConstants()
    {
        const ActivityStats a = ActivityStats::empty();
        QCOMPARE(a.conversationTurns, 0);
        QCOMPARE(a.activeCodingMinutes, 0);
        QCOMPARE(a.linesWritten, 0);
        QVERIFY(a.toolUsage.isEmpty() && a.modelUsage.isEmpty());
        QCOMPARE(a.activeCodingTimeString(), QStringLiteral("0m"));
        const CostSummary c = CostSummary::empty();
        QCOMPARE(c.todayCost, 0.0);
        QVERIFY(c.dailyCosts.isEmpty());
    }

    // Only a strict yyyy-MM-dd string naming a real day parses; an impossible day, another order
    // or a time suffix gives no date.
    void parsedDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QDate>("day");
        QTest::newRow("day") << "2026-03-10" << QDate(2026, 3, 10);
        QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
        QTest::newRow("impossible day") << "2026-02-30" << QDate();
        QTest::newRow("other order") << "10.03.2026" << QDate();
        QTest::newRow("with time") << "2026-03-10T00:00:00" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void parsedDate()
    {
        QFETCH(QString, date);
        QFETCH(QDate, day);
        DailyCost cost;
        cost.date = date;
        // id is the raw date string whether or not it parses.
        QCOMPARE(cost.id(), date);
        const auto parsed = cost.parsedDate();
        QCOMPARE(parsed.has_value(), day.isValid());
        if (parsed) {
            // A parsed day is midnight in local time.
            QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
            QCOMPARE(parsed->date(), day);
            QCOMPARE(parsed->time(), QTime(0, 0));
        }
    }
};

QTEST_GUILESS_MAIN(TestActivityCost)
#include "TestActivityCost.moc"
