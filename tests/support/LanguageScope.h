#pragma once

#include "core/L10n.h"

namespace vondrel::test {

// Points the language lookup at `defaults` for the scope's lifetime, and away again at its
// end, so a failing check never leaves a dangling pointer to the next test.
class LanguageScope {
public:
    explicit LanguageScope(UserDefaults& defaults) { L10n::setDefaults(&defaults); }
    ~LanguageScope() { L10n::setDefaults(nullptr); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

} // namespace vondrel::test
