#include "core/L10n.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "shared/AppLanguages.h"

#include <QDir>
#include <QHash>
#include <QTranslator>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vondrel::L10n {

namespace {

std::atomic<UserDefaults*> g_defaults{nullptr};
std::mutex g_mutex;
// Translators are loaded once per language; which language applies is decided per call.
QHash<QString, std::shared_ptr<std::vector<std::unique_ptr<QTranslator>>>> g_translators;

// "<area>_<lang>.qm" where lang is a language code, with its script when it has one
// ("zh_Hans"): a code matches whole, so "Hans" alone finds nothing.
QString languageOfFile(const QString& fileName)
{
    const QStringList parts = fileName.chopped(3).split(QLatin1Char('_'));
    if (parts.size() < 2)
        return {};
    const QString& last = parts.last();
    const bool script = last.size() == 4 && last.front().isUpper();
    if (script && parts.size() >= 3)
        return parts.at(parts.size() - 2) + QLatin1Char('_') + last;
    return script ? QString() : last;
}

std::shared_ptr<std::vector<std::unique_ptr<QTranslator>>> translatorsFor(const QString& code)
{
    std::lock_guard lock(g_mutex);
    auto it = g_translators.find(code);
    if (it != g_translators.end())
        return *it;
    auto list = std::make_shared<std::vector<std::unique_ptr<QTranslator>>>();
    QString suffix = code;
    suffix.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QDir dir(QStringLiteral(":/i18n"));
    const QStringList files = dir.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        if (languageOfFile(f) != suffix)
            continue;
        auto t = std::make_unique<QTranslator>();
        if (t->load(dir.filePath(f)))
            list->push_back(std::move(t));
    }
    g_translators.insert(code, list);
    return list;
}

} // namespace

void setDefaults(UserDefaults* defaults)
{
    g_defaults.store(defaults);
}

QString languageChoice()
{
    UserDefaults* d = g_defaults.load();
    if (!d)
        return pref::appLanguage.fallback;
    return pref::get(*d, pref::appLanguage);
}

QLocale locale()
{
    const QString choice = languageChoice();
    if (choice == QStringLiteral("auto"))
        return QLocale::system();
    return QLocale(choice);
}

QString textLanguage()
{
    QString choice = languageChoice();
    // A code the app has no texts for falls back to the system's language, as "auto" does.
    if (choice != QStringLiteral("auto") && choice != QStringLiteral("en") && translatorsFor(choice)->empty())
        choice = QStringLiteral("auto");
    // "auto" follows the system language where the app has that language.
    if (choice == QStringLiteral("auto"))
        choice = AppLanguages::codeFor(QLocale::system());
    return choice.isEmpty() ? QStringLiteral("en") : choice;
}

QString text(const QString& englishKey)
{
    const QString choice = textLanguage();
    if (choice == QStringLiteral("en"))
        return englishKey;
    const QByteArray key = englishKey.toUtf8();
    for (const auto& t : *translatorsFor(choice)) {
        const QString translated = t->translate("Vondrel", key.constData());
        if (!translated.isEmpty())
            return translated;
    }
    return englishKey;
}

} // namespace vondrel::L10n
