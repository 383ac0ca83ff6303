/*
 * Tests the pure functions behind the today-cost card. TodayCostModel::make turns a CostSummary,
 * ActivityStats, a loading flag, a fixed "now" and a time zone into display strings.
 * costForLastDays sums the daily costs that fall in a window ending today in the given zone.
 * ModelMix builds the bar segments and the tooltip from the model counts. infoTip and sourceLine
 * produce localized texts, with infoTip adding a paragraph when a VerifiedAgainst file loads. A
 * LanguageHome is created before each test and released after it, so every test starts in English.
 */
#include "popover/ModelMix.h"
#include "popover/TodayCostModel.h"

#include "CostFixtures.h"
#include "LanguageHome.h"
#include "core/L10n.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vondrel;
using vondrel::test::day;
using vondrel::test::LanguageHome;

namespace {

const QTimeZone kUtc = QTimeZone::utc();
// A fixed noon UTC on 2026-03-14 keeps the window arithmetic independent of the real date.
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), kUtc);

} // namespace

class TestTodayCostModel : public QObject {
    Q_OBJECT

    std::unique_ptr<LanguageHome> m_language;

private Q_SLOTS:
    // Qt runs init and cleanup around each test function, so a language chosen in one test never
    // carries over to the next.
    void init() { m_language = std::make_unique<LanguageHome>(QStringLiteral("en")); }
    void cleanup() { m_language.reset(); }

