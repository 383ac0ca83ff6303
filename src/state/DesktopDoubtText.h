#pragma once

#include <QString>

namespace vondrel {

// The desktop apps a switch may find running but cannot know for sure.
enum class DoubtedDesktop { claude, codex };

// What the user is told when a process that may be a tool's desktop app runs but cannot be
// told apart from other programs: it was left as it is, so they quit it themselves.
// `process` names it ("pid N, PATH").
QString desktopLeftAloneText(DoubtedDesktop app, const QString& process);

} // namespace vondrel
