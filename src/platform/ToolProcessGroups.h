#pragma once

#include <QtGlobal>

#include <chrono>

namespace vondrel::ToolProcessGroups {

// Every outside tool the app runs leads a process group of its own. Its runner notes the
// group from the start until the leader is reaped (the group's id cannot be reused before
// that), so the quit can end whatever still runs instead of leaving it behind.
void add(qint64 leader);
void remove(qint64 leader);

// SIGTERM to every noted group, then SIGKILL to each once every leader has ended or `grace`
// has passed: what a leader started dies with it. Leaders are not reaped here.
void endAll(std::chrono::milliseconds grace);

} // namespace vondrel::ToolProcessGroups
