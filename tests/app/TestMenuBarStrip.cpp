/*
 * Tests the menu-bar strip widget and the per-module view that formats its texts and gauges, with
 * time driven through a VirtualClock pinned to one fixed noon UTC instant. MenuBarModuleView turns
 * a MenuBarState, a module kind and an instant into captions, countdowns, percentages, cost and
 * account texts and a UtilizationBar. The strip lays the modules out, reports width changes and
 * redraws on its tick. Several tests render the strip at device pixel ratio 2 and measure colour
 * shares. The language tests switch the app language through UserDefaults to show that these
 * compact texts stay the same.
 */
#include "AppTestSupport.h"
#include "LanguageScope.h"
#include "TempHome.h"
#include "VirtualClock.h"
#include "app/MenuBarStripWidget.h"
#include "app/TrayIconPainter.h"
#include "core/Colors.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "ui/MenuBarModuleView.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Every relative timestamp below is built from this instant, so countdowns and elapsed shares come
// out exact.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// The head glyph is shown by default, which adds its width to every strip built from this config.
MenuBarConfigValues configWith(QList<MenuBarModule> modules, bool headIcon = true)
{
    MenuBarConfigValues config;
    config.modules = std::move(modules);
    config.showsHeadIcon = headIcon;
    return config;
}

MenuBarModuleView view(MenuBarModule module, const MenuBarState& state, const QDateTime& at = now)
{
    // The view always gets default config values, so only the module, the state and the instant
    // vary its output.
    return MenuBarModuleView(module, state, MenuBarConfigValues(), at);
}

QPalette lightPalette()
{
    // Black text on white lets the pixel checks look for black glyph strokes against the white
    // fill.
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

} // namespace

