/*
 * Tests the limit bar's reading rules (percentage text, fill fraction, fill width and opacity),
 * its layout in the regular and compact styles, the pixels it paints, and the free functions that
 * format a reset countdown and a window-length label. A fresh LanguageHome is made before each
 * test and dropped after it, so a language chosen with choose() in one test does not carry into
 * the next. Every countdown is measured from the single fixed instant kNow in UTC, so no result
 * depends on the real clock.
 */
#include "ui/LimitBar.h"

#include "LanguageHome.h"
#include "TestShots.h"
#include "core/L10n.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <memory>

using namespace vondrel;
using vondrel::test::LanguageHome;

namespace {

// Fixed reference instant; the weekday-and-time results below depend on its weekday and its noon
// time.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

} // namespace

class TestLimitBar : public QObject {
    Q_OBJECT

    std::unique_ptr<LanguageHome> m_language;

private Q_SLOTS:
    void init() { m_language = std::make_unique<LanguageHome>(); }
    void cleanup() { m_language.reset(); }

    void readingRules_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("utilization");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("fill"); // on a 200 × 6 track; -1: no fill drawn
        QTest::addColumn<double>("opacity");
        const QString dash = QStringLiteral("\u2014");
        const double inf = std::numeric_limits<double>::infinity();
        // No usable reading (absent, NaN or either infinity) gives a dash, a zero fraction, no
        // fill at all and zero opacity.
        QTest::newRow("absent") << false << 0.0 << dash << 0.0 << -1.0 << 0.0;
        QTest::newRow("NaN") << true << std::numeric_limits<double>::quiet_NaN() << dash << 0.0 << -1.0
                             << 0.0;
        QTest::newRow("infinite") << true << inf << dash << 0.0 << -1.0 << 0.0;
        QTest::newRow("minus infinite") << true << -inf << dash << 0.0 << -1.0 << 0.0;
        // Zero and negative readings still get a fill 6 wide, the track height, but at zero
        // opacity, so nothing shows; a small share such as 0.4 gets the same 6-pixel minimum at
        // full opacity, though 0.004 × 200 is only 0.8.
        QTest::newRow("zero") << true << 0.0 << "0%" << 0.0 << 6.0 << 0.0;
        QTest::newRow("negative") << true << -5.0 << "0%" << 0.0 << 6.0 << 0.0;
        QTest::newRow("small share is a dot") << true << 0.4 << "0%" << 0.004 << 6.0 << 1.0;
        // The percentage is cut down, not rounded: 99.9 reads 99%, while the fill keeps the exact
        // share, 0.999 × 200 = 199.8.
        QTest::newRow("just under a whole") << true << 99.9 << "99%" << 0.999 << 199.8 << 1.0;
        // Floating-point noise under a whole percent is no part of the reading.
        QTest::newRow("noise under 20") << true << 19.999999999999996 << "20%" << 0.2 << 40.0 << 1.0;
        // Likewise 6.999999999999995 reads 7%, with fraction 0.07 and a fill of 0.07 × 200 = 14.
        QTest::newRow("noise under 7") << true << 6.999999999999995 << "7%" << 0.07 << 14.0 << 1.0;
        QTest::newRow("full") << true << 100.0 << "100%" << 1.0 << 200.0 << 1.0;
        // Above 100 the text keeps the real figure while fraction and fill stop at 1 and the full
        // 200; even 1e20 is written out in plain digits.
        QTest::newRow("over the limit") << true << 130.0 << "130%" << 1.0 << 200.0 << 1.0;
        QTest::newRow("huge") << true << 1e20 << "100000000000000000000%" << 1.0 << 200.0 << 1.0;
    }
    void readingRules()
    {
        QFETCH(bool, present);
        QFETCH(double, utilization);
        QFETCH(QString, percent);
        QFETCH(double, fraction);
        QFETCH(double, fill);
        QFETCH(double, opacity);
        const auto value = present ? std::optional<double>(utilization) : std::nullopt;
        QCOMPARE(LimitBar::percentText(value), percent);
        QCOMPARE(LimitBar::fraction(value), fraction);
        const auto width = LimitBar::fillWidth(value, 200, 6);
        // A fill of −1 in the data stands for fillWidth returning no value.
        QCOMPARE(width.has_value(), fill >= 0);
        if (width)
            QCOMPARE(*width, fill);
        QCOMPARE(LimitBar::fillOpacity(value), opacity);
    }

    void percentColourFollowsUsability()
    {
        const QColor green(0x34, 0xC7, 0x59);
        LimitBar usable({QStringLiteral("5h"), 42.0, green});
        QCOMPARE(usable.percentColor(), green);
        LimitBar missing({QStringLiteral("5h"), std::nullopt, green});
        // With no reading the percentage is drawn in some other colour than the bar's, and NaN is
        // treated exactly like a missing reading.
        QVERIFY(missing.percentColor() != green);
        LimitBar nan({QStringLiteral("5h"), std::numeric_limits<double>::quiet_NaN(), green});
        QCOMPARE(nan.percentColor(), missing.percentColor());
    }

    void regularLayout()
    {
        LimitBar bar(
            {QStringLiteral("5h"), 50.0, Qt::green, LimitBar::Style::regular, QStringLiteral("2 hr 5 min")});
        bar.resize(400, bar.sizeHint().height());
        const QRectF track = bar.trackRect();
        // The expected edges sit 22 + 8 from the left and 112 + 8 from the right of the 400-wide
        // bar, so the track runs from 30 to 280, 250 wide.
        QCOMPARE(track.left(), 22.0 + 8.0);
        QCOMPARE(track.right(), 400.0 - 112.0 - 8.0);
        QCOMPARE(track.height(), 6.0);
        QVERIFY(bar.showsReset());
        QCOMPARE(bar.resetRect().right(), 400.0);
        // The percentage ends at least 6 pixels before the reset text; 0.01 absorbs fractional
        // geometry.
        QVERIFY(bar.percentRect().right() <= bar.resetRect().left() - 6.0 + 0.01);

        // An empty reset shows only the percentage, still against the right edge.
        bar.setValues({QStringLiteral("5h"), 50.0, Qt::green, LimitBar::Style::regular, QString()});
        QVERIFY(!bar.showsReset());
        QCOMPARE(bar.percentRect().right(), 400.0);
    }

    void compactLayoutHidesLabelAndReset()
    {
        LimitBar bar(
            {QStringLiteral("5h"), 50.0, Qt::green, LimitBar::Style::compact, QStringLiteral("soon")});
        bar.resize(bar.sizeHint());
        QVERIFY(!bar.showsReset());
        QVERIFY(bar.labelRect().isNull());
        // The compact track is 56 × 4, followed by a 4-pixel gap and a percentage column at least
        // 30 wide, which the size hint must cover.
        QCOMPARE(bar.trackRect().width(), 56.0);
        QCOMPARE(bar.trackRect().height(), 4.0);
        QVERIFY(bar.sizeHint().width() >= 56 + 4 + 30);
        // The percentage column widens beyond 30 only when its text needs more room.
        QCOMPARE(bar.percentRect().right(), 56.0 + 4.0 + std::max(30.0, bar.percentRect().width()));
    }

    void drawsFillInTheBarColour()
    {
        LimitBar bar({QStringLiteral("5h"), 50.0, QColor(255, 0, 0), LimitBar::Style::regular});
        bar.resize(400, 20);
        const QImage image = bar.grab().toImage();
        const QRectF track = bar.trackRect();
        // At 50% the point a quarter along the track lies in the fill and the point three quarters
        // along lies in the empty part.
        const QPoint inFill(int(track.left() + track.width() * 0.25), int(track.center().y()));
        const QPoint inEmpty(int(track.left() + track.width() * 0.75), int(track.center().y()));
        // Track points are in logical pixels; multiplying by the device pixel ratio indexes the
        // grabbed image, which is in device pixels.
        QCOMPARE(image.pixelColor(inFill * image.devicePixelRatio()), QColor(255, 0, 0));
        QVERIFY(image.pixelColor(inEmpty * image.devicePixelRatio()) != QColor(255, 0, 0));

        // Zero shows an empty track even though a fill rectangle exists.
        bar.setValues({QStringLiteral("5h"), 0.0, QColor(255, 0, 0), LimitBar::Style::regular});
        const QImage empty = bar.grab().toImage();
        // Three pixels into the track, where a zero-value fill would sit, must not be painted in
        // the bar colour, since its opacity is zero.
        const QPoint start(int(track.left() + 3), int(track.center().y()));
        QVERIFY(empty.pixelColor(start * empty.devicePixelRatio()) != QColor(255, 0, 0));
    }

    void renderings()
    {
        QWidget host;
        host.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&host);
        const QColor green(0x34, 0xC7, 0x59);
        const QColor orange(0xFF, 0x95, 0x00);
        auto* regular = new LimitBar(
            {QStringLiteral("5h"), 42.0, green, LimitBar::Style::regular, QStringLiteral("2 hr 5 min")});
        auto* weekly = new LimitBar({QStringLiteral("7d"), 87.5, orange, LimitBar::Style::regular,
                                     QStringLiteral("Wed 2:00\u202FPM")});
        auto* missing = new LimitBar({QStringLiteral("Opus"), std::nullopt, green, LimitBar::Style::regular});
        auto* dot = new LimitBar({QStringLiteral("5h"), 0.4, green, LimitBar::Style::compact});
        auto* over =
            new LimitBar({QStringLiteral("5h"), 130.0, QColor(0xFF, 0x3B, 0x30), LimitBar::Style::compact});
        for (QWidget* w :
             {static_cast<QWidget*>(regular), static_cast<QWidget*>(weekly), static_cast<QWidget*>(missing)})
            layout->addWidget(w);
        layout->addWidget(dot, 0, Qt::AlignLeft);
        layout->addWidget(over, 0, Qt::AlignLeft);
        host.resize(400, host.sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Added with left alignment, a compact bar keeps its size-hint width instead of stretching
        // across the host.
        QCOMPARE(dot->width(), dot->sizeHint().width());
        // Inside a layout the regular bar keeps the same right-hand column rule at whatever width
        // it is given.
        QCOMPARE(regular->trackRect().right(), regular->width() - 112.0 - 8.0);
        test::saveRendering(host.grab().toImage(), QStringLiteral("limit-bars"));
    }

    void resetCountdown_data()
    {
        QTest::addColumn<qint64>("msAhead");
        QTest::addColumn<QString>("expected");
        // At or before now reads "now"; under an hour gives whole minutes cut down (30 s → 0 min,
        // 59 min 59 s → 59 min); from an hour on it reads hours and minutes, up to 24 hr 59 min.
        QTest::newRow("past") << qint64(-5000) << "now";
        QTest::newRow("exactly now") << qint64(0) << "now";
        QTest::newRow("30 s") << qint64(30'000) << "0 min";
        QTest::newRow("59 min 59 s") << qint64((59 * 60 + 59) * 1000) << "59 min";
        QTest::newRow("1 hour") << qint64(3600'000) << "1 hr 0 min";
        QTest::newRow("24 h 59 min 59 s") << qint64((24 * 3600 + 59 * 60 + 59) * 1000LL) << "24 hr 59 min";
    }
    void resetCountdown()
    {
        QFETCH(qint64, msAhead);
        QFETCH(QString, expected);
        QCOMPARE(resetCountdownString(kNow.addMSecs(msAhead), kNow, QTimeZone::utc()), expected);
    }

    void resetCountdownFrom25HoursIsWeekdayAndTime()
    {
        m_language->choose(QStringLiteral("en"));
        // 2026-03-10 is a Tuesday; 26 hours later it is Wednesday 14:00 UTC.
        const QDateTime until = kNow.addSecs(26 * 3600);
        QCOMPARE(resetCountdownString(until, kNow, QTimeZone::utc()), QStringLiteral("Wed 2:00\u202FPM"));
        // The same instant in Tokyo, nine hours ahead of UTC, falls at 23:00 on that Wednesday.
        QCOMPARE(resetCountdownString(until, kNow, QTimeZone("Asia/Tokyo")),
                 QStringLiteral("Wed 11:00\u202FPM"));
        // Exactly 90000 s, 25 hours, is already shown as weekday and time.
        QCOMPARE(resetCountdownString(kNow.addSecs(90000), kNow, QTimeZone::utc()),
                 QStringLiteral("Wed 1:00\u202FPM"));
        // One second less stays a countdown.
        QCOMPARE(resetCountdownString(kNow.addSecs(89999), kNow, QTimeZone::utc()),
                 QStringLiteral("24 hr 59 min"));

        m_language->choose(QStringLiteral("de"));
        // German uses its own weekday abbreviation and a 24-hour clock for the same instant.
        QCOMPARE(resetCountdownString(until, kNow, QTimeZone::utc()), QStringLiteral("Mi., 14:00"));
    }

    void resetCountdownInChosenLanguage()
    {
        m_language->choose(QStringLiteral("de"));
        // 3600 + 120 s gives one hour and two minutes in German abbreviations; "now" is translated
        // too.
        QCOMPARE(resetCountdownString(kNow.addSecs(3600 + 120), kNow, QTimeZone::utc()),
                 QStringLiteral("1 Std. 2 Min."));
        QCOMPARE(resetCountdownString(kNow, kNow, QTimeZone::utc()), QStringLiteral("jetzt"));
    }

    void windowLabel_data()
    {
        QTest::addColumn<int>("minutes"); // -1: absent
        QTest::addColumn<QString>("expected");
        // Up to 360 minutes reads 5h; above that, minutes round to the nearest hour with halves up
        // (390 → 6.5 → 7h, 10079 → 168h); from 10080 minutes on it reads 7d, even for 20160.
        QTest::newRow("absent") << -1 << "fallback";
        QTest::newRow("300") << 300 << "5h";
        QTest::newRow("360") << 360 << "5h";
        QTest::newRow("361") << 361 << "6h";
        QTest::newRow("390 rounds half up") << 390 << "7h";
        QTest::newRow("720") << 720 << "12h";
        QTest::newRow("10079") << 10079 << "168h";
        QTest::newRow("10080") << 10080 << "7d";
        QTest::newRow("20160") << 20160 << "7d";
    }
    void windowLabel()
    {
        QFETCH(int, minutes);
        QFETCH(QString, expected);
        // −1 in the data becomes no length, which selects the fallback label.
        const std::optional<int> length = minutes >= 0 ? std::optional(minutes) : std::nullopt;
        QCOMPARE(limitLabel(length, QStringLiteral("fallback")), expected);
    }
};

QTEST_MAIN(TestLimitBar)
#include "TestLimitBar.moc"
