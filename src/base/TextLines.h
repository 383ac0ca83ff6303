#pragma once

#include <QString>
#include <QStringList>

namespace vondrel {

// The lines of a tool's output: split at every line break (LF, CR, CRLF, VT, FF, U+0085,
// U+2028, U+2029), empty pieces dropped.
QStringList splitLines(const QString& text);

// The first `count` user-perceived characters (grapheme clusters) of `text`.
QString firstCharacters(const QString& text, int count);

} // namespace vondrel
