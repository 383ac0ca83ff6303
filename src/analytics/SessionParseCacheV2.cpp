#include "analytics/SessionParseCacheV2.h"

#include "analytics/LocalCalendar.h"
#include "analytics/PricingService.h"
#include "analytics/SessionLogParser.h"
#include "core/FileLog.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QCoroFuture>
#include <QFile>
#include <QSemaphore>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel {

namespace {

const QString Category = QStringLiteral("CacheV2");

using Stopwatch = std::chrono::steady_clock;

qint64 elapsedMs(Stopwatch::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Stopwatch::now() - since).count();
}

struct FoundLog {
    QByteArray relativePath;
    double mtime = 0;
    qint64 size = 0;
};

bool endsWithJsonl(const char* name, size_t len)
{
    return len >= 6 && std::memcmp(name + len - 6, ".jsonl", 6) == 0;
}

// Every ".jsonl" regular file at any depth, hidden folders included; symlinked folders are
// not entered.
// A file whose attributes cannot be read is left out.
void walk(int dirFd, const QByteArray& prefix, std::vector<FoundLog>& out)
{
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const size_t len = std::strlen(name);
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        const QByteArray relative = prefix.isEmpty() ? QByteArray(name, qsizetype(len)) : prefix + '/' + name;
        if (endsWithJsonl(name, len)) {
            // Regular files only, links followed: a FIFO or a device is no log.
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISREG(st.st_mode))
                out.push_back({relative, double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9,
                               qint64(st.st_size)});
        }
        if (type == DT_DIR) {
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (child >= 0)
                walk(child, relative, out);
        }
    }
    ::closedir(dir);
}

// Runs fn(0..count-1) on the global pool and this thread. Helpers that cannot start at
// once are not waited for: this thread finishes whatever they leave.
void parallelFor(size_t count, const std::function<void(size_t)>& fn)
{
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++)
            fn(i);
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const int wanted = int(std::min<size_t>(size_t(std::max(1, pool->maxThreadCount())), count)) - 1;
    QSemaphore finished;
    int started = 0;
    for (int i = 0; i < wanted; ++i) {
        if (!pool->tryStart([&] {
                work();
                finished.release();
            }))
            break;
        ++started;
    }
    work();
    finished.acquire(started);
}

// n tokens at the base price, or the first 200,000 at it and the rest at the tier price.
double tiered(qint64 n, double base, const std::optional<double>& tier)
{
    if (tier && *tier > 0 && n > 200000)
        return 200000 * base + double(n - 200000) * *tier;
    return double(n) * base;
}

bool writeFileAtomically(const QString& path, const std::string& data, QString& error)
{
    // Readers never see a partial file. Not durable: a cache lost to a crash is only re-parsed.
    PrivateFile::WriteError why;
    if (PrivateFile::writeAtomically(path, QByteArray::fromRawData(data.data(), qsizetype(data.size())), &why,
                                     {.durable = false}))
        return true;
    error = why.text();
    return false;
}

} // namespace

SessionParseCacheV2::SessionParseCacheV2(PricingService& pricing, Clock* clock)
    : m_pricing(pricing), m_clock(clock), m_projectsDir(Paths::home() + QStringLiteral("/.claude/projects")),
      m_cachePath(Paths::appDataDir() + QStringLiteral("/session-parse-cache-v2.json"))
{
    Paths::ensurePrivateDir(Paths::appDataDir()); // a failure shows later as failed reads and writes
    m_executor.setMaxThreadCount(1);
}

SessionParseCacheV2::~SessionParseCacheV2()
{
    m_executor.waitForDone();
}

