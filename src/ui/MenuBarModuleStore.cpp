#include "ui/MenuBarModuleStore.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"

namespace vondrel::MenuBarModuleStore {

QList<MenuBarModule> decode(const QJsonValue& stored)
{
    if (!stored.isArray())
        return {};
    const QJsonArray array = stored.toArray();
    QList<MenuBarModule> modules;
    for (const QJsonValue& element : array) {
        if (!element.isString())
            return {};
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
    if (Preferences::flagValue(defaults.value(migratedKey)))
        return;
    if (defaults.contains(storageKey)) {
        defaults.setValue(migratedKey, true);
        return;
    }
    const QJsonValue legacy = defaults.value(legacyShowAccountNameKey);
    QList<MenuBarModule> first;
    if (!(legacy.isBool() && !legacy.toBool()))
        first = {MenuBarModule::account, MenuBarModule::sessionBarPlain, MenuBarModule::weeklyBarPlain};
    defaults.setValue(storageKey, encode(first));
    defaults.setValue(migratedKey, true);
}

} // namespace vondrel::MenuBarModuleStore
