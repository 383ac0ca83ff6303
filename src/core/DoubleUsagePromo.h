#pragma once

#include <QDateTime>

namespace vondrel {

// The doubled-limits campaign: judged in New York time whatever the user's own zone.
namespace DoubleUsagePromo {

// From 2026-03-13 00:00 (included) to 2026-03-29 00:00 (excluded), New York time.
bool isCampaignActive(const QDateTime& moment);
// Inside the campaign and off-peak: weekends, and weekdays outside 08:00 to 13:59.
bool isActive(const QDateTime& moment);

} // namespace DoubleUsagePromo
} // namespace vondrel
