/*
 * Converts the tool's statistics cache to and from JSON. DailyActivity rows need all four fields;
 * LongestSession and StatsCache have only optional fields, and toJson writes back just those that
 * are set. StatsCache::fromJson reads the scalars first, then the row list, the longest session
 * and the hour map, and any part that fails rejects the whole cache; fromJsonData puts the parse
 * step in front.
 */
#include "core/StatsCache.h"

#include "core/JsonCoding.h"

#include <QJsonArray>

namespace vondrel {

QJsonObject DailyActivity::toJson() const
{
    // All four keys are always written, matching the four required reads in fromJson.
    return {{QStringLiteral("date"), date},
            {QStringLiteral("messageCount"), messageCount},
            {QStringLiteral("sessionCount"), sessionCount},
            {QStringLiteral("toolCallCount"), toolCallCount}};
}

std::optional<DailyActivity> DailyActivity::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto date = json::requiredString(o, QStringLiteral("date"));
    const auto messages = json::requiredInteger(o, QStringLiteral("messageCount"));
    const auto sessions = json::requiredInteger(o, QStringLiteral("sessionCount"));
    const auto toolCalls = json::requiredInteger(o, QStringLiteral("toolCallCount"));
    // One missing or wrongly typed field drops the row, and through decodeArray the whole cache.
    if (!date || !messages || !sessions || !toolCalls)
        return std::nullopt;
    return DailyActivity{*date, *messages, *sessions, *toolCalls};
}

QJsonObject LongestSession::toJson() const
{
    QJsonObject o;
    if (sessionId)
        o.insert(QStringLiteral("sessionId"), *sessionId);
    if (duration)
        o.insert(QStringLiteral("duration"), *duration);
    if (messageCount)
        o.insert(QStringLiteral("messageCount"), *messageCount);
    if (timestamp)
        o.insert(QStringLiteral("timestamp"), *timestamp);
    return o;
}

std::optional<LongestSession> LongestSession::fromJson(const QJsonValue& value)
{
    // Every field is optional, so an empty object decodes to a LongestSession with nothing set,
    // and toJson turns that back into an empty object.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto sessionId = json::optionalString(o, QStringLiteral("sessionId"));
    const auto duration = json::optionalInteger(o, QStringLiteral("duration"));
    const auto messages = json::optionalInteger(o, QStringLiteral("messageCount"));
    const auto timestamp = json::optionalString(o, QStringLiteral("timestamp"));
    if (!sessionId.ok || !duration.ok || !messages.ok || !timestamp.ok)
        return std::nullopt;
    return LongestSession{sessionId.value, duration.value, messages.value, timestamp.value};
}

QJsonObject StatsCache::toJson() const
{
    QJsonObject o;
    if (version)
        o.insert(QStringLiteral("version"), *version);
    if (lastComputedDate)
        o.insert(QStringLiteral("lastComputedDate"), *lastComputedDate);
    // A present but empty list is still written, as an empty array, so it stays distinct from an
    // absent one.
    if (dailyActivity) {
        QJsonArray rows;
        for (const DailyActivity& row : *dailyActivity)
            rows.append(row.toJson());
        o.insert(QStringLiteral("dailyActivity"), rows);
    }
    if (totalSessions)
        o.insert(QStringLiteral("totalSessions"), *totalSessions);
    if (totalMessages)
        o.insert(QStringLiteral("totalMessages"), *totalMessages);
    if (longestSession)
        o.insert(QStringLiteral("longestSession"), longestSession->toJson());
    if (firstSessionDate)
        o.insert(QStringLiteral("firstSessionDate"), *firstSessionDate);
    if (hourCounts) {
        QJsonObject hours;
        // Hour keys are copied as they stand; neither direction checks that they name an hour.
        for (auto it = hourCounts->cbegin(); it != hourCounts->cend(); ++it)
            hours.insert(it.key(), it.value());
        o.insert(QStringLiteral("hourCounts"), hours);
    }
    return o;
}

std::optional<StatsCache> StatsCache::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    StatsCache c;

    const auto version = json::optionalInteger(o, QStringLiteral("version"));
    const auto computed = json::optionalString(o, QStringLiteral("lastComputedDate"));
    const auto sessions = json::optionalInteger(o, QStringLiteral("totalSessions"));
    const auto messages = json::optionalInteger(o, QStringLiteral("totalMessages"));
    const auto firstDate = json::optionalString(o, QStringLiteral("firstSessionDate"));
    // Any scalar read that does not report ok rejects the whole cache before the nested parts are
    // looked at.
    if (!version.ok || !computed.ok || !sessions.ok || !messages.ok || !firstDate.ok)
        return std::nullopt;
    c.version = version.value;
    c.lastComputedDate = computed.value;
    c.totalSessions = sessions.value;
    c.totalMessages = messages.value;
    c.firstSessionDate = firstDate.value;

    const QJsonValue rows = o.value(QStringLiteral("dailyActivity"));
    // Null is treated like a missing key: the field stays unset and toJson later omits it, so an
    // explicit null does not survive a round trip.
    if (!rows.isUndefined() && !rows.isNull()) {
        c.dailyActivity = json::decodeArray<DailyActivity>(rows);
        if (!c.dailyActivity)
            return std::nullopt;
    }

    const QJsonValue longest = o.value(QStringLiteral("longestSession"));
    if (!longest.isUndefined() && !longest.isNull()) {
        c.longestSession = LongestSession::fromJson(longest);
        if (!c.longestSession)
            return std::nullopt;
    }

    const QJsonValue hours = o.value(QStringLiteral("hourCounts"));
    if (!hours.isUndefined() && !hours.isNull()) {
        // Any present value that is not an object rejects the cache; for example {"9": 3} gives a
        // map from "9" to 3, while one value that integerValue rejects fails the whole decode.
        if (!hours.isObject())
            return std::nullopt;
        QMap<QString, qint64> map;
        const QJsonObject h = hours.toObject();
        for (auto it = h.constBegin(); it != h.constEnd(); ++it) {
            const auto count = json::integerValue(it.value());
            if (!count)
                return std::nullopt;
            map.insert(it.key(), *count);
        }
        c.hourCounts = map;
    }
    return c;
}

std::optional<StatsCache> StatsCache::fromJsonData(const QByteArray& data)
{
    // Bytes that parseObject does not turn into an object give nothing, the same result as a
    // decode failure, so callers cannot tell the two apart.
    const auto object = json::parseObject(data);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

} // namespace vondrel
