/*
 * Writes dates, relative times and durations with ICU, keeping ICU's formatters cached per locale
 * in one table guarded by g_mutex. withSkeleton asks a lazily made pattern generator for the
 * locale's best pattern, keeps one SimpleDateFormat per skeleton, and resets its zone only when
 * the zone key changes. relativeTime picks the largest whole unit itself and hands a signed amount
 * to a cached RelativeDateTimeFormatter. shortDuration splits seconds into days, hours, minutes
 * and seconds and writes up to two adjacent units with a cached MeasureFormat. All cached
 * formatters and the known-zone table are read and changed only while g_mutex is held.
 */
#include "core/LocaleFormat.h"

#include <QHash>
#include <map>
#include <memory>
#include <mutex>
#include <unicode/dtptngen.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <vector>

namespace vondrel::LocaleFormat {

namespace {

icu::Locale icuLocale(const QLocale& locale)
{
    // Qt's C locale is written with ICU's POSIX English locale.
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    UErrorCode status = U_ZERO_ERROR;
    // When the BCP 47 tag does not parse, the underscore name (such as "de_DE") goes to ICU's
    // plain constructor instead.
    const icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    return U_SUCCESS(status) ? result : icu::Locale(locale.name().toUtf8().constData());
}

icu::UnicodeString toIcu(const QString& text)
{
    // Both types hold UTF-16, so the code units are copied over unchanged into a string of ICU's
    // own.
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    // QString copies the characters, so the result does not depend on `text` staying alive.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU knows IANA ids; a zone it does not know (Qt's "UTC+01:00" offsets) keeps its offset.
icu::TimeZone* icuZone(const QTimeZone& zone, const QDateTime& at, bool known)
{
    if (known)
        return icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zone.id())));
    // An invalid zone becomes offset 0 (UTC); a valid unknown one keeps its offset at `at`, e.g.
    // "UTC+01:00" gives 3600 s, passed as 3 600 000 ms.
    const int offset = zone.isValid() ? zone.offsetFromUtc(at) : 0;
    return new icu::SimpleTimeZone(offset * 1000, toIcu(QStringLiteral("Custom")));
}

// What names a zone for the formatters: its id, or its offset at `at` when ICU does not know it.
QByteArray zoneKey(const QTimeZone& zone, const QDateTime& at, bool known)
{
    if (known)
        return zone.id();
    // The key holds the offset, so an offset that differs at another date gives a different key
    // and the formatter's zone is replaced.
    return "offset:" + QByteArray::number(zone.isValid() ? zone.offsetFromUtc(at) : 0);
}

struct DateFormat {
    std::unique_ptr<icu::SimpleDateFormat> format;
    // Lets withSkeleton skip adoptTimeZone when the same zone comes again; empty until a zone has
    // been set.
    QByteArray zone; // the key of the zone it is set to
};

// ICU's formatters load the locale's data and build number formatters when made: far more
// than a text costs. They are made once per language and kept.
struct Formatters {
    icu::Locale locale;
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    std::map<QString, DateFormat> dates; // by skeleton
    std::unique_ptr<icu::RelativeDateTimeFormatter> relative;
    std::unique_ptr<icu::MeasureFormat> duration;
};

std::mutex g_mutex;
QHash<QString, std::shared_ptr<Formatters>> g_formatters; // by locale
// Each id is checked against ICU once; this table is never cleared.
QHash<QByteArray, bool> g_knownZones;                     // whether ICU knows an IANA id

QString localeKey(const QLocale& locale)
{
    // Both names go in the key, so locales that differ in either get separate formatters.
    return locale.bcp47Name() + QLatin1Char('|') + locale.name();
}

// Under g_mutex. The formatters of the few languages in use; another language once more are
// in use drops them all.
Formatters& formattersFor(const QLocale& locale)
{
    const QString key = localeKey(locale);
    auto it = g_formatters.find(key);
    if (it == g_formatters.end()) {
        // Four languages cached: a fifth clears the table and starts over. Callers use the
        // returned reference only while g_mutex is held, so no formatter is freed while in use.
        if (g_formatters.size() >= 4)
            g_formatters.clear();
        auto made = std::make_shared<Formatters>();
        made->locale = icuLocale(locale);
        it = g_formatters.insert(key, std::move(made));
    }
    // Valid only under g_mutex: the next new locale may clear the table.
    return **it;
}

bool knownZone(const QTimeZone& zone)
{
    // An invalid zone counts as unknown, so icuZone gives it the offset-0 zone.
    if (!zone.isValid())
        return false;
    const QByteArray id = zone.id();
    auto it = g_knownZones.constFind(id);
    if (it != g_knownZones.constEnd())
        return *it;
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(id))));
    // ICU answers an unknown id with its "unknown" zone rather than null, hence the comparison
    // with getUnknown().
    const bool known = tz && *tz != icu::TimeZone::getUnknown();
    g_knownZones.insert(id, known);
    return known;
}

} // namespace

