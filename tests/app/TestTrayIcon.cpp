/*
 * Checks TrayIconPainter's static functions: which modules become gauges, when the glyph shows,
 * the image at several sizes and pixel ratios, how it stands out on any panel colour, and the
 * tooltip text. configWith builds config values from a module list and a head-icon flag.
 * stateWithUsage, shareOfColor and saveRendering come from the support header: the first builds a
 * state with readings, the second measures the share of pixels in an area near a colour within a
 * tolerance, and the third saves an image to be looked at. Every call draws at the fixed now, so
 * countdowns do not shift.
 */
#include "AppTestSupport.h"
#include "app/TrayIconPainter.h"

#include <QPainter>
#include <QTest>
#include <QTextDocument>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// A fixed moment for every drawing and tooltip, so reset countdowns are stable.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Only modules and showsHeadIcon are set; every other value keeps its default.
MenuBarConfigValues configWith(QList<MenuBarModule> modules, bool headIcon)
{
    MenuBarConfigValues config;
    config.modules = std::move(modules);
    config.showsHeadIcon = headIcon;
    return config;
}

} // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void neverBlank_data()
    {
        QTest::addColumn<bool>("headIcon");
        QTest::addColumn<QList<MenuBarModule>>("modules");
        QTest::addColumn<bool>("glyph");
        // The glyph shows when no module is a gauge, or when the head icon is asked for; bars
        // without the head icon hide it.
        QTest::newRow("empty strip, no head icon") << false << QList<MenuBarModule>{} << true;
        QTest::newRow("only texts") << false
                                    << QList<MenuBarModule>{MenuBarModule::account, MenuBarModule::dailyCost}
                                    << true;
        QTest::newRow("bars without head icon")
            << false << QList<MenuBarModule>{MenuBarModule::sessionBar} << false;
        QTest::newRow("bars with head icon")
            << true << QList<MenuBarModule>{MenuBarModule::weeklyBar} << true;
    }

    void neverBlank()
    {
        QFETCH(bool, headIcon);
        QFETCH(QList<MenuBarModule>, modules);
        QFETCH(bool, glyph);
        const auto config = configWith(modules, headIcon);
        QCOMPARE(TrayIconPainter::showsGlyph(config), glyph);
        for (int size : {16, 22, 48}) {
            // An empty state at pixel ratio 2, so the image is twice the size: 32, 44 and 96 px
            // square.
            const QImage image = TrayIconPainter::image(MenuBarState(), config, now, false, size, 2);
            QCOMPARE(image.size(), QSize(2 * size, 2 * size));
            // Something drawn on the chip (glyph, or the outlines of gauges without a reading).
            int marks = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // A mark is a nearly opaque pixel that is lighter than the dark chip.
                    marks += c.alpha() > 200 && c.lightness() > 60;
                }
            }
            // More marks than the size in points, for example more than 22 on the 44 × 44 image.
            QVERIFY2(marks > size, qPrintable(QString::number(size)));
            // The chip itself is dark.
            QVERIFY(shareOfColor(image, image.rect(), QColor(28, 28, 30), 20) > 0.3);
        }
    }

    void gaugesAreTheFirstSessionAndWeekly()
    {
        const auto config =
            configWith({MenuBarModule::account, MenuBarModule::weeklyBarPlain, MenuBarModule::sessionBar,
                        MenuBarModule::weeklyBar, MenuBarModule::sessionBarPlain},
                       true);
        // The first session-type and the first weekly-type module become gauges, in config order;
        // account is skipped and the later sessionBarPlain and weeklyBar are dropped.
        QCOMPARE(TrayIconPainter::gauges(config),
                 (QList<MenuBarModule>{MenuBarModule::weeklyBarPlain, MenuBarModule::sessionBar}));
    }

    void barsFollowUsage_data()
    {
        QTest::addColumn<bool>("headIcon");
        QTest::newRow("upright beside the glyph") << true;
        QTest::newRow("flat without it") << false;
    }

    void barsFollowUsage()
    {
        QFETCH(bool, headIcon);
        const auto config = configWith({MenuBarModule::sessionBarPlain}, headIcon);
        // The same config at two usages; only the share of white in the bar's area is compared.
        auto whiteShare = [&](double usage) {
            const QImage image =
                TrayIconPainter::image(stateWithUsage(usage, std::nullopt, now), config, now, false, 22, 1);
            // The bar sits on the right (upright) or across the middle (flat).
            const QRect area = headIcon ? QRect(15, 2, 6, 18) : QRect(2, 6, 18, 10);
            return shareOfColor(image, area, Qt::white, 60);
        };
        const double low = whiteShare(10), high = whiteShare(85);
        // Going from 10 % to 85 % must raise the white share by more than 5 points.
        QVERIFY2(high > low + 0.05, qPrintable(QStringLiteral("%1 vs %2").arg(low).arg(high)));
        const QImage red =
            TrayIconPainter::image(stateWithUsage(95, std::nullopt, now), config, now, false, 22, 1);
        // At 95 %, more than 1 % of the image is near #FF453A.
        QVERIFY(shareOfColor(red, red.rect(), QColor("#FF453A"), 60) > 0.01);
        saveRendering(
            TrayIconPainter::image(stateWithUsage(85, std::nullopt, now), config, now, false, 22, 2),
            headIcon ? QStringLiteral("tray-upright") : QStringLiteral("tray-flat"));
    }

    void twoBarsAndFilledGlyph()
    {
        const auto config = configWith({MenuBarModule::sessionBar, MenuBarModule::weeklyBar}, true);
        const QImage plain = TrayIconPainter::image(stateWithUsage(42, 70, now), config, now, false, 48, 2);
        const QImage filled = TrayIconPainter::image(stateWithUsage(42, 70, now), config, now, true, 48, 2);
        // The filled flag alone must change the pixels.
        QVERIFY(plain != filled);
        saveRendering(filled, QStringLiteral("tray-two-bars-filled"));
        saveRendering(plain, QStringLiteral("tray-two-bars"));
        // icon wraps the images in a QIcon that offers at least one size.
        QVERIFY(!TrayIconPainter::icon(stateWithUsage(42, 70, now), config, now, false)
                     .availableSizes()
                     .isEmpty());
    }

    // The panel's colour cannot be known: on light and dark panels alike the rim stands out
    // from the panel, and the chip's body from a light one.
    void rimStandsOutOnEveryPanel_data()
    {
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<bool>("light");
        QTest::newRow("white") << QColor(Qt::white) << true;
        QTest::newRow("light grey") << QColor(0xF2, 0xF2, 0xF2) << true;
        QTest::newRow("dark grey") << QColor(0x30, 0x30, 0x30) << false;
        QTest::newRow("near black") << QColor(0x1E, 0x1E, 0x1E) << false;
        QTest::newRow("black") << QColor(Qt::black) << false;
    }
    void rimStandsOutOnEveryPanel()
    {
        QFETCH(QColor, panel);
        QFETCH(bool, light);
        const auto gauges = configWith({MenuBarModule::sessionBar, MenuBarModule::weeklyBar}, true);
        // 99 % weekly usage, so the high-usage colour is drawn as well.
        const MenuBarState state = stateWithUsage(42, 99, now);
        for (int size : {16, 22, 24, 32}) {
            for (const bool readings : {true, false}) {
                const QImage icon =
                    TrayIconPainter::image(readings ? state : MenuBarState(), gauges, now, false, size, 1);
                // The icon is laid over an opaque fill of the panel colour, as the panel would
                // show it.
                QImage onPanel(icon.size(), QImage::Format_ARGB32);
                onPanel.fill(panel);
                QPainter(&onPanel).drawImage(0, 0, icon);
                const QByteArray where =
                    QByteArray::number(size) + (readings ? " with readings" : " without");
                // The middle of each edge: the rim.
                for (const QPoint edge : {QPoint(0, size / 2), QPoint(size - 1, size / 2),
                                          QPoint(size / 2, 0), QPoint(size / 2, size - 1)}) {
                    const QColor rim = onPanel.pixelColor(edge);
                    // The rim's lightness must differ from the panel's by more than 60, whether
                    // the panel is light or dark.
                    QVERIFY2(std::abs(rim.lightness() - panel.lightness()) > 60,
                             where + " rim " + rim.name().toUtf8() + " on " + panel.name().toUtf8());
                }
                // Just inside it, the dark chip.
                if (light) {
                    // At size 16 this samples (2, 12); at 32 it samples (2, 24), just inside the
                    // rim and low enough to miss the glyph.
                    const QColor body = onPanel.pixelColor(std::max(2, size / 12), size * 3 / 4);
                    QVERIFY2(body.lightness() < 60, where + " body " + body.name().toUtf8());
                }
                // Four times as large, pixel for pixel, to be looked at.
                QImage shown(onPanel.width() + 8, onPanel.height() + 8, QImage::Format_ARGB32);
                shown.fill(panel);
                QPainter(&shown).drawImage(4, 4, onPanel);
                saveRendering(shown.scaled(shown.size() * 4), QStringLiteral("tray-on-%1-panel-%2%3")
                                                                  .arg(panel.name().mid(1))
                                                                  .arg(size)
                                                                  .arg(readings ? "" : "-no-readings"));
            }
        }
    }

    // At 16 pixels beside two gauges the glyph still has solid strokes, not a grey smudge.
    void glyphReadsAtSixteenPixels()
    {
        const auto config = configWith({MenuBarModule::sessionBar, MenuBarModule::weeklyBar}, true);
        // The glyph sits in the left half of the 16 px image and the two gauges in the right.
        const QImage icon = TrayIconPainter::image(stateWithUsage(42, 99, now), config, now, false, 16, 1);
        int solid = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                solid += icon.pixelColor(x, y).lightness() > 190;
        // At least 8 near-white pixels in the left 8 columns.
        QVERIFY2(solid >= 8, qPrintable(QString::number(solid)));
    }

    // Alone on the 16-pixel chip the glyph is the bold V: the thin ring would blur there.
    void glyphAloneIsBoldAtSixteenPixels()
    {
        // An empty module list with the head icon gives the glyph alone.
        const QImage icon = TrayIconPainter::image(MenuBarState(), configWith({}, true), now, false, 16, 1);
        int solid = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                solid += icon.pixelColor(x, y).lightness() > 190;
        // The ring and thin V give about 20 such pixels, the bold V about 50.
        QVERIFY2(solid >= 40, qPrintable(QString::number(solid)));
        saveRendering(icon.scaled(64, 64), QStringLiteral("tray-16-glyph-alone"));
    }

    // Gauges without any reading would be faint dashes: the glyph stands alone instead.
    void noReadingShowsTheGlyphAlone_data()
    {
        QTest::addColumn<bool>("headIcon");
        QTest::newRow("with head icon") << true;
        QTest::newRow("without") << false;
    }

    void noReadingShowsTheGlyphAlone()
    {
        QFETCH(bool, headIcon);
        const auto bars = configWith({MenuBarModule::sessionBar, MenuBarModule::weeklyBar}, headIcon);
        const auto glyphOnly = configWith({}, true);
        for (int size : {16, 32}) {
            // With no reading, the bars config draws exactly the glyph-only image, whatever the
            // head-icon setting.
            QCOMPARE(TrayIconPainter::image(MenuBarState(), bars, now, false, size, 1),
                     TrayIconPainter::image(MenuBarState(), glyphOnly, now, false, size, 1));
            // One reading is enough for the gauges to stand.
            QVERIFY(
                TrayIconPainter::image(stateWithUsage(42, std::nullopt, now), bars, now, false, size, 1) !=
                TrayIconPainter::image(MenuBarState(), glyphOnly, now, false, size, 1));
        }
    }

    void toolTip()
    {
        // 42.7 % is shown as 42 %, so the percentage is cut, not rounded; the cost 3.1 shows as
        // $3.10.
        MenuBarState state = stateWithUsage(42.7, std::nullopt, now);
        state.todayCost = 3.1;
        const auto config =
            configWith({MenuBarModule::account, MenuBarModule::sessionBar, MenuBarModule::weeklyBar,
                        MenuBarModule::dailyCost, MenuBarModule::sessionReset},
                       true);
        // Lines follow the config's module order, one per module, each after the app's name line.
        QCOMPARE(TrayIconPainter::toolTip(state, config, now),
                 QStringLiteral("Vondrel\nale*@*.com\n5H 42%\n7D \u2014\nTODAY $3.10\n5H\u21BB 2h 0m"));
        // An empty config leaves only the name.
        QCOMPARE(TrayIconPainter::toolTip(state, configWith({}, true), now), QStringLiteral("Vondrel"));
        // A name that looks like markup stays behind the plain first line.
        state.activeAccount->customLabel = QStringLiteral("<b>work</b>");
        // The custom label is placed as it stands, yet the whole tooltip still reads as plain
        // text.
        QVERIFY(!Qt::mightBeRichText(TrayIconPainter::toolTip(state, config, now)));
    }
};

QTEST_MAIN(TestTrayIcon)
#include "TestTrayIcon.moc"
