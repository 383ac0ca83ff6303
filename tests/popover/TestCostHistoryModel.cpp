/*
 * Tests CostHistoryModel::make and its static helpers without any widget. The tests cover which
 * daily entries become rows for a given now and zone, their order and today flag, total and
 * maxCost, bar widths, row and total texts, callouts and per-locale date labels. keys reduces a
 * model to its row date keys so one comparison checks both selection and order. Each slot gets a
 * fresh English LanguageHome, as the amount and callout texts are checked in English.
 */
#include "popover/CostFormat.h"
#include "popover/CostHistoryModel.h"

#include "CostFixtures.h"
#include "LanguageHome.h"
#include "core/L10n.h"

#include <QTest>
#include <memory>

using namespace vondrel;
using vondrel::test::day;
using vondrel::test::LanguageHome;

namespace {

// Today is 2026-03-14 in UTC unless a test passes another now or zone.
const QTimeZone kUtc = QTimeZone::utc();
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), kUtc);

// Returns the rows' date keys in model order.
QStringList keys(const CostHistoryModel& m)
{
    QStringList out;
    for (const auto& row : m.rows)
        out.append(row.day.date);
    return out;
}

} // namespace

// Registering DailyCost lets it be a QTest data column in callout_data.
Q_DECLARE_METATYPE(vondrel::DailyCost)

class TestCostHistoryModel : public QObject {
    Q_OBJECT

    std::unique_ptr<LanguageHome> m_language;

private Q_SLOTS:
    void init() { m_language = std::make_unique<LanguageHome>(QStringLiteral("en")); }
    void cleanup() { m_language.reset(); }

    // 3/01 is 13 days before 3/14 and stays, while 2/28 at 14 days is dropped. 3/15 is kept and
    // sorts on top. The month-13 and empty keys are dropped. The total is 8 + 1 + 2 = 11 and
    // maxCost is 8.
    void windowIsTodayAndThirteenDaysBefore()
    {
        const auto m =
            CostHistoryModel::make({day("2026-02-28", 4), day("2026-03-01", 2), day("2026-03-14", 1),
                                    day("2026-03-15", 8), day("2026-13-01", 16), day("", 32)},
                                   kNow, kUtc);
        // Tomorrow stays, on top; 14 days ago and unreadable keys have no row.
        QCOMPARE(keys(m), (QStringList{"2026-03-15", "2026-03-14", "2026-03-01"}));
        QCOMPARE(m.total, 11.0);
        QCOMPARE(m.maxCost, 8.0);
        QCOMPARE(m.rows.at(0).isToday, false);
        QCOMPARE(m.rows.at(1).isToday, true);
        QCOMPARE(m.rows.at(2).isToday, false);
        QCOMPARE(m.rows.at(2).date, QDate(2026, 3, 1));
    }

    // Both 3/10 entries keep their own rows, after the newer 3/12 and in input order: 2, 1, then
    // 3.
    void sameDayKeepsListOrder()
    {
        const auto m = CostHistoryModel::make(
            {day("2026-03-10", 1), day("2026-03-12", 2), day("2026-03-10", 3)}, kNow, kUtc);
        QCOMPARE(m.rows.size(), 3);
        QCOMPARE(m.rows.at(0).day.totalCost, 2.0);
        QCOMPARE(m.rows.at(1).day.totalCost, 1.0);
        QCOMPARE(m.rows.at(2).day.totalCost, 3.0);
    }

    // 23:30 UTC on the 14th is 08:30 on the 15th in Tokyo, nine hours ahead, so today is the 15th
    // and the 1st falls 14 days back.
    void todayFollowsTheUsersZone()
    {
        const QDateTime lateEvening(QDate(2026, 3, 14), QTime(23, 30), kUtc);
        const QTimeZone tokyo("Asia/Tokyo");
        const auto m =
            CostHistoryModel::make({day("2026-03-15", 1), day("2026-03-01", 1)}, lateEvening, tokyo);
        // In Tokyo it is the 15th: the 1st is 14 days back.
        QCOMPARE(keys(m), (QStringList{"2026-03-15"}));
        QVERIFY(m.rows.at(0).isToday);
    }

