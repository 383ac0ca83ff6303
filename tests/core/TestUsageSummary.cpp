/*
 * Checks UsageSummary::fromCache, which turns a StatsCache and a given today into week, today and
 * all-time figures. The week is today plus the seven days before it, matched through each row's
 * date text. Today's figures come from the first row dated today, while every row, in file order,
 * is carried into dailyActivity. Totals are copied from the cache, and absent cache values read as
 * zero.
 */
#include "core/UsageSummary.h"

#include <QTest>

using namespace vondrel;

class TestUsageSummary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyHasNoFigures()
    {
        const UsageSummary e = UsageSummary::empty();
        for (qint64 n : {e.weeklyMessages, e.weeklySessionCount, e.weeklyToolCalls, e.todayMessages,
                         e.todaySessionCount, e.todayToolCalls, e.totalMessages, e.totalSessions})
            QCOMPARE(n, 0);
        QVERIFY(e.dailyActivity.isEmpty());
        // A cache with nothing in it gives the same summary as empty().
        QCOMPARE(UsageSummary::fromCache(StatsCache{}, QDate(2026, 3, 10)), e);
    }

    void weekIsTodayAndTheSevenDaysBefore()
    {
        StatsCache cache;
        cache.totalMessages = 1000;
        cache.totalSessions = 50;
        // Each day's counts are distinct powers of two so the sums tell which rows were taken.
        cache.dailyActivity = QList<DailyActivity>{
            {"2026-03-11", 1, 1, 1},       // tomorrow: outside
            {"2026-03-10", 2, 20, 200},    // today
            {"2026-03-03", 4, 40, 400},    // seven days back: inside
            {"2026-03-02", 8, 80, 800},    // eight days back: outside
            {"not a day", 16, 160, 1600},  // never part of a week
            {"2026-03-06", 32, 320, 3200}, // inside
            {"2026-03-10", 64, 640, 6400}, // a second row for today: counts in the week only
        };
        // Rows with an unparsable date, or dated outside the eight days, are skipped rather than
        // failing the summary.
        const UsageSummary s = UsageSummary::fromCache(cache, QDate(2026, 3, 10));
        QCOMPARE(s.weeklyMessages, 2 + 4 + 32 + 64);
        QCOMPARE(s.weeklySessionCount, 20 + 40 + 320 + 640);
        QCOMPARE(s.weeklyToolCalls, 200 + 400 + 3200 + 6400);
        QCOMPARE(s.todayMessages, 2);
        QCOMPARE(s.todaySessionCount, 20);
        QCOMPARE(s.todayToolCalls, 200);
        QCOMPARE(s.totalMessages, 1000);
        QCOMPARE(s.totalSessions, 50);
        QCOMPARE(s.dailyActivity, *cache.dailyActivity); // every row, file order
    }

    // The row seven days back is in and the row eight days back is out even when that span crosses
    // a month and a year.
    void weekCrossesMonthAndYear()
    {
        StatsCache cache;
        cache.dailyActivity =
            QList<DailyActivity>{{"2025-12-27", 1, 0, 0}, {"2025-12-28", 2, 0, 0}, {"2026-01-04", 4, 0, 0}};
        const UsageSummary s = UsageSummary::fromCache(cache, QDate(2026, 1, 4));
        QCOMPARE(s.weeklyMessages, 2 + 4);
        QCOMPARE(s.todayMessages, 4);
    }

    // With no row for today, today's figures are zero while the earlier row still counts toward
    // the week, and an unset total reads 0.
    void noRowForToday()
    {
        StatsCache cache;
        cache.dailyActivity = QList<DailyActivity>{{"2026-03-09", 7, 3, 9}};
        const UsageSummary s = UsageSummary::fromCache(cache, QDate(2026, 3, 10));
        QCOMPARE(s.todayMessages, 0);
        QCOMPARE(s.todaySessionCount, 0);
        QCOMPARE(s.todayToolCalls, 0);
        QCOMPARE(s.weeklyMessages, 7);
        QCOMPARE(s.totalMessages, 0);
    }
};

QTEST_GUILESS_MAIN(TestUsageSummary)
#include "TestUsageSummary.moc"
