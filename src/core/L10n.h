#pragma once

#include <QLocale>
#include <QString>

namespace vondrel {

class UserDefaults;

// The in-app language override. Every text the code builds itself goes through text():
// the English text is the key, looked up in the language chosen in pref::appLanguage at call
// time; a key missing there is its own text. Translations live in i18n/<area>_<lang>.ts
// under the context "Vondrel".
namespace L10n {

// The defaults the choice is read from (the app entry's instance, or a test's).
void setDefaults(UserDefaults* defaults);

QString languageChoice(); // "auto" when absent
// The code of the language text() answers in now: "en" for the English keys themselves.
QString textLanguage();
QLocale locale();
QString text(const QString& englishKey);
inline QString text(const char* englishKey)
{
    return text(QString::fromUtf8(englishKey));
}

} // namespace L10n
} // namespace vondrel
