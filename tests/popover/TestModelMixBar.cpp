/*
 * Checks that the model mix bar maps each model name to a colour, with gray for unknown or
 * differently cased names, and that a painted bar lays its segments out left to right, sized by
 * their counts, with a gap between them.
 */
#include "popover/ModelMixBar.h"

#include "TestShots.h"
#include "core/Colors.h"
#include "shared/SystemColors.h"

#include <QApplication>
#include <QTest>

using namespace vondrel;

namespace {

// Allows up to 3 per channel so edge smoothing or colour rounding in the grabbed image does not
// fail a match; alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

} // namespace

class TestModelMixBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modelColors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("color");
        // Expected colours are resolved against the application palette, the same one passed to
        // modelColor below, so the rows hold for light and dark palettes alike.
        const QPalette palette = QApplication::palette();
        QTest::newRow("Fable") << "Fable" << SystemColors::purple().resolve(palette);
        QTest::newRow("Opus") << "Opus" << Colors::brand();
        QTest::newRow("Sonnet") << "Sonnet" << SystemColors::blue().resolve(palette);
        QTest::newRow("Haiku") << "Haiku" << SystemColors::green().resolve(palette);
        QTest::newRow("unknown") << "Foo" << SystemColors::gray().resolve(palette);
        // The match is case-sensitive: a lowercase name gets the unknown-name gray.
        QTest::newRow("case matters") << "opus" << SystemColors::gray().resolve(palette);
    }
    void modelColors()
    {
        QFETCH(QString, name);
        QFETCH(QColor, color);
        QCOMPARE(ModelMixBar::modelColor(name, QApplication::palette()), color);
    }

    void paintsSegmentsInOrderWithAGap()
    {
        ModelMixBar bar;
        // The counts 12 and 4 make 16, so the first segment takes 12/16 of the 101 pixels, which
        // is 75.75.
        bar.setModels({{"Opus", 12}, {"Sonnet", 4}});
        bar.resize(101, 4);
        const QImage image = bar.grab().toImage();
        test::saveRendering(image, QStringLiteral("model-mix"));
        // Opus over [0, 75.75), one free pixel, Sonnet from 76.75 on.
        QVERIFY(near(image.pixelColor(30, 2), Colors::brand()));
        QVERIFY(near(image.pixelColor(88, 2), SystemColors::blue().resolve(bar.palette())));
        // Pixel 76 lies inside the one-pixel gap, so it must not carry the first segment's colour.
        QVERIFY(!near(image.pixelColor(76, 2), Colors::brand()));
        // Painting leaves the bar at the height it was resized to.
        QCOMPARE(bar.height(), 4);
    }
};

QTEST_MAIN(TestModelMixBar)
#include "TestModelMixBar.moc"
