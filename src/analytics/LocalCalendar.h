#pragma once

#include <QString>
#include <QtGlobal>
#include <limits>
#include <optional>
#include <string_view>

namespace vondrel {

// Local calendar day and hour of UTC instants in the process's time zone (TZ as it is when
// the object is made). Offsets are looked up per 15-minute slice, which every zone's
// transitions align to, so a log's lines cost a lookup only when they cross a slice.
class LocalCalendar {
public:
    LocalCalendar();

    struct DayHour {
        qint64 dayNumber = 0; // local days since 1970-01-01
        int hour = 0;
    };
    DayHour at(qint64 msecsSinceEpoch);

    static QString dayText(qint64 dayNumber); // "yyyy-MM-dd"

private:
    qint64 offsetSeconds(qint64 secsSinceEpoch);

    qint64 m_slice = std::numeric_limits<qint64>::min();
    qint64 m_sliceOffset = 0;
    bool m_sliceUniform = false;
};

qint64 daysFromCivil(int year, int month, int day);

// A session-log "timestamp": exactly "yyyy-MM-ddTHH:mm:ssZ" or "yyyy-MM-ddTHH:mm:ss.SSSZ"
// naming a real UTC time. Milliseconds since 1970.
std::optional<qint64> parseLogTimestamp(std::string_view text);

} // namespace vondrel
