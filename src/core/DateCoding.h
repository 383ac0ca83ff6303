#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vondrel {

// Own records store dates as seconds since 2001-01-01 00:00:00 UTC.
inline constexpr qint64 Epoch2001Offset = 978307200;

double secondsSince2001(const QDateTime& dt);
// Nothing when the moment is not finite or its millisecond count does not fit 64 bits.
std::optional<QDateTime> dateFromSecondsSince2001(double seconds);
// Seconds (of any epoch) as whole milliseconds, rounded; nothing when they do not fit 64 bits.
std::optional<qint64> millisecondsFromSeconds(double seconds);

// Strict ISO 8601 date-time: "yyyy-MM-ddTHH:mm:ss", optional fraction, and a zone that must
// be present ("Z", "+hh:mm", "+hhmm" or "+hh"). Anything else is rejected.
std::optional<QDateTime> parseIso8601Strict(QStringView text);

// "yyyy-MM-ddTHH:mm:ss.zzzZ" in UTC.
QString formatIso8601Millis(const QDateTime& dt);

} // namespace vondrel
