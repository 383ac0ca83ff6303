/*
 * Pins down what plainDecimal accepts: an optional sign, digits with a point before, inside or
 * after them, and an exponent, with nothing around them. Padding, commas, hex, the words inf and
 * nan, and values a double cannot hold all give an empty optional.
 */
#include "core/DecimalText.h"

#include <QTest>

using namespace vondrel;

class TestDecimalText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plainDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("expected");
        const std::optional<double> none;
        QTest::newRow("whole") << "30" << std::optional(30.0);
        QTest::newRow("fraction") << "12.5" << std::optional(12.5);
        QTest::newRow("point first") << ".5" << std::optional(0.5);
        QTest::newRow("point last") << "5." << std::optional(5.0);
        QTest::newRow("sign and exponent") << "-1.5e2" << std::optional(-150.0);
        QTest::newRow("plus") << "+7" << std::optional(7.0);
        // Whitespace is not trimmed on either side, so padded text is refused.
        QTest::newRow("blank before") << " 12.5" << none;
        QTest::newRow("blank after") << "12.5 " << none;
        QTest::newRow("tab around") << "\t30\t" << none;
        QTest::newRow("line break after") << "30\n" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("lone point") << "." << none;
        QTest::newRow("words") << "lots" << none;
        QTest::newRow("date") << "Wed, 21 Oct 2026 07:28:00 GMT" << none;
        QTest::newRow("infinity") << "inf" << none;
        QTest::newRow("not a number") << "nan" << none;
        // 1e400 does not fit a double, so the overflow is refused instead of turning into
        // infinity.
        QTest::newRow("too large") << "1e400" << none;
        QTest::newRow("hex") << "0x1A" << none;
        QTest::newRow("comma") << "1,5" << none;
        // Only ASCII digits count; a digit from another script is refused.
        QTest::newRow("other digits") << QStringLiteral("\u0663") << none;
    }
    void plainDecimal()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(vondrel::plainDecimal(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestDecimalText)
#include "TestDecimalText.moc"
