/*
 * Produces the promotion's texts: whether the card shows, which is the campaign check, its title,
 * and the off-peak window converted from New York time into the user's zone. Every case where that
 * conversion cannot be made returns the fixed fallback sentence.
 */
#include "popover/PromoText.h"

#include "core/DoubleUsagePromo.h"
#include "core/L10n.h"

namespace vondrel::PromoText {

bool isShown(const QDateTime& now)
{
    return DoubleUsagePromo::isCampaignActive(now);
}

QString title()
{
    return L10n::text("Double Usage Active");
}

QString fallback()
{
    return L10n::text("Double limits: 2 PM - 8 AM ET & Weekends");
}

QString localOffPeakTimeString(const QDateTime& now, const QTimeZone& localZone, const QLocale& locale,
                               const QByteArray& newYorkZoneId)
{
    if (!QTimeZone::isTimeZoneIdAvailable(newYorkZoneId))
        return fallback();
    const QTimeZone newYork(newYorkZoneId);
    if (!newYork.isValid() || !now.isValid())
        return fallback();
    // Both ends are anchored on the New York calendar day of `now`, so that day's offset, daylight
    // saving included, is what gets converted. The 08:00 end falls earlier than the start on the
    // same day, but only its clock time is shown.
    const QDate day = now.toTimeZone(newYork).date();
    const QDateTime start(day, QTime(14, 0), newYork);
    const QDateTime end(day, QTime(8, 0), newYork);
    if (!start.isValid() || !end.isValid())
        return fallback();
    const auto local = [&](const QDateTime& t) {
        // An invalid user zone falls back to the system's local time.
        return localZone.isValid() ? t.toTimeZone(localZone) : t.toLocalTime();
    };
    return L10n::text("%1 - %2 (Weekdays) & Weekends")
        .arg(locale.toString(local(start).time(), QLocale::ShortFormat),
             locale.toString(local(end).time(), QLocale::ShortFormat));
}

} // namespace vondrel::PromoText
