#include "widget/WidgetText.h"

#include "shared/AppLanguages.h"

#include <QHash>
#include <QTranslator>
#include <memory>
#include <mutex>

namespace vondrel::WidgetText {

namespace {

std::mutex g_mutex;
QString g_language; // as the snapshot names it; empty: the system's
// One translator per language, loaded on first use; none for a language without texts.
QHash<QString, std::shared_ptr<QTranslator>> g_translators;

std::shared_ptr<QTranslator> translator()
{
    std::lock_guard lock(g_mutex);
    QString lang = g_language.isEmpty() ? languageFor(QLocale::system()) : g_language;
    lang.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (lang.isEmpty() || lang == QStringLiteral("en"))
        return nullptr;
    auto it = g_translators.find(lang);
    if (it == g_translators.end()) {
        auto t = std::make_shared<QTranslator>();
        if (!t->load(QStringLiteral(":/widget-i18n/widget_%1.qm").arg(lang)))
            t.reset();
        it = g_translators.insert(lang, t);
    }
    return *it;
}

} // namespace

QString languageFor(const QLocale& locale)
{
    // The translation files name the script after an underscore ("widget_zh_Hans.qm").
    return AppLanguages::codeFor(locale).replace(QLatin1Char('-'), QLatin1Char('_'));
}

void setLanguage(const QString& code)
{
    std::lock_guard lock(g_mutex);
    g_language = code;
}

QString text(const char* englishKey)
{
    if (const std::shared_ptr<QTranslator> t = translator()) {
        const QString translated = t->translate("VondrelWidget", englishKey);
        if (!translated.isEmpty())
            return translated;
    }
    return QString::fromUtf8(englishKey);
}

} // namespace vondrel::WidgetText