class TestMenuBarStrip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void widthOfAnEmptyStrip_data()
    {
        QTest::addColumn<bool>("headIcon");
        QTest::addColumn<qreal>("width");
        // 12 matches the two 6-point ends of the sum in stripWidthAddsModulesAndSpacing; the
        // 16-point glyph between them makes 28.
        QTest::newRow("nothing") << false << qreal(12);
        QTest::newRow("glyph only") << true << qreal(28);
    }

    void widthOfAnEmptyStrip()
    {
        QFETCH(bool, headIcon);
        QFETCH(qreal, width);
        VirtualClock clock(now);
        MenuBarStripWidget strip(clock);
        QSignalSpy widths(&strip, &MenuBarStripWidget::widthChanged);
        // setValues alone computes the width and emits widthChanged once, with the new width as
        // its first argument.
        strip.setValues(MenuBarState(), configWith({}, headIcon));
        QCOMPARE(strip.stripWidth(), width);
        // The size hint turns the width into an int and always has a height of 22.
        QCOMPARE(strip.sizeHint(), QSize(int(width), 22));
        QCOMPARE(widths.count(), 1);
        QCOMPARE(widths.at(0).at(0).toReal(), width);
        // The same width again is not reported again.
        strip.tick();
        QCOMPARE(widths.count(), 1);
    }

    void stripWidthAddsModulesAndSpacing()
    {
        const MenuBarState state = stateWithUsage(40, 20, now);
        // The static stripWidth measures a state and a config without a widget, so the layout
        // arithmetic can be checked on its own.
        const auto config = configWith({MenuBarModule::sessionBar, MenuBarModule::weeklyBarPlain}, true);
        // Gauges are 26 wide (captions are narrower): 6 + 16 + 8 + 26 + 8 + 26 + 6.
        QCOMPARE(MenuBarStripWidget::stripWidth(state, config, now), qreal(96));
    }

    void noLiveAccount()
    {
        // Only a cost is set: with no active account and no usage, every other module falls back
        // to the dash while the cost still prints.
        MenuBarState state;
        state.todayCost = 3.1;
        QCOMPARE(view(MenuBarModule::account, state).accountText(), QStringLiteral("\u2014"));
        QCOMPARE(view(MenuBarModule::sessionReset, state).sessionResetText(), QStringLiteral("\u2014"));
        QCOMPARE(view(MenuBarModule::weeklyReset, state).weeklyResetText(), QStringLiteral("\u2014"));
        QCOMPARE(view(MenuBarModule::dailyCost, state).dailyCostText(), QStringLiteral("$3.10"));
        for (MenuBarModule gauge : {MenuBarModule::sessionBar, MenuBarModule::weeklyBar}) {
            const UtilizationBar bar = view(gauge, state).bar(lightPalette());
            // A gauge without a reading has no utilization and empty fill and marker rectangles,
            // so nothing is drawn inside it.
            QVERIFY(!bar.utilization);
            QVERIFY(bar.fillRect().isEmpty());
            QVERIFY(bar.markerRect().isEmpty());
        }
    }

    void usageWithoutAFiveHourWindow()
    {
        MenuBarState state = stateWithUsage(40, 55, now);
        // Dropping the five-hour window blanks only the session readings; the weekly ones still
        // come from the seven-day window.
        state.activeUsage->fiveHour.reset();
        QCOMPARE(view(MenuBarModule::sessionBar, state).sessionUtilization(), std::nullopt);
        QCOMPARE(view(MenuBarModule::sessionReset, state).sessionResetText(), QStringLiteral("\u2014"));
        QCOMPARE(view(MenuBarModule::weeklyBar, state).weeklyUtilization(), 55.0);
        // The weekly reset from stateWithUsage lies exactly three days after now, so the countdown
        // reads 3d 0h and keeps the zero hour part.
        QCOMPARE(view(MenuBarModule::weeklyReset, state).weeklyResetText(), QStringLiteral("3d 0h"));
        // The summary joins the caption and the percent, and falls back to the dash when there is
        // no reading.
        QCOMPARE(view(MenuBarModule::sessionBar, state).summaryText(), QStringLiteral("5H \u2014"));
        QCOMPARE(view(MenuBarModule::weeklyBar, state).summaryText(), QStringLiteral("7D 55%"));
    }

    void dailyCostIsTheSameInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* code : {"auto", "en", "de", "fr", "ja", "zh-Hans"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }

    void dailyCostIsTheSameInEveryLanguage()
    {
        QFETCH(QString, language);
        TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        defaults.setValue(pref::appLanguage.key, language);
        // L10n reads the language from these local defaults; the pointer is cleared at the end
        // because the object dies with this scope.
        L10n::setDefaults(&defaults);
        const QLocale before = QLocale();
        // The auto row runs under a German default locale, whose comma decimals and dot grouping
        // would show if the cost followed the locale.
        QLocale::setDefault(QLocale(language == u"auto" ? QStringLiteral("de") : language));
        MenuBarState state;
        state.todayCost = 1234.5;
        // No grouping separator and a dot decimal in every language: 1234.5 prints as $1234.50.
        QCOMPARE(view(MenuBarModule::dailyCost, state).dailyCostText(), QStringLiteral("$1234.50"));
        state.todayCost = 0.004;
        // 0.004 rounds to $0.00 and still prints, while exactly zero below counts as no cost and
        // shows the dash.
        QCOMPARE(view(MenuBarModule::dailyCost, state).dailyCostText(), QStringLiteral("$0.00"));
        state.todayCost = 0;
        QCOMPARE(view(MenuBarModule::dailyCost, state).dailyCostText(), QStringLiteral("\u2014"));
        // Restores the process-wide locale so the next row starts from the same default.
        QLocale::setDefault(before);
        L10n::setDefaults(nullptr);
    }

    // The captions and the short countdowns beside them are compact technical texts, the same
    // in every language.
    void captionsAreTheSameInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* code : {"en", "de", "ja"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }

    void captionsAreTheSameInEveryLanguage()
    {
        QFETCH(QString, language);
        // The expected captions are fixed literals shared by every language row; the reset
        // captions add the 0x21BB character to them.
        const QString session = QStringLiteral("5H");
        const QString weekly = QStringLiteral("7D");
        const QString sessionReset = QStringLiteral("4h 7m");
        const QString weeklyReset = QStringLiteral("3d 5h");
        TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        defaults.setValue(pref::appLanguage.key, language);
        const LanguageScope scope(defaults);
        MenuBarState state = stateWithUsage(42, 55, now);
        // Resets 4 h 7 min and 3 d 5 h after now give the two countdowns expected above.
        state.activeUsage->fiveHour->resetsAt = isoText(now.addSecs(4 * 3600 + 7 * 60));
        state.activeUsage->sevenDay->resetsAt = isoText(now.addSecs(3 * 86400 + 5 * 3600));
        QCOMPARE(view(MenuBarModule::sessionBar, state).caption(), session);
        QCOMPARE(view(MenuBarModule::weeklyBarPlain, state).caption(), weekly);
        QCOMPARE(view(MenuBarModule::dailyCost, state).caption(), QStringLiteral("TODAY"));
        QCOMPARE(view(MenuBarModule::sessionReset, state).caption(), session + QChar(0x21BB));
        QCOMPARE(view(MenuBarModule::weeklyReset, state).caption(), weekly + QChar(0x21BB));
        QCOMPARE(view(MenuBarModule::sessionReset, state).sessionResetText(), sessionReset);
        QCOMPARE(view(MenuBarModule::weeklyReset, state).weeklyResetText(), weeklyReset);
        // Evaluated 12 minutes before the reset, the hour part drops away and only 12m remains.
        QCOMPARE(view(MenuBarModule::sessionReset, state, now.addSecs(4 * 3600 + 7 * 60 - 12 * 60))
                     .sessionResetText(),
                 QStringLiteral("12m"));
        // Five hours after now is past the 4 h 7 min reset, so the countdown reads now instead of
        // going negative.
        QCOMPARE(view(MenuBarModule::sessionReset, state, now.addSecs(5 * 3600)).sessionResetText(),
                 QStringLiteral("now"));
        // The tray tooltip must reuse the same captions, each followed by its value: 42%, 55% and
        // the two countdowns.
        const QString tip =
            TrayIconPainter::toolTip(state,
                                     configWith({MenuBarModule::sessionBar, MenuBarModule::weeklyBar,
                                                 MenuBarModule::sessionReset, MenuBarModule::weeklyReset}),
                                     now);
        QVERIFY2(tip.contains(session + QLatin1String(" 42%")), qPrintable(tip));
        QVERIFY2(tip.contains(weekly + QLatin1String(" 55%")), qPrintable(tip));
        QVERIFY2(tip.contains(session + QChar(0x21BB) + QLatin1Char(' ') + sessionReset), qPrintable(tip));
        QVERIFY2(tip.contains(weekly + QChar(0x21BB) + QLatin1Char(' ') + weeklyReset), qPrintable(tip));

        VirtualClock clock(now);
        MenuBarStripWidget strip(clock);
        strip.setPalette(lightPalette());
        strip.setValues(
            state, configWith({MenuBarModule::sessionBar, MenuBarModule::weeklyBar, MenuBarModule::dailyCost,
                               MenuBarModule::sessionReset, MenuBarModule::weeklyReset}));
        strip.resize(strip.sizeHint());
        // Twice the widget size with pixel ratio 2 renders the strip at 2x in device pixels.
        QImage image(strip.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        strip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The name carries the language, so each row's image stays apart.
        saveRendering(image, QStringLiteral("menubar-strip-captions-") + language);
    }

    void marker_data()
    {
        QTest::addColumn<QString>("resetsAt");
        QTest::addColumn<std::optional<double>>("elapsed");
        using O = std::optional<double>;
        // The session window is five hours long: a reset 6 h or 5 h ahead means the window has not
        // started yet, and both give 0.
        QTest::newRow("6 h ahead: start") << isoText(now.addSecs(6 * 3600)) << O(0);
        QTest::newRow("5 h ahead: start") << isoText(now.addSecs(5 * 3600)) << O(0);
        // A reset an hour ago is held at 100 rather than running past the end.
        QTest::newRow("1 h ago: end") << isoText(now.addSecs(-3600)) << O(100);
        // 9000 s is 2.5 h of the 5-hour window, hence 50; the timestamp must parse the same with
        // and without fractional seconds.
        QTest::newRow("half way, fractional") << isoText(now.addSecs(9000), true) << O(50);
        QTest::newRow("half way, whole seconds") << isoText(now.addSecs(9000), false) << O(50);
        // Text that is not a timestamp gives no elapsed share and therefore no marker.
        QTest::newRow("unparsable") << QStringLiteral("tomorrow") << O();
    }

    void marker()
    {
        QFETCH(QString, resetsAt);
        QFETCH(std::optional<double>, elapsed);
        MenuBarState state = stateWithUsage(40, 40, now);
        state.activeUsage->fiveHour->resetsAt = resetsAt;
        const MenuBarModuleView session = view(MenuBarModule::sessionBar, state);
        QCOMPARE(session.sessionTimeElapsed(), elapsed);
        const UtilizationBar bar = session.bar(lightPalette());
        QCOMPARE(bar.markerPercent, elapsed);
        // Half way puts the centre at 1.5 + 23 × 0.5 = 13; the marker is 7 high, 2 more than the
        // fill.
        if (elapsed) {
            // Centre from the leading edge: 1.5 + 23 × share.
            QCOMPARE(bar.markerRect().center().x(), 1.5 + 23 * *elapsed / 100);
            QCOMPARE(bar.markerRect().height(), qreal(7));
        } else {
            QVERIFY(bar.markerRect().isEmpty());
        }
        // Plain gauges never carry a marker.
        QVERIFY(!view(MenuBarModule::sessionBarPlain, state).bar(lightPalette()).markerPercent);
        QVERIFY(!view(MenuBarModule::weeklyBarPlain, state).bar(lightPalette()).markerPercent);
    }

    void fillWidth_data()
    {
        QTest::addColumn<double>("utilization");
        QTest::addColumn<qreal>("width");
        // The fill track starts at 1.5 and is 23 wide, so half of it is 11.5 and the whole gauge
        // is 1.5 + 23 + 1.5 = 26.
        QTest::newRow("0") << 0.0 << qreal(0);
        QTest::newRow("50") << 50.0 << qreal(11.5);
        // Readings out of range are clamped: 150 fills the full 23 and -5 fills nothing.
        QTest::newRow("150") << 150.0 << qreal(23);
        QTest::newRow("-5") << -5.0 << qreal(0);
    }

    void fillWidth()
    {
        QFETCH(double, utilization);
        QFETCH(qreal, width);
        UtilizationBar bar;
        bar.utilization = utilization;
        QCOMPARE(bar.fillRect().width(), width);
        QCOMPARE(bar.fillRect().height(), qreal(5));
        QCOMPARE(bar.fillRect().left(), qreal(1.5));
    }

    void emptyGaugeIsDashedAndFaint()
    {
        auto render = [](std::optional<double> utilization) {
            // A 26 by 8 point gauge drawn at 4 pixels per point, so thin strokes cover whole
            // pixels.
            QImage image(26 * 4, 8 * 4, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.scale(4, 4);
            UtilizationBar bar;
            bar.utilization = utilization;
            bar.fillColor = Qt::red;
            // A red fill against a black outline lets the fill be recognised by its red channel
            // alone.
            bar.paint(p, QPointF(0, 0), Qt::black, Colors::brand());
            return image;
        };
        // Along the straight top edge: gaps every 2 points when empty, none with a reading.
        auto topEdge = [](const QImage& image) {
            QList<int> alphas;
            // Pixels 20 to 83 span points 5 to 21, read along row 1, a quarter point below the
            // top.
            for (int x = 20; x < 84; ++x)
                alphas.append(qAlpha(image.pixel(x, 1)));
            return alphas;
        };
        const QList<int> empty = topEdge(render(std::nullopt));
        const QList<int> solid = topEdge(render(0));
        const int emptyMax = *std::max_element(empty.begin(), empty.end());
        // More than ten transparent pixels on the empty gauge's edge show the dash gaps, and a
        // gauge with a reading must have none.
        QVERIFY(std::count(empty.begin(), empty.end(), 0) > 10);
        QVERIFY(std::count(solid.begin(), solid.end(), 0) == 0);
        // 25 % against 55 % opacity.
        QVERIFY(emptyMax < *std::min_element(solid.begin(), solid.end()));
        // Utilization 0: no fill inside.
        QCOMPARE(qAlpha(render(0).pixel(50, 16)), 0);
        // Pixel (50,16) is point (12.5,4), in the middle of the gauge: transparent at 0 but
        // clearly red at 100.
        QVERIFY(qRed(render(100).pixel(50, 16)) > 200);
    }

    void accountTextMasking_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("showFullEmail");
        QTest::addColumn<QString>("expected");
        // Masking keeps the first three characters before the at sign and only the last part of
        // the domain, as the expected text shows.
        QTest::newRow("masked") << QString() << false << QStringLiteral("ale*@*.com");
        QTest::newRow("full") << QString() << true << QStringLiteral("alexander@example.com");
        // A custom label is shown as typed even when it looks like an address and masking is on.
        QTest::newRow("label never masked")
            << QStringLiteral("work@home.org") << false << QStringLiteral("work@home.org");
    }

    void accountTextMasking()
    {
        QFETCH(QString, label);
        QFETCH(bool, showFullEmail);
        QFETCH(QString, expected);
        MenuBarState state;
        state.activeAccount = liveAccount();
        if (!label.isEmpty())
            state.activeAccount->customLabel = label;
        state.showFullEmail = showFullEmail;
        QCOMPARE(view(MenuBarModule::account, state).accountText(), expected);
        // With neither a display name nor a label, the account falls back to the dash.
        state.activeAccount->displayName.clear();
        state.activeAccount->customLabel.reset();
        QCOMPARE(view(MenuBarModule::account, state).accountText(), QStringLiteral("\u2014"));
    }

    void percentText_data()
    {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<QString>("expected");
        using O = std::optional<double>;
        // Percentages are floored, so 42.9 gives 42% and 0.1 gives 0%.
        QTest::newRow("42.9") << O(42.9) << "42%";
        // A value that falls short of 45 only by a rounding error still counts as 45 rather than
        // dropping to 44.
        QTest::newRow("noise under 45") << O(44.99999999999999) << "45%";
        QTest::newRow("a real tenth") << O(0.1) << "0%";
        QTest::newRow("absent") << O() << "\u2014";
        // NaN is treated the same as a missing value.
        QTest::newRow("NaN") << O(std::nan("")) << "\u2014";
        // Huge values print every digit, with no exponent form.
        QTest::newRow("1e20") << O(1e20) << "100000000000000000000%";
    }

    void percentText()
    {
        QFETCH(std::optional<double>, value);
        QFETCH(QString, expected);
        QCOMPARE(MenuBarModuleView::percentText(value), expected);
    }

    void filledGlyphFollowsThePromotion()
    {
        // Monday 2026-03-16, New York (UTC-4): peak hours end at 14:00.
        VirtualClock clock(QDateTime(QDate(2026, 3, 16), QTime(17, 59, 59), Qt::UTC));
        // The clock starts one second before the peak hours end, so the first show still draws the
        // unfilled glyph.
        MenuBarStripWidget strip(clock);
        strip.setValues(MenuBarState(), configWith({}));
        strip.show();
        QVERIFY(!strip.iconFilled());
        clock.advance(std::chrono::seconds(3)); // the next tick falls inside the off-peak hours
        // tick is called directly rather than waiting for the timer, so the test does not depend
        // on real time passing.
        strip.tick();
        QVERIFY(strip.iconFilled());

        // Shown during the active hours: filled at once.
        VirtualClock saturday(QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC));
        MenuBarStripWidget second(saturday);
        second.setValues(MenuBarState(), configWith({}));
        second.show();
        QVERIFY(second.iconFilled());
        // The tick that drives it: every 3 s.
        QTimer* timer = second.findChild<QTimer*>();
        // The check accepts a strip without a child timer; when there is one, its interval must
        // equal tickMilliseconds.
        QVERIFY(!timer || timer->interval() == MenuBarStripWidget::tickMilliseconds);
    }

    void renderedStrip()
    {
        VirtualClock clock(now);
        MenuBarStripWidget strip(clock);
        strip.setPalette(lightPalette());
        // The weekly reading of 95 lies above the 90 % line that the red-fill check below relies
        // on.
        MenuBarState state = stateWithUsage(42, 95, now);
        state.todayCost = 12.5;
        strip.setValues(state, configWith({MenuBarModule::account, MenuBarModule::sessionBar,
                                           MenuBarModule::weeklyBarPlain, MenuBarModule::dailyCost,
                                           MenuBarModule::sessionReset}));
        // The size hint gives the strip the natural width of these five modules and a height of
        // 22.
        strip.resize(strip.sizeHint());
        QImage image(strip.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        strip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The pixel checks below work in 2x device pixels: the rectangle at 12,12 sized 32 by 20
        // covers points 6 to 22 across and 6 to 16 down.
        saveRendering(image, QStringLiteral("menubar-strip"));
        // The glyph sits in the first 6..22 points and is drawn in the text colour.
        QVERIFY(shareOfColor(image, QRect(12, 12, 32, 20), Qt::black, 90) > 0.05);
        // The weekly gauge is above 90 %: red fill somewhere in the strip.
        QVERIFY(shareOfColor(image, image.rect(), QColor("#FF3B30"), 40) > 0.002);
    }
};

// QTEST_MAIN builds a full QApplication because the strip is a widget that is shown and rendered.
QTEST_MAIN(TestMenuBarStrip)
#include "TestMenuBarStrip.moc"
