#include "popover/CostHistoryModel.h"

#include "core/L10n.h"
#include "popover/CostFormat.h"

#include <algorithm>

namespace vondrel {

CostHistoryModel CostHistoryModel::make(const QList<DailyCost>& dailyCosts, const QDateTime& now,
                                        const QTimeZone& zone)
{
    CostHistoryModel m;
    const QDate today = CostFormat::localDay(now, zone);
    const QString todayKey = CostFormat::dayKey(today);
    const QDate cutoff = today.addDays(-(kWindowDays - 1));
    for (const DailyCost& day : dailyCosts) {
        const auto parsed = day.parsedDate();
        if (!parsed)
            continue;
        const QDate date = parsed->date();
        // No upper bound: a day after today (a clock moved back) is shown, not hidden.
        const bool inWindow = cutoff.isValid() ? date >= cutoff : date.startOfDay(zone) >= now;
        if (inWindow)
            m.rows.append({day, date, day.date == todayKey});
    }
    std::stable_sort(m.rows.begin(), m.rows.end(),
                     [](const CostHistoryRow& a, const CostHistoryRow& b) { return a.date > b.date; });
    double largest = 0;
    for (const CostHistoryRow& row : m.rows) {
        m.total += row.day.totalCost;
        largest = std::max(largest, row.day.totalCost);
    }
    m.maxCost = std::max(largest, kMinMaxCost);
    return m;
}

QString CostHistoryModel::totalText() const
{
    if (rows.isEmpty())
        return {};
    return L10n::text("Total %1").arg(CostFormat::amount(total));
}

double CostHistoryModel::barWidth(double cost, double maxCost, double width)
{
    return std::max(width * (cost / std::max(maxCost, kMinMaxCost)), kMinBarWidth);
}

} // namespace vondrel
