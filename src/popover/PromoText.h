#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace vondrel {

// Texts of the doubled-limits promotion card.
namespace PromoText {

// The card stands in the column while the campaign runs at `now`.
bool isShown(const QDateTime& now);
QString title();
// The campaign's off-peak hours (14:00 to 08:00 New York time, and weekends) in the user's
// zone, with New York's offset of the current day; a fixed sentence when the New York zone
// is not known.
QString localOffPeakTimeString(const QDateTime& now, const QTimeZone& localZone, const QLocale& locale,
                               const QByteArray& newYorkZoneId = QByteArrayLiteral("America/New_York"));
QString fallback();

} // namespace PromoText
} // namespace vondrel