void SessionParseCacheV2::ensureLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true; // a missing or broken file is looked at once per process
    // Room for the JSON parser's padding behind the content: no copy.
    BoundedFile::Result read = BoundedFile::read(m_cachePath, BoundedFile::Limit::parseCache, 64);
    if (read.missing()) {
        FileLog::info(Category, QStringLiteral("LOAD path=%1 status=missing").arg(m_cachePath));
        return;
    }
    if (!read.ok()) {
        FileLog::error(Category, QStringLiteral("LOAD refused: %1").arg(read.error));
        return;
    }
    const QByteArray bytes = std::move(read.bytes);
    auto envelope = decodeCacheEnvelope(bytes);
    if (!envelope) {
        FileLog::warn(Category, QStringLiteral("LOAD bytes=%1 decode-failed, discarding").arg(bytes.size()));
        return;
    }
    if (envelope->version != CacheFormatVersion) {
        FileLog::info(Category, QStringLiteral("LOAD version=%1 != current=%2, discarding")
                                    .arg(envelope->version)
                                    .arg(CacheFormatVersion));
        return;
    }
    m_files = std::move(envelope->files);
    m_pricingMeta = std::move(envelope->pricing);
    m_dirty = false;
    FileLog::info(Category, QStringLiteral("LOAD bytes=%1 entries=%2 pricing=%3")
                                .arg(bytes.size())
                                .arg(m_files.size())
                                .arg(m_pricingMeta.source));
}

void SessionParseCacheV2::save()
{
    // The file already says all this: rewriting megabytes every refresh only wears the disk.
    if (!m_dirty && QFile::exists(m_cachePath)) {
        FileLog::debug(Category, QStringLiteral("SAVE skipped=unchanged entries=%1").arg(m_files.size()));
        return;
    }
    // Records loaded from the file are encoded here, once, when a save first needs them.
    std::vector<std::pair<const QString*, const CachedFileV2*>> missing;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        if (!m_encoded.contains(it.key()))
            missing.emplace_back(&it.key(), &it.value());
    }
    std::vector<std::string> encoded(missing.size());
    parallelFor(missing.size(),
                [&](size_t i) { encoded[i] = encodeCachedFile(*missing[i].second).value_or(std::string()); });
    for (size_t i = 0; i < missing.size(); ++i)
        m_encoded.insert(*missing[i].first, std::move(encoded[i]));
    for (const std::string& json : std::as_const(m_encoded)) {
        if (json.empty()) {
            FileLog::error(Category, QStringLiteral("SAVE failed to encode"));
            return;
        }
    }
    const std::string bytes = encodeCacheEnvelope(m_clock->now(), m_pricingMeta, m_encoded);
    QString error;
    if (!writeFileAtomically(m_cachePath, bytes, error)) {
        FileLog::error(Category, QStringLiteral("SAVE failed: ") + error);
        return;
    }
    m_dirty = false;
    FileLog::info(Category, QStringLiteral("SAVE bytes=%1 entries=%2").arg(bytes.size()).arg(m_files.size()));
}

PricingMeta SessionParseCacheV2::stampFor(const PricingSource& source)
{
    PricingMeta meta;
    if (source.kind == PricingSource::Kind::fresh) {
        meta.source = QStringLiteral("fresh:") + cacheDateText(source.fetchedAt);
        meta.fetchedAt = source.fetchedAt;
    } else {
        meta.source = QStringLiteral("bundle:") + source.commit;
    }
    return meta;
}

QString SessionParseCacheV2::localDateString(const QDateTime& date)
{
    LocalCalendar calendar;
    return LocalCalendar::dayText(calendar.at(date.toMSecsSinceEpoch()).dayNumber);
}

