#pragma once

#include <QString>

namespace vondrel {

// Display masking only (not protection): keeps up to three leading characters of the
// local part and the top-level domain. Characters are user-perceived (grapheme clusters).
QString maskedAsEmailAddress(const QString& text);
// Masks every address found inside a longer text and keeps the rest.
QString obfuscatedEmail(const QString& text);

} // namespace vondrel
