#pragma once

#include "ui/LimitBarColors.h"
#include "ui/MenuBarModule.h"

#include <QObject>

namespace vondrel {

class UserDefaults;

// The menu-bar preferences: strip modules and their order, the head glyph, bar colours.
// Read once at creation (after the module-list migration); every change is written at once.
class MenuBarConfig : public QObject {
    Q_OBJECT
public:
    explicit MenuBarConfig(UserDefaults& defaults, QObject* parent = nullptr);

    const MenuBarConfigValues& values() const { return m_values; }
    const QList<MenuBarModule>& modules() const { return m_values.modules; }
    bool showsHeadIcon() const { return m_values.showsHeadIcon; }
    bool customizesLimitBarColors() const { return m_values.customizesLimitBarColors; }
    QString sessionLimitBarColorHex() const { return m_values.sessionLimitBarColorHex; }
    QString weeklyLimitBarColorHex() const { return m_values.weeklyLimitBarColorHex; }
    QString lowRemainingLimitBarColorHex() const { return m_values.lowRemainingLimitBarColorHex; }
    double lowRemainingWarningThreshold() const { return m_values.lowRemainingWarningThreshold; }

    // Drops repeats (first occurrence wins); an unchanged list writes and announces nothing.
    void set(const QList<MenuBarModule>& modules);
    void setShowsHeadIcon(bool on);
    void setCustomizesLimitBarColors(bool on);
    void setSessionLimitBarColorHex(const QString& hex);
    void setWeeklyLimitBarColorHex(const QString& hex);
    void setLowRemainingLimitBarColorHex(const QString& hex);
    void setLowRemainingWarningThreshold(double percent);

    QColor limitBarColor(LimitBarKind kind, std::optional<double> utilization, LimitBarContext context) const
    {
        return m_values.limitBarColor(kind, utilization, context);
    }

Q_SIGNALS:
    // After any preference changed (and was written).
    void changed();

private:
    UserDefaults& m_defaults;
    MenuBarConfigValues m_values;
};

} // namespace vondrel
