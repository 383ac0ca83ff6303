#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace vondrel {

// Countdowns to a usage reset in the interface language chosen now, so the popover, the tray
// strip and the widget snapshot read alike. Their numbers are plain decimal digits whatever
// the locale.
namespace Countdown {

// "now", minutes, hours and minutes, or from 25 hours on the weekday and time in `zone`.
QString full(const QDateTime& until, const QDateTime& now, const QTimeZone& zone);
// The strip's short form: "now", whole minutes (at least 1), hours and minutes, or days and
// hours.
QString compact(const QDateTime& until, const QDateTime& now);

} // namespace Countdown
} // namespace vondrel
