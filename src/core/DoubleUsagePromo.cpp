/*
 * Decides whether a moment falls inside the doubled-limits campaign and, within it, in an off-peak
 * hour. Both bounds and the hour are judged in one fixed zone, and isActive runs the campaign
 * check first.
 */
#include "core/DoubleUsagePromo.h"

#include <QTimeZone>

namespace vondrel::DoubleUsagePromo {

namespace {

const QByteArray kZone = QByteArrayLiteral("America/New_York");

QDateTime midnight(const QDate& day, const QTimeZone& zone)
{
    // Without the zone the dates fall back to the process's own zone, as a calendar would.
    return zone.isValid() ? QDateTime(day, QTime(0, 0), zone) : QDateTime(day, QTime(0, 0));
}

} // namespace

bool isCampaignActive(const QDateTime& moment)
{
    const QTimeZone zone(kZone);
    const QDateTime start = midnight(QDate(2026, 3, 13), zone);
    const QDateTime end = midnight(QDate(2026, 3, 29), zone);
    // Any invalid moment or bound answers false instead of comparing.
    if (!start.isValid() || !end.isValid() || !moment.isValid())
        return false;
    return moment >= start && moment < end;
}

bool isActive(const QDateTime& moment)
{
    if (!isCampaignActive(moment))
        return false;
    const QTimeZone zone(kZone);
    // The campaign check can pass through the local fallback, but the hour test needs the real
    // zone, so an invalid zone answers false here.
    if (!zone.isValid())
        return false;
    const QDateTime local = moment.toTimeZone(zone);
    const int weekday = local.date().dayOfWeek(); // 1 Monday .. 7 Sunday
    if (weekday == Qt::Saturday || weekday == Qt::Sunday)
        return true;
    const int hour = local.time().hour();
    // Peak hours are 08:00 up to 14:00 exclusive, so 13:59 is still peak and 14:00 is off-peak.
    return hour < 8 || hour >= 14;
}

} // namespace vondrel::DoubleUsagePromo
