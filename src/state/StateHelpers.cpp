/*
 * Formats a double in shortest round-trip form, adding ".0" to finite whole values: 3 becomes
 * "3.0", 1e+20 stays.
 */
#include "state/StateHelpers.h"

#include <QLocale>
#include <cmath>

namespace vondrel::state {

QString decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace vondrel::state
