/*
 * Interprets a stored value of any JSON type as a Boolean, looking only at a text's first
 * character: "yes", "True" and "7x" read true, while "0", "no", "", null, arrays and objects read
 * false.
 */
#include "app/BooleanReading.h"

namespace vondrel {

bool booleanReading(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty())
            return false;
        const QChar c = text.front();
        return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') ||
               c == QLatin1Char('t') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    }
    return false;
}

} // namespace vondrel
