#pragma once

#include "LanguageScope.h"
#include "TempHome.h"
#include "platform/UserDefaults.h"

#include <QString>

namespace vondrel::test {

// A temporary home whose defaults file the language lookup reads, for tests of texts and
// views. An empty `language` leaves the choice unset (the system language).
class LanguageHome {
public:
    explicit LanguageHome(const QString& language = {});
    LanguageHome(const LanguageHome&) = delete;
    LanguageHome& operator=(const LanguageHome&) = delete;

    void choose(const QString& language);
    UserDefaults& defaults() { return m_defaults; }

private:
    // Declared in set-up order: the lookup lets go of the defaults before the home goes.
    TempHome m_home;
    UserDefaults m_defaults;
    LanguageScope m_scope;
};

} // namespace vondrel::test
