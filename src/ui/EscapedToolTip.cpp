/*
 * Both helpers HTML-escape the text, turn each newline into a <br> and wrap the result in <qt> so
 * Qt reads it as rich text; an empty text gives an empty string, which shows no tip.
 */
#include "ui/EscapedToolTip.h"

namespace vondrel {

QString escapedToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

QString unwrappedToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // The nowrap paragraph keeps each line on one row.
    return QStringLiteral("<qt><p style=\"white-space:nowrap\">") + escaped + QStringLiteral("</p></qt>");
}

} // namespace vondrel
