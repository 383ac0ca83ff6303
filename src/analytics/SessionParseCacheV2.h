#pragma once

#include "platform/Clock.h"

#include "analytics/LiteLLMPricing.h"
#include "analytics/ParseCacheRecords.h"
#include "analytics/SessionLogParser.h"
#include "core/ActivityStats.h"
#include "core/CostSummary.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QThreadPool>

namespace vondrel {

class PricingService;

// The parsed Claude Code session logs, kept per file and persisted as
// "session-parse-cache-v2.json" in the app's data folder. All state lives on one serial
// worker (the executor below), so a summary never runs inside a refresh, and the main
// thread only awaits; parsing fans out to the global thread pool.
class SessionParseCacheV2 {
public:
    explicit SessionParseCacheV2(PricingService& pricing, Clock* clock = nullptr);
    ~SessionParseCacheV2();
    SessionParseCacheV2(const SessionParseCacheV2&) = delete;
    SessionParseCacheV2& operator=(const SessionParseCacheV2&) = delete;

    // Parses new and changed logs, evicts deleted ones, stamps the price source, saves.
    QCoro::Task<> refreshFromFilesystem();
    // Read what the cache holds; they never refresh it.
    QCoro::Task<CostSummary> costSummary();
    QCoro::Task<ActivityStats> activityStatsToday();

    struct ScanResult {
        QSet<QString> seenPaths;
        QHash<QString, CachedFileV2> parsedFiles;
        QHash<QString, std::string> parsedJson; // each parsed record encoded, "" if it cannot be
        qint64 hitCount = 0;
        qint64 newCount = 0;
        qint64 changedCount = 0;
        qint64 parseMillis = 0;
        qint64 skippedLines = 0; // lines longer than the limit, left out
    };
    // Walks `projectsDir` and parses, in parallel, every ".jsonl" whose modification time
    // is not exactly the cached one.
    static ScanResult scanAndParse(const QString& projectsDir, const QHash<QString, double>& cachedMtimes,
                                   size_t maxLineBytes = DefaultMaxLineBytes);
    // "yyyy-MM-dd" in the current time zone, as the parser dates entries.
    static QString localDateString(const QDateTime& date);
    static PricingMeta stampFor(const PricingSource& source);

    QString claudeProjectsDir() const { return m_projectsDir; }
    QString cachePath() const { return m_cachePath; }

private:
    void ensureLoaded();
    void save();
    void refreshStretch(const PricingSource& source);

    PricingService& m_pricing;
    ClockRef m_clock;
    const QString m_projectsDir;
    const QString m_cachePath;
    QHash<QString, CachedFileV2> m_files;
    QHash<QString, std::string> m_encoded; // records as saved, filled lazily; "" if one cannot be
    PricingMeta m_pricingMeta;
    bool m_loaded = false;
    bool m_dirty = true;    // memory differs from the file (or the file was discarded)
    QThreadPool m_executor; // last: destroyed first, so running work ends before the state
};

// API-equivalent dollars of one entry: each token category priced on its own with the
// 200k tier, cache writes split into their 5-minute and 1-hour parts, fast mode multiplied.
double entryCost(const CachedEntryV2& entry, const std::optional<LiteLLMModelPricing>& price);

} // namespace vondrel