    // "all zero" still draws 2 px bars, and "a sliver" of 0.01 against 10 would be 0.1 px but is
    // drawn as 2. Row texts below $1 keep three decimals, as in "$0.500" and "$0.010", while a
    // zero total reads "$0.0000".
    void barsAndTexts_data()
    {
        QTest::addColumn<QList<double>>("costs");
        QTest::addColumn<QList<double>>("bars");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("total");
        QTest::newRow("scaled to the dearest day")
            << QList<double>{2, 1, 0.5} << QList<double>{100, 50, 25}
            << QStringList{"$2.00", "$1.00", "$0.500"} << "Total $3.50";
        QTest::newRow("all zero") << QList<double>{0, 0} << QList<double>{2, 2}
                                  << QStringList{"$0.000", "$0.000"} << "Total $0.0000";
        QTest::newRow("a sliver") << QList<double>{10, 0.01} << QList<double>{100, 2}
                                  << QStringList{"$10.00", "$0.010"} << "Total $10.01";
    }
    void barsAndTexts()
    {
        QFETCH(QList<double>, costs);
        QFETCH(QList<double>, bars);
        QFETCH(QStringList, texts);
        QFETCH(QString, total);
        QList<DailyCost> days;
        for (int i = 0; i < costs.size(); ++i)
            days.append(day(CostFormat::dayKey(QDate(2026, 3, 14).addDays(-i)), costs.at(i)));
        const auto m = CostHistoryModel::make(days, kNow, kUtc);
        QCOMPARE(m.rows.size(), costs.size());
        for (int i = 0; i < costs.size(); ++i) {
            QCOMPARE(CostHistoryModel::barWidth(m.rows.at(i).day.totalCost, m.maxCost, 100), bars.at(i));
            QCOMPARE(CostFormat::rowAmount(m.rows.at(i).day.totalCost), texts.at(i));
        }
        QCOMPARE(m.totalText(), total);
    }

    // Models sort by cost descending, with ties ordered by name. A day without a breakdown shows
    // only the date and amount. An unreadable key is shown as written in place of a date.
    void callout_data()
    {
        QTest::addColumn<DailyCost>("day");
        QTest::addColumn<QString>("text");
        QTest::newRow("dearest model first")
            << day("2026-03-14", 1.5, {{"Sonnet", 0.3}, {"Opus", 1.2}})
            << QStringLiteral("Mar 14 \u00b7 $1.50 \u00b7 Opus $1.20, Sonnet $0.3000");
        QTest::newRow("equal amounts by name")
            << day("2026-03-02", 2, {{"Sonnet", 1}, {"Haiku", 1}})
            << QStringLiteral("Mar 2 \u00b7 $2.00 \u00b7 Haiku $1.00, Sonnet $1.00");
        QTest::newRow("no breakdown") << day("2026-03-14", 0.25) << QStringLiteral("Mar 14 \u00b7 $0.2500");
        QTest::newRow("unreadable key") << day("2026-13-01", 1) << QStringLiteral("2026-13-01 \u00b7 $1.00");
    }
    void callout()
    {
        QFETCH(DailyCost, day);
        QFETCH(QString, text);
        QCOMPARE(CostHistoryModel::callout(day, QLocale(QStringLiteral("en_US")), kUtc), text);
    }

    // The label is the short numeric month and day for each locale.
    void dateLabelFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("label");
        QTest::newRow("en_US") << "en_US"
                               << "3/14";
        QTest::newRow("de_DE") << "de_DE"
                               << "14.3.";
        QTest::newRow("ja_JP") << "ja_JP"
                               << "3/14";
    }
    // The same QDate gives the same label in Tokyo and UTC, so the zone does not shift a date that
    // is already given.
    void dateLabelFollowsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, label);
        const QTimeZone tokyo("Asia/Tokyo");
        QCOMPARE(CostHistoryModel::dateLabel(QDate(2026, 3, 14), QLocale(locale), tokyo), label);
        QCOMPARE(CostHistoryModel::dateLabel(QDate(2026, 3, 14), QLocale(locale), kUtc), label);
    }

    // The only entry is outside the window: no rows, an empty total text, and maxCost falls back
    // to kMinMaxCost.
    void noRowsNoTotal()
    {
        const auto m = CostHistoryModel::make({day("2026-02-01", 5)}, kNow, kUtc);
        QVERIFY(m.rows.isEmpty());
        QVERIFY(m.totalText().isEmpty());
        QCOMPARE(m.maxCost, CostHistoryModel::kMinMaxCost);
    }
};

// GUILESS main: these tests need no widgets.
QTEST_GUILESS_MAIN(TestCostHistoryModel)
#include "TestCostHistoryModel.moc"
