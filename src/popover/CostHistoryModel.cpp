/*
 * Builds the data for the daily cost card from a list of daily costs, and formats the card's
 * texts. make keeps each day whose parsed date falls on or after the first day of the window. It
 * sorts those days newest first and adds up their total and their largest cost. The row view then
 * calls barWidth, callout and dateLabel, passing the maxCost that make computed.
 */
#include "popover/CostHistoryModel.h"

#include "core/L10n.h"
#include "core/LocaleFormat.h"
#include "popover/CostFormat.h"

#include <QStringList>
#include <algorithm>

namespace vondrel {

CostHistoryModel CostHistoryModel::make(const QList<DailyCost>& dailyCosts, const QDateTime& now,
                                        const QTimeZone& zone)
{
    CostHistoryModel m;
    const QDate today = CostFormat::localDay(now, zone);
    const QString todayKey = CostFormat::dayKey(today);
    // With kWindowDays 14 and today the 20th, cutoff is the 7th, which covers today and the 13
    // days before it.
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
    // stable_sort keeps the input order of rows that share a date.
    std::stable_sort(m.rows.begin(), m.rows.end(),
                     [](const CostHistoryRow& a, const CostHistoryRow& b) { return a.date > b.date; });
    double largest = 0;
    for (const CostHistoryRow& row : m.rows) {
        m.total += row.day.totalCost;
        largest = std::max(largest, row.day.totalCost);
    }
    // The kMinMaxCost floor keeps maxCost above zero when every row costs 0 or there are no rows,
    // so barWidth never divides by zero.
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
    // Scales cost to width against the larger of maxCost and the floor, then raises the result to
    // kMinBarWidth, so a zero-cost day still gets a 2-wide bar; cost 1, maxCost 4 and width 200
    // give 50.
    return std::max(width * (cost / std::max(maxCost, kMinMaxCost)), kMinBarWidth);
}

QString CostHistoryModel::breakdownText(const DailyCost& day)
{
    QList<std::pair<QString, double>> models;
    for (auto it = day.modelBreakdown.cbegin(); it != day.modelBreakdown.cend(); ++it)
        models.append({it.key(), it.value()});
    // Sorts dearest first; equal amounts keep the order in which modelBreakdown yielded them.
    std::stable_sort(models.begin(), models.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList parts;
    for (const auto& [name, dollars] : models)
        parts.append(name + QLatin1Char(' ') + CostFormat::amount(dollars));
    return parts.join(QStringLiteral(", "));
}

QString CostHistoryModel::callout(const DailyCost& day, const QLocale& locale, const QTimeZone& zone)
{
    const auto parsed = day.parsedDate();
    QStringList parts{
        parsed ? LocaleFormat::abbreviatedMonthDay(parsed->date().startOfDay(zone), locale, zone) : day.date,
        CostFormat::amount(day.totalCost), breakdownText(day)};
    // Drops empty parts, such as an empty breakdown, so no stray separator is joined in.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString CostHistoryModel::dateLabel(const QDate& date, const QLocale& locale, const QTimeZone& zone)
{
    return LocaleFormat::monthDay(date.startOfDay(zone), locale, zone);
}

} // namespace vondrel
