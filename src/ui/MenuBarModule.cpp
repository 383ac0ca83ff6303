/*
 * Maps each strip module to the string stored for it and to the name shown to the user. The
 * reverse lookup tries each entry of allMenuBarModules in turn, so it can only return a module
 * listed there. Display names go through L10n with the English text as the key.
 */
#include "ui/MenuBarModule.h"

#include "core/L10n.h"

namespace vondrel {

QString rawValue(MenuBarModule module)
{
    switch (module) {
    case MenuBarModule::account:
        return QStringLiteral("account");
    case MenuBarModule::sessionBar:
        return QStringLiteral("sessionBar");
    case MenuBarModule::sessionBarPlain:
        return QStringLiteral("sessionBarPlain");
    case MenuBarModule::weeklyBar:
        return QStringLiteral("weeklyBar");
    case MenuBarModule::weeklyBarPlain:
        return QStringLiteral("weeklyBarPlain");
    case MenuBarModule::dailyCost:
        return QStringLiteral("dailyCost");
    case MenuBarModule::sessionReset:
        return QStringLiteral("sessionReset");
    case MenuBarModule::weeklyReset:
        return QStringLiteral("weeklyReset");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

std::optional<MenuBarModule> menuBarModuleFromRawValue(const QString& text)
{
    // Linear search over eight entries; the raw strings above must stay unique and unchanged, or
    // entries already stored are dropped when decoded.
    for (MenuBarModule module : allMenuBarModules) {
        if (rawValue(module) == text)
            return module;
    }
    return std::nullopt;
}

QString englishDisplayName(MenuBarModule module)
{
    switch (module) {
    case MenuBarModule::account:
        return QStringLiteral("Account name");
    case MenuBarModule::sessionBar:
        return QStringLiteral("Session \u2014 usage vs time (5h)");
    case MenuBarModule::sessionBarPlain:
        return QStringLiteral("Session usage (5h)");
    case MenuBarModule::weeklyBar:
        return QStringLiteral("Weekly \u2014 usage vs time (7d)");
    case MenuBarModule::weeklyBarPlain:
        return QStringLiteral("Weekly usage (7d)");
    case MenuBarModule::dailyCost:
        return QStringLiteral("Daily cost");
    case MenuBarModule::sessionReset:
        return QStringLiteral("Session reset countdown");
    case MenuBarModule::weeklyReset:
        return QStringLiteral("Weekly reset countdown");
    }
    // Editing an English name here also changes the key that localizedDisplayName looks up.
    return {};
}

QString localizedDisplayName(MenuBarModule module)
{
    return L10n::text(englishDisplayName(module));
}

} // namespace vondrel
