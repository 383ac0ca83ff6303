/*
 * Strict JSON readers for the app's decoders. Each required reader gives nothing on a missing key
 * or a wrong kind. Each optional reader gives a Field that separates absent from wrong, with
 * absent counting as ok. Integer and 2001-epoch date fields reuse the number checks and add their
 * own range rules.
 */
#include "core/JsonCoding.h"

#include "core/DateCoding.h"

#include <QJsonDocument>

#include <cmath>

namespace vondrel::json {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    // Only the 36-character form is accepted, which rules out the braced and other forms that
    // fromString might take.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // A null result means parse failure, except when the text is literally the all-zero UUID.
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<QJsonObject> parseObject(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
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
    // Only finite values pass; an infinity or NaN counts as a wrong kind.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

std::optional<qint64> integerValue(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // toInteger() falls back to its argument for fractions and out-of-range values.
    const qint64 a = v.toInteger(0);
    // Two different fallbacks reveal a failed conversion: 5.5 gives 0 and then 1, which differ,
    // while 5.0 gives 5 both times.
    if (a != v.toInteger(1))
        return std::nullopt;
    return a;
}

std::optional<qint64> requiredInteger(const QJsonObject& o, const QString& key)
{
    return integerValue(o.value(key));
}

Field<QString> optionalString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    // A missing key and an explicit null both give the default Field, meaning ok and absent.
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

Field<qint64> optionalInteger(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    const auto n = integerValue(v);
    if (!n)
        return {false, std::nullopt};
    return {true, *n};
}

Field<QDateTime> optionalDate2001(const QJsonObject& o, const QString& key)
{
    // Wrong kinds and non-finite numbers fail through optionalNumber. Absence passes through as
    // absent. A finite number whose millisecond count overflows fails in dateFromSecondsSince2001.
    const Field<double> n = optionalNumber(o, key);
    if (!n.ok)
        return {false, std::nullopt};
    if (!n.value)
        return {};
    const auto date = dateFromSecondsSince2001(*n.value);
    if (!date)
        return {false, std::nullopt};
    return {true, *date};
}

} // namespace vondrel::json
