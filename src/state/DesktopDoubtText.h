#pragma once

#include "platform/DesktopApps.h"

#include <QString>

namespace vondrel {

// The desktop apps a switch may find running but cannot know for sure.
enum class DoubtedDesktop { claude, codex };

// What the user is told when a process that may be a tool's desktop app runs but cannot be
// told apart from other programs: it was left as it is, so they quit it themselves.
// `process` names it ("pid N, PATH"). What to do comes first: a banner shows two lines.
QString desktopLeftAloneText(DoubtedDesktop app, const QString& process);

// Why a start of the app the user made may not be seen, as a clause ("%1 runs it in a sandbox").
QString unseenStartText(const DesktopApps::UnseenStart& unseen);

// After a switch that saw no desktop app, where a start of it may run unseen: if it is open,
// it keeps the previous account, and how to follow.
QString desktopUnseenText(DoubtedDesktop app, const DesktopApps::UnseenStart& unseen);

// The Claude desktop app was opened on an account's folder while an earlier start of it may
// run unseen beside it.
QString desktopOpenedBesideUnseenText(const DesktopApps::UnseenStart& unseen);

} // namespace vondrel
