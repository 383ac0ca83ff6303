/*
 * Checks how the AdaptiveColor values from SystemColors resolve. Each named colour must give one
 * fixed value against a light palette and another against a dark one. Each of the four foreground
 * levels must take the palette's WindowText colour at a set opacity. resolve() without an argument
 * must follow whatever palette the application currently has. Two local palettes provide the light
 * and dark cases, each with a WindowText colour far from black and white.
 */
#include "shared/SystemColors.h"

#include <QGuiApplication>
#include <QTest>

using namespace vondrel;

namespace {

QPalette lightPalette()
{
    // The WindowText colour is set apart from black and white so the level tests can tell it came
    // from this palette.
    QPalette p(QColor(0xEF, 0xEF, 0xEF), QColor(0xF4, 0xF4, 0xF4));
    p.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x30));
    return p;
}

QPalette darkPalette()
{
    QPalette p(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::WindowText, QColor(0xF0, 0xE0, 0xD0));
    return p;
}

} // namespace

class TestSystemColors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namedColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("green") << "green" << QColor("#34C759") << QColor("#30D158");
        QTest::newRow("red") << "red" << QColor("#FF3B30") << QColor("#FF453A");
        QTest::newRow("orange") << "orange" << QColor("#FF9500") << QColor("#FF9F0A");
        QTest::newRow("yellow") << "yellow" << QColor("#FFCC00") << QColor("#FFD60A");
        QTest::newRow("blue") << "blue" << QColor("#007AFF") << QColor("#0A84FF");
        QTest::newRow("purple") << "purple" << QColor("#AF52DE") << QColor("#BF5AF2");
        // Gray has the same value in both palettes.
        QTest::newRow("gray") << "gray" << QColor("#8E8E93") << QColor("#8E8E93");
    }
    void namedColours()
    {
        QFETCH(QString, name);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        // value() returns null for a row name missing from this map, which the QVERIFY below then
        // reports as a failure.
        const QHash<QString, const AdaptiveColor*> byName{
            {"green", &SystemColors::green()},   {"red", &SystemColors::red()},
            {"orange", &SystemColors::orange()}, {"yellow", &SystemColors::yellow()},
            {"blue", &SystemColors::blue()},     {"purple", &SystemColors::purple()},
            {"gray", &SystemColors::gray()}};
        const AdaptiveColor* colour = byName.value(name);
        QVERIFY(colour);
        QCOMPARE(colour->resolve(lightPalette()), light);
        QCOMPARE(colour->resolve(darkPalette()), dark);
    }

    void foregroundLevelsFollowWindowText_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("opacity");
        QTest::newRow("primary") << 0 << 1.0;
        QTest::newRow("secondary") << 1 << 0.60;
        QTest::newRow("tertiary") << 2 << 0.35;
        QTest::newRow("quaternary") << 3 << 0.18;
    }
    void foregroundLevelsFollowWindowText()
    {
        QFETCH(int, level);
        QFETCH(double, opacity);
        const AdaptiveColor* levels[] = {&SystemColors::primary(), &SystemColors::secondary(),
                                         &SystemColors::tertiary(), &SystemColors::quaternary()};
        for (const QPalette& palette : {lightPalette(), darkPalette()}) {
            const QColor text = palette.color(QPalette::WindowText);
            const QColor c = levels[level]->resolve(palette);
            // Only the RGB part is compared, because a level changes nothing but the alpha.
            QCOMPARE(c.rgb(), text.rgb());
            // A tolerance of 0.005 allows one step of an 8-bit alpha either way: 0.60 accepts 152
            // to 154 out of 255.
            QVERIFY2(qAbs(c.alphaF() - opacity) < 0.005, qPrintable(QString::number(c.alphaF())));
        }
    }

    void followTheApplicationPalette()
    {
        // The application palette is saved and put back at the end, so later tests do not inherit
        // the dark or light one.
        const QPalette saved = QGuiApplication::palette();
        QGuiApplication::setPalette(darkPalette());
        QCOMPARE(SystemColors::green().resolve(), QColor("#30D158"));
        // Secondary is compared by RGB only, as its alpha is faded.
        QCOMPARE(SystemColors::secondary().resolve().rgb(), QColor(0xF0, 0xE0, 0xD0).rgb());
        QGuiApplication::setPalette(lightPalette());
        QCOMPARE(SystemColors::green().resolve(), QColor("#34C759"));
        QGuiApplication::setPalette(saved);
    }
};

QTEST_MAIN(TestSystemColors)
#include "TestSystemColors.moc"
