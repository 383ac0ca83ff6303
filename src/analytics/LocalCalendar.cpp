/*
 * Turns UTC millisecond instants into local day numbers and hours, writes day numbers as dates,
 * and parses strict UTC log timestamps. Dates are counted as days since 1970-01-01 in the
 * proleptic Gregorian calendar, through daysFromCivil and civilFromDays. LocalCalendar keeps the
 * zone offset of the last 15-minute slice it looked up, so at() costs no lookup while instants
 * stay in one slice.
 */
#include "analytics/LocalCalendar.h"

#include <ctime>
#include <limits>

namespace vondrel {

namespace {

constexpr qint64 SliceSeconds = 15 * 60;

// Rounds toward negative infinity, so floorDiv(-1, 1000) is -1 where plain division gives 0;
// instants before 1970 need this to land in the right second and day.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

struct Civil {
    int year;
    int month;
    int day;
};

// Howard Hinnant's days/civil conversions (proleptic Gregorian).
Civil civilFromDays(qint64 z)
{
    // Counts from 0000-03-01, so a leap day falls at the end of its year.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(yoe + era * 400 + (m <= 2 ? 1 : 0)), m, d};
}

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; parseLogTimestamp checks the month before calling.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// The caller keeps [pos, pos + n) inside s; parseLogTimestamp checks the length first.
bool readDigits(std::string_view s, size_t pos, size_t n, int& out)
{
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

} // namespace

qint64 daysFromCivil(int y, int m, int d)
{
    // January and February count in the year before, so daysFromCivil(1970, 1, 1) comes out 0.
    y -= m <= 2 ? 1 : 0;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

LocalCalendar::LocalCalendar()
{
    // localtime_r() does not re-read TZ by itself.
    ::tzset();
}

qint64 LocalCalendar::offsetSeconds(qint64 secs)
{
    const auto lookup = [](qint64 t) -> qint64 {
        const time_t tt = time_t(t);
        struct tm tm {};
        if (!::localtime_r(&tt, &tm))
            return 0;
        return tm.tm_gmtoff;
    };
    const qint64 slice = floorDiv(secs, SliceSeconds);
    // m_slice starts at the lowest qint64, so the first call always looks up.
    if (slice != m_slice) {
        m_slice = slice;
        m_sliceOffset = lookup(slice * SliceSeconds);
        // A slice whose two ends share an offset uses it for every second; otherwise each second
        // is looked up. A failed lookup counts as offset 0.
        m_sliceUniform = lookup(slice * SliceSeconds + SliceSeconds - 1) == m_sliceOffset;
    }
    return m_sliceUniform ? m_sliceOffset : lookup(secs);
}

LocalCalendar::DayHour LocalCalendar::at(qint64 msecs)
{
    const qint64 secs = floorDiv(msecs, 1000);
    const qint64 local = secs + offsetSeconds(secs);
    const qint64 day = floorDiv(local, 86400);
    // For example local = 90061 gives day 1 and (90061 - 86400) / 3600 = hour 1.
    return {day, int((local - day * 86400) / 3600)};
}

QString LocalCalendar::dayText(qint64 dayNumber)
{
    const Civil c = civilFromDays(dayNumber);
    char buf[16];
    const int y = c.year;
    if (y < 0 || y > 9999)
        return QString::asprintf("%04d-%02d-%02d", y, c.month, c.day);
    buf[0] = char('0' + y / 1000);
    buf[1] = char('0' + y / 100 % 10);
    buf[2] = char('0' + y / 10 % 10);
    buf[3] = char('0' + y % 10);
    buf[4] = '-';
    buf[5] = char('0' + c.month / 10);
    buf[6] = char('0' + c.month % 10);
    buf[7] = '-';
    buf[8] = char('0' + c.day / 10);
    buf[9] = char('0' + c.day % 10);
    return QString::fromLatin1(buf, 10);
}

std::optional<qint64> parseLogTimestamp(std::string_view s)
{
    // 20 characters without milliseconds, 24 with them.
    if (s.size() != 20 && s.size() != 24)
        return std::nullopt;
    int y, mo, d, h, mi, sec, ms = 0;
    if (!readDigits(s, 0, 4, y) || s[4] != '-' || !readDigits(s, 5, 2, mo) || s[7] != '-' ||
        !readDigits(s, 8, 2, d) || s[10] != 'T' || !readDigits(s, 11, 2, h) || s[13] != ':' ||
        !readDigits(s, 14, 2, mi) || s[16] != ':' || !readDigits(s, 17, 2, sec))
        return std::nullopt;
    if (s.size() == 24 && (s[19] != '.' || !readDigits(s, 20, 3, ms)))
        return std::nullopt;
    if (s.back() != 'Z')
        return std::nullopt;
    // daysInMonth rejects days such as 2023-02-29.
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    const qint64 days = daysFromCivil(y, mo, d);
    // For example 1970-01-02T00:00:01.5Z gives 1 day, so 86400000 + 1000 + 500 = 86401500.
    return ((days * 24 + h) * 60 + mi) * 60000 + qint64(sec) * 1000 + ms;
}

} // namespace vondrel
