#include "core/DecimalText.h"

#include <QLocale>
#include <QRegularExpression>

namespace vondrel {

QString decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    static const QRegularExpression integral(QStringLiteral("^-?\\d+$"));
    if (integral.match(text).hasMatch())
        text += QStringLiteral(".0");
    return text;
}

} // namespace vondrel