    void figuresWithoutDataAreDashes_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::newRow("first refresh running") << true;
        QTest::newRow("refresh found no logs") << false;
    }
    // Without any daily rows every figure is a dash, even when todayCost is set. Redaction follows
    // only the loading flag.
    void figuresWithoutDataAreDashes()
    {
        QFETCH(bool, loading);
        CostSummary summary;
        summary.todayCost = 3.5; // not data on its own
        const auto m = TodayCostModel::make(summary, {}, loading, kNow, kUtc);
        const QString dash = QStringLiteral("\u2014");
        QCOMPARE(m.today, dash);
        QCOMPARE(m.sevenDays, dash);
        QCOMPARE(m.thirtyDays, dash);
        QCOMPARE(m.figuresRedacted, loading);
    }

    void loadingWithDataIsNotRedacted()
    {
        CostSummary summary;
        summary.dailyCosts = {day(QStringLiteral("2026-03-14"), 1)};
        // One daily row counts as data, so loading alone does not redact the figures.
        QVERIFY(!TodayCostModel::make(summary, {}, true, kNow, kUtc).figuresRedacted);
    }

    void todayAmount_data()
    {
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("text");
        // Below one dollar the figure is shown with four decimals, from one dollar up with two.
        // 1234.567 rounds to "$1234.57" with no grouping separator.
        QTest::newRow("zero") << 0.0 << "$0.0000";
        QTest::newRow("half") << 0.5 << "$0.5000";
        QTest::newRow("one") << 1.0 << "$1.00";
        QTest::newRow("one and a half") << 1.5 << "$1.50";
        QTest::newRow("large") << 1234.567 << "$1234.57";
    }
    void todayAmount()
    {
        QFETCH(double, cost);
        QFETCH(QString, text);
        CostSummary summary;
        summary.todayCost = cost;
        // A daily row for today is added because todayCost alone counts as no data and would give
        // a dash.
        summary.dailyCosts = {day(QStringLiteral("2026-03-14"), cost)};
        QCOMPARE(TodayCostModel::make(summary, {}, false, kNow, kUtc).today, text);
    }

    void windowsCountTodayAndTheDaysBefore()
    {
        CostSummary summary;
        summary.todayCost = 1;
        // Seven days ending 03-14 cover 03-08 to 03-14, giving 1 + 2 = 3. Thirty days cover 02-13
        // to 03-14, giving 1 + 2 + 4 + 8 = 15. The future day, 02-12 and the unparsable key are
        // left out.
        summary.dailyCosts = {day(QStringLiteral("2026-03-15"), 100), // tomorrow
                              day(QStringLiteral("2026-03-14"), 1),   day(QStringLiteral("2026-03-08"), 2),
                              day(QStringLiteral("2026-03-07"), 4),   day(QStringLiteral("2026-02-13"), 8),
                              day(QStringLiteral("2026-02-12"), 16),  day(QStringLiteral("garbage"), 32)};
        QCOMPARE(TodayCostModel::costForLastDays(summary, 7, kNow, kUtc), 3.0);
        QCOMPARE(TodayCostModel::costForLastDays(summary, 30, kNow, kUtc), 15.0);
        const auto m = TodayCostModel::make(summary, {}, false, kNow, kUtc);
        QCOMPARE(m.sevenDays, QStringLiteral("$3.00"));
        QCOMPARE(m.thirtyDays, QStringLiteral("$15.00"));
    }

    void windowsFollowTheUsersZone()
    {
        // 23:30 UTC on the 14th is already the 15th in Tokyo.
        const QDateTime lateEvening(QDate(2026, 3, 14), QTime(23, 30), kUtc);
        CostSummary summary;
        summary.dailyCosts = {day(QStringLiteral("2026-03-15"), 1), day(QStringLiteral("2026-03-08"), 2)};
        const QTimeZone tokyo("Asia/Tokyo");
        QVERIFY(tokyo.isValid());
        // In Tokyo today is 03-15, so the window 03-09 to 03-15 holds only the 1. In UTC today is
        // 03-14, so the window 03-08 to 03-14 holds only the 2, and 03-15 is in the future.
        QCOMPARE(TodayCostModel::costForLastDays(summary, 7, lateEvening, tokyo), 1.0);
        QCOMPARE(TodayCostModel::costForLastDays(summary, 7, lateEvening, kUtc), 2.0);
    }

    void dayKeysIgnoreTheUsersDigitsAndCalendar()
    {
        // Native digits in the default locale must not change the keys the sums compare.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        CostSummary summary;
        summary.dailyCosts = {day(QStringLiteral("2026-03-14"), 1), day(QStringLiteral("2026-03-10"), 2)};
        const double sum = TodayCostModel::costForLastDays(summary, 7, kNow, kUtc);
        // The default is restored before QCOMPARE, because a failing compare returns early and
        // would otherwise leave the Arabic locale set for later tests.
        QLocale::setDefault(before);
        QCOMPARE(sum, 3.0);
    }

    void modelsKeepCountsAboveZeroMostUsedFirst()
    {
        ActivityStats activity;
        activity.modelUsage = {
            {QStringLiteral("Foo"), 0}, {QStringLiteral("Sonnet"), 4}, {QStringLiteral("Opus"), 12}};
        // The zero count is dropped and the rest are ordered by count, highest first.
        const auto m = TodayCostModel::make({}, activity, false, kNow, kUtc);
        QCOMPARE(m.models.size(), 2);
        QCOMPARE(m.models.at(0).name, QStringLiteral("Opus"));
        QCOMPARE(m.models.at(1).name, QStringLiteral("Sonnet"));
        QCOMPARE(ModelMix::tip(m.models), QStringLiteral("Opus 12 \u00b7 Sonnet 4"));

        // Over a width of 100, Opus gets 12/16 = 75 and Sonnet gets 4/16 = 25. Sonnet starts at
        // 76, one pixel after Opus ends.
        const auto segments = ModelMix::segments(m.models, 100);
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments.at(0), (ModelMixSegment{QStringLiteral("Opus"), 0, 75}));
        QCOMPARE(segments.at(1), (ModelMixSegment{QStringLiteral("Sonnet"), 76, 25}));

        ActivityStats idle;
        idle.modelUsage = {{QStringLiteral("Opus"), 0}};
        QVERIFY(TodayCostModel::make({}, idle, false, kNow, kUtc).models.isEmpty());
    }

    void tinyShareIsStillTwoWide()
    {
        // Haiku's share of 100 would be 0.1, but its segment is expected to be 2 wide and still
        // start one pixel after the Opus segment.
        const QList<ModelUseCount> models{{QStringLiteral("Opus"), 999}, {QStringLiteral("Haiku"), 1}};
        const auto segments = ModelMix::segments(models, 100);
        QCOMPARE(segments.at(1).width, 2.0);
        QCOMPARE(segments.at(1).x, segments.at(0).width + 1);
    }

    void infoTipParagraphs()
    {
        const QString first =
            QStringLiteral("Estimated API-equivalent cost of your Claude Code usage, for reference only.");
        const QString second = QStringLiteral("Cost is computed from your local Claude Code session logs "
                                              "(jsonl files) under ~/.claude/projects/.");
        // Without verification data the tip has exactly two paragraphs separated by a blank line.
        QCOMPARE(TodayCostModel::infoTip(std::nullopt), first + "\n\n" + second);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString good = dir.filePath("good.json");
        const QString broken = dir.filePath("broken.json");
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            R"({"ccusageVersion":"17.1.0","verifiedOn":"2026-03-01","windowDays":30,"totalDollars":812.5})");
        f.close();
        QFile b(broken);
        QVERIFY(b.open(QIODevice::WriteOnly));
        // This file has no windowDays, and the test expects load to yield nothing usable, so the
        // tip stays at two paragraphs, the same as for a missing file.
        b.write(R"({"ccusageVersion":"17.1.0","verifiedOn":"2026-03-01","totalDollars":812.5})");
        b.close();

        QCOMPARE(TodayCostModel::infoTip(VerifiedAgainst::load(good)),
                 first + "\n\n" + second + "\n\n" +
                     QStringLiteral("Verified against ccusage 17.1.0 on 2026-03-01 \u2014 30-day total "
                                    "matched to the cent."));
        QCOMPARE(TodayCostModel::infoTip(VerifiedAgainst::load(broken)), first + "\n\n" + second);
        QCOMPARE(TodayCostModel::infoTip(VerifiedAgainst::load(dir.filePath("missing.json"))),
                 first + "\n\n" + second);
    }

    void textsFollowTheChosenLanguage()
    {
        // The German source line keeps the untranslated "Claude Code · " prefix but must differ
        // from the English text.
        m_language->choose(QStringLiteral("de"));
        QVERIFY(TodayCostModel::sourceLine().startsWith(QStringLiteral("Claude Code \u00b7 ")));
        QVERIFY(TodayCostModel::sourceLine() != QStringLiteral("Claude Code \u00b7 This computer \u00b7 "
                                                               "API-equivalent"));
        m_language->choose(QStringLiteral("en"));
        QCOMPARE(TodayCostModel::sourceLine(),
                 QStringLiteral("Claude Code \u00b7 This computer \u00b7 API-equivalent"));
    }
};

// QTEST_GUILESS_MAIN is enough here because no widgets are created.
QTEST_GUILESS_MAIN(TestTodayCostModel)
#include "TestTodayCostModel.moc"
