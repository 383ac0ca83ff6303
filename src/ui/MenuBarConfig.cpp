/*
 * Holds the menu-bar preferences in memory and mirrors each change into the user defaults. The
 * constructor runs the module-list migration first, then reads every value once; after that the
 * getters return the in-memory copy. Each setter compares the new value against that copy, writes
 * it through pref::set and only then emits changed, so a listener reading the defaults sees the
 * new value.
 */
#include "ui/MenuBarConfig.h"

#include "core/Preferences.h"
#include "ui/MenuBarModuleStore.h"

namespace vondrel {

MenuBarConfig::MenuBarConfig(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    // Must run before the decode below: on a profile with no stored list it seeds one from the
    // older account-name switch, so the decode reads the seeded list.
    MenuBarModuleStore::migrateIfNeeded(defaults);
    // Decoding drops unknown names but keeps repeats, so this list can hold duplicates until set()
    // is called.
    m_values.modules = MenuBarModuleStore::decode(pref::get(defaults, pref::menuBarModules));
    m_values.showsHeadIcon = pref::get(defaults, pref::menuBarShowsHeadIcon);
    m_values.customizesLimitBarColors = pref::get(defaults, pref::customizesLimitBarColors);
    m_values.sessionLimitBarColorHex = pref::get(defaults, pref::sessionLimitBarColor);
    m_values.weeklyLimitBarColorHex = pref::get(defaults, pref::weeklyLimitBarColor);
    m_values.lowRemainingLimitBarColorHex = pref::get(defaults, pref::lowRemainingLimitBarColor);
    m_values.lowRemainingWarningThreshold = pref::get(defaults, pref::lowRemainingWarningThreshold);
}

void MenuBarConfig::set(const QList<MenuBarModule>& modules)
{
    // Order-preserving removal of repeats: {weeklyBar, account, weeklyBar} becomes {weeklyBar,
    // account}.
    QList<MenuBarModule> unique;
    for (MenuBarModule module : modules) {
        if (!unique.contains(module))
            unique.append(module);
    }
    // Compared after removing repeats, so passing the current list with an extra repeat writes and
    // emits nothing.
    if (unique == m_values.modules)
        return;
    m_values.modules = unique;
    pref::set(m_defaults, pref::menuBarModules, MenuBarModuleStore::encode(unique));
    Q_EMIT changed();
}

void MenuBarConfig::setShowsHeadIcon(bool on)
{
    // Skips only when the value matches and an entry is actually stored; a value that came from a
    // default with nothing stored is written on the first set, even if unchanged, and changed is
    // emitted. The setters below follow the same rule.
    if (on == m_values.showsHeadIcon && pref::isStored(m_defaults, pref::menuBarShowsHeadIcon))
        return;
    m_values.showsHeadIcon = on;
    pref::set(m_defaults, pref::menuBarShowsHeadIcon, on);
    Q_EMIT changed();
}

void MenuBarConfig::setCustomizesLimitBarColors(bool on)
{
    if (on == m_values.customizesLimitBarColors && pref::isStored(m_defaults, pref::customizesLimitBarColors))
        return;
    m_values.customizesLimitBarColors = on;
    pref::set(m_defaults, pref::customizesLimitBarColors, on);
    Q_EMIT changed();
}

void MenuBarConfig::setSessionLimitBarColorHex(const QString& hex)
{
    if (hex == m_values.sessionLimitBarColorHex && pref::isStored(m_defaults, pref::sessionLimitBarColor))
        return;
    m_values.sessionLimitBarColorHex = hex;
    pref::set(m_defaults, pref::sessionLimitBarColor, hex);
    Q_EMIT changed();
}

void MenuBarConfig::setWeeklyLimitBarColorHex(const QString& hex)
{
    if (hex == m_values.weeklyLimitBarColorHex && pref::isStored(m_defaults, pref::weeklyLimitBarColor))
        return;
    m_values.weeklyLimitBarColorHex = hex;
    pref::set(m_defaults, pref::weeklyLimitBarColor, hex);
    Q_EMIT changed();
}

void MenuBarConfig::setLowRemainingLimitBarColorHex(const QString& hex)
{
    if (hex == m_values.lowRemainingLimitBarColorHex &&
        pref::isStored(m_defaults, pref::lowRemainingLimitBarColor))
        return;
    m_values.lowRemainingLimitBarColorHex = hex;
    pref::set(m_defaults, pref::lowRemainingLimitBarColor, hex);
    Q_EMIT changed();
}

void MenuBarConfig::setLowRemainingWarningThreshold(double percent)
{
    // Exact double comparison: 20.0 against 20.000001 counts as a change and is written.
    if (percent == m_values.lowRemainingWarningThreshold &&
        pref::isStored(m_defaults, pref::lowRemainingWarningThreshold))
        return;
    m_values.lowRemainingWarningThreshold = percent;
    pref::set(m_defaults, pref::lowRemainingWarningThreshold, percent);
    Q_EMIT changed();
}

} // namespace vondrel
