#pragma once

#include <QString>

namespace vondrel {

// The English text of an unmanaged Codex login, with or without an e-mail; also its
// translation key.
inline constexpr char kCodexUnmanagedLoginText[] =
    "Codex is logged in with an account Vondrel does not manage. Import it first (Settings → Codex) so "
    "switching does not discard it.";

// That text in the interface language chosen now: views compare what the state shows with it
// without building the error.
QString codexUnmanagedLoginText();

} // namespace vondrel
