#include "widget/WidgetText.h"

#include "shared/AppLanguages.h"

#include <QTranslator>
#include <memory>
#include <mutex>

namespace vondrel::WidgetText {

namespace {

std::once_flag g_once;
std::unique_ptr<QTranslator> g_translator;

QTranslator* translator()
{
    std::call_once(g_once, [] {
        const QString lang = languageFor(QLocale::system());
        if (lang.isEmpty())
            return;
        auto t = std::make_unique<QTranslator>();
        if (t->load(QStringLiteral(":/widget-i18n/widget_%1.qm").arg(lang)))
            g_translator = std::move(t);
    });
    return g_translator.get();
}

} // namespace

QString languageFor(const QLocale& locale)
{
    // The translation files name the script after an underscore ("widget_zh_Hans.qm").
    return AppLanguages::codeFor(locale).replace(QLatin1Char('-'), QLatin1Char('_'));
}

QString text(const char* englishKey)
{
    if (QTranslator* t = translator()) {
        const QString translated = t->translate("VondrelWidget", englishKey);
        if (!translated.isEmpty())
            return translated;
    }
    return QString::fromUtf8(englishKey);
}

} // namespace vondrel::WidgetText
