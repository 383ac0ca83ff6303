/*
 * Checks how UsageParking turns a Retry-After value into a not-before time on the virtual clock,
 * when an account counts as parked, and how forget clears it.
 */
#include "TempHome.h"
#include "VirtualClock.h"

#include "state/UsageParking.h"

#include <QTest>

namespace vondrel {

using namespace test;

class TestUsageParking : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs an asked value with the park length: 600 is kept, a missing or infinite value
    // falls back to 120, 5 is raised to 60 and 86400 is cut to 3600.
    void parkedForTheAskedTimeWithinBounds_data()
    {
        QTest::addColumn<std::optional<double>>("retryAfter");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("asked") << std::optional<double>(600) << qint64(600);
        QTest::newRow("none") << std::optional<double>() << qint64(120);
        QTest::newRow("not finite") << std::optional<double>(std::numeric_limits<double>::infinity())
                                    << qint64(120);
        QTest::newRow("too short") << std::optional<double>(5) << qint64(60);
        QTest::newRow("too long") << std::optional<double>(86400) << qint64(3600);
    }

    void parkedForTheAskedTimeWithinBounds()
    {
        QFETCH(std::optional<double>, retryAfter);
        QFETCH(qint64, seconds);
        TempHome home;
        VirtualClock clock;
        UsageParking parking(clock);
        Account account;
        account.id = QUuid::createUuid();
        const QDateTime start = clock.now();

        QVERIFY(!parking.isParked(account.id));
        parking.park(account, retryAfter);
        QCOMPARE(parking.notBefore().value(account.id), start.addSecs(seconds));
        QVERIFY(parking.isParked(account.id));
        // An unrelated id is not parked, so isParked goes by the id and not by any park at all.
        QVERIFY(!parking.isParked(QUuid::createUuid()));
        QVERIFY(home.logText().contains("rate-limited; parked for " + QByteArray::number(seconds) + "s"));

        // With 600 the account is still parked at start plus 599 seconds and is free at start plus
        // 600.
        clock.advance(std::chrono::seconds(seconds - 1));
        QVERIFY(parking.isParked(account.id));
        clock.advance(std::chrono::seconds(1));
        QVERIFY(!parking.isParked(account.id)); // free again at the time asked

        // Parking again sets a new deadline; forget drops the entry at once, even before that
        // deadline, and leaves the map empty.
        parking.park(account, retryAfter);
        parking.forget(account.id);
        QVERIFY(!parking.isParked(account.id));
        QVERIFY(parking.notBefore().isEmpty());
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestUsageParking)
#include "TestUsageParking.moc"
