#pragma once

class QWidget;

namespace vondrel {

// Placeholder redaction while figures load: every text label below a widget is drawn as a
// block instead of its text, except labels marked to stay readable (such as card headers).
namespace Redaction {

void apply(QWidget* root, bool redacted);
void keepReadable(QWidget* widget);

} // namespace Redaction
} // namespace vondrel
