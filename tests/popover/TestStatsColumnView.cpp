/*
 * Tests the stats column of the popover by building it on a PopoverTestEnvironment with a pinned
 * clock and language, then feeding it PopoverSnapshot values through setSnapshot. Each test checks
 * which cards are visible and in what order, the text they show, their spacing and sampled pixel
 * colours, and saves renderings through saveRendering. The three tests cover a populated column, a
 * column that is loading and then empty, and a column re-shown after the clock has passed
 * midnight.
 */
#include "popover/StatsColumnView.h"

#include "CostFixtures.h"
#include "PopoverTestEnvironment.h"
#include "TestShots.h"
#include "core/Colors.h"
#include "popover/CostHistoryCard.h"
#include "popover/CostHistoryRowView.h"
#include "popover/ModelMixBar.h"
#include "popover/PromoCard.h"
#include "popover/TodayCostCard.h"
#include "ui/TextLabel.h"

#include <QTest>
#include <QVBoxLayout>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Shared populated snapshot whose newest day matches the campaign test's clock date of 2026-03-20.
// The seven-day figure adds 4.82 + 12.4 + 0.37 + 7.05 = 24.64 from the days 03-14 to 03-20. The
// test expects five history rows, which leaves 2026-02-01 out.
PopoverSnapshot withData()
{
    PopoverSnapshot s;
    s.costSummary.todayCost = 4.82;
    s.costSummary.dailyCosts = {day("2026-03-20", 4.82, {{"Opus", 3.9}, {"Sonnet", 0.92}}),
                                day("2026-03-19", 12.4, {{"Opus", 12.4}}),
                                day("2026-03-18", 0.37, {{"Haiku", 0.37}}),
                                day("2026-03-16", 7.05, {{"Sonnet", 7.05}}),
                                day("2026-03-12", 2.2),
                                day("2026-02-01", 30)};
    s.activityStats.modelUsage = {{"Opus", 42}, {"Sonnet", 17}, {"Haiku", 3}};
    return s;
}

// The position of `w` among the column's visible items, top first.
int visibleIndex(StatsColumnView& column, QWidget* w)
{
    // Counts only items that carry a widget and are not hidden, so layout spacers are skipped and
    // a hidden promo card moves every card below it up by one. Returns -1 when `w` is hidden or
    // not in the layout.
    int index = 0;
    for (int i = 0; i < column.layout()->count(); ++i) {
        QWidget* item = column.layout()->itemAt(i)->widget();
        if (!item || item->isHidden())
            continue;
        if (item == w)
            return index;
        ++index;
    }
    return -1;
}

} // namespace

