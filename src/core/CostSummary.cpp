/*
 * Turns the stored day text into the start of that day in local time; any text not in "yyyy-MM-dd"
 * form, or naming no real date, gives nothing.
 */
#include "core/CostSummary.h"

namespace vondrel {

std::optional<QDateTime> DailyCost::parsedDate() const
{
    const QDate day = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return day.startOfDay();
}

} // namespace vondrel
