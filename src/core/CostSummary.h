#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace vondrel {

// One local calendar day of API-equivalent cost, in US dollars.
struct DailyCost {
    QString date; // "yyyy-MM-dd"
    double totalCost = 0;
    QMap<QString, double> modelBreakdown;
    qint64 sessionCount = 0;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 cacheWriteTokens = 0;
    qint64 cacheReadTokens = 0;

    const QString& id() const { return date; }
    bool operator==(const DailyCost&) const = default;

    // The start of that day in local time; nothing when `date` is not "yyyy-MM-dd".
    std::optional<QDateTime> parsedDate() const;
};

struct CostSummary {
    double todayCost = 0;
    QList<DailyCost> dailyCosts; // newest day first

    bool operator==(const CostSummary&) const = default;

    static CostSummary empty() { return {}; }
};

} // namespace vondrel
