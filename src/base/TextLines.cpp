/*
 * Splits tool output into lines and cuts text by grapheme cluster.
 */
#include "base/TextLines.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace vondrel {

QStringList splitLines(const QString& text)
{
    static const QRegularExpression breaks(
        QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    // A CRLF leaves an empty piece between its characters, which SkipEmptyParts drops.
    return text.split(breaks, Qt::SkipEmptyParts);
}

QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    // Fewer clusters than count returns the whole text.
    return seen < count ? text : text.left(finder.position());
}

} // namespace vondrel
