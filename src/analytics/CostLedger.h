#pragma once

#include "analytics/LiteLLMPricing.h"
#include "analytics/ParseCacheRecords.h"
#include "core/CostSummary.h"

#include <QHash>
#include <QMap>
#include <QString>

namespace vondrel {

class PricingService;

// The cost summary's running sums over the parse cache: which copy of each message counts
// (most output; on a tie the file with the earlier first line, then the smaller path) and the
// per-day, per-model totals, kept up to date file by file. Dollars are summed as whole
// picodollars, so the totals do not depend on the order in which files come and go.
class CostLedger {
public:
    using Files = QHash<QString, CachedFileV2>;

    explicit CostLedger(PricingService& pricing) : m_pricing(pricing) {}

    void rebuild(const Files& files);
    // `files` already holds `after` under `path` (or nothing, when it was evicted). False when
    // the change cannot be followed (a counted copy went away or shrank): rebuild then.
    bool replace(const QString& path, const CachedFileV2* before, const CachedFileV2* after,
                 const Files& files);
    CostSummary summary(const QString& today) const;

private:
    struct Winner {
        QString path;
        qsizetype index = 0;
    };
    struct ModelSums {
        qint64 input = 0;
        qint64 output = 0;
        qint64 cw = 0;
        qint64 cr = 0;
        qint64 picodollars = 0;
        qint64 entries = 0;
    };
    struct Day {
        QHash<QString, ModelSums> models;
        QHash<QString, qint64> sessions; // session key -> entries counted under it
    };

    void count(const CachedEntryV2& entry, const QString& sessionKey, int sign);
    qint64 picodollars(const CachedEntryV2& entry);
    static bool beats(const CachedEntryV2& entry, const QString& path, const CachedFileV2& file,
                      const Winner& winner, const Files& files);

    PricingService& m_pricing;
    QHash<QByteArray, Winner> m_winners; // hash -> the counted copy
    QMap<QString, Day> m_days;
    QHash<QString, std::optional<LiteLLMModelPricing>> m_prices;
};

} // namespace vondrel
