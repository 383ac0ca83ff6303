/*
 * Builds one DailyCost day for fixtures from a date, a total and an optional per-model breakdown,
 * moving the breakdown in.
 */
#include "CostFixtures.h"

namespace vondrel::test {

DailyCost day(const QString& date, double total, QMap<QString, double> breakdown)
{
    DailyCost d;
    d.date = date;
    d.totalCost = total;
    d.modelBreakdown = std::move(breakdown);
    return d;
}

} // namespace vondrel::test
