#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace vondrel::json {

// Stored UUID text: 36 characters, upper-case, no braces.
QString uuidText(const QUuid& id);
std::optional<QUuid> uuidFromText(const QString& text);

// The bytes of one JSON document whose top level is an object; anything else is nothing.
std::optional<QJsonObject> parseObject(const QByteArray& data);

// Strict readers for decoders: a missing key or a value of another kind is std::nullopt.
// For optional fields use the `optional*` forms: a missing or null value is "absent" (ok),
// a present value of the wrong kind is a failure.
template <typename T> struct Field {
    bool ok = true;
    std::optional<T> value;
};

std::optional<QString> requiredString(const QJsonObject& o, const QString& key);
std::optional<bool> requiredBool(const QJsonObject& o, const QString& key);
std::optional<double> requiredNumber(const QJsonObject& o, const QString& key);
// A JSON number that is a whole number fitting in 64 bits (5.0 reads as 5, 5.5 fails).
std::optional<qint64> integerValue(const QJsonValue& v);
std::optional<qint64> requiredInteger(const QJsonObject& o, const QString& key);
Field<QString> optionalString(const QJsonObject& o, const QString& key);
Field<bool> optionalBool(const QJsonObject& o, const QString& key);
Field<double> optionalNumber(const QJsonObject& o, const QString& key);
Field<qint64> optionalInteger(const QJsonObject& o, const QString& key);
// A date beyond what a millisecond count holds is a failure, like a wrong kind.
Field<QDateTime> optionalDate2001(const QJsonObject& o, const QString& key);

// A JSON array of each element's toJson().
template <typename T> QJsonArray encodeArray(const QList<T>& items)
{
    QJsonArray array;
    for (const T& item : items)
        array.append(item.toJson());
    return array;
}

// A JSON array decoded element by element with T::fromJson; one element that fails fails all.
template <typename T> std::optional<QList<T>> decodeArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<T> out;
    for (const QJsonValue& element : value.toArray()) {
        auto decoded = T::fromJson(element);
        if (!decoded)
            return std::nullopt;
        out.append(*decoded);
    }
    return out;
}

} // namespace vondrel::json
