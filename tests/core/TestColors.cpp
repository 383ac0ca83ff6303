/*
 * Checks the colour helpers: reading six-digit hex text into an opaque colour, writing any valid
 * colour back as upper-case #RRGGBB, telling dark palettes from light ones, and resolving each
 * adaptive colour against an explicit palette or the application palette. Two fixed palettes, one
 * with a light window colour and one with a near-black window, serve as the light and dark cases
 * throughout. In the data tables an invalid QColor or an empty string stands for no result.
 */
#include "core/Colors.h"

#include <QGuiApplication>
#include <QTest>

using namespace vondrel;

namespace {

QPalette lightPalette()
{
    return QPalette(QColor(0xEF, 0xEF, 0xEF), QColor(0xF4, 0xF4, 0xF4));
}
// The second argument is the window colour, 0x20 here against 0xF4 in the light palette, which is
// what darkFollowsTheWindowColour relies on.
QPalette darkPalette()
{
    return QPalette(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
}

} // namespace

class TestColors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsColourText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected"); // invalid: nothing
        const QColor brand(232, 109, 69);
        QTest::newRow("lower case with hash") << "#e86d45" << brand;
        QTest::newRow("no hash") << "E86D45" << brand;
        // Surrounding whitespace is trimmed, but a blank inside the digits is rejected.
        QTest::newRow("blank and line feed around") << " #E86D45\n" << brand;
        QTest::newRow("black") << "\t000000 " << QColor(0, 0, 0);
        QTest::newRow("white") << "#FFFFFF" << QColor(255, 255, 255);
        // Only exactly six digits count: the three-digit shorthand and an eighth-digit alpha both
        // give nothing.
        QTest::newRow("three digits") << "#FFF" << QColor();
        QTest::newRow("eight digits") << "#E86D4580" << QColor();
        QTest::newRow("two hashes") << "##E86D45" << QColor();
        QTest::newRow("one non-hex digit") << "#E86D4G" << QColor();
        QTest::newRow("hex prefix") << "0x1234" << QColor();
        QTest::newRow("sign") << "+12345" << QColor();
        QTest::newRow("blank inside") << "E8 D45" << QColor();
        // Only ASCII hex digits are accepted, so Unicode digits that convert to numbers elsewhere
        // must still fail.
        QTest::newRow("full-width digits") << QString::fromUtf8("１２３４５６") << QColor();
        QTest::newRow("empty") << "" << QColor();
        QTest::newRow("hash only") << "#" << QColor();
    }
    void readsColourText()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const auto color = colorFromHexRGB(text);
        // Presence must match validity; comparing rgba checks all four channels, and alpha must
        // come out fully opaque.
        QCOMPARE(color.has_value(), expected.isValid());
        if (color) {
            QCOMPARE(color->rgba(), expected.rgba());
            QCOMPARE(color->alpha(), 255);
        }
    }

    void writesColourText_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text"); // empty: nothing
        QTest::newRow("brand") << Colors::brand() << "#E86D45";
        QTest::newRow("half opacity ignored") << QColor(232, 109, 69, 128) << "#E86D45";
        // 0.5 × 255 = 127.5, which is expected as 0x80 = 128, so the half step rounds up.
        QTest::newRow("half rounds away from zero") << QColor::fromRgbF(0.5f, 0.0f, 1.0f) << "#8000FF";
        // Out-of-range channels are clamped: 1.02 becomes FF, -0.01 becomes 00, and 0.5 becomes
        // 80.
        QTest::newRow("extended range clamped") << QColor::fromRgbF(1.02f, -0.01f, 0.5f) << "#FF0080";
        QTest::newRow("hsv converted") << QColor::fromHsv(0, 255, 255) << "#FF0000";
        QTest::newRow("invalid") << QColor() << "";
    }
    void writesColourText()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        const auto hex = hexRGB(color);
        QCOMPARE(hex.has_value(), !text.isEmpty());
        if (hex)
            QCOMPARE(*hex, text);
    }

    void textRoundTrips()
    {
        // Each text must parse, since the result is dereferenced, and write back to the identical
        // upper-case string.
        for (const QString text : {"#000000", "#0A1B2C", "#E86D45", "#FFFFFF", "#7F8081"})
            QCOMPARE(hexRGB(*colorFromHexRGB(text)), text);
    }

    void darkFollowsTheWindowColour()
    {
        QVERIFY(!isDarkPalette(lightPalette()));
        QVERIFY(isDarkPalette(darkPalette()));
    }

    void paletteValues()
    {
        const QPalette light = lightPalette();
        const QPalette dark = darkPalette();
        const auto rgba = [](int r, int g, int b, double alpha) {
            QColor c(r, g, b);
            c.setAlphaF(float(alpha));
            return c;
        };
        QCOMPARE(Colors::cardFill().resolve(light), rgba(255, 255, 255, 0.20));
        QCOMPARE(Colors::cardFill().resolve(dark), rgba(0, 0, 0, 0.21));
        QCOMPARE(Colors::cardFillStrong().resolve(light), rgba(255, 255, 255, 0.25));
        QCOMPARE(Colors::cardFillStrong().resolve(dark), rgba(0, 0, 0, 0.28));
        QCOMPARE(Colors::cardBorder().resolve(light), rgba(255, 255, 255, 0.40));
        QCOMPARE(Colors::cardBorder().resolve(dark), rgba(255, 255, 255, 0.20));
        QCOMPARE(Colors::textPrimary().resolve(light), light.color(QPalette::WindowText));
        QCOMPARE(Colors::textPrimary().resolve(dark), QColor(Qt::white));
        QCOMPARE(Colors::textSecondary().resolve(light), light.color(QPalette::PlaceholderText));
        QCOMPARE(Colors::textSecondary().resolve(dark), rgba(255, 255, 255, 0.55));
        QCOMPARE(Colors::subtleBrand().resolve(light), rgba(232, 109, 69, 0.12));
        QCOMPARE(Colors::subtleBrand().resolve(dark), rgba(232, 109, 69, 0.28));
        QCOMPARE(Colors::progressTrack().resolve(dark), rgba(255, 255, 255, 0.15));
        // The light progress track derives from the palette's Mid role at 0.18 alpha, so it is
        // compared as packed 8-bit rgba.
        const QColor mid = light.color(QPalette::Mid);
        QCOMPARE(Colors::progressTrack().resolve(light).rgba(),
                 rgba(mid.red(), mid.green(), mid.blue(), 0.18).rgba());
    }

    void followsApplicationPaletteWithoutBeingMadeAgain()
    {
        const AdaptiveColor* const colours[] = {&Colors::cardFill(),      &Colors::cardFillStrong(),
                                                &Colors::cardBorder(),    &Colors::textPrimary(),
                                                &Colors::textSecondary(), &Colors::subtleBrand(),
                                                &Colors::progressTrack()};
        // The application palette is restored at the end so later tests see it unchanged.
        const QPalette saved = QGuiApplication::palette();
        for (const AdaptiveColor* c : colours) {
            QGuiApplication::setPalette(lightPalette());
            // resolve() without an argument reads the current application palette, so switching it
            // must change the result.
            const QColor inLight = c->resolve();
            QGuiApplication::setPalette(darkPalette());
            const QColor inDark = c->resolve();
            // On failure the message shows the light colour as hex.
            QVERIFY2(inLight != inDark, qPrintable(*hexRGB(inLight)));
            QCOMPARE(inDark, c->resolve(darkPalette()));
        }
        // The accessor hands back the same object on each call, so palette changes need no new
        // instance.
        QCOMPARE(&Colors::cardFill(), colours[0]);
        QGuiApplication::setPalette(saved);
    }
};

QTEST_MAIN(TestColors)
#include "TestColors.moc"
