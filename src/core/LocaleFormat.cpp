#include "core/LocaleFormat.h"

#include <memory>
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
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    return U_SUCCESS(status) ? result : icu::Locale(locale.name().toUtf8().constData());
}

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU knows IANA ids; a zone it does not know (Qt's "UTC+01:00" offsets) keeps its offset.
icu::TimeZone* icuZone(const QTimeZone& zone, const QDateTime& at)
{
    if (zone.isValid()) {
        std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zone.id()))));
        if (tz && *tz != icu::TimeZone::getUnknown())
            return tz.release();
    }
    const int offset = zone.isValid() ? zone.offsetFromUtc(at) : 0;
    return new icu::SimpleTimeZone(offset * 1000, toIcu(QStringLiteral("Custom")));
}

} // namespace

QString withSkeleton(const QDateTime& date, const QString& skeleton, const QLocale& locale,
                     const QTimeZone& zone)
{
    if (!date.isValid())
        return {};
    const icu::Locale loc = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status))
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    icu::SimpleDateFormat format(pattern, loc, status);
    if (U_FAILURE(status))
        return {};
    format.adoptTimeZone(icuZone(zone, date));
    icu::UnicodeString out;
    format.format(UDate(date.toMSecsSinceEpoch()), out);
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
    const QDateTime from = (past ? date : now).toTimeZone(zone.isValid() ? zone : QTimeZone::utc());
    const QDateTime to = (past ? now : date).toTimeZone(from.timeZone());

    qint64 months =
        (qint64(to.date().year()) - from.date().year()) * 12 + to.date().month() - from.date().month();
    if (months > 0 && from.addMonths(int(months)) > to)
        --months;
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    const qint64 seconds = from.secsTo(to);

    double amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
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
    icu::RelativeDateTimeFormatter formatter(icuLocale(locale), nullptr, UDAT_STYLE_SHORT,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    // ICU reads the direction from the sign, so the present is written as -0 ("0 sec. ago").
    icu::UnicodeString out;
    formatter.formatNumeric(past ? -amount : amount, unit, out, status);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

QString shortDuration(qint64 seconds, const QLocale& locale)
{
    const qint64 s = qMax<qint64>(0, seconds);
    struct Part {
        qint64 value;
        icu::MeasureUnit* (*unit)(UErrorCode&);
    };
    const Part parts[] = {
        {s / 86400, &icu::MeasureUnit::createDay},
        {s % 86400 / 3600, &icu::MeasureUnit::createHour},
        {s % 3600 / 60, &icu::MeasureUnit::createMinute},
        {s % 60, &icu::MeasureUnit::createSecond},
    };
    int first = 0;
    while (first < 3 && parts[first].value == 0)
        ++first;

    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> measures;
    for (int i = first; i <= qMin(first + 1, 3); ++i) {
        if (i > first && parts[i].value == 0)
            break;
        measures.emplace_back(icu::Formattable(int64_t(parts[i].value)), parts[i].unit(status), status);
    }
    icu::MeasureFormat format(icuLocale(locale), UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString out;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format.formatMeasures(measures.data(), int32_t(measures.size()), out, position, status);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

} // namespace vondrel::LocaleFormat
