/*
 * Widget tests for the popover's cost cards: the today card, the history card and its rows, the
 * shrink-to-fit helper and the promo card. Each slot builds a card and feeds it fixture days
 * through setData or refresh, using a fixed now, the UTC zone and the en_US locale. It then checks
 * texts, redaction, visibility, bar geometry, colours and hover tips. init gives every slot a
 * fresh English LanguageHome and cleanup drops it, so translated strings never carry over from one
 * test to the next. Some slots show their widget and save a rendering with saveRendering.
 */
#include "popover/CostHistoryCard.h"
#include "popover/CostHistoryRowView.h"
#include "popover/ModelMixBar.h"
#include "popover/PromoCard.h"
#include "popover/ShrinkToFit.h"
#include "popover/TodayCostCard.h"

#include "CostFixtures.h"
#include "LanguageHome.h"
#include "core/Colors.h"
#include "core/L10n.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "ui/HoverTip.h"
#include "ui/TextLabel.h"

#include "TestShots.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <memory>

using namespace vondrel;
using vondrel::test::day;
using vondrel::test::LanguageHome;

namespace {

// A fixed clock and zone make "today" 2026-03-14 in every test, so results do not depend on the
// machine's date or zone.
const QTimeZone kUtc = QTimeZone::utc();
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), kUtc);
// en_US fixes the date and amount forms the history card prints, such as "3/14" and "Mar 14".
const QLocale kLocale(QStringLiteral("en_US"));

// Scans every pixel of area, including its bottom and right edges, and returns true at the first
// one whose red, green and blue each lie within 3 of color; alpha is ignored and an empty area
// gives false.
bool hasColor(const QImage& image, const QRect& area, const QColor& color)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) <= 3 && qAbs(c.green() - color.green()) <= 3 &&
                qAbs(c.blue() - color.blue()) <= 3)
                return true;
        }
    }
    return false;
}

} // namespace

class TestCostCards : public QObject {
    Q_OBJECT

    std::unique_ptr<LanguageHome> m_language;

private Q_SLOTS:
    // Created before each slot and destroyed after it, so the language is set per test rather than
    // once for the process.
    void init() { m_language = std::make_unique<LanguageHome>(QStringLiteral("en")); }
    void cleanup() { m_language.reset(); }

    // With loading true and no data, all three figures show an em dash and are redacted, while the
    // source line is not; with loading false the dash stays but redaction goes.
    void figuresRedactedOnlyWhileFirstDataLoads()
    {
        TodayCostCard card;
        card.setData({}, {}, true, kNow, kUtc);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(card.figureValue(i)->text(), QStringLiteral("\u2014"));
            QVERIFY(card.figureValue(i)->isRedacted());
        }
        QVERIFY(!card.sourceLine()->isRedacted());

