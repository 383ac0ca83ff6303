/*
 * Converts a session record to and from a JSON object; pid and sessionId are required, cwd and
 * startedAt optional.
 */
#include "core/SessionInfo.h"

#include "core/JsonCoding.h"

namespace vondrel {

QJsonObject SessionInfo::toJson() const
{
    QJsonObject o{{QStringLiteral("pid"), pid}, {QStringLiteral("sessionId"), sessionId}};
    // Unset optional fields are left out rather than written as null.
    if (cwd)
        o.insert(QStringLiteral("cwd"), *cwd);
    if (startedAt)
        o.insert(QStringLiteral("startedAt"), *startedAt);
    return o;
}

std::optional<SessionInfo> SessionInfo::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto pid = json::requiredInteger(o, QStringLiteral("pid"));
    const auto sessionId = json::requiredString(o, QStringLiteral("sessionId"));
    const auto cwd = json::optionalString(o, QStringLiteral("cwd"));
    const auto startedAt = json::optionalNumber(o, QStringLiteral("startedAt"));
    // A required read that fails, or an optional read that does not report ok, rejects the whole
    // record rather than dropping the field.
    if (!pid || !sessionId || !cwd.ok || !startedAt.ok)
        return std::nullopt;
    return SessionInfo{*pid, *sessionId, cwd.value, startedAt.value};
}

std::optional<SessionInfo> SessionInfo::fromJsonData(const QByteArray& data)
{
    const auto object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

} // namespace vondrel
