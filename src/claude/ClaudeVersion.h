#pragma once

#include <QString>

namespace vondrel {

// Dot-separated decimal numbers only ("1.2", "2.0.14"): no pre-release or build suffix, at
// most 32 characters, at least two parts.
bool isPureSemver(const QString& text);

} // namespace vondrel
