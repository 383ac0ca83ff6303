/*
 * Holds the value-reading rules the preference templates share, and the plain UserDefaults reads
 * and writes kept out of the header.
 */
#include "core/Preferences.h"

#include "platform/UserDefaults.h"

namespace vondrel::pref {

std::optional<double> numberValue(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        // Surrounding spaces are trimmed, so " 42 " reads as 42; any other text gives no number.
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

bool flagValue(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty())
            return false;
        // Only the first character counts: "yes", "true" and "10" read true; "0", "no" and "" read
        // false.
        const QChar first = text.front();
        return first == u'Y' || first == u'y' || first == u'T' || first == u't' ||
               (first >= u'1' && first <= u'9');
    }
    return false;
}

double effectiveAutoSwitchThreshold(const UserDefaults& defaults)
{
    const double threshold = get(defaults, autoSwitchThreshold);
    // Only an exact 0 becomes 90; any other stored value, negatives included, passes through.
    return threshold == 0.0 ? 90.0 : threshold;
}

namespace detail {

QJsonValue stored(const UserDefaults& defaults, const QString& key)
{
    return defaults.value(key);
}

void store(UserDefaults& defaults, const QString& key, const QJsonValue& value)
{
    defaults.setValue(key, value);
}

void erase(UserDefaults& defaults, const QString& key)
{
    defaults.remove(key);
}

} // namespace detail
} // namespace vondrel::pref
