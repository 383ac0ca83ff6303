/*
 * Gives tests one static forwarder for each AppState setter listed here. A test can then put a
 * state object into a chosen login, switching, session-count or active-account situation without
 * going through the flows that normally change it. Each call passes its value to the matching
 * setter on the object it is given.
 */
#pragma once

#include "state/AppState.h"

namespace vondrel {

// The tool pages' tests set the state object's published flags and counts directly.
struct AppStateTestAccess {
    static void setCodexAvailable(AppState& s, bool v) { s.setCodexAvailable(v); }
    static void setIsLoggingInCodex(AppState& s, bool v) { s.setIsLoggingInCodex(v); }
    static void setIsLoggingInAntigravity(AppState& s, bool v) { s.setIsLoggingInAntigravity(v); }
    static void setIsLoggingIn(AppState& s, bool v) { s.setIsLoggingIn(v); }
    static void setIsSwitching(AppState& s, bool v) { s.setIsSwitching(v); }
    static void setRunningCodexSessions(AppState& s, int v) { s.setRunningCodexSessions(v); }
    static void setRunningAntigravitySessions(AppState& s, int v) { s.setRunningAntigravitySessions(v); }
    // The optional is taken by value and moved into the setter.
    static void setActiveCodexAccount(AppState& s, std::optional<Account> a)
    {
        s.setActiveCodexAccount(std::move(a));
    }
    static void setActiveAntigravityAccount(AppState& s, std::optional<Account> a)
    {
        s.setActiveAntigravityAccount(std::move(a));
    }
};

} // namespace vondrel
