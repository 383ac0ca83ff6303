#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace vondrel {

// Amounts and day keys of the cost cards. Amounts are printf-style with no locale, so the
// decimal point is always ".".
namespace CostFormat {

// "$%.2f" from 1 dollar up, "$%.4f" below.
QString amount(double dollars);
// The history rows are narrower: "$%.3f" below 1 dollar.
QString rowAmount(double dollars);
// "—" where a figure has no data.
QString missing();

// The day key of DailyCost::date: always Gregorian with ASCII digits, whatever the user's
// calendar or digits, or the keys would never match the analytics' keys.
QString dayKey(const QDate& day);
// The calendar day of `now` in the user's zone.
QDate localDay(const QDateTime& now, const QTimeZone& zone);

} // namespace CostFormat
} // namespace vondrel
