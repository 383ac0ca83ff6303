#pragma once

#include <QString>

namespace vondrel {

// A help tag that shows `text` as it is: Qt guesses rich text from a leading tag, so an
// outside text (a name, a model, a message) is escaped and wrapped as rich text explicitly.
QString escapedToolTip(const QString& text);

} // namespace vondrel
