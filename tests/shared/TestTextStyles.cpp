/*
 * Checks that each text style maps to a fixed pixel size and weight on the application's default
 * family, that an explicit weight overrides a style's own, and that asking for monospaced digits
 * yields a font whose digits all have one advance. Each test calls TextStyles directly and
 * compares the returned QFont. The fallback test swaps the application font briefly and puts it
 * back before asserting.
 */
#include "shared/TextStyles.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTest>
#include <optional>

using namespace vondrel;

// Lets the enum travel through QTest's data columns, which hold row values as QVariant.
Q_DECLARE_METATYPE(vondrel::TextStyle)

class TestTextStyles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Expected pixel size and weight per style: Headline is the only bold row, and the last three
    // rows share 10 px.
    void sizesAndWeights_data()
    {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("weight");
        QTest::newRow("largeTitle") << TextStyle::LargeTitle << 26 << int(QFont::Normal);
        QTest::newRow("title") << TextStyle::Title << 22 << int(QFont::Normal);
        QTest::newRow("title2") << TextStyle::Title2 << 17 << int(QFont::Normal);
        QTest::newRow("title3") << TextStyle::Title3 << 15 << int(QFont::Normal);
        QTest::newRow("headline") << TextStyle::Headline << 13 << int(QFont::Bold);
        QTest::newRow("body") << TextStyle::Body << 13 << int(QFont::Normal);
        QTest::newRow("callout") << TextStyle::Callout << 12 << int(QFont::Normal);
        QTest::newRow("subheadline") << TextStyle::Subheadline << 11 << int(QFont::Normal);
        QTest::newRow("footnote") << TextStyle::Footnote << 10 << int(QFont::Normal);
        QTest::newRow("caption") << TextStyle::Caption << 10 << int(QFont::Normal);
        QTest::newRow("caption2") << TextStyle::Caption2 << 10 << int(QFont::Normal);
    }
    void sizesAndWeights()
    {
        QFETCH(TextStyle, style);
        QFETCH(int, pixels);
        QFETCH(int, weight);
        const QFont font = TextStyles::font(style);
        QCOMPARE(TextStyles::pixelSize(style), pixels);
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(int(font.weight()), weight);
        // The family must match a default-constructed QFont, so a style changes only size and
        // weight.
        QCOMPARE(font.family(), QFont().family());
    }

    void weightReplacesTheStyles()
    {
        // Headline's own weight is Bold, so the next line shows an explicit weight wins in either
        // direction; the line after shows Caption's 10 px is kept.
        QCOMPARE(TextStyles::font(TextStyle::Caption, QFont::Medium).weight(), QFont::Medium);
        QCOMPARE(TextStyles::font(TextStyle::Headline, QFont::Normal).weight(), QFont::Normal);
        QCOMPARE(TextStyles::font(TextStyle::Caption, QFont::DemiBold).pixelSize(), 10);
    }

    void monospacedDigitsHaveOneAdvance()
    {
        for (const TextStyle style : {TextStyle::Caption, TextStyle::Title3, TextStyle::Body}) {
            // The third argument asks for uniform digits; size and weight must survive whatever
            // font is picked for that.
            const QFont font = TextStyles::font(style, QFont::Medium, true);
            QVERIFY(TextStyles::hasUniformDigits(font));
            QCOMPARE(font.pixelSize(), TextStyles::pixelSize(style));
            QCOMPARE(font.weight(), QFont::Medium);
        }
    }

    void proportionalDigitsFallBackToTheFixedFont()
    {
        // A font whose digits already line up is kept; one whose digits differ in width is
        // swapped for the fixed-pitch font.
        if (TextStyles::hasUniformDigits(TextStyles::systemFont(12)))
            QCOMPARE(TextStyles::systemFont(12, QFont::Normal, true).family(),
                     TextStyles::systemFont(12).family());
        std::optional<QFont> proportional;
        for (const QString& family : QFontDatabase::families()) {
            QFont candidate(family);
            candidate.setPixelSize(12);
            if (!TextStyles::hasUniformDigits(candidate)) {
                proportional = candidate;
                break;
            }
        }
        if (!proportional)
            QSKIP("every installed font has digits of one width");
        // The previous application font is restored before any check, so a failing assertion
        // cannot leave later tests on the proportional font.
        const QFont app = QGuiApplication::font();
        QGuiApplication::setFont(*proportional);
        const QFont chosen = TextStyles::systemFont(12, QFont::Normal, true);
        QGuiApplication::setFont(app);
        // The replacement must be another family and must itself have digits of one width.
        QVERIFY(chosen.family() != proportional->family());
        QVERIFY(TextStyles::hasUniformDigits(chosen));
        QCOMPARE(chosen.pixelSize(), 12);
    }

    void systemFontOfAGivenSize()
    {
        const QFont font = TextStyles::systemFont(7);
        QCOMPARE(font.pixelSize(), 7);
        QCOMPARE(TextStyles::systemFont(40, QFont::Bold).weight(), QFont::Bold);
        // A size of 0 comes back as 1 pixel.
        QCOMPARE(TextStyles::systemFont(0).pixelSize(), 1);
    }
};

// Creates a GUI application object, which QFontDatabase and QGuiApplication::setFont need.
QTEST_MAIN(TestTextStyles)
#include "TestTextStyles.moc"
