/*
 * Formats dollar amounts with fixed precision and builds locale-independent day keys.
 */
#include "popover/CostFormat.h"

namespace vondrel::CostFormat {

// The precision switches at 1: 0.5 gives "$0.5000", 1 gives "$1.00" and 12.3 gives "$12.30".
QString amount(double dollars)
{
    return dollars < 1 ? QString::asprintf("$%.4f", dollars) : QString::asprintf("$%.2f", dollars);
}

QString rowAmount(double dollars)
{
    return dollars < 1 ? QString::asprintf("$%.3f", dollars) : QString::asprintf("$%.2f", dollars);
}

QString missing()
{
    return QStringLiteral("\u2014");
}

QString dayKey(const QDate& day)
{
    // An invalid date gives an empty key.
    if (!day.isValid())
        return {};
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QDate localDay(const QDateTime& now, const QTimeZone& zone)
{
    // An invalid zone falls back to the system's local time.
    return zone.isValid() ? now.toTimeZone(zone).date() : now.toLocalTime().date();
}

} // namespace vondrel::CostFormat
