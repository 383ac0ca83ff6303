#pragma once

#include "platform/Clock.h"
#include "platform/WorkerPool.h"

#include "analytics/CostLedger.h"
#include "analytics/LiteLLMPricing.h"
#include "analytics/ParseCacheRecords.h"
#include "analytics/SessionLogParser.h"
#include "core/ActivityStats.h"
#include "core/CostSummary.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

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

    // Reads the saved cache and sums its costs on the cache's worker, so that the first refresh
    // finds them done: started while the rest of the application comes up. With kept figures
    // (keptFigures()) it reads those first and leaves the cache to continueLoading().
    void startLoading();
    // Parses new and changed logs, evicts deleted ones, stamps the price source, saves.
    QCoro::Task<> refreshFromFilesystem();
    // Read what the cache holds; they never refresh it.
    QCoro::Task<CostSummary> costSummary();
    QCoro::Task<ActivityStats> activityStatsToday();
    struct Figures {
        CostSummary cost;
        ActivityStats activity;
    };
    // The figures of the records the cache holds, after what startLoading() reads (none when
    // it holds none, or, before the first refresh, when they are not those of the logs on
    // disk): one job, so a caller that goes meanwhile only drops the future.
    QFuture<std::optional<Figures>> savedFigures();
    // The figures a cycle kept beside the cache, when they are still those of the logs (each
    // one's size and modification time), the cache files, the price table, the day and the time
    // zone: known as startLoading() begins, before the cache is read. None without
    // startLoading().
    QFuture<std::optional<Figures>> keptFigures();
    // Once kept figures are shown: reads and sums the cache, which startLoading() then left
    // for later (a refresh reads it in any case).
    void continueLoading();

    struct ScanResult {
        QStringList seenPaths;       // every log found, each once unless ambiguousNames
        bool ambiguousNames = false; // a name that is no valid UTF-8 may decode like another
        QHash<QString, CachedFileV2> parsedFiles;
        QHash<QString, std::shared_ptr<LogTail>> tails; // of parsed logs; null when not kept
        qint64 resumedCount = 0;                        // parsed from where they ended before
        qint64 hitCount = 0;
        qint64 newCount = 0;
        qint64 changedCount = 0;
        qint64 parseMillis = 0;
        qint64 skippedLines = 0; // lines longer than the limit, left out
    };
    // Walks `projectsDir` and parses, in parallel, every ".jsonl" whose modification time
    // is not exactly the cached one.
    // A log with a tail in `tails` that only grew is parsed from there; logs modified at or
    // after `keepTailsSince` (seconds since 1970) keep their new tail. Repeated texts of the
    // records go through `pool` when one is given.
    static ScanResult scanAndParse(const QString& projectsDir, const QHash<QString, double>& cachedMtimes,
                                   size_t maxLineBytes = DefaultMaxLineBytes,
                                   const QHash<QString, std::shared_ptr<LogTail>>& tails = {},
                                   double keepTailsSince = NoTimestampUnix, StringPool* pool = nullptr);
    // The same with the cached modification times looked up as needed (null: not cached; the
    // path as the cache holds it is put in `key`).
    // With a memo of the last walk over the same records, a log found again under the same
    // name and time is a hit without a look-up; the memo then holds this walk.
    using CachedMtime = std::function<const double*(const QString& path, QString* key)>;
    struct WalkMemo;
    static ScanResult scanAndParse(const QString& projectsDir, const CachedMtime& cachedMtime,
                                   size_t maxLineBytes, const QHash<QString, std::shared_ptr<LogTail>>& tails,
                                   double keepTailsSince, StringPool* pool, WalkMemo* memo = nullptr);
    // "yyyy-MM-dd" in the current time zone, as the parser dates entries.
    static QString localDateString(const QDateTime& date);
    static PricingMeta stampFor(const PricingSource& source);

    QString claudeProjectsDir() const { return m_projectsDir; }
    QString cachePath() const { return m_cachePath; }
    // Changes since the whole file was last written, appended: a cycle writes what changed.
    QString journalPath() const { return m_journalPath; }
    // The figures of the last cycle, while the cache files hold what they were summed from.
    QString figuresPath() const { return m_figuresPath; }

private:
    void ensureLoaded();
    void loadAndSum();
    // The cache goes, or the app quits: a read for the views ends at its next step.
    bool stopping() const;
    // The ledger follows the records and the current price table.
    void ensureLedger();
    // On the worker, for the day "yyyy-MM-dd"; kept until the records or the day change.
    const CostSummary& summaryFor(const QString& today);
    const ActivityStats& activityFor(const QString& today);
    // True when it wrote (or tried to write) the whole file.
    bool save();
    void refreshStretch(const PricingSource& source);
    void store(const QString& path, std::optional<CachedFileV2> file);
    bool saveWhole();
    bool appendJournal(const QHash<QString, std::string>& encoded);
    std::optional<Figures> readKeptFigures(const QDateTime& now);
    // The logs on disk, listed once before the first refresh, which then starts from them;
    // null when the projects folder cannot be read.
    WalkMemo* logsAtStart();
    // Whether every log has its record, of its modification time, and every record its log.
    bool recordsMatchLogsAtStart();
    // After a cycle's summaries of `today`: keeps them when the files hold these records.
    void keepFigures(const QString& today);

    PricingService& m_pricing;
    ClockRef m_clock;
    const QString m_projectsDir;
    const QString m_cachePath;
    const QString m_journalPath;
    const QString m_figuresPath;
    QByteArray m_keptText; // the kept figures' file as last written or read
    QFutureInterface<std::optional<Figures>> m_kept;
    bool m_keptStarted = false;
    QByteArray m_keptLogs; // the records' logs as kept with the figures; empty once one changes
    StringPool m_strings;  // days, models and tool names, shared by every record
    QHash<QString, CachedFileV2> m_files;
    QHash<QString, std::shared_ptr<LogTail>> m_tails; // logs still being written
    std::unique_ptr<WalkMemo> m_walkMemo;             // follows m_files between refreshes
    std::unique_ptr<WalkMemo> m_startWalk;            // logsAtStart(), until the first refresh
    PricingMeta m_pricingMeta;
    bool m_loaded = false;
    QSet<QString> m_changed; // paths stored or dropped since the last save
    bool m_wholeFile = true; // the next save writes the whole file (none yet, or it is stale)
    qint64 m_fileBytes = 0;  // of the whole file as last written or read
    qint64 m_journalBytes = 0;
    CostLedger m_ledger;
    bool m_ledgerValid = false; // follows m_files; rebuilt when it could not
    quint64 m_ledgerPrices = 0; // the price table generation it was priced with
    std::optional<CostSummary> m_summary;
    QString m_summaryDay;
    std::optional<ActivityStats> m_activity;
    QString m_activityDay;
    std::atomic<bool> m_ending = false;
    WorkerPool m_executor; // last: destroyed first, so running work ends before the state
};

// API-equivalent dollars of one entry: each token category priced on its own with the
// 200k tier, cache writes split into their 5-minute and 1-hour parts, fast mode multiplied.
double entryCost(const CachedEntryV2& entry, const std::optional<LiteLLMModelPricing>& price);

} // namespace vondrel
