/*
 * Makes a temporary home, opens its defaults file, points the language lookup at it for its
 * lifetime, and choose() writes the language preference there.
 */
#include "LanguageHome.h"

#include "core/Preferences.h"
#include "platform/Paths.h"

namespace vondrel::test {

// Members start in declaration order, so the home exists before m_defaults opens
// Paths::defaultsFile(), and m_scope then takes that object.
LanguageHome::LanguageHome(const QString& language) : m_defaults(Paths::defaultsFile()), m_scope(m_defaults)
{
    if (!language.isEmpty())
        choose(language);
}

void LanguageHome::choose(const QString& language)
{
    m_defaults.setValue(pref::appLanguage.key, language);
}

} // namespace vondrel::test