SessionParseCacheV2::ScanResult SessionParseCacheV2::scanAndParse(const QString& projectsDir,
                                                                  const QHash<QString, double>& cachedMtimes,
                                                                  size_t maxLineBytes)
{
    ScanResult result;
    const int dirFd = ::open(QFile::encodeName(projectsDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        FileLog::warn(Category, QStringLiteral("scan: cannot enumerate ") + projectsDir);
        return result;
    }
    std::vector<FoundLog> found;
    walk(dirFd, {}, found);

    struct Job {
        QString path;
        QString relative;
        double mtime;
        qint64 size;
        std::optional<CachedFileV2> parsed;
        std::string json;
        qint64 millis = 0;
        qint64 skippedLines = 0;
        QString failure;
    };
    std::vector<Job> jobs;
    result.seenPaths.reserve(qsizetype(found.size()));
    for (const FoundLog& log : found) {
        const QString relative = QFile::decodeName(log.relativePath);
        const QString path = projectsDir + QLatin1Char('/') + relative;
        result.seenPaths.insert(path);
        const auto cached = cachedMtimes.constFind(path);
        if (cached != cachedMtimes.constEnd() && *cached == log.mtime) {
            ++result.hitCount;
            continue;
        }
        ++(cached != cachedMtimes.constEnd() ? result.changedCount : result.newCount);
        jobs.push_back({path, relative, log.mtime, log.size, std::nullopt, {}, 0, 0, {}});
    }

    // Largest first, so one big log does not finish alone at the end.
    std::vector<Job*> order;
    order.reserve(jobs.size());
    for (Job& job : jobs)
        order.push_back(&job);
    std::stable_sort(order.begin(), order.end(),
                     [](const Job* a, const Job* b) { return a->size > b->size; });
    parallelFor(order.size(), [&](size_t i) {
        Job& job = *order[i];
        const auto start = Stopwatch::now();
        // A failure inside one file (memory, most likely) ends that file's parse, not the scan.
        try {
            job.parsed = parseFile(job.path, job.relative, job.mtime, &job.skippedLines, maxLineBytes);
            if (job.parsed) // encoded here, in parallel, so saving only concatenates
                job.json = encodeCachedFile(*job.parsed).value_or(std::string());
        } catch (const std::exception& e) {
            job.parsed.reset();
            job.json.clear();
            job.failure = QString::fromLocal8Bit(e.what());
        }
        job.millis = elapsedMs(start);
    });

    for (Job& job : jobs) {
        result.parseMillis += job.millis;
        result.skippedLines += job.skippedLines;
        if (job.skippedLines > 0)
            FileLog::warn(Category, QStringLiteral("parse: skipped %1 over-long line(s) in %2")
                                        .arg(job.skippedLines)
                                        .arg(job.relative));
        if (!job.failure.isEmpty())
            FileLog::error(Category, QStringLiteral("parse: failed %1: %2").arg(job.relative, job.failure));
        if (job.parsed) {
            result.parsedFiles.insert(job.path, std::move(*job.parsed));
            result.parsedJson.insert(job.path, std::move(job.json));
        }
    }
    return result;
}

void SessionParseCacheV2::refreshStretch(const PricingSource& source)
{
    const PricingMeta stamp = stampFor(source);
    if (stamp != m_pricingMeta) {
        m_pricingMeta = stamp;
        m_dirty = true;
    }
    m_pricing.refreshInBackground();
    const auto start = Stopwatch::now();

    QHash<QString, double> cachedMtimes;
    cachedMtimes.reserve(m_files.size());
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        cachedMtimes.insert(it.key(), it->mtimeUnix);

    ScanResult scan = scanAndParse(m_projectsDir, cachedMtimes);
    for (auto it = scan.parsedFiles.begin(); it != scan.parsedFiles.end(); ++it)
        m_files.insert(it.key(), std::move(it.value()));
    for (auto it = scan.parsedJson.begin(); it != scan.parsedJson.end(); ++it)
        m_encoded.insert(it.key(), std::move(it.value()));
    m_dirty = m_dirty || !scan.parsedFiles.isEmpty();

    qint64 evicted = 0;
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (scan.seenPaths.contains(it.key())) {
            ++it;
            continue;
        }
        FileLog::debug(Category, QStringLiteral("EVICT %1 reason=file-deleted").arg(it.key()));
        m_encoded.remove(it.key());
        it = m_files.erase(it);
        ++evicted;
        m_dirty = true;
    }

    FileLog::info(Category, QStringLiteral("refresh: scanned=%1 hit=%2 miss=%3 (new=%4, mtime=%5) evicted=%6 "
                                           "parse_total=%7ms total=%8ms pricing=%9")
                                .arg(scan.seenPaths.size())
                                .arg(scan.hitCount)
                                .arg(scan.newCount + scan.changedCount)
                                .arg(scan.newCount)
                                .arg(scan.changedCount)
                                .arg(evicted)
                                .arg(scan.parseMillis)
                                .arg(elapsedMs(start))
                                .arg(m_pricingMeta.source));
    save();
}

QCoro::Task<> SessionParseCacheV2::refreshFromFilesystem()
{
    QFuture<void> load = QtConcurrent::run(&m_executor, [this] { ensureLoaded(); });
    co_await load;
    PricingService* pricing = &m_pricing;
    QFuture<PricingSource> price = QtConcurrent::run([pricing] {
        pricing->ensureLoaded();
        pricing->reloadIfFreshChanged();
        return pricing->currentSource();
    });
    const PricingSource source = co_await price;
    QFuture<void> stretch = QtConcurrent::run(&m_executor, [this, source] { refreshStretch(source); });
    co_await stretch;
}

