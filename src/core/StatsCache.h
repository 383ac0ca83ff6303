#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace vondrel {

// One day of the Claude tool's own statistics ("stats-cache.json").
struct DailyActivity {
    QString date; // "yyyy-MM-dd"
    qint64 messageCount = 0;
    qint64 sessionCount = 0;
    qint64 toolCallCount = 0;

    const QString& id() const { return date; }
    bool operator==(const DailyActivity&) const = default;

    QJsonObject toJson() const;
    static std::optional<DailyActivity> fromJson(const QJsonValue& value);
};

struct LongestSession {
    std::optional<QString> sessionId;
    std::optional<qint64> duration; // in the tool's own unit
    std::optional<qint64> messageCount;
    std::optional<QString> timestamp;

    bool operator==(const LongestSession&) const = default;

    QJsonObject toJson() const;
    static std::optional<LongestSession> fromJson(const QJsonValue& value);
};

// The whole of "stats-cache.json". Decoding is strict: one bad row fails the whole cache.
struct StatsCache {
    std::optional<qint64> version;
    std::optional<QString> lastComputedDate;
    std::optional<QList<DailyActivity>> dailyActivity;
    std::optional<qint64> totalSessions;
    std::optional<qint64> totalMessages;
    std::optional<LongestSession> longestSession;
    std::optional<QString> firstSessionDate;
    std::optional<QMap<QString, qint64>> hourCounts;

    bool operator==(const StatsCache&) const = default;

    QJsonObject toJson() const;
    static std::optional<StatsCache> fromJson(const QJsonValue& value);
    // The file's bytes; anything that is not one JSON object that decodes gives nothing.
    static std::optional<StatsCache> fromJsonData(const QByteArray& data);
};

} // namespace vondrel
