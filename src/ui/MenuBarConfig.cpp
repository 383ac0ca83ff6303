#include "ui/MenuBarConfig.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "ui/MenuBarModuleStore.h"

namespace vondrel {

MenuBarConfig::MenuBarConfig(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    MenuBarModuleStore::migrateIfNeeded(defaults);
    m_values.modules = MenuBarModuleStore::decode(defaults.value(storageKey));
    m_values.showsHeadIcon =
        defaults.contains(showsHeadIconKey) ? Preferences::flagValue(defaults.value(showsHeadIconKey)) : true;
    m_values.customizesLimitBarColors = Preferences::flagValue(defaults.value(customizesLimitBarColorsKey));
    m_values.sessionLimitBarColorHex =
        defaults.string(sessionLimitBarColorKey, MenuBarConfigValues::defaultSessionHex);
    m_values.weeklyLimitBarColorHex =
        defaults.string(weeklyLimitBarColorKey, MenuBarConfigValues::defaultWeeklyHex);
    m_values.lowRemainingLimitBarColorHex =
        defaults.string(lowRemainingLimitBarColorKey, MenuBarConfigValues::defaultLowRemainingHex);
    m_values.lowRemainingWarningThreshold =
        defaults.number(lowRemainingWarningThresholdKey, MenuBarConfigValues::defaultThreshold);
}

void MenuBarConfig::set(const QList<MenuBarModule>& modules)
{
    QList<MenuBarModule> unique;
    for (MenuBarModule module : modules) {
        if (!unique.contains(module))
            unique.append(module);
    }
    if (unique == m_values.modules)
        return;
    m_values.modules = unique;
    m_defaults.setValue(storageKey, MenuBarModuleStore::encode(unique));
    Q_EMIT changed();
}

void MenuBarConfig::setShowsHeadIcon(bool on)
{
    if (on == m_values.showsHeadIcon && m_defaults.contains(showsHeadIconKey))
        return;
    m_values.showsHeadIcon = on;
    m_defaults.setValue(showsHeadIconKey, on);
    Q_EMIT changed();
}

void MenuBarConfig::setCustomizesLimitBarColors(bool on)
{
    if (on == m_values.customizesLimitBarColors && m_defaults.contains(customizesLimitBarColorsKey))
        return;
    m_values.customizesLimitBarColors = on;
    m_defaults.setValue(customizesLimitBarColorsKey, on);
    Q_EMIT changed();
}

void MenuBarConfig::setSessionLimitBarColorHex(const QString& hex)
{
    if (hex == m_values.sessionLimitBarColorHex && m_defaults.contains(sessionLimitBarColorKey))
        return;
    m_values.sessionLimitBarColorHex = hex;
    m_defaults.setValue(sessionLimitBarColorKey, hex);
    Q_EMIT changed();
}

void MenuBarConfig::setWeeklyLimitBarColorHex(const QString& hex)
{
    if (hex == m_values.weeklyLimitBarColorHex && m_defaults.contains(weeklyLimitBarColorKey))
        return;
    m_values.weeklyLimitBarColorHex = hex;
    m_defaults.setValue(weeklyLimitBarColorKey, hex);
    Q_EMIT changed();
}

void MenuBarConfig::setLowRemainingLimitBarColorHex(const QString& hex)
{
    if (hex == m_values.lowRemainingLimitBarColorHex && m_defaults.contains(lowRemainingLimitBarColorKey))
        return;
    m_values.lowRemainingLimitBarColorHex = hex;
    m_defaults.setValue(lowRemainingLimitBarColorKey, hex);
    Q_EMIT changed();
}

void MenuBarConfig::setLowRemainingWarningThreshold(double percent)
{
    if (percent == m_values.lowRemainingWarningThreshold &&
        m_defaults.contains(lowRemainingWarningThresholdKey))
        return;
    m_values.lowRemainingWarningThreshold = percent;
    m_defaults.setValue(lowRemainingWarningThresholdKey, percent);
    Q_EMIT changed();
}

} // namespace vondrel
