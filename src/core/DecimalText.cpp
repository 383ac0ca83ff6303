/*
 * Writes numbers as the shortest round-tripping text with a forced fractional part, and reads back
 * only plain decimal text. Regular expressions decide the form, and Qt's conversion supplies the
 * value.
 */
#include "core/DecimalText.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace vondrel {

QString decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    static const QRegularExpression integral(QStringLiteral("^-?\\d+$"));
    // "42" becomes "42.0". Exponent forms such as "1e+21" do not match and stay as they are.
    if (integral.match(text).hasMatch())
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> plainDecimal(const QString& text)
{
    // Anchored as a whole: a plain "$" would also accept a trailing line break.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?")));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern accepts huge exponents such as "1e999". The conversion failure or the infinity
    // they produce is caught here.
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace vondrel
