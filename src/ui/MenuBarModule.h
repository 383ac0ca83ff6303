#pragma once

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace vondrel {

// The kinds of module the menu-bar strip can show; the raw values are stored.
enum class MenuBarModule {
    account,
    sessionBar,
    sessionBarPlain,
    weeklyBar,
    weeklyBarPlain,
    dailyCost,
    sessionReset,
    weeklyReset,
};

inline constexpr std::array<MenuBarModule, 8> allMenuBarModules{
    MenuBarModule::account,      MenuBarModule::sessionBar,     MenuBarModule::sessionBarPlain,
    MenuBarModule::weeklyBar,    MenuBarModule::weeklyBarPlain, MenuBarModule::dailyCost,
    MenuBarModule::sessionReset, MenuBarModule::weeklyReset};

QString rawValue(MenuBarModule module);
// Exact, case-sensitive match; nothing for any other text.
std::optional<MenuBarModule> menuBarModuleFromRawValue(const QString& text);
// The English name is the translation key.
QString englishDisplayName(MenuBarModule module);
QString localizedDisplayName(MenuBarModule module);

} // namespace vondrel
