/*
 * Converts between moments and seconds counted from the 2001 epoch, and reads and writes ISO 8601
 * text. The parser is hand-written, so it accepts only the fixed layout, requires a zone, and
 * rejects out-of-range fields. Its results are in UTC.
 */
#include "core/DateCoding.h"

#include <QTimeZone>
#include <cmath>

namespace vondrel {

double secondsSince2001(const QDateTime& dt)
{
    // Unix seconds minus the fixed offset. Example: 2001-01-01 00:00 UTC is 978307200 Unix
    // seconds, so the result is 0.
    return double(dt.toMSecsSinceEpoch()) / 1000.0 - double(Epoch2001Offset);
}

std::optional<qint64> millisecondsFromSeconds(double seconds)
{
    // Rounds to the nearest millisecond: 1.2345 seconds gives 1234.5, rounded to 1235. NaN and
    // infinities stay non-finite and are rejected below.
    const double ms = std::round(seconds * 1000.0);
    // 2^63 is exact as a double; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(ms) || ms >= limit || ms < -limit)
        return std::nullopt;
    return qint64(ms);
}

std::optional<QDateTime> dateFromSecondsSince2001(double seconds)
{
    // The offset is added first, so the range check applies to the Unix-epoch millisecond count
    // that fromMSecsSinceEpoch receives.
    const auto ms = millisecondsFromSeconds(seconds + double(Epoch2001Offset));
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

namespace {

// Reads exactly n ASCII digits starting at pos. On any failure, including text that is too short,
// out is left unchanged.
bool digits(QStringView s, qsizetype pos, qsizetype n, int& out)
{
    if (pos + n > s.size())
        return false;
    int v = 0;
    for (qsizetype i = pos; i < pos + n; ++i) {
        const QChar c = s[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    out = v;
    return true;
}

} // namespace

std::optional<QDateTime> parseIso8601Strict(QStringView s)
{
    int y, mo, d, h, mi, sec;
    // The minimal valid text, "yyyy-MM-ddTHH:mm:ssZ", is 20 characters. Checking the size early
    // keeps the fixed indexes up to 18 inside the text.
    if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != QLatin1Char('-') || !digits(s, 5, 2, mo) ||
        s[7] != QLatin1Char('-') || !digits(s, 8, 2, d) ||
        (s[10] != QLatin1Char('T') && s[10] != QLatin1Char('t')) || !digits(s, 11, 2, h) ||
        s[13] != QLatin1Char(':') || !digits(s, 14, 2, mi) || s[16] != QLatin1Char(':') ||
        !digits(s, 17, 2, sec))
        return std::nullopt;
    qsizetype pos = 19;
    qint64 msec = 0;
    if (pos < s.size() && s[pos] == QLatin1Char('.')) {
        ++pos;
        const qsizetype start = pos;
        double scale = 100.0;
        double frac = 0;
        // Every fraction digit is read, but the floor keeps whole milliseconds. ".1239" gives
        // 123.9, which becomes 123.
        while (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128) {
            frac += (s[pos].unicode() - '0') * scale;
            scale /= 10.0;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
        // The small bias keeps a fraction such as ".3" from landing just under 300 through
        // rounding error in the sum.
        msec = qint64(std::floor(frac + 1e-6));
    }
    if (pos >= s.size())
        return std::nullopt; // a zone is required
    int offsetSeconds = 0;
    const QChar z = s[pos];
    if (z == QLatin1Char('Z') || z == QLatin1Char('z')) {
        ++pos;
    } else if (z == QLatin1Char('+') || z == QLatin1Char('-')) {
        int oh = 0, om = 0;
        if (!digits(s, pos + 1, 2, oh))
            return std::nullopt;
        // Skips the sign and the two hour digits. Minutes follow with a colon, without one, or not
        // at all, which is the "+hh" form.
        pos += 3;
        if (pos < s.size() && s[pos] == QLatin1Char(':')) {
            if (!digits(s, pos + 1, 2, om))
                return std::nullopt;
            pos += 3;
        } else if (pos < s.size()) {
            if (!digits(s, pos, 2, om))
                return std::nullopt;
            pos += 2;
        }
        if (oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (z == QLatin1Char('-') ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;
    const QDate date(y, mo, d);
    // A seconds value of 60 is rejected, as are impossible dates such as February 30.
    if (!date.isValid() || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    QDateTime dt(date, QTime(h, mi, sec), Qt::UTC);
    // The wall time is shifted by the offset to reach UTC: 12:00 at "+02:00" becomes 10:00 UTC.
    // The milliseconds are added afterwards.
    dt = dt.addSecs(-offsetSeconds).addMSecs(msec);
    return dt;
}

QString formatIso8601Millis(const QDateTime& dt)
{
    return dt.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace vondrel
