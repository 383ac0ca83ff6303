/*
 * Derives display forms of today's activity figures: the coding time as minutes, hours or both,
 * and the model tally as a list sorted by use. Both read the struct's fields as they are when
 * called.
 */
#include "core/ActivityStats.h"

#include <algorithm>

namespace vondrel {

QString ActivityStats::activeCodingTimeString() const
{
    const qint64 m = activeCodingMinutes;
    // A negative count also takes this branch. Otherwise 125 gives "2h 5m" and 120 gives "2h".
    if (m <= 59)
        return QString::number(m) + QLatin1Char('m');
    if (m % 60 != 0)
        return QString::number(m / 60) + QStringLiteral("h ") + QString::number(m % 60) + QLatin1Char('m');
    return QString::number(m / 60) + QLatin1Char('h');
}

QList<ModelUseCount> ActivityStats::topModels() const
{
    QList<ModelUseCount> pairs;
    pairs.reserve(modelUsage.size());
    for (auto it = modelUsage.cbegin(); it != modelUsage.cend(); ++it)
        pairs.append({it.key(), it.value()});
    // QMap iterates in key order, and a stable sort keeps that order among equal counts.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const ModelUseCount& a, const ModelUseCount& b) { return a.count > b.count; });
    return pairs;
}

} // namespace vondrel
