#pragma once

#include <QString>

namespace vondrel {

// "true" or "false", as log lines write a flag.
inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace vondrel
