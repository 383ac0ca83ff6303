/*
 * Turns the statistics cache into summary figures: missing cache totals become zero, today's
 * counts come from the first row whose date text equals today's, and the week adds up every row
 * dated from seven days before today through today.
 */
#include "core/UsageSummary.h"

namespace vondrel {

UsageSummary UsageSummary::fromCache(const StatsCache& cache, const QDate& today)
{
    UsageSummary s;
    s.dailyActivity = cache.dailyActivity.value_or(QList<DailyActivity>());
    s.totalMessages = cache.totalMessages.value_or(0);
    s.totalSessions = cache.totalSessions.value_or(0);

    // Today's row is matched by exact text, so only rows written in this same form can count as
    // today.
    const QString todayText = today.toString(QStringLiteral("yyyy-MM-dd"));
    for (const DailyActivity& row : s.dailyActivity) {
        if (row.date == todayText) {
            s.todayMessages = row.messageCount;
            s.todaySessionCount = row.sessionCount;
            s.todayToolCalls = row.toolCallCount;
            break;
        }
    }

    // With today the 10th, weekStart is the 3rd, so rows from the 3rd through the 10th are summed
    // and a row dated the 11th is skipped.
    const QDate weekStart = today.addDays(-7);
    for (const DailyActivity& row : s.dailyActivity) {
        const QDate day = QDate::fromString(row.date, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid() || day < weekStart || day > today)
            continue;
        s.weeklyMessages += row.messageCount;
        s.weeklySessionCount += row.sessionCount;
        s.weeklyToolCalls += row.toolCallCount;
    }
    return s;
}

} // namespace vondrel
