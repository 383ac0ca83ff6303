/*
 * Converts the cross-check record to and from JSON with four keys. load opens the file,
 * fromJsonData parses the bytes into an object, and fromJson requires every key, so a failure at
 * any step gives nothing rather than a partly filled record.
 */
#include "core/VerifiedAgainst.h"

#include "core/JsonCoding.h"

#include <QFile>

namespace vondrel {

QJsonObject VerifiedAgainst::toJson() const
{
    return {{QStringLiteral("ccusageVersion"), ccusageVersion},
            {QStringLiteral("verifiedOn"), verifiedOn},
            {QStringLiteral("windowDays"), windowDays},
            {QStringLiteral("totalDollars"), totalDollars}};
}

std::optional<VerifiedAgainst> VerifiedAgainst::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto version = json::requiredString(o, QStringLiteral("ccusageVersion"));
    const auto verifiedOn = json::requiredString(o, QStringLiteral("verifiedOn"));
    const auto windowDays = json::requiredInteger(o, QStringLiteral("windowDays"));
    const auto total = json::requiredNumber(o, QStringLiteral("totalDollars"));
    // If any one helper gives nothing, the whole record is dropped, never half filled.
    if (!version || !verifiedOn || !windowDays || !total)
        return std::nullopt;
    return VerifiedAgainst{*version, *verifiedOn, *windowDays, *total};
}

std::optional<VerifiedAgainst> VerifiedAgainst::fromJsonData(const QByteArray& data)
{
    const auto object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

std::optional<VerifiedAgainst> VerifiedAgainst::load(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened, such as a missing resource, gives nothing, just as a decode
    // failure does.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromJsonData(file.readAll());
}

} // namespace vondrel
