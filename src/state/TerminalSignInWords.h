#pragma once

#include "core/Account.h"

#include <QString>

namespace vondrel::state {

// What sets one terminal tool's sign-in and import apart when the same steps run for it:
// the lines it logs and the text shown when the tool has no live login.
struct TerminalSignInWords {
    AIProviderType provider = AIProviderType::codex;
    QString category;
    QString login;                      // tag of the sign-in's lines
    QString import;                     // tag of the import's lines
    bool notesRestoredLogin = false;    // the sign-in logs that the previous login is back
    QString (*notLoggedIn)() = nullptr; // the import's text when nobody is signed in
};

} // namespace vondrel::state
