#include "core/JsonCoding.h"

#include "core/DateCoding.h"

#include <cmath>

namespace vondrel::json {

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> uuidFromText(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<QString> requiredString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> requiredBool(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<double> requiredNumber(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

Field<QString> optionalString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        return {false, std::nullopt};
    return {true, v.toString()};
}

Field<bool> optionalBool(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isBool())
        return {false, std::nullopt};
    return {true, v.toBool()};
}

Field<double> optionalNumber(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return {false, std::nullopt};
    return {true, v.toDouble()};
}

Field<QDateTime> optionalDate2001(const QJsonObject& o, const QString& key)
{
    const Field<double> n = optionalNumber(o, key);
    if (!n.ok)
        return {false, std::nullopt};
    if (!n.value)
        return {};
    return {true, dateFromSecondsSince2001(*n.value)};
}

} // namespace vondrel::json
