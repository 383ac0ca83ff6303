#include "antigravity/AntigravityErrorText.h"

#include "core/L10n.h"

namespace vondrel {

QString antigravityUnmanagedLoginText()
{
    return L10n::text(kAntigravityUnmanagedLoginText);
}

} // namespace vondrel
