/*
 * Converts the module list to and from its stored JSON array and seeds it once for profiles that
 * predate it. encode writes raw values in list order; decode reverses that.
 */
#include "ui/MenuBarModuleStore.h"

#include "core/Preferences.h"

namespace vondrel::MenuBarModuleStore {

QList<MenuBarModule> decode(const QJsonValue& stored)
{
    if (!stored.isArray())
        return {};
    const QJsonArray array = stored.toArray();
    QList<MenuBarModule> modules;
    for (const QJsonValue& element : array) {
        // One non-string element discards the whole list: ["account", 3] decodes to empty.
        if (!element.isString())
            return {};
        // Unknown strings are skipped: ["account", "gone"] decodes to {account}.
        if (const auto module = menuBarModuleFromRawValue(element.toString()))
            modules.append(*module);
    }
    return modules;
}

QJsonArray encode(const QList<MenuBarModule>& modules)
{
    QJsonArray array;
    for (MenuBarModule module : modules)
        array.append(rawValue(module));
    return array;
}

void migrateIfNeeded(UserDefaults& defaults)
{
    if (pref::get(defaults, pref::menuBarModulesMigratedV1))
        return;
    // A list already stored is kept as is; only the flag is set.
    if (pref::isStored(defaults, pref::menuBarModules)) {
        pref::set(defaults, pref::menuBarModulesMigratedV1, true);
        return;
    }
    QList<MenuBarModule> first;
    // With the old switch off, an empty array is stored.
    if (pref::get(defaults, pref::showAccountName))
        first = {MenuBarModule::account, MenuBarModule::sessionBarPlain, MenuBarModule::weeklyBarPlain};
    pref::set(defaults, pref::menuBarModules, encode(first));
    // The flag is written last, so later calls return at the first check.
    pref::set(defaults, pref::menuBarModulesMigratedV1, true);
}

} // namespace vondrel::MenuBarModuleStore