double entryCost(const CachedEntryV2& e, const std::optional<LiteLLMModelPricing>& price)
{
    if (!price)
        return 0;
    const LiteLLMModelPricing& p = *price;
    double cost = tiered(e.input, p.inputPerToken, p.inputAbove200k) +
                  tiered(e.output, p.outputPerToken, p.outputAbove200k) +
                  tiered(e.cr, p.cacheReadPerToken, p.cacheReadAbove200k);
    if (!p.cacheCreate1hPerToken || e.cw1h < 1) {
        cost += tiered(e.cw, p.cacheCreatePerToken, p.cacheCreateAbove200k);
    } else {
        const qint64 oneHour = std::min(e.cw, e.cw1h);
        cost += tiered(e.cw - oneHour, p.cacheCreatePerToken, p.cacheCreateAbove200k) +
                tiered(oneHour, *p.cacheCreate1hPerToken, p.cacheCreateAbove200k);
    }
    if (e.speed && *e.speed == QLatin1String("fast") && p.fastMultiplier)
        cost *= *p.fastMultiplier;
    return cost;
}

namespace {

struct Counted {
    const CachedEntryV2* entry;
    const QString* sessionKey;
};

struct ModelAcc {
    explicit ModelAcc(const QString* m) : model(m) {}
    const QString* model;
    const std::optional<LiteLLMModelPricing>* price = nullptr;
    qint64 input = 0;
    qint64 output = 0;
    qint64 cw = 0;
    qint64 cr = 0;
    double cost = 0;
};

struct DayAcc {
    explicit DayAcc(const QString* d) : date(d) {}
    const QString* date;
    std::vector<ModelAcc> models;
    QSet<QStringView> sessions;
    const QString* lastSession = nullptr;
};

// Entries come in runs of one day, model and session, so each table remembers its last hit.
template <typename T, typename Key>
T& findOrAdd(std::vector<T>& items, size_t& last, const QString& key, Key keyOf)
{
    if (last < items.size() && *keyOf(items[last]) == key)
        return items[last];
    for (size_t i = 0; i < items.size(); ++i) {
        if (*keyOf(items[i]) == key) {
            last = i;
            return items[i];
        }
    }
    items.emplace_back(&key);
    last = items.size() - 1;
    return items.back();
}

CostSummary summarise(const QHash<QString, CachedFileV2>& files, PricingService& pricing,
                      const QDateTime& now)
{
    struct Source {
        const QString* path;
        const CachedFileV2* file;
        QString sessionKey;
    };
    std::vector<Source> ordered;
    ordered.reserve(size_t(files.size()));
    QSet<QString> modelSet;
    qsizetype entryCount = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        ordered.push_back({&it.key(), &it.value(), it->sessionId.value_or(it.key())});
        const QString* last = nullptr;
        for (const CachedEntryV2& e : it->entries) {
            if (!last || e.model != *last)
                modelSet.insert(e.model);
            last = &e.model;
        }
        entryCount += it->entries.size();
    }
    std::sort(ordered.begin(), ordered.end(), [](const Source& a, const Source& b) {
        if (a.file->earliestTimestampUnix != b.file->earliestTimestampUnix)
            return a.file->earliestTimestampUnix < b.file->earliestTimestampUnix;
        return *a.path < *b.path;
    });
    const QHash<QString, std::optional<LiteLLMModelPricing>> prices = pricing.prices(modelSet.values());

    // Winners in first-seen order keep the sums reproducible.
    std::vector<Counted> counted;
    std::vector<Counted> unhashed;
    counted.reserve(size_t(entryCount));
    QHash<QStringView, size_t> winnerIndex;
    winnerIndex.reserve(entryCount);
    for (const Source& s : ordered) {
        for (const CachedEntryV2& e : s.file->entries) {
            if (!e.hash) {
                unhashed.push_back({&e, &s.sessionKey});
                continue;
            }
            size_t& slot = winnerIndex[QStringView(*e.hash)]; // position + 1; 0 when new
            if (slot == 0) {
                counted.push_back({&e, &s.sessionKey});
                slot = counted.size();
            } else if (counted[slot - 1].entry->output < e.output) {
                counted[slot - 1] = {&e, &s.sessionKey};
            }
        }
    }
    counted.insert(counted.end(), unhashed.begin(), unhashed.end());

