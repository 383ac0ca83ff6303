#include "core/Countdown.h"

#include "core/L10n.h"
#include "core/LocaleFormat.h"

#include <algorithm>

namespace vondrel::Countdown {

QString full(const QDateTime& until, const QDateTime& now, const QTimeZone& zone)
{
    const qint64 ms = now.msecsTo(until);
    if (ms <= 0)
        return L10n::text("now");
    const qint64 s = ms / 1000;
    if (s >= 90000)
        return LocaleFormat::weekdayTime(until, L10n::locale(), zone);
    // Plain decimal digits in every locale, as in the short form beside it.
    if (s < 3600)
        return L10n::text("%1 min").arg(s / 60);
    return L10n::text("%1 hr %2 min").arg(s / 3600).arg((s % 3600) / 60);
}

QString compact(const QDateTime& until, const QDateTime& now)
{
    // A compact technical text, the same in every language, as the captions beside it.
    const qint64 s = now.msecsTo(until) / 1000;
    if (s < 1)
        return QStringLiteral("now");
    if (s >= 86400)
        return QStringLiteral("%1d %2h").arg(s / 86400).arg((s % 86400) / 3600);
    if (s >= 3600)
        return QStringLiteral("%1h %2m").arg(s / 3600).arg((s % 3600) / 60);
    return QStringLiteral("%1m").arg(std::max<qint64>(1, s / 60));
}

} // namespace vondrel::Countdown
