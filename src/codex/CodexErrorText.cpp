/*
 * Translates the unmanaged-login text anew on each call.
 */
#include "codex/CodexErrorText.h"

#include "core/L10n.h"

namespace vondrel {

QString codexUnmanagedLoginText()
{
    return L10n::text(kCodexUnmanagedLoginText);
}

} // namespace vondrel