    std::vector<DayAcc> days;
    size_t lastDay = 0;
    const QString synthetic = QStringLiteral("<synthetic>");
    const std::optional<LiteLLMModelPricing> noPrice;
    for (const Counted& c : counted) {
        const CachedEntryV2& e = *c.entry;
        if (e.model == synthetic)
            continue;
        DayAcc& day = findOrAdd(days, lastDay, e.date, [](const DayAcc& d) { return d.date; });
        if (day.lastSession != c.sessionKey) {
            day.sessions.insert(*c.sessionKey);
            day.lastSession = c.sessionKey;
        }
        size_t lastModel = day.models.size() - 1;
        ModelAcc& m = findOrAdd(day.models, lastModel, e.model, [](const ModelAcc& a) { return a.model; });
        if (!m.price) {
            const auto price = prices.constFind(e.model);
            m.price = price == prices.constEnd() ? &noPrice : &*price;
        }
        m.input += e.input;
        m.output += e.output;
        m.cw += e.cw;
        m.cr += e.cr;
        m.cost += entryCost(e, *m.price);
    }
    std::sort(days.begin(), days.end(), [](const DayAcc& a, const DayAcc& b) { return *a.date > *b.date; });

    CostSummary summary;
    const QString today = SessionParseCacheV2::localDateString(now);
    for (const DayAcc& day : days) {
        DailyCost d;
        d.date = *day.date;
        for (const ModelAcc& m : day.models) {
            d.totalCost += m.cost;
            d.modelBreakdown[CostParser::shortModelName(*m.model)] += m.cost;
            d.inputTokens += m.input;
            d.outputTokens += m.output;
            d.cacheWriteTokens += m.cw;
            d.cacheReadTokens += m.cr;
        }
        d.sessionCount = day.sessions.size();
        if (d.date == today)
            summary.todayCost = d.totalCost;
        summary.dailyCosts.append(std::move(d));
    }
    FileLog::info(Category, QStringLiteral("costSummary: %1 days, today=$%2")
                                .arg(summary.dailyCosts.size())
                                .arg(QString::asprintf("%.2f", summary.todayCost)));
    return summary;
}

} // namespace

QCoro::Task<CostSummary> SessionParseCacheV2::costSummary()
{
    PricingService* pricing = &m_pricing;
    QFuture<void> load = QtConcurrent::run([pricing] { pricing->ensureLoaded(); });
    co_await load;
    QFuture<CostSummary> summary = QtConcurrent::run(
        &m_executor, [this, now = m_clock->now()] { return summarise(m_files, m_pricing, now); });
    co_return co_await summary;
}

QCoro::Task<ActivityStats> SessionParseCacheV2::activityStatsToday()
{
    QFuture<ActivityStats> stats = QtConcurrent::run(&m_executor, [this, now = m_clock->now()] {
        const QString today = localDateString(now);
        ActivityStats stats;
        for (const CachedFileV2& file : std::as_const(m_files)) {
            if (file.isSidechain)
                continue;
            const auto it = file.activityByDate.constFind(today);
            if (it == file.activityByDate.constEnd())
                continue;
            stats.conversationTurns += it->turns;
            stats.activeCodingMinutes += it->activeMinutes;
            stats.linesWritten += it->linesWritten;
            for (auto t = it->toolCounts.cbegin(); t != it->toolCounts.cend(); ++t)
                stats.toolUsage[t.key()] += t.value();
            for (auto m = it->modelCounts.cbegin(); m != it->modelCounts.cend(); ++m)
                stats.modelUsage[m.key()] += m.value();
        }
        FileLog::info(Category, QStringLiteral("activityStatsToday: turns=%1 active=%2m lines=%3")
                                    .arg(stats.conversationTurns)
                                    .arg(stats.activeCodingMinutes)
                                    .arg(stats.linesWritten));
        return stats;
    });
    co_return co_await stats;
}

} // namespace vondrel
