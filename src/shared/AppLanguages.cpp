/*
 * Maps a locale's language to the code of its translation, or empty when the English texts serve.
 */
#include "shared/AppLanguages.h"

namespace vondrel::AppLanguages {

QString codeFor(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::German:
        return QStringLiteral("de");
    case QLocale::French:
        return QStringLiteral("fr");
    case QLocale::Japanese:
        return QStringLiteral("ja");
    case QLocale::Chinese:
        // Any Chinese script other than traditional takes the simplified texts.
        return locale.script() == QLocale::TraditionalChineseScript ? QString() : QStringLiteral("zh-Hans");
    default:
        return {};
    }
}

} // namespace vondrel::AppLanguages
