#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <type_traits>

namespace vondrel {

class UserDefaults;

// The user preferences: each one declared once below with its key, value type, reading rule
// and default, and read or written only through get() and set(). Every read looks at the
// defaults anew, so a change made elsewhere counts at its next use.
namespace pref {

// How a stored value reads; whatever the rule does not accept reads as the default.
enum class Rule {
    number,       // a JSON number, or a text holding one
    strictNumber, // a JSON number only
    flag,         // any stored value reads as flagValue() does (null is false); absent: the default
    strictBool,   // JSON true or false only
    text,         // a JSON text only
    list,         // a JSON array only
};

// Which value types each rule reads into.
template <typename T, Rule R> constexpr bool readsAs()
{
    if constexpr (R == Rule::number || R == Rule::strictNumber)
        return std::is_same_v<T, double>;
    else if constexpr (R == Rule::flag || R == Rule::strictBool)
        return std::is_same_v<T, bool> || std::is_same_v<T, std::optional<bool>>;
    else if constexpr (R == Rule::text)
        return std::is_same_v<T, QString> || std::is_same_v<T, std::optional<QString>>;
    else
        return std::is_same_v<T, QJsonArray>;
}

template <typename T, Rule R> struct Preference {
    static_assert(readsAs<T, R>(), "the rule does not read that type");

    QString key;
    T fallback;
};

// General
inline const Preference<double, Rule::number> refreshInterval{QStringLiteral("refreshInterval"), 300};
inline const Preference<bool, Rule::flag> autoSwitchEnabled{QStringLiteral("autoSwitchEnabled"), false};
// A stored 0 also means 90 (see effectiveAutoSwitchThreshold).
inline const Preference<double, Rule::number> autoSwitchThreshold{QStringLiteral("autoSwitchThreshold"), 90};
inline const Preference<bool, Rule::flag> showFullEmail{QStringLiteral("showFullEmail"), false};
// "auto" or a language code.
inline const Preference<QString, Rule::text> appLanguage{QStringLiteral("appLanguage"),
                                                         QStringLiteral("auto")};
// The language list the platform reads for this application: a list of the chosen code, or absent.
inline const Preference<QJsonArray, Rule::list> appleLanguages{QStringLiteral("AppleLanguages"), {}};
// The settings tab to show.
inline const Preference<QString, Rule::text> settingsSection{QStringLiteral("settingsSection"),
                                                             QStringLiteral("general")};
// Absent until the first launch that knows it records it.
inline const Preference<std::optional<bool>, Rule::flag> launchAtLoginIntent{
    QStringLiteral("launchAtLoginIntent"), std::nullopt};
inline const Preference<std::optional<QString>, Rule::text> launchAtLoginRegisteredPath{
    QStringLiteral("launchAtLoginRegisteredPath"), std::nullopt};

// Tools
// Empty: find the executable automatically.
inline const Preference<QString, Rule::text> claudeBinaryPath{QStringLiteral("claudeBinaryPathPreference"),
                                                              {}};
inline const Preference<bool, Rule::strictBool> claudeDesktopFollow{QStringLiteral("claudeDesktopFollow"),
                                                                    true};
inline const Preference<bool, Rule::strictBool> codexRestartAppServer{QStringLiteral("codexRestartAppServer"),
                                                                      true};
inline const Preference<bool, Rule::strictBool> antigravityRestartApp{QStringLiteral("antigravityRestartApp"),
                                                                      true};

// Menu bar
// The module raw values, enabled ones in order.
inline const Preference<QJsonArray, Rule::list> menuBarModules{QStringLiteral("menuBarModules"), {}};
inline const Preference<bool, Rule::flag> menuBarShowsHeadIcon{QStringLiteral("menuBarShowsHeadIcon"), true};
inline const Preference<bool, Rule::flag> customizesLimitBarColors{QStringLiteral("customizesLimitBarColors"),
                                                                   false};
inline const Preference<QString, Rule::text> sessionLimitBarColor{QStringLiteral("sessionLimitBarColor"),
                                                                  QStringLiteral("#34C759")};
inline const Preference<QString, Rule::text> weeklyLimitBarColor{QStringLiteral("weeklyLimitBarColor"),
                                                                 QStringLiteral("#0A84FF")};
inline const Preference<QString, Rule::text> lowRemainingLimitBarColor{
    QStringLiteral("lowRemainingLimitBarColor"), QStringLiteral("#FF3B30")};
// Percent of quota remaining.
inline const Preference<double, Rule::strictNumber> lowRemainingWarningThreshold{
    QStringLiteral("lowRemainingWarningThreshold"), 30};
inline const Preference<bool, Rule::flag> menuBarModulesMigratedV1{QStringLiteral("menuBarModulesMigratedV1"),
                                                                   false};
// The older switch the module-list migration reads; never written.
inline const Preference<bool, Rule::strictBool> showAccountName{QStringLiteral("showAccountName"), true};

// How a stored value reads as a number (none: absent or not a number) and as a flag (JSON true,
// a number other than 0, or a text starting Y, y, T, t or 1-9).
std::optional<double> numberValue(const QJsonValue& value);
bool flagValue(const QJsonValue& value);

namespace detail {
// The stored value under `key` (Undefined when absent) and the plain writes, kept out of line
// so this header needs no UserDefaults.
QJsonValue stored(const UserDefaults& defaults, const QString& key);
void store(UserDefaults& defaults, const QString& key, const QJsonValue& value);
void erase(UserDefaults& defaults, const QString& key);
} // namespace detail

template <typename T, Rule R> T get(const UserDefaults& defaults, const Preference<T, R>& preference)
{
    const QJsonValue value = detail::stored(defaults, preference.key);
    if (value.isUndefined())
        return preference.fallback;
    if constexpr (R == Rule::number) {
        return numberValue(value).value_or(preference.fallback);
    } else if constexpr (R == Rule::strictNumber) {
        return value.isDouble() ? value.toDouble() : preference.fallback;
    } else if constexpr (R == Rule::flag) {
        return flagValue(value);
    } else if constexpr (R == Rule::strictBool) {
        return value.isBool() ? T(value.toBool()) : preference.fallback;
    } else if constexpr (R == Rule::text) {
        return value.isString() ? T(value.toString()) : preference.fallback;
    } else {
        return value.isArray() ? value.toArray() : preference.fallback;
    }
}

// Writes the value in its JSON kind; an empty optional removes the key.
template <typename T, Rule R>
void set(UserDefaults& defaults, const Preference<T, R>& preference, const std::type_identity_t<T>& value)
{
    if constexpr (std::is_same_v<T, std::optional<bool>> || std::is_same_v<T, std::optional<QString>>) {
        if (value)
            detail::store(defaults, preference.key, QJsonValue(*value));
        else
            detail::erase(defaults, preference.key);
    } else {
        detail::store(defaults, preference.key, QJsonValue(value));
    }
}

// Whether anything is stored under the preference's key, whatever it reads as.
template <typename T, Rule R> bool isStored(const UserDefaults& defaults, const Preference<T, R>& preference)
{
    return !detail::stored(defaults, preference.key).isUndefined();
}

template <typename T, Rule R> void remove(UserDefaults& defaults, const Preference<T, R>& preference)
{
    detail::erase(defaults, preference.key);
}

// The threshold automatic switching uses: the stored one, with 0 meaning 90.
double effectiveAutoSwitchThreshold(const UserDefaults& defaults);

} // namespace pref
} // namespace vondrel
