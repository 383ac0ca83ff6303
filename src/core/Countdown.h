#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace vondrel {

// Countdowns to a usage reset. Their numbers are plain decimal digits whatever the locale.
namespace Countdown {

// In the interface language chosen now: "now", minutes, hours and minutes, or from 25 hours
// on the weekday and time in `zone`.
QString full(const QDateTime& until, const QDateTime& now, const QTimeZone& zone);
// The strip's short form, not translated: "now", whole minutes (at least 1, "12m"), hours and
// minutes ("4h 7m"), or days and hours ("3d 5h").
QString compact(const QDateTime& until, const QDateTime& now);

} // namespace Countdown
} // namespace vondrel
