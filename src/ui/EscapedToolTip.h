#pragma once

#include <QString>

namespace vondrel {

// A help tag that shows `text` as it is: Qt guesses rich text from a leading tag, so an
// outside text (a name, a model, a message) is escaped and wrapped as rich text explicitly.
QString escapedToolTip(const QString& text);
// The same for a text whose lines must stay whole: the tip is as wide as its longest line,
// where a rich-text tip would wrap into a narrow box.
QString unwrappedToolTip(const QString& text);

} // namespace vondrel
