#include "AppTestSupport.h"
#include "app/TrayIconPainter.h"

#include <QTest>
#include <QTextDocument>

using namespace vondrel;
using namespace vondrel::test;

namespace {

const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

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
            const QImage image = TrayIconPainter::image(MenuBarState(), config, now, false, size, 2);
            QCOMPARE(image.size(), QSize(2 * size, 2 * size));
            // Something drawn on the chip (glyph, or the outlines of gauges without a reading).
            int marks = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    marks += c.alpha() > 200 && c.lightness() > 60;
                }
            }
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
        auto whiteShare = [&](double usage) {
            const QImage image =
                TrayIconPainter::image(stateWithUsage(usage, std::nullopt, now), config, now, false, 22, 1);
            // The bar sits on the right (upright) or across the middle (flat).
            const QRect area = headIcon ? QRect(15, 2, 6, 18) : QRect(2, 6, 18, 10);
            return shareOfColor(image, area, Qt::white, 60);
        };
        const double low = whiteShare(10), high = whiteShare(85);
        QVERIFY2(high > low + 0.05, qPrintable(QStringLiteral("%1 vs %2").arg(low).arg(high)));
        const QImage red =
            TrayIconPainter::image(stateWithUsage(95, std::nullopt, now), config, now, false, 22, 1);
        QVERIFY(shareOfColor(red, red.rect(), QColor("#FF453A"), 60) > 0.01);
        saveRendering(TrayIconPainter::image(stateWithUsage(85, std::nullopt, now), config, now, false, 22, 2),
                 headIcon ? QStringLiteral("tray-upright") : QStringLiteral("tray-flat"));
    }

    void twoBarsAndFilledGlyph()
    {
        const auto config = configWith({MenuBarModule::sessionBar, MenuBarModule::weeklyBar}, true);
        const QImage plain = TrayIconPainter::image(stateWithUsage(42, 70, now), config, now, false, 48, 2);
        const QImage filled = TrayIconPainter::image(stateWithUsage(42, 70, now), config, now, true, 48, 2);
        QVERIFY(plain != filled);
        saveRendering(filled, QStringLiteral("tray-two-bars-filled"));
        saveRendering(plain, QStringLiteral("tray-two-bars"));
        QVERIFY(!TrayIconPainter::icon(stateWithUsage(42, 70, now), config, now, false)
                     .availableSizes()
                     .isEmpty());
    }

    void toolTip()
    {
        MenuBarState state = stateWithUsage(42.7, std::nullopt, now);
        state.todayCost = 3.1;
        const auto config =
            configWith({MenuBarModule::account, MenuBarModule::sessionBar, MenuBarModule::weeklyBar,
                        MenuBarModule::dailyCost, MenuBarModule::sessionReset},
                       true);
        QCOMPARE(TrayIconPainter::toolTip(state, config, now),
                 QStringLiteral("Vondrel\nale*@*.com\n5H 42%\n7D \u2014\nTODAY $3.10\n5H\u21BB 2h 0m"));
        QCOMPARE(TrayIconPainter::toolTip(state, configWith({}, true), now), QStringLiteral("Vondrel"));
        // A name that looks like markup stays behind the plain first line.
        state.activeAccount->customLabel = QStringLiteral("<b>work</b>");
        QVERIFY(!Qt::mightBeRichText(TrayIconPainter::toolTip(state, config, now)));
    }
};

QTEST_MAIN(TestTrayIcon)
#include "TestTrayIcon.moc"
