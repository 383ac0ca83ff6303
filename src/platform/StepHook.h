#pragma once

#include <QString>

namespace vondrel::StepHook {

// Every change the app makes to a login file or a store passes here first, so a test can end
// the process (SIGKILL) before any one of them, or make every write from one of them on fail
// as on a full disk. Off unless the environment of the process sets:
//   VONDREL_STEP_LOG=<file>     appends "<n> <kind> <name>" per step
//   VONDREL_STEP_KILL=<n>       SIGKILL before step n (1 = the first)
//   VONDREL_STEP_NOSPACE=<n>    the writes from step n on fail with ENOSPC
// `kind` is "write", "rename", "remove", "keychain-write" or "keychain-remove".
// Returns true when the step must fail with "no space left on device".
bool before(const char* kind, const QString& name);

} // namespace vondrel::StepHook
