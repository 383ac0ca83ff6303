#pragma once

#include <QList>
#include <QMap>
#include <QString>

namespace vondrel {

struct ModelUseCount {
    QString name;
    qint64 count = 0;

    bool operator==(const ModelUseCount&) const = default;
};

// Today's activity computed from the session logs. Fields may be changed after construction.
struct ActivityStats {
    qint64 conversationTurns = 0;
    qint64 activeCodingMinutes = 0;
    QMap<QString, qint64> toolUsage;
    qint64 linesWritten = 0;
    QMap<QString, qint64> modelUsage;

    bool operator==(const ActivityStats&) const = default;

    static ActivityStats empty() { return {}; }

    // "0m", "59m", "1h", "2h 5m": plain integers and fixed units, never localised.
    QString activeCodingTimeString() const;
    // Every model, most used first; equal counts keep the map's own (key) order.
    QList<ModelUseCount> topModels() const;
};

} // namespace vondrel
