#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

namespace vondrel {

class UserDefaults;

// The user preferences the app reads, one table of keys with their kind and default. Each
// read looks at the defaults anew, so a change made elsewhere counts at its next use.
class Preferences {
public:
    enum class Kind {
        number,    // a JSON number (or a text holding one)
        flag,      // JSON true, a number other than 0, or a text starting Y, y, T, t or 1-9
        strictBool // only JSON true or false; anything else is the default
    };

    struct Key {
        QString name;
        Kind kind;
        QJsonValue fallback;
    };

    static inline const QString refreshInterval = QStringLiteral("refreshInterval");
    static inline const QString autoSwitchEnabled = QStringLiteral("autoSwitchEnabled");
    static inline const QString autoSwitchThreshold = QStringLiteral("autoSwitchThreshold");
    static inline const QString showFullEmail = QStringLiteral("showFullEmail");
    static inline const QString claudeDesktopFollow = QStringLiteral("claudeDesktopFollow");
    static inline const QString codexRestartAppServer = QStringLiteral("codexRestartAppServer");
    static inline const QString antigravityRestartApp = QStringLiteral("antigravityRestartApp");

    static const QList<Key>& table();
    // The table entry of `name`; none for a key the table does not hold.
    static const Key* find(const QString& name);

    explicit Preferences(const UserDefaults& defaults) : m_defaults(defaults) {}

    // Read as the table's kind says; a key missing from the table reads as absent.
    double number(const QString& name) const;
    bool flag(const QString& name) const; // flag and strict Boolean keys alike

    // How a stored value reads as each kind (none: absent or not of that kind).
    static std::optional<double> numberValue(const QJsonValue& value);
    static bool flagValue(const QJsonValue& value);

    double refreshIntervalSeconds() const { return number(refreshInterval); }
    bool isAutoSwitchEnabled() const { return flag(autoSwitchEnabled); }
    // 0 (the default) means 90.
    double effectiveAutoSwitchThreshold() const;
    bool isShowFullEmail() const { return flag(showFullEmail); }
    bool isClaudeDesktopFollow() const { return flag(claudeDesktopFollow); }
    bool isCodexRestartAppServer() const { return flag(codexRestartAppServer); }
    bool isAntigravityRestartApp() const { return flag(antigravityRestartApp); }

private:
    const UserDefaults& m_defaults;
};

} // namespace vondrel
