/*
 * Tests LocaleFormat, which turns dates and durations into text for a given QLocale and time zone:
 * a weekday with the time, the month and day in numeric and short form, how long ago or ahead a
 * moment is, and a short duration. The zone passed in decides the wall-clock time and the calendar
 * day, whatever zone the QDateTime carries. English and German rows show each format in both
 * languages, and the last test drives the formatters through language changes made in the stored
 * preferences.
 */
#include "LanguageScope.h"
#include "TempHome.h"
#include "core/L10n.h"
#include "core/LocaleFormat.h"
#include "core/Preferences.h"
#include "platform/UserDefaults.h"

#include <QTest>

using namespace vondrel;

namespace {

// Fixed locales keep the rows independent of the machine's language.
const QLocale en(QStringLiteral("en_US"));
const QLocale de(QStringLiteral("de_DE"));

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    // Qt::UTC pins the moment, so each row's zone is the only thing that moves the wall-clock
    // time.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// ICU writes a narrow no-break space before the day period.
QString nb(QString text)
{
    // The rows write that space as '~' to stay readable, and nb swaps each '~' for U+202F.
    return text.replace(QLatin1Char('~'), QChar(0x202F));
}

} // namespace

class TestLocaleFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dateSkeletons_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("enWeekdayTime");
        QTest::addColumn<QString>("deWeekdayTime");
        QTest::addColumn<QString>("enMd");
        QTest::addColumn<QString>("deMd");
        QTest::addColumn<QString>("enMMMd");
        QTest::addColumn<QString>("deMMMd");
        // Daylight time in New York from 8 March 2026, not yet in Berlin.
        QTest::newRow("New York, afternoon") << utc(2026, 3, 9, 19, 5, 30) << QByteArray("America/New_York")
                                             << nb("Mon 3:05~PM") << "Mo., 15:05"
                                             << "3/9"
                                             << "9.3."
                                             << "Mar 9"
                                             << "9. März";
        // 19:05:30 UTC is 20:05 in Berlin at UTC+1; seconds are not shown.
        QTest::newRow("Berlin, evening")
            << utc(2026, 3, 9, 19, 5, 30) << QByteArray("Europe/Berlin") << nb("Mon 8:05~PM") << "Mo., 20:05"
            << "3/9"
            << "9.3."
            << "Mar 9"
            << "9. März";
        // 02:30 UTC on 10 March is 22:30 on 9 March in New York at UTC-4, so the weekday and the
        // date both step back a day.
        QTest::newRow("New York, day before UTC")
            << utc(2026, 3, 10, 2, 30) << QByteArray("America/New_York") << nb("Mon 10:30~PM") << "Mo., 22:30"
            << "3/9"
            << "9.3."
            << "Mar 9"
            << "9. März";
        // 23:30 UTC on New Year's Eve is already 00:30 on 1 January in Berlin, a Friday, so the
        // month changes too.
        QTest::newRow("Berlin, new year")
            << utc(2026, 12, 31, 23, 30) << QByteArray("Europe/Berlin") << nb("Fri 12:30~AM") << "Fr., 00:30"
            << "1/1"
            << "1.1."
            << "Jan 1"
            << "1. Jan.";
        QTest::newRow("UTC, morning")
            << utc(2026, 7, 4, 9, 0) << QByteArray("UTC") << nb("Sat 9:00~AM") << "Sa., 09:00"
            << "7/4"
            << "4.7."
            << "Jul 4"
            << "4. Juli";
    }
    void dateSkeletons()
    {
        QFETCH(QDateTime, date);
        QFETCH(QByteArray, zone);
        QFETCH(QString, enWeekdayTime);
        QFETCH(QString, deWeekdayTime);
        QFETCH(QString, enMd);
        QFETCH(QString, deMd);
        QFETCH(QString, enMMMd);
        QFETCH(QString, deMMMd);
        const QTimeZone tz(zone);
        // An unknown zone id gives an invalid QTimeZone, so a bad row fails here instead of
        // formatting in some other zone.
        QVERIFY(tz.isValid());
        QCOMPARE(LocaleFormat::weekdayTime(date, en, tz), enWeekdayTime);
        QCOMPARE(LocaleFormat::weekdayTime(date, de, tz), deWeekdayTime);
        QCOMPARE(LocaleFormat::monthDay(date, en, tz), enMd);
        QCOMPARE(LocaleFormat::monthDay(date, de, tz), deMd);
        QCOMPARE(LocaleFormat::abbreviatedMonthDay(date, en, tz), enMMMd);
        QCOMPARE(LocaleFormat::abbreviatedMonthDay(date, de, tz), deMMMd);
        // The zone decides, not the date's own.
        QCOMPARE(LocaleFormat::weekdayTime(date.toTimeZone(QTimeZone("Asia/Tokyo")), en, tz), enWeekdayTime);
    }

    void zoneIcuDoesNotNameKeepsItsOffset()
    {
        // A fixed offset of +05:30 has no name; 19:05 UTC plus 5:30 is 00:35 on Tuesday.
        const QTimeZone plusFiveThirty(5 * 3600 + 30 * 60);
        QCOMPARE(LocaleFormat::weekdayTime(utc(2026, 3, 9, 19, 5), en, plusFiveThirty), nb("Tue 12:35~AM"));
        QCOMPARE(LocaleFormat::weekdayTime(utc(2026, 3, 9, 19, 5), de, plusFiveThirty), "Di., 00:35");
    }

    void invalidDateGivesNothing()
    {
        QCOMPARE(LocaleFormat::weekdayTime(QDateTime(), en, QTimeZone::utc()), QString());
        // Either date being invalid gives an empty string rather than a distance.
        QCOMPARE(LocaleFormat::relativeTime(QDateTime(), utc(2026, 1, 1, 0, 0), en, QTimeZone::utc()),
                 QString());
        QCOMPARE(LocaleFormat::relativeTime(utc(2026, 1, 1, 0, 0), QDateTime(), en, QTimeZone::utc()),
                 QString());
    }

    void relativeTime_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        const QDateTime now = utc(2026, 5, 20, 12, 0);
        const QByteArray z("UTC");
        QTest::newRow("same moment") << now << now << z << "0 sec. ago"
                                     << "vor 0 Sek.";
        QTest::newRow("59 s ago") << now.addSecs(-59) << now << z << "59 sec. ago"
                                  << "vor 59 Sek.";
        // Seconds turn into minutes at 60 s, and counts are cut down, not rounded: 3599 s reads as
        // 59 min.
        QTest::newRow("60 s ago") << now.addSecs(-60) << now << z << "1 min. ago"
                                  << "vor 1 Min.";
        QTest::newRow("59 min 59 s ago") << now.addSecs(-3599) << now << z << "59 min. ago"
                                         << "vor 59 Min.";
        QTest::newRow("1 h ago") << now.addSecs(-3600) << now << z << "1 hr. ago"
                                 << "vor 1 Std.";
        // 86340 s is 23 h 59 min and still reads as 23 hours; a full day is needed for "1 day".
        QTest::newRow("23 h 59 min ago") << now.addSecs(-86340) << now << z << "23 hr. ago"
                                         << "vor 23 Std.";
        QTest::newRow("1 day ago") << now.addDays(-1) << now << z << "1 day ago"
                                   << "vor 1 Tag";
        QTest::newRow("6 days ago") << now.addDays(-6) << now << z << "6 days ago"
                                    << "vor 6 Tagen";
        // Seven days turn into one week; 40 days read as one month and 400 days as one year.
        QTest::newRow("7 days ago") << now.addDays(-7) << now << z << "1 wk. ago"
                                    << "vor 1 Woche";
        QTest::newRow("40 days ago") << now.addDays(-40) << now << z << "1 mo. ago"
                                     << "vor 1 Monat";
        QTest::newRow("400 days ago") << now.addDays(-400) << now << z << "1 yr. ago"
                                      << "vor 1 Jahr";
        // Future moments read "in …"; 90 s is cut to 1 min and 7260 s to 2 hr.
        QTest::newRow("in 90 s") << now.addSecs(90) << now << z << "in 1 min."
                                 << "in 1 Min.";
        QTest::newRow("in 2 h 1 min") << now.addSecs(7260) << now << z << "in 2 hr."
                                      << "in 2 Std.";
        // 23 elapsed hours over the spring change are one calendar day in New York.
        const QDateTime before(QDate(2026, 3, 7), QTime(12, 0), QTimeZone("America/New_York"));
        const QDateTime after(QDate(2026, 3, 8), QTime(12, 0), QTimeZone("America/New_York"));
        // The two rows below rest on that day being 23 hours long in New York.
        QCOMPARE(before.secsTo(after), 23 * 3600);
        QTest::newRow("over the clock change, New York")
            << before << after << QByteArray("America/New_York") << "1 day ago"
            << "vor 1 Tag";
        // Measured in UTC the same two moments are 23 elapsed hours, so the zone decides whether
        // calendar days count.
        QTest::newRow("over the clock change, UTC") << before << after << z << "23 hr. ago"
                                                    << "vor 23 Std.";
    }
    void relativeTime()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, now);
        QFETCH(QByteArray, zone);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QCOMPARE(LocaleFormat::relativeTime(date, now, en, QTimeZone(zone)), english);
        QCOMPARE(LocaleFormat::relativeTime(date, now, de, QTimeZone(zone)), german);
    }

    void shortDuration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("zero") << qint64(0) << "0 sec"
                              << "0 Sek.";
        // Negative durations show as zero.
        QTest::newRow("negative") << qint64(-5) << "0 sec"
                                  << "0 Sek.";
        QTest::newRow("59 s") << qint64(59) << "59 sec"
                              << "59 Sek.";
        QTest::newRow("2 min") << qint64(120) << "2 min"
                               << "2 Min.";
        QTest::newRow("2 min 5 s") << qint64(125) << "2 min, 5 sec"
                                   << "2 Min., 5 Sek.";
        QTest::newRow("1 h") << qint64(3600) << "1 hr"
                             << "1 Std.";
        // Only the largest unit and the one right below it are shown: 3661 s is 1 h, 1 min and 1
        // s, and the second is dropped.
        QTest::newRow("1 h 1 min 1 s") << qint64(3661) << "1 hr, 1 min"
                                       << "1 Std., 1 Min.";
        // A zero in the second unit is left out: 3630 s is 1 h, 0 min and 30 s and reads just "1
        // hr".
        QTest::newRow("1 h 0 min 30 s") << qint64(3630) << "1 hr"
                                        << "1 Std.";
        QTest::newRow("1 day 1 h 1 min") << qint64(90061) << "1 day, 1 hr"
                                         << "1 Tg., 1 Std.";
        // 3 days, 0 hours and 5 minutes: hours is the unit after days and is zero, so the minutes
        // never appear.
        QTest::newRow("3 days") << qint64(3 * 86400 + 300) << "3 days"
                                << "3 Tg.";
    }
    void shortDuration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QCOMPARE(LocaleFormat::shortDuration(seconds, en), english);
        QCOMPARE(LocaleFormat::shortDuration(seconds, de), german);
    }

    void otherLanguagesAndTheCLocale()
    {
        const QDateTime t = utc(2026, 3, 9, 19, 5);
        // Japanese puts the 24-hour time first and the weekday in parentheses after it.
        QCOMPARE(LocaleFormat::weekdayTime(t, QLocale(QStringLiteral("ja_JP")), QTimeZone::utc()),
                 QString::fromUtf8("19:05 (月)"));
        QCOMPARE(LocaleFormat::shortDuration(125, QLocale(QStringLiteral("fr_FR"))),
                 QString::fromUtf8("2\u00A0min et 5\u202Fs"));
        // The C locale comes out in the English form, 12-hour with the narrow space.
        QCOMPARE(LocaleFormat::weekdayTime(t, QLocale::c(), QTimeZone::utc()), nb("Mon 7:05~PM"));
    }

    // The formatters are kept between calls: each text still follows the app's language and
    // the zone of its call, back and forth.
    void followsLanguageAndZoneChanges()
    {
        // The preferences file lives in a temporary folder made for this test.
        test::TempHome home;
        UserDefaults defaults(home.filePath(QStringLiteral("defaults.json")));
        // Within the scope, the language set in these defaults through pref::set is what
        // L10n::locale() reports, as the checks below rely on.
        test::LanguageScope scope(defaults);
        const QDateTime t = utc(2026, 3, 9, 19, 5);
        const QDateTime hourLater = utc(2026, 3, 9, 20, 5);
        const QTimeZone plusFiveThirty(5 * 3600 + 30 * 60);
        const QTimeZone plusOne(3600);
        const QTimeZone tokyo("Asia/Tokyo");
        // The second round returns to languages used before, so a formatter kept from the first
        // round must still give the right text.
        for (int round = 0; round < 2; ++round) {
            pref::set(defaults, pref::appLanguage, QStringLiteral("de"));
            QCOMPARE(LocaleFormat::weekdayTime(t, L10n::locale(), QTimeZone::utc()), "Mo., 19:05");
            QCOMPARE(LocaleFormat::weekdayTime(t, L10n::locale(), plusFiveThirty), "Di., 00:35");
            QCOMPARE(LocaleFormat::weekdayTime(t, L10n::locale(), plusOne), "Mo., 20:05");
            // Tokyo is UTC+9, so 19:05 UTC is 04:05 on Tuesday.
            QCOMPARE(LocaleFormat::weekdayTime(t, L10n::locale(), tokyo), "Di., 04:05");
            QCOMPARE(LocaleFormat::shortDuration(125, L10n::locale()), "2 Min., 5 Sek.");
            QCOMPARE(LocaleFormat::relativeTime(t, hourLater, L10n::locale(), QTimeZone::utc()),
                     "vor 1 Std.");

            pref::set(defaults, pref::appLanguage, QStringLiteral("en"));
            QCOMPARE(LocaleFormat::weekdayTime(t, L10n::locale(), QTimeZone::utc()), nb("Mon 7:05~PM"));
            QCOMPARE(LocaleFormat::weekdayTime(t, L10n::locale(), tokyo), nb("Tue 4:05~AM"));
            QCOMPARE(LocaleFormat::shortDuration(125, L10n::locale()), "2 min, 5 sec");
            QCOMPARE(LocaleFormat::relativeTime(t, hourLater, L10n::locale(), QTimeZone::utc()), "1 hr. ago");

            // More languages than are kept at once.
            for (const char* code : {"fr", "ja", "zh_Hans", "es"}) {
                pref::set(defaults, pref::appLanguage, QString::fromLatin1(code));
                QVERIFY(!LocaleFormat::shortDuration(125, L10n::locale()).isEmpty());
            }
            // After the loop French must still read right, with its own spacing, whether or not
            // its formatter was kept.
            pref::set(defaults, pref::appLanguage, QStringLiteral("fr"));
            QCOMPARE(LocaleFormat::shortDuration(125, L10n::locale()),
                     QString::fromUtf8("2\u00A0min et 5\u202Fs"));
        }
    }
};

QTEST_GUILESS_MAIN(TestLocaleFormat)
#include "TestLocaleFormat.moc"