// Each slot builds its own environment and column, so the clock and language settings in one test
// never reach another.
class TestStatsColumnView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void duringTheCampaign()
    {
        PopoverTestEnvironment env;
        env.chooseLanguage(QStringLiteral("en"));
        // Noon UTC on the same day as the fixture's newest entry, so the test can expect that
        // entry's row to be marked as today.
        env.clock.setNow(QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC));
        StatsColumnView column(env.environment);
        // A US date locale gives month/day history labels such as "3/20".
        column.setDateLocale(QLocale(QStringLiteral("en_US")));
        column.setSnapshot(withData());
        column.show();
        // Sizing to the hint height makes the layout place every card, so the geometry checks
        // below have real positions to read.
        column.resize(300, column.sizeHint().height());

        QCOMPARE(visibleIndex(column, column.promoCard()), 0);
        QCOMPARE(visibleIndex(column, column.todayCostCard()), 1);
        // Some locale data puts a narrow no-break space before AM/PM. Mapping it to a plain space
        // keeps the expected string the same whichever form is produced.
        QCOMPARE(column.promoCard()->windowText().replace(QChar(0x202F), QLatin1Char(' ')),
                 QStringLiteral("6:00 PM - 12:00 PM (Weekdays) & Weekends"));
        QCOMPARE(column.todayCostCard()->figureValue(0)->text(), QStringLiteral("$4.82"));
        QCOMPARE(column.todayCostCard()->figureValue(1)->text(), QStringLiteral("$24.64"));
        QCOMPARE(column.costHistoryCard()->rows().size(), 5);
        QVERIFY(column.costHistoryCard()->rows().at(0)->row().isToday);
        QCOMPARE(column.costHistoryCard()->rows().at(0)->label(), QStringLiteral("3/20"));
        // QRect::bottom() is top + height - 1, so the extra -1 gives the count of empty pixel rows
        // between the two cards.
        const int gap =
            column.todayCostCard()->geometry().top() - column.promoCard()->geometry().bottom() - 1;
        QCOMPARE(gap, 12);

        const QImage image = column.grab().toImage();
        saveRendering(image, QStringLiteral("stats-column-data"));
        // Today's bar is drawn in the brand colour.
        CostHistoryRowView* today = column.costHistoryCard()->rows().at(0);
        // The bar centre is mapped from row coordinates into column coordinates, then scaled by
        // the device pixel ratio because grab() returns an image in device pixels.
        const QPoint barCentre =
            today->mapTo(&column, today->barRect().center().toPoint()) * image.devicePixelRatio();
        QCOMPARE(image.pixelColor(barCentre), Colors::brand());

        // When heightForWidth is available it is used, so the narrow rendering gets the taller
        // height that wrapped text needs at 220 pixels.
        column.resize(220,
                      column.hasHeightForWidth() ? column.heightForWidth(220) : column.sizeHint().height());
        saveRendering(column.grab().toImage(), QStringLiteral("stats-column-narrow"));

        // The two-colour QPalette constructor takes the button colour first and the window colour
        // second.
        QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        column.setPalette(dark);
        saveRendering(column.grab().toImage(), QStringLiteral("stats-column-data-dark"));
    }

    // The clock is set on 2026-04-02, a date at which the test expects the promo card to be
    // hidden. A loading snapshot with no days is expected to redact the figures and the empty
    // label, and to hide the model mix.
    void outsideTheCampaignWhileFirstDataLoads()
    {
        PopoverTestEnvironment env;
        env.chooseLanguage(QStringLiteral("en"));
        env.clock.setNow(QDateTime(QDate(2026, 4, 2), QTime(9, 0), Qt::UTC));
        StatsColumnView column(env.environment);
        PopoverSnapshot loading;
        loading.isLoading = true;
        column.setSnapshot(loading);
        column.show();
        column.resize(300, column.sizeHint().height());

        QVERIFY(column.promoCard()->isHidden());
        QCOMPARE(visibleIndex(column, column.todayCostCard()), 0);
        QVERIFY(column.todayCostCard()->figureValue(0)->isRedacted());
        QVERIFY(column.costHistoryCard()->emptyLabel()->isRedacted());
        QVERIFY(column.todayCostCard()->modelMix()->isHidden());
        saveRendering(column.grab().toImage(), QStringLiteral("stats-column-loading"));

        // A default snapshot is no longer loading but still has no data, so the test expects the
        // redaction to be cleared.
        column.setSnapshot(PopoverSnapshot{});
        QVERIFY(!column.todayCostCard()->figureValue(0)->isRedacted());
        QVERIFY(!column.costHistoryCard()->emptyLabel()->isRedacted());
        saveRendering(column.grab().toImage(), QStringLiteral("stats-column-empty"));
    }

    // No new snapshot is set after midnight. The test shows that hiding and showing the column
    // again re-reads the clock, changing the rows and the seven-day figure.
    void reopeningAfterMidnightMovesTheDays()
    {
        PopoverTestEnvironment env;
        env.clock.setNow(QDateTime(QDate(2026, 4, 14), QTime(23, 59), Qt::UTC));
        StatsColumnView column(env.environment);
        PopoverSnapshot s;
        s.costSummary.dailyCosts = {day("2026-04-14", 1), day("2026-04-01", 2)};
        column.setSnapshot(s);
        column.show();
        QCOMPARE(column.costHistoryCard()->rows().size(), 2);
        QVERIFY(column.costHistoryCard()->rows().at(0)->row().isToday);

        column.hide();
        // From 2026-04-15 the seven-day window runs from 04-09 to 04-15, so only the 1.00 from
        // 04-14 counts toward figureValue(1).
        env.clock.setNow(QDateTime(QDate(2026, 4, 15), QTime(0, 1), Qt::UTC));
        column.show();
        QCOMPARE(column.costHistoryCard()->rows().size(), 1);
        QVERIFY(!column.costHistoryCard()->rows().at(0)->row().isToday);
        QCOMPARE(column.todayCostCard()->figureValue(1)->text(), QStringLiteral("$1.00"));
    }
};

// QTEST_MAIN is used because the test creates widgets. The moc include is needed because Q_OBJECT
// is declared in this .cpp file.
QTEST_MAIN(TestStatsColumnView)
#include "TestStatsColumnView.moc"
