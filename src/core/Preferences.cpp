#include "core/Preferences.h"

#include "platform/UserDefaults.h"

#include <optional>

namespace vondrel {

const QList<Preferences::Key>& Preferences::table()
{
    static const QList<Key> keys{
        {refreshInterval, Kind::number, 300.0},          {autoSwitchEnabled, Kind::flag, false},
        {autoSwitchThreshold, Kind::number, 0.0},        {showFullEmail, Kind::flag, false},
        {claudeDesktopFollow, Kind::strictBool, true},   {codexRestartAppServer, Kind::strictBool, true},
        {antigravityRestartApp, Kind::strictBool, true},
    };
    return keys;
}

const Preferences::Key* Preferences::find(const QString& name)
{
    for (const Key& key : table()) {
        if (key.name == name)
            return &key;
    }
    return nullptr;
}

std::optional<double> Preferences::numberValue(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

bool Preferences::flagValue(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty())
            return false;
        const QChar first = text.front();
        return first == u'Y' || first == u'y' || first == u'T' || first == u't' ||
               (first >= u'1' && first <= u'9');
    }
    return false;
}

double Preferences::number(const QString& name) const
{
    const Key* key = find(name);
    const QJsonValue stored = m_defaults.value(name);
    const double fallback = key ? key->fallback.toDouble() : 0.0;
    if (stored.isUndefined() || stored.isNull())
        return fallback;
    return numberValue(stored).value_or(fallback);
}

bool Preferences::flag(const QString& name) const
{
    const Key* key = find(name);
    const QJsonValue stored = m_defaults.value(name);
    const bool fallback = key && key->fallback.toBool();
    if (stored.isUndefined() || stored.isNull())
        return fallback;
    if (key && key->kind == Kind::strictBool)
        return stored.isBool() ? stored.toBool() : fallback;
    return flagValue(stored);
}

double Preferences::effectiveAutoSwitchThreshold() const
{
    const double threshold = number(autoSwitchThreshold);
    return threshold == 0.0 ? 90.0 : threshold;
}

} // namespace vondrel
