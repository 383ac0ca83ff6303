/*
 * Picks an error's display text, preferring a UserFacingError's own text over what().
 */
#include "core/UserFacingError.h"

namespace vondrel {

QString userFacingText(const std::exception& error)
{
    if (const auto* facing = dynamic_cast<const UserFacingError*>(&error))
        return facing->userFacingText();
    return QString::fromUtf8(error.what());
}

} // namespace vondrel
