/*
 * Tests PromoText: whether the promotion shows at a given instant, and how its off-peak window is
 * written in the user's time zone and locale. The rows place the window in New York time, so its
 * local hours shift with New York's summer or standard time on that day. A source zone name the
 * system does not know yields a fixed fallback string. init sets English through LanguageHome for
 * each test, and cleanup drops it.
 */
#include "popover/PromoText.h"

#include "LanguageHome.h"
#include "core/L10n.h"

#include <QTest>
#include <memory>

using namespace vondrel;
using vondrel::test::LanguageHome;

namespace {

// ICU-based locales may put a narrow no-break space before AM/PM.
QString plainSpaces(QString text)
{
    // U+202F and U+00A0 both become plain spaces, so expected strings can use ordinary spaces
    // whatever the locale data emits.
    return text.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
}

} // namespace

class TestPromoText : public QObject {
    Q_OBJECT

    std::unique_ptr<LanguageHome> m_language;

private Q_SLOTS:
    // English is set for each test so the translated suffix matches the expected English text.
    void init() { m_language = std::make_unique<LanguageHome>(QStringLiteral("en")); }
    void cleanup() { m_language.reset(); }

    void shownWhileTheCampaignRuns_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("shown");
        QTest::newRow("inside") << QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC) << true;
        // 00:00 on the 29th in New York has passed: the campaign is over.
        QTest::newRow("after the end") << QDateTime(QDate(2026, 3, 29), QTime(4, 0), Qt::UTC) << false;
        // An instant before the start is not shown either.
        QTest::newRow("before the start") << QDateTime(QDate(2026, 3, 12), QTime(12, 0), Qt::UTC) << false;
    }
    void shownWhileTheCampaignRuns()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, shown);
        QCOMPARE(PromoText::isShown(now), shown);
    }

    void offPeakWindowInTheUsersZone_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        const QString suffix = QStringLiteral(" (Weekdays) & Weekends");
        // In UTC, New York's 2 PM to 8 AM becomes 6 PM to 12 PM under summer time, four hours
        // later, and 7 PM to 1 PM under standard time, five hours later.
        QTest::newRow("UTC, New York summer time") << QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC)
                                                   << QByteArray("UTC") << "6:00 PM - 12:00 PM" + suffix;
        QTest::newRow("UTC, New York standard time") << QDateTime(QDate(2026, 1, 20), QTime(12, 0), Qt::UTC)
                                                     << QByteArray("UTC") << "7:00 PM - 1:00 PM" + suffix;
        QTest::newRow("New York") << QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC)
                                  << QByteArray("America/New_York") << "2:00 PM - 8:00 AM" + suffix;
        // Early on the 8th in UTC is still the 7th in New York, a day of standard time.
        QTest::newRow("New York's day decides") << QDateTime(QDate(2026, 3, 8), QTime(3, 0), Qt::UTC)
                                                << QByteArray("UTC") << "7:00 PM - 1:00 PM" + suffix;
    }
    void offPeakWindowInTheUsersZone()
    {
        QFETCH(QDateTime, now);
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        const QTimeZone local(zone);
        QVERIFY(local.isValid());
        // A fixed en_US locale and plain spaces keep the result independent of the machine's
        // locale.
        QCOMPARE(plainSpaces(PromoText::localOffPeakTimeString(now, local, QLocale(QStringLiteral("en_US")))),
                 text);
    }

    void localeWritesTheTimes()
    {
        const QDateTime now(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC);
        // On this day Berlin is five hours ahead of New York, so 2 PM becomes 19:00, written in
        // the German 24-hour form, while the suffix stays English.
        QCOMPARE(PromoText::localOffPeakTimeString(now, QTimeZone("Europe/Berlin"),
                                                   QLocale(QStringLiteral("de_DE"))),
                 QStringLiteral("19:00 - 13:00 (Weekdays) & Weekends"));
    }

    void unknownZoneGivesTheFallback()
    {
        const QDateTime now(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC);
        // An unknown source zone name yields the fixed fallback, whatever the user's zone and
        // locale.
        QCOMPARE(PromoText::localOffPeakTimeString(now, QTimeZone::utc(), QLocale(QStringLiteral("en_US")),
                                                   QByteArrayLiteral("Nowhere/Atlantis")),
                 QStringLiteral("Double limits: 2 PM - 8 AM ET & Weekends"));
    }
};

QTEST_GUILESS_MAIN(TestPromoText)
#include "TestPromoText.moc"