        card.setData({}, {}, false, kNow, kUtc);
        QVERIFY(!card.figureValue(0)->isRedacted());
        QCOMPARE(card.figureValue(2)->text(), QStringLiteral("\u2014"));
    }

    // Figure 0 is today's 0.5 as "$0.5000"; figure 1 is 0.5 + 2 = "$2.50", leaving out 2026-02-20;
    // figure 2 adds that day, 0.5 + 2 + 10 = "$12.50". Loading is true but data is present, so
    // nothing is redacted; "Foo" has a count of 0 and gets no segment, leaving 2 models.
    void figuresAndModelMix()
    {
        TodayCostCard card;
        CostSummary summary;
        summary.todayCost = 0.5;
        summary.dailyCosts = {day("2026-03-14", 0.5), day("2026-03-10", 2), day("2026-02-20", 10)};
        ActivityStats activity;
        activity.modelUsage = {{"Opus", 12}, {"Sonnet", 4}, {"Foo", 0}};
        card.setData(summary, activity, true, kNow, kUtc);
        QCOMPARE(card.figureValue(0)->text(), QStringLiteral("$0.5000"));
        QCOMPARE(card.figureValue(1)->text(), QStringLiteral("$2.50"));
        QCOMPARE(card.figureValue(2)->text(), QStringLiteral("$12.50"));
        QVERIFY(!card.figureValue(0)->isRedacted());
        QVERIFY(!card.modelMix()->isHidden());
        QCOMPARE(card.modelMix()->models().size(), 2);
        QCOMPARE(card.modelMixTip(), QStringLiteral("Opus 12 \u00b7 Sonnet 4"));
        QVERIFY(card.infoTip().startsWith(QStringLiteral("Estimated API-equivalent cost")));

        // Activity without counts drops the bar.
        card.setData(summary, {}, false, kNow, kUtc);
        QVERIFY(card.modelMix()->isHidden());
    }

    // Sends a synthetic enter event at (1, 1) to each hover target, expects its HoverTip child's
    // window to appear with the right text, then sends Leave and expects it hidden. The card is
    // sized and shown first so the targets exist on screen.
    void hoveringOpensTheTips()
    {
        TodayCostCard card;
        CostSummary summary;
        summary.dailyCosts = {day("2026-03-14", 1)};
        ActivityStats activity;
        activity.modelUsage = {{"Opus", 12}, {"Sonnet", 4}};
        card.setData(summary, activity, false, kNow, kUtc);
        card.resize(300, card.sizeHint().height());
        card.show();

        // The cast gives the initializer list a single element type, QWidget*.
        for (QWidget* hovered : {card.accessory(), static_cast<QWidget*>(card.modelMix())}) {
            auto* tip = hovered->findChild<HoverTip*>();
            QVERIFY(tip);
            QEnterEvent enter(QPointF(1, 1), hovered->mapToGlobal(QPointF(1, 1)),
                              hovered->mapToGlobal(QPointF(1, 1)));
            QCoreApplication::sendEvent(hovered, &enter);
            QVERIFY(tip->tipWindow() && tip->tipWindow()->isVisible());
            auto* text = tip->tipWindow()->findChild<TextLabel*>();
            QVERIFY(text);
            // The accessory's tip must equal the model's own infoTip text; the model-mix tip lists
            // counts in descending order.
            QCOMPARE(text->text(), hovered == card.accessory()
                                       ? TodayCostModel::infoTip(VerifiedAgainst::load())
                                       : QStringLiteral("Opus 12 \u00b7 Sonnet 4"));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(hovered, &leave);
            QVERIFY(!tip->tipWindow()->isVisible());
        }
    }

    // 2026-02-28 is 14 days before 3/14 and gets no row, so 3 rows remain, newest first whatever
    // the input order; the total is 2 + 1 + 0.5 = "Total $3.50".
    void historyRowsBarsAndColors()
    {
        CostHistoryCard card;
        card.setData({day("2026-03-12", 0.5), day("2026-03-14", 2, {{"Opus", 1.5}, {"Sonnet", 0.5}}),
                      day("2026-03-13", 1), day("2026-02-28", 7)},
                     false, kNow, kUtc, kLocale);
        QCOMPARE(card.rows().size(), 3);
        QVERIFY(card.totalLabel());
        QCOMPARE(card.totalLabel()->text(), QStringLiteral("Total $3.50"));
        QVERIFY(card.emptyLabel()->isHidden());

        // Bars scale to the dearest day over a 100 px area: 2 gives 100, 1 gives 50 and 0.5 gives
        // 25.
        const QList<double> bars{100, 50, 25};
        const QStringList costs{"$2.00", "$1.00", "$0.500"};
        const QStringList labels{"3/14", "3/13", "3/12"};
        for (int i = 0; i < 3; ++i) {
            CostHistoryRowView* row = card.rows().at(i);
            // Label, spacing, 100 of bar area, spacing, cost.
            row->resize(CostHistoryRowView::kLabelWidth + 2 * CostHistoryRowView::kSpacing + 100 +
                            CostHistoryRowView::kCostWidth,
                        CostHistoryRowView::kHeight);
            QCOMPARE(row->barRect().width(), bars.at(i));
            QCOMPARE(row->costText(), costs.at(i));
            QCOMPARE(row->label(), labels.at(i));
        }
        // Only today's row takes the brand colour and primary text colour; its callout lists
        // models dearest first.
        CostHistoryRowView* today = card.rows().at(0);
        QCOMPARE(today->barColor(), Colors::brand());
        QCOMPARE(today->costColor(), SystemColors::primary().resolve(today->palette()));
        QCOMPARE(today->callout(), QStringLiteral("Mar 14 \u00b7 $2.00 \u00b7 Opus $1.50, Sonnet $0.5000"));
        // Earlier days use system blue at 60% alpha with secondary text, so setAlphaF must match
        // exactly for the comparison to pass.
        QColor blue = SystemColors::blue().resolve(today->palette());
        blue.setAlphaF(0.6f);
        QCOMPARE(card.rows().at(1)->barColor(), blue);
        QCOMPARE(card.rows().at(1)->costColor(), Colors::textSecondary().resolve(today->palette()));

        // Grabbing the row and sampling the bar's centre checks that the brand colour is really
        // painted, not only reported by barColor.
        const QImage image = today->grab().toImage();
        const QRectF bar = today->barRect();
        QVERIFY(hasColor(image, QRect(int(bar.center().x()), int(bar.center().y()), 1, 1), Colors::brand()));
    }

    // A longer date form than "3/14" (German "15.12.") widens the date column for every row,
    // so no date is cut and the bars start at one place.
    void historyDatesAreNotCut_data()
    {
        // One row per locale; de_DE gives the longer "15.12." form.
        QTest::addColumn<QString>("locale");
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("de_DE") << "de_DE";
        QTest::newRow("ja_JP") << "ja_JP";
    }

    // The widest natural label sets a shared label width for all rows, so every bar starts at the
    // same x.
    void historyDatesAreNotCut()
    {
        QFETCH(QString, locale);
        const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), kUtc);
        CostHistoryCard card;
        card.setData({day("2026-12-15", 3), day("2026-12-13", 1), day("2026-12-09", 2)}, false, now, kUtc,
                     QLocale(locale));
        card.resize(300, card.sizeHint().height());
        card.show();
        QCOMPARE(card.rows().size(), 3);
        int widest = 0;
        for (CostHistoryRowView* row : card.rows())
            widest = std::max(widest, row->naturalLabelWidth());
        const double barStart = card.rows().at(0)->barRect().x();
        for (CostHistoryRowView* row : card.rows()) {
            QCOMPARE(row->labelWidth(), widest);
            QCOMPARE(row->barRect().x(), barStart);
        }
        QVERIFY(widest >= CostHistoryRowView::kLabelWidth);
        if (locale == QStringLiteral("de_DE")) {
            QCOMPARE(card.rows().at(0)->label(), QStringLiteral("15.12."));
            QVERIFY(widest > CostHistoryRowView::kLabelWidth); // the case this guards
        }
        // Each locale's rendering is saved under its own name.
        test::saveRendering(card.grab().toImage(), QStringLiteral("cost-history-") + locale);
    }

    // The model name "<b>evil</b>" must reach the tooltip escaped as "&lt;b&gt;", so it shows as
    // literal text and not as rich-text markup.
    void historyToolTipShowsModelNamesAsText()
    {
        CostHistoryCard card;
        card.setData({day("2026-03-14", 1, {{"<b>evil</b>", 1}})}, false, kNow, kUtc, kLocale);
        QCOMPARE(card.rows().size(), 1);
        const QString tip = card.rows().at(0)->toolTip();
        QVERIFY(!tip.contains(QStringLiteral("<b>evil")));
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;evil")));
    }

    // The row's tip is one line as wide as its text, not a narrow wrapped box.
    void historyToolTipKeepsItsLineWhole()
    {
        // Three long model names make a callout wide enough that a wrapping tip would need several
        // lines.
        CostHistoryCard card;
        card.setData({day("2026-03-14", 12.5,
                          {{"claude-opus-4", 8.25}, {"claude-sonnet-4", 3.5}, {"claude-haiku-4", 0.75}})},
                     false, kNow, kUtc, kLocale);
        CostHistoryRowView* row = card.rows().at(0);
        card.resize(360, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // The tip is shown directly; QTRY_VERIFY then polls until a visible top-level QTipLabel,
        // Qt's tooltip widget, exists.
        QToolTip::showText(row->mapToGlobal(QPoint(10, 5)), row->toolTip(), row);
        QLabel* tip = nullptr;
        QTRY_VERIFY((tip = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    return qobject_cast<QLabel*>(w);
            return static_cast<QLabel*>(nullptr);
        }()));
        vondrel::test::saveRendering(tip->grab().toImage(), QStringLiteral("cost-history-tooltip"));
        const QFontMetrics fm(tip->font());
        // Width at least the callout's advance means the text was not wrapped; height below two
        // line spacings plus margins plus 8 px means it fits on one line.
        QVERIFY2(tip->width() >= fm.horizontalAdvance(row->callout()),
                 qPrintable(QStringLiteral("tip %1 wide for a %2 wide line")
                                .arg(tip->width())
                                .arg(fm.horizontalAdvance(row->callout()))));
        QVERIFY2(tip->height() < 2 * fm.lineSpacing() + 2 * tip->margin() + 8,
                 qPrintable(QStringLiteral("tip %1 high").arg(tip->height())));
        // Hiding the tip keeps it from lingering into later tests.
        QToolTip::hideText();
    }

    // One readable day gives an accessory. A key with month 13 yields no rows, so the accessory
    // goes and the "No cost data yet" label shows, redacted while loading is true. Empty data with
    // loading false leaves it unredacted.
    void historyWithoutData()
    {
        CostHistoryCard card;
        card.setData({day("2026-03-14", 1)}, false, kNow, kUtc, kLocale);
        QVERIFY(card.accessory());

        card.setData({day("2026-13-01", 1)}, true, kNow, kUtc, kLocale);
        QVERIFY(card.rows().isEmpty());
        QVERIFY(!card.accessory());
        QVERIFY(!card.emptyLabel()->isHidden());
        QCOMPARE(card.emptyLabel()->text(), QStringLiteral("No cost data yet"));
        QVERIFY(card.emptyLabel()->isRedacted());

        card.setData({}, false, kNow, kUtc, kLocale);
        QVERIFY(!card.emptyLabel()->isRedacted());
    }

    void oneLineTextShrinksBeforeItIsCut()
    {
        TextLabel label(QStringLiteral("Claude Code \u00b7 This computer \u00b7 API-equivalent"));
        const QFont base = TextStyles::font(TextStyle::Caption2);
        auto* fit = new ShrinkToFit(&label, base);
        // The natural width is measured with the base font at full scale, which is the reference
        // for the 0.9 and 0.5 fractions below.
        const double natural = QFontMetricsF(base).horizontalAdvance(label.text());
        label.show();

        // At 90% of natural width the scale drops below 1 but stays at or above 0.8 and the text
        // fits. At 50% it sits at the 0.8 floor and the label truncates. Wider than natural
        // restores 1.0 and the base pixel size.
        label.resize(int(natural * 0.9), 14);
        QVERIFY(fit->scale() < 1 && fit->scale() >= 0.8);
        QVERIFY(label.font().pixelSize() < base.pixelSize());
        QVERIFY(!label.isTruncated());

        label.resize(int(natural * 0.5), 14);
        QCOMPARE(fit->scale(), 0.8);
        QVERIFY(label.isTruncated());

        label.resize(int(natural) + 10, 14);
        QCOMPARE(fit->scale(), 1.0);
        QCOMPARE(label.font().pixelSize(), base.pixelSize());
    }

    // Noon UTC on 2026-03-20 is read in America/New_York. U+202F is replaced with a plain space
    // because locale time formats can put that narrow no-break space before AM/PM.
    void promoCardTexts()
    {
        PromoCard card;
        card.refresh(QDateTime(QDate(2026, 3, 20), QTime(12, 0), kUtc), QTimeZone("America/New_York"),
                     kLocale);
        QCOMPARE(card.titleText(), QStringLiteral("Double Usage Active"));
        QCOMPARE(card.windowText().replace(QChar(0x202F), QLatin1Char(' ')),
                 QStringLiteral("2:00 PM - 8:00 AM (Weekdays) & Weekends"));
    }
};

// QTEST_MAIN creates a QApplication, which the shown widgets and tooltips need.
QTEST_MAIN(TestCostCards)
#include "TestCostCards.moc"
