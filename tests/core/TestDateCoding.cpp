/*
 * Checks the date conversions in core/DateCoding: strict ISO 8601 parsing, which needs a full
 * date, a time and a zone, and seconds counted from 2001-01-01 UTC turned into dates and back.
 * Each data function feeds rows to its test slot, which compares the optional result with an
 * expected count of milliseconds since 1970. A rejected input shows as an empty optional, and in
 * the rows as -1 or a false `valid` column.
 */
#include "core/DateCoding.h"

#include <QTest>

#include <limits>

using namespace vondrel;

class TestDateCoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void strictIso8601_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("msecs"); // -1: rejected
        const qint64 base = 1765800000000; // 2025-12-15T12:00:00Z
        QTest::newRow("Z") << "2025-12-15T12:00:00Z" << base;
        QTest::newRow("fraction") << "2025-12-15T12:00:00.250Z" << base + 250;
        // More than three fraction digits still give whole milliseconds: .123456 s lands on base +
        // 123.
        QTest::newRow("micro fraction") << "2025-12-15T12:00:00.123456+00:00" << base + 123;
        // 14:00 at +02:00, 07:00 at -0500 and 13:00 at +01 all name the same instant as base, so
        // the offset is applied, not dropped.
        QTest::newRow("offset") << "2025-12-15T14:00:00+02:00" << base;
        QTest::newRow("offset no colon") << "2025-12-15T07:00:00-0500" << base;
        QTest::newRow("offset hours") << "2025-12-15T13:00:00+01" << base;
        QTest::newRow("no zone") << "2025-12-15T12:00:00" << qint64(-1);
        QTest::newRow("no zone fraction") << "2025-12-15T12:00:00.5" << qint64(-1);
        QTest::newRow("date only") << "2025-12-15" << qint64(-1);
        QTest::newRow("bad month") << "2025-13-15T12:00:00Z" << qint64(-1);
        QTest::newRow("trailing text") << "2025-12-15T12:00:00Zjunk" << qint64(-1);
        QTest::newRow("empty fraction") << "2025-12-15T12:00:00.Z" << qint64(-1);
        QTest::newRow("space separator") << "2025-12-15 12:00:00Z" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void strictIso8601()
    {
        QFETCH(QString, text);
        QFETCH(qint64, msecs);
        const auto parsed = parseIso8601Strict(text);
        QCOMPARE(parsed.has_value(), msecs >= 0);
        if (parsed)
            QCOMPARE(parsed->toMSecsSinceEpoch(), msecs);
    }

    void secondsSince2001()
    {
        const QDateTime epoch2001(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        QCOMPARE(vondrel::secondsSince2001(epoch2001), 0.0);
        // 86400.5 s after the 2001 epoch is one day and 500 ms later.
        QCOMPARE(dateFromSecondsSince2001(86400.5), epoch2001.addMSecs(86400500));
        QCOMPARE(formatIso8601Millis(epoch2001.addMSecs(7)), QStringLiteral("2001-01-01T00:00:00.007Z"));
    }

    // A stored number beyond what a millisecond count holds is no date at all, never a wrapped one.
    void datesBeyondMillisecondRange_data()
    {
        QTest::addColumn<double>("seconds"); // since 2001
        QTest::addColumn<qint64>("msecs");   // since 1970; -1 with `valid` false: rejected
        QTest::addColumn<bool>("valid");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("1e300") << 1e300 << qint64(-1) << false;
        QTest::newRow("-1e300") << -1e300 << qint64(-1) << false;
        QTest::newRow("infinity") << inf << qint64(-1) << false;
        QTest::newRow("-infinity") << -inf << qint64(-1) << false;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(-1) << false;
        // 2^63 ms is about 9.22e15 s, so 9.3e15 s cannot be held as qint64 milliseconds, and
        // neither can -9.3e15.
        QTest::newRow("just past 2^63 ms") << 9.3e15 << qint64(-1) << false;
        QTest::newRow("just before -2^63 ms") << -9.3e15 << qint64(-1) << false;
        // Inside the range the 978307200 s between the 1970 and 2001 epochs is added: 9.2e15 s
        // becomes 9.2e18 ms plus 978307200000 ms.
        QTest::newRow("far but holdable") << 9.2e15 << qint64(9200000978307200000) << true;
        // One second before 2001 is -978307201 + 978307200 = -1 s since 1970, hence -1000 ms.
        QTest::newRow("before 1970") << -978307201.0 << qint64(-1000) << true;
        // 0.0004996 s is under half a millisecond, so it rounds to the 2001 epoch itself.
        QTest::newRow("rounds to the millisecond") << 0.0004996 << qint64(978307200000) << true;
    }
    void datesBeyondMillisecondRange()
    {
        QFETCH(double, seconds);
        QFETCH(qint64, msecs);
        QFETCH(bool, valid);
        const auto date = dateFromSecondsSince2001(seconds);
        QCOMPARE(date.has_value(), valid);
        if (date)
            QCOMPARE(date->toMSecsSinceEpoch(), msecs);
    }
};

QTEST_GUILESS_MAIN(TestDateCoding)
#include "TestDateCoding.moc"