QString withSkeleton(const QDateTime& date, const QString& skeleton, const QLocale& locale,
                     const QTimeZone& zone)
{
    if (!date.isValid())
        return {};
    const std::lock_guard lock(g_mutex);
    Formatters& f = formattersFor(locale);
    // operator[] makes an empty entry on a skeleton's first use; its null format makes the code
    // below build one.
    DateFormat& entry = f.dates[skeleton];
    UErrorCode status = U_ZERO_ERROR;
    if (!entry.format) {
        if (!f.generator) {
            f.generator.reset(icu::DateTimePatternGenerator::createInstance(f.locale, status));
            // Reset so the next call tries again; this call gives an empty text.
            if (U_FAILURE(status)) {
                f.generator.reset();
                return {};
            }
        }
        // status runs through both steps; a failure in either leaves entry.format null, so the
        // skeleton is built again on the next call.
        const icu::UnicodeString pattern = f.generator->getBestPattern(toIcu(skeleton), status);
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, f.locale, status);
        if (U_FAILURE(status))
            return {};
        entry.format = std::move(format);
        // Cleared so the new formatter always gets its zone set below.
        entry.zone.clear();
    }
    const bool known = knownZone(zone);
    const QByteArray key = zoneKey(zone, date, known);
    if (entry.zone != key) {
        // adoptTimeZone takes ownership of the zone icuZone allocates.
        entry.format->adoptTimeZone(icuZone(zone, date, known));
        entry.zone = key;
    }
    icu::UnicodeString out;
    entry.format->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString weekdayTime(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    return withSkeleton(date, QStringLiteral("EEEjmm"), locale, zone);
}

QString monthDay(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    return withSkeleton(date, QStringLiteral("Md"), locale, zone);
}

QString abbreviatedMonthDay(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    return withSkeleton(date, QStringLiteral("MMMd"), locale, zone);
}

QString relativeTime(const QDateTime& date, const QDateTime& now, const QLocale& locale,
                     const QTimeZone& zone)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const bool past = date <= now;
    // Both ends move into one zone (UTC when `zone` is invalid), so months and days are counted by
    // that zone's calendar; `from` is always the earlier moment.
    const QDateTime from = (past ? date : now).toTimeZone(zone.isValid() ? zone : QTimeZone::utc());
    const QDateTime to = (past ? now : date).toTimeZone(from.timeZone());

    // Counted from the calendar fields, then one less when adding that many months overshoots: 15
    // Jan 10:00 to 15 Mar 09:00 gives 2, but 15 Mar 10:00 is past the end, so 1.
    qint64 months =
        (qint64(to.date().year()) - from.date().year()) * 12 + to.date().month() - from.date().month();
    if (months > 0 && from.addMonths(int(months)) > to)
        --months;
    // Same for days: Mon 23:00 to Tue 01:00 gives 1, but Tue 23:00 overshoots, so 0 and the count
    // falls through to 7200 s, that is 2 hours.
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    const qint64 seconds = from.secsTo(to);

    double amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // Largest unit first, amounts cut to whole steps: 13 months reads as 1 year, 20 days as 2
    // weeks, 5399 s as 1 hour.
    if (months >= 12) {
        amount = double(months / 12);
        unit = UDAT_REL_UNIT_YEAR;
    } else if (months >= 1) {
        amount = double(months);
        unit = UDAT_REL_UNIT_MONTH;
    } else if (days >= 7) {
        amount = double(days / 7);
        unit = UDAT_REL_UNIT_WEEK;
    } else if (days >= 1) {
        amount = double(days);
        unit = UDAT_REL_UNIT_DAY;
    } else if (seconds >= 3600) {
        amount = double(seconds / 3600);
        unit = UDAT_REL_UNIT_HOUR;
    } else if (seconds >= 60) {
        amount = double(seconds / 60);
        unit = UDAT_REL_UNIT_MINUTE;
    } else {
        amount = double(seconds);
        unit = UDAT_REL_UNIT_SECOND;
    }

    UErrorCode status = U_ZERO_ERROR;
    // The lock covers only the cached formatter; the unit choice above needs no shared state.
    const std::lock_guard lock(g_mutex);
    Formatters& f = formattersFor(locale);
    if (!f.relative) {
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(f.locale, nullptr, UDAT_STYLE_SHORT,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            return {};
        f.relative = std::move(made);
    }
    // ICU reads the direction from the sign, so the present is written as -0 ("0 sec. ago").
    icu::UnicodeString out;
    f.relative->formatNumeric(past ? -amount : amount, unit, out, status);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

QString shortDuration(qint64 seconds, const QLocale& locale)
{
    // Negative input counts as 0, so it reads as "0 sec".
    const qint64 s = qMax<qint64>(0, seconds);
    struct Part {
        qint64 value;
        icu::MeasureUnit* (*unit)(UErrorCode&);
    };
    // E.g. 3725 s gives 0 days, 1 hour, 2 minutes, 5 seconds.
    const Part parts[] = {
        {s / 86400, &icu::MeasureUnit::createDay},
        {s % 86400 / 3600, &icu::MeasureUnit::createHour},
        {s % 3600 / 60, &icu::MeasureUnit::createMinute},
        {s % 60, &icu::MeasureUnit::createSecond},
    };
    int first = 0;
    // Skips leading zero units but stops at seconds, so 0 s still writes one measure.
    while (first < 3 && parts[first].value == 0)
        ++first;

    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> measures;
    // At most the first non-zero unit and its neighbour; a zero neighbour ends the list. 3725 s
    // gives "1 hr, 2 min" (seconds dropped) and 3605 s gives "1 hr".
    for (int i = first; i <= qMin(first + 1, 3); ++i) {
        if (i > first && parts[i].value == 0)
            break;
        // Each Measure takes ownership of the unit the create function returns.
        measures.emplace_back(icu::Formattable(int64_t(parts[i].value)), parts[i].unit(status), status);
    }
    const std::lock_guard lock(g_mutex);
    Formatters& f = formattersFor(locale);
    if (!f.duration) {
        auto made = std::make_unique<icu::MeasureFormat>(f.locale, UMEASFMT_WIDTH_SHORT, status);
        if (U_FAILURE(status))
            return {};
        f.duration = std::move(made);
    }
    icu::UnicodeString out;
    // No field position is tracked in the output.
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    f.duration->formatMeasures(measures.data(), int32_t(measures.size()), out, position, status);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

} // namespace vondrel::LocaleFormat
