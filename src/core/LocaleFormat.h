#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace vondrel {

// Date and duration texts Qt has no form for, written by ICU with the locale's own data.
// Locale and zone are always passed in: callers choose the app's language or the user's.
// ICU's texts are kept as they are, including the narrow no-break space before AM/PM.
// An invalid date gives an empty text.
namespace LocaleFormat {

// `date` written with the locale's best pattern for a date-field skeleton such as "MMMd".
QString withSkeleton(const QDateTime& date, const QString& skeleton, const QLocale& locale,
                     const QTimeZone& zone);
// Abbreviated weekday, hour in the locale's 12- or 24-hour convention, minutes ("EEEjmm").
QString weekdayTime(const QDateTime& date, const QLocale& locale, const QTimeZone& zone);
// Numeric month and day ("Md").
QString monthDay(const QDateTime& date, const QLocale& locale, const QTimeZone& zone);
// Abbreviated month name and day ("MMMd").
QString abbreviatedMonthDay(const QDateTime& date, const QLocale& locale, const QTimeZone& zone);

// `date` relative to `now` in short units and numeric form ("5 min. ago", "in 2 hr."),
// counted in the largest unit that holds at least one whole step: years, months, weeks,
// days (calendar units in `zone`), then hours, minutes, seconds. The same moment reads as
// zero seconds ago.
QString relativeTime(const QDateTime& date, const QDateTime& now, const QLocale& locale,
                     const QTimeZone& zone);

// Elapsed time in at most two adjacent units, short width ("2 min, 5 sec", "1 hr, 3 min");
// a zero second unit is left out ("1 hr"). Negative counts as zero ("0 sec").
QString shortDuration(qint64 seconds, const QLocale& locale);

} // namespace LocaleFormat
} // namespace vondrel
