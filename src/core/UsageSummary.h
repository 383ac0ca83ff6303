#pragma once

#include "core/StatsCache.h"

#include <QDate>
#include <QList>

namespace vondrel {

// Figures derived from the Claude tool's statistics cache.
struct UsageSummary {
    qint64 weeklyMessages = 0;
    qint64 weeklySessionCount = 0;
    qint64 weeklyToolCalls = 0;
    qint64 todayMessages = 0;
    qint64 todaySessionCount = 0;
    qint64 todayToolCalls = 0;
    qint64 totalMessages = 0;
    qint64 totalSessions = 0;
    QList<DailyActivity> dailyActivity;

    bool operator==(const UsageSummary&) const = default;

    // No statistics at all.
    static UsageSummary empty() { return {}; }
    // Today's figures come from the first row dated `today`; the week is `today` and the
    // seven days before it (eight days); rows whose date does not parse count for no week.
    static UsageSummary fromCache(const StatsCache& cache, const QDate& today);
};

} // namespace vondrel
