/*
 * Checks the promotion calendar, which runs on New York time: isCampaignActive covers Friday 13
 * March 2026 00:00 up to, not including, Sunday 29 March 00:00. Within that span isActive is false
 * in the weekday hours from 08:00 to 13:59:59, as the Monday and Tuesday rows show, and true
 * otherwise, weekend mornings included. The process zone is set to Tokyo for the run, so a result
 * that leaned on local time would fail.
 */
#include "core/DoubleUsagePromo.h"

#include <QTest>
#include <QTimeZone>
#include <ctime>

using namespace vondrel;

namespace {

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

class TestDoubleUsagePromo : public QObject {
    Q_OBJECT
    QByteArray m_savedTz;
    // Tells an unset TZ from an empty one, so cleanupTestCase can restore exactly what was there.
    bool m_hadTz = false;

private Q_SLOTS:
    void initTestCase()
    {
        // The answers must not depend on where the user is.
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        m_savedTz = qgetenv("TZ");
        qputenv("TZ", "Asia/Tokyo");
        // tzset makes the C library reread TZ; without it the new zone would not reach local-time
        // conversions.
        tzset();
        // The campaign hours are New York times, so the rows need that zone's data to be present.
        QVERIFY(QTimeZone("America/New_York").isValid());
    }
    void cleanupTestCase()
    {
        if (m_hadTz)
            qputenv("TZ", m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
    }

    void calendar_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<bool>("campaign");
        QTest::addColumn<bool>("active");
        // New York is on daylight time (UTC-4) for the whole campaign.
        QTest::newRow("second before start") << utc("2026-03-13T03:59:59Z") << false << false;
        QTest::newRow("start, Friday midnight") << utc("2026-03-13T04:00:00Z") << true << true;
        QTest::newRow("last second, Saturday") << utc("2026-03-29T03:59:59Z") << true << true;
        QTest::newRow("end") << utc("2026-03-29T04:00:00Z") << false << false;
        QTest::newRow("Monday 07:59") << utc("2026-03-16T11:59:59Z") << true << true;
        QTest::newRow("Monday 08:00") << utc("2026-03-16T12:00:00Z") << true << false;
        // At 12:30 UTC a fixed winter offset of UTC-5 would give 07:30, before the pause; this row
        // catches that.
        QTest::newRow("Monday 08:30, would be 07:30 in winter")
            << utc("2026-03-16T12:30:00Z") << true << false;
        QTest::newRow("Monday 13:59") << utc("2026-03-16T17:59:59Z") << true << false;
        QTest::newRow("Monday 14:00") << utc("2026-03-16T18:00:00Z") << true << true;
        QTest::newRow("Friday 23:00") << utc("2026-03-28T03:00:00Z") << true << true;
        QTest::newRow("Saturday 10:00") << utc("2026-03-21T14:00:00Z") << true << true;
        QTest::newRow("Sunday 09:00") << utc("2026-03-22T13:00:00Z") << true << true;
        QTest::newRow("Tuesday 09:00 NY, evening in Tokyo")
            << QDateTime(QDate(2026, 3, 17), QTime(22, 0), QTimeZone("Asia/Tokyo")) << true << false;
        QTest::newRow("daylight-saving switch day, before the campaign")
            << utc("2026-03-08T12:00:00Z") << false << false;
        QTest::newRow("weekend after the end") << utc("2026-03-29T16:00:00Z") << false << false;
        QTest::newRow("weekend a year earlier") << utc("2025-03-15T16:00:00Z") << false << false;
        QTest::newRow("invalid moment") << QDateTime() << false << false;
    }
    void calendar()
    {
        QFETCH(QDateTime, moment);
        QFETCH(bool, campaign);
        QFETCH(bool, active);
        QCOMPARE(DoubleUsagePromo::isCampaignActive(moment), campaign);
        QCOMPARE(DoubleUsagePromo::isActive(moment), active);
    }
};

QTEST_GUILESS_MAIN(TestDoubleUsagePromo)
#include "TestDoubleUsagePromo.moc"
