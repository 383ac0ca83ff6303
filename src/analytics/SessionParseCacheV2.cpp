#include "analytics/SessionParseCacheV2.h"

#include "analytics/KeptFigures.h"
#include "analytics/LocalCalendar.h"
#include "analytics/PricingService.h"
#include "analytics/SessionLogParser.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QCoroFuture>
#include <QFile>
#include <QSemaphore>
#include <QTimeZone>
#include <QtConcurrent>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace vondrel {

namespace {

using Stopwatch = std::chrono::steady_clock;

qint64 elapsedMs(Stopwatch::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Stopwatch::now() - since).count();
}

// Finds names in a list that is mostly asked for in its own order, as a walk repeats the one
// before: the entry after the last found is checked first, and a hash index of the names is
// built only once the order differs. The names must stay where they are while it is used.
class InOrderLookup {
public:
    template <typename NameAt> std::optional<size_t> find(std::string_view name, size_t count, NameAt nameAt)
    {
        if (m_next < count && nameAt(m_next) == name)
            return m_next++;
        if (m_index.empty()) {
            m_index.reserve(count);
            for (size_t i = 0; i < count; ++i)
                m_index.emplace(nameAt(i), i);
        }
        const auto it = m_index.find(name);
        if (it == m_index.end())
            return std::nullopt;
        m_next = it->second + 1;
        return it->second;
    }
    // For a new round of look-ups in the same order.
    void restart() { m_next = 0; }

private:
    std::unordered_map<std::string_view, size_t> m_index;
    size_t m_next = 0;
};

// The logs one walk found, their relative paths back to back in one buffer: the walk runs
// over every log on every refresh, so it allocates nothing per log.
struct FoundLogs {
    struct Entry {
        size_t offset = 0;
        size_t length = 0;
        double mtime = 0;
        qint64 size = 0;
    };
    std::string names;
    std::vector<Entry> entries;

    std::string_view name(const Entry& e) const { return {names.data() + e.offset, e.length}; }
};

bool endsWithJsonl(const char* name, size_t len)
{
    return len >= 6 && std::memcmp(name + len - 6, ".jsonl", 6) == 0;
}

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// What the last walk read of each folder: the entries that can lead to a log (logs and
// folders), in the order read, each name followed by a NUL. Adding, removing or renaming an
// entry gives the folder a new change time, so a folder with the inode and times seen then
// is not read again. Only folders whose times lay well before that walk are kept: a change
// in the same clock tick as the reading would leave the times as they were.
struct FolderListings {
    struct Entry {
        size_t offset = 0;
        size_t length = 0;
        unsigned char type = DT_UNKNOWN;
    };
    struct Folder {
        size_t pathOffset = 0; // in `names`; its relative path, "" for the top
        size_t pathLength = 0;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;
        size_t first = 0;
        size_t count = 0;
    };
    std::string names;
    std::vector<Entry> entries;
    std::vector<Folder> folders; // in the order walked
    InOrderLookup lookup;

    std::string_view path(const Folder& f) const { return {names.data() + f.pathOffset, f.pathLength}; }

    const Folder* find(std::string_view path)
    {
        const auto i = lookup.find(path, folders.size(), [this](size_t i) { return this->path(folders[i]); });
        return i ? &folders[*i] : nullptr;
    }
};

// File times can be as coarse as two seconds: a folder changed less than this before a walk
// is read again by the next.
constexpr qint64 SettledNs = qint64(2) * 1000000000;

struct Walk {
    FoundLogs& out;
    FolderListings* before; // null: every folder is read
    FolderListings& after;
    qint64 settledBeforeNs;
    std::vector<char> buffer = std::vector<char>(size_t(32) << 10);
};

// Every ".jsonl" regular file at any depth, hidden folders included; symlinked folders are
// not entered.
// A file whose attributes cannot be read is left out. `prefix` is the folder's relative path
// (with a trailing '/' below the top) and comes back as it was. A folder is listed whole
// before its subfolders are walked, in the order its entries were read.
void walk(int dirFd, std::string& prefix, Walk& w)
{
    FolderListings& after = w.after;
    const size_t prefixLength = prefix.size();
    struct stat self {};
    const bool statted = ::fstat(dirFd, &self) == 0;
    FolderListings::Folder folder{0,
                                  0,
                                  quint64(self.st_dev),
                                  quint64(self.st_ino),
                                  nanoseconds(self.st_mtim),
                                  nanoseconds(self.st_ctim),
                                  after.entries.size(),
                                  0};
    const FolderListings::Folder* seen = nullptr;
    if (statted && w.before) {
        const FolderListings::Folder* known = w.before->find(prefix);
        if (known && known->device == folder.device && known->inode == folder.inode &&
            known->mtimeNs == folder.mtimeNs && known->ctimeNs == folder.ctimeNs)
            seen = known;
    }
    const auto keep = [&after](const char* name, size_t len, unsigned char type) {
        after.entries.push_back({after.names.size(), len, type});
        after.names.append(name, len).push_back('\0');
    };
    bool complete = true; // a folder that could not be read to its end is not remembered
    if (seen) {
        for (size_t i = seen->first; i < seen->first + seen->count; ++i) {
            const FolderListings::Entry& e = w.before->entries[i];
            keep(w.before->names.data() + e.offset, e.length, e.type);
        }
    } else {
        char* const buffer = w.buffer.data();
        for (;;) {
            const ssize_t n = ::getdents64(dirFd, buffer, w.buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            complete = n == 0;
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                const size_t len = std::strlen(name);
                unsigned char type = e->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat st {};
                    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
                }
                if (type == DT_DIR || endsWithJsonl(name, len))
                    keep(name, len, type);
            }
        }
    }
    folder.count = after.entries.size() - folder.first;
    if (complete && statted && folder.mtimeNs < w.settledBeforeNs && folder.ctimeNs < w.settledBeforeNs) {
        folder.pathOffset = after.names.size();
        folder.pathLength = prefix.size();
        after.names.append(prefix).push_back('\0');
        after.folders.push_back(folder);
    }

    for (size_t i = folder.first; i < folder.first + folder.count; ++i) {
        const FolderListings::Entry e = after.entries[i]; // a copy: the subfolders append
        const char* name = after.names.data() + e.offset;
        if (endsWithJsonl(name, e.length)) {
            // Regular files only, links followed: a FIFO or a device is no log.
            struct stat st {};
            if (::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
                w.out.entries.push_back({w.out.names.size(), prefixLength + e.length,
                                         double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9,
                                         qint64(st.st_size)});
                w.out.names.append(prefix).append(name, e.length);
            }
        }
        if (e.type == DT_DIR) {
            const int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (child >= 0) {
                prefix.append(name, e.length).push_back('/');
                walk(child, prefix, w);
                prefix.resize(prefixLength);
            }
        }
    }
    ::close(dirFd);
}

// Every log below `projectsDir` (walk()), the folders unchanged since `before` (if any) not
// read again. False when the folder cannot be opened.
bool findLogs(const QString& projectsDir, FolderListings* before, FoundLogs& found, FolderListings& folders)
{
    const int dirFd = ::open(QFile::encodeName(projectsDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::string prefix;
    Walk w{found, before, folders, nanoseconds(now) - SettledNs};
    walk(dirFd, prefix, w);
    return true;
}

QByteArray logsOnDisk(const FoundLogs& found)
{
    std::vector<keptfigures::Log> logs;
    logs.reserve(found.entries.size());
    for (const FoundLogs::Entry& e : found.entries)
        logs.push_back({found.name(e), e.size, e.mtime});
    return keptfigures::logsOnDisk(std::move(logs));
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

constexpr qint64 JournalFloorBytes = qint64(8) << 20;
constexpr qint64 ScratchKeptUpTo = 2; // logs parsed in one scan that keep the parse scratch
// A log idle for longer is parsed whole once when it grows again, as after a restart: the
// state kept to resume it costs kilobytes per log, and a cold scan would keep it for every
// log of the last days.
constexpr double TailKeepSeconds = 6 * 3600.0;

// The parse's buffers and the records it replaced are free now; hand the pages back rather
// than sit on the peak of the last scan.
void giveBackMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

// Left to itself the allocator raises its mapping threshold to the largest block freed so
// far, so after one big scan or whole save the next ones' large temporaries land in the heap
// between long-lived records, where no trim can give them back (a new price table left a
// 500 MB history's process 16 MB larger for good). A fixed threshold maps them and returns
// them when freed.
void mapLargeBlocks()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        // The trim threshold rose with it and stays where it got to unless set as well.
        ::mallopt(M_MMAP_THRESHOLD, 256 << 10);
        ::mallopt(M_TRIM_THRESHOLD, 512 << 10);
    });
#endif
}

// The journal is read whole through here; the cache file in pieces (ensureLoaded).
// A cache file that is missing, refused (not a regular file, over its limit, unreadable) or read.
enum class CacheRead { missing, refused, read };

CacheRead readCacheFile(const QString& path, QByteArray& bytes)
{
    // Room for the JSON parser's padding behind the content: no copy.
    BoundedFile::Result read = BoundedFile::read(path, BoundedFile::Limit::parseCache, 64);
    if (read.missing())
        return CacheRead::missing;
    if (!read.ok()) {
        FileLog::error(logcat::kCacheV2, QStringLiteral("LOAD refused: %1").arg(read.error));
        return CacheRead::refused;
    }
    bytes = std::move(read.bytes);
    return CacheRead::read;
}

} // namespace

// The last walk, and for each log found the time its record was cached with and the cache's
// path of it (NaN and null: none, or not known to match).
struct SessionParseCacheV2::WalkMemo {
    QString projectsDir;
    FoundLogs found;
    FolderListings folders;
    std::vector<QString> paths;
    std::vector<double> cachedMtimes;
    InOrderLookup lookup; // into `found`

    std::optional<size_t> find(std::string_view name)
    {
        return lookup.find(name, found.entries.size(),
                           [this](size_t i) { return found.name(found.entries[i]); });
    }
};

SessionParseCacheV2::SessionParseCacheV2(PricingService& pricing, Clock* clock)
    : m_pricing(pricing), m_clock(clock), m_projectsDir(Paths::home() + QStringLiteral("/.claude/projects")),
      m_cachePath(Paths::appDataDir() + QStringLiteral("/session-parse-cache-v2.json")),
      m_journalPath(Paths::appDataDir() + QStringLiteral("/session-parse-cache-v2.journal")),
      m_figuresPath(Paths::appDataDir() + QStringLiteral("/session-parse-cache-v2.figures.json")),
      m_ledger(pricing)
{
    Paths::ensurePrivateDir(Paths::appDataDir()); // a failure shows later as failed reads and writes
    m_executor.setMaxThreadCount(1);
}

SessionParseCacheV2::~SessionParseCacheV2()
{
    // A process that ends at once (a second instance) need not wait for a whole load.
    m_ending = true;
    m_executor.waitForDone();
}

void SessionParseCacheV2::ensureLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true; // a missing or broken file is looked at once per process
    BoundedFile::Opened opened = BoundedFile::open(m_cachePath, BoundedFile::Limit::parseCache);
    if (opened.result.missing()) {
        FileLog::info(logcat::kCacheV2, QStringLiteral("LOAD path=%1 status=missing").arg(m_cachePath));
        return;
    }
    if (!opened.result.ok()) {
        FileLog::error(logcat::kCacheV2, QStringLiteral("LOAD refused: %1").arg(opened.result.error));
        return;
    }
    const int fd = opened.fd;
    const ReadAt readAt = [this, fd](char* to, size_t bytes, qint64 offset) -> qint64 {
        if (m_ending)
            return -1;
        for (;;) {
            const ssize_t n = ::pread(fd, to, bytes, off_t(offset));
            if (n >= 0 || errno != EINTR)
                return qint64(n);
        }
    };
    CacheFileRead read = readCacheEnvelope(readAt, opened.size, &m_strings, parallelFor);
    if (m_ending)
        return;
    if (read.status == CacheFileRead::Status::otherVersion) {
        FileLog::info(logcat::kCacheV2, QStringLiteral("LOAD version=%1 != current=%2, discarding")
                                            .arg(read.envelope.version)
                                            .arg(CacheFormatVersion));
        return;
    }
    if (read.status != CacheFileRead::Status::read) {
        FileLog::warn(logcat::kCacheV2,
                      QStringLiteral("LOAD bytes=%1 decode-failed, discarding").arg(opened.size));
        return;
    }
    m_files = std::move(read.envelope.files);
    m_pricingMeta = std::move(read.envelope.pricing);
    m_fileBytes = opened.size;
    m_wholeFile = false;

    // Each journal line is a record as parsed for its own modification time, so a journal
    // that stops early (a write cut short) leaves records that are at worst parsed again.
    QByteArray journal;
    if (readCacheFile(m_journalPath, journal) == CacheRead::read) {
        m_journalBytes = journal.size();
        qsizetype applied = 0;
        qsizetype from = 0;
        JournalDecoder decoder(&m_strings);
        const bool padded = journal.capacity() - journal.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
        while (from < journal.size()) {
            const qsizetype lf = journal.indexOf('\n', from);
            auto line =
                lf < 0
                    ? std::nullopt
                    : decoder.decode(std::string_view(journal.constData() + from, size_t(lf - from)), padded);
            if (!line) {
                FileLog::warn(logcat::kCacheV2,
                              QStringLiteral("LOAD journal stops at byte %1, rewriting").arg(from));
                m_wholeFile = true;
                break;
            }
            if (line->file)
                m_files.insert(line->path, std::move(*line->file));
            else
                m_files.remove(line->path);
            ++applied;
            from = lf + 1;
        }
        FileLog::debug(logcat::kCacheV2,
                       QStringLiteral("LOAD journal bytes=%1 changes=%2").arg(journal.size()).arg(applied));
    }
    FileLog::info(logcat::kCacheV2, QStringLiteral("LOAD bytes=%1 entries=%2 pricing=%3")
                                        .arg(m_fileBytes)
                                        .arg(m_files.size())
                                        .arg(m_pricingMeta.source));
    // The decoding threads' parsers and read buffers are free now, but in those threads'
    // heaps, where the summary's tables (built on this one) cannot reuse them: handed back,
    // they do not stack on the tables' fresh pages. Mapping them on their own instead cost a
    // restart about a fifth more time.
    giveBackMemory();
}

bool SessionParseCacheV2::saveWhole()
{
    qint64 written = 0;
    CacheWrite outcome = CacheWrite::written;
    PrivateFile::WriteError why;
    // Readers never see a partial file. Not durable: a cache lost to a crash is only re-parsed.
    const bool saved = PrivateFile::writeAtomically(
        m_cachePath,
        [&](const PrivateFile::Sink& sink) {
            outcome = writeCacheEnvelope(
                m_clock->now(), m_pricingMeta, m_files,
                [&](std::string_view piece) {
                    written += qint64(piece.size());
                    return sink(piece);
                },
                CacheFormatVersion, parallelFor);
            return outcome == CacheWrite::written;
        },
        &why, {.durable = false});
    if (!saved) {
        FileLog::error(logcat::kCacheV2, outcome == CacheWrite::unencodable
                                             ? QStringLiteral("SAVE failed to encode")
                                             : QStringLiteral("SAVE failed: ") + why.text());
        return false;
    }
    // The whole file now says what the journal said.
    if (QFile::exists(m_journalPath) && !QFile::remove(m_journalPath)) {
        FileLog::error(logcat::kCacheV2,
                       QStringLiteral("SAVE failed: the journal %1 cannot be removed").arg(m_journalPath));
        return false;
    }
    m_fileBytes = written;
    m_journalBytes = 0;
    FileLog::info(logcat::kCacheV2,
                  QStringLiteral("SAVE bytes=%1 entries=%2").arg(written).arg(m_files.size()));
    return true;
}

bool SessionParseCacheV2::appendJournal(const QHash<QString, std::string>& encoded)
{
    std::string lines;
    for (const QString& path : std::as_const(m_changed)) {
        const auto json = encoded.constFind(path);
        lines += encodeJournalLine(path, json == encoded.constEnd() ? nullptr : &*json);
    }
    const int fd = ::open(QFile::encodeName(m_journalPath).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        FileLog::error(logcat::kCacheV2,
                       QStringLiteral("SAVE failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Appended only to a regular file: never into a FIFO or a device someone put there.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        FileLog::error(logcat::kCacheV2,
                       QStringLiteral("SAVE failed: %1 is not a regular file").arg(m_journalPath));
        ::close(fd);
        return false;
    }
    if (const int error = PrivateFile::writeAll(fd, lines)) {
        FileLog::error(logcat::kCacheV2,
                       QStringLiteral("SAVE failed: ") + QString::fromLocal8Bit(std::strerror(error)));
        ::close(fd);
        return false;
    }
    ::close(fd);
    m_journalBytes += qint64(lines.size());
    FileLog::info(logcat::kCacheV2,
                  QStringLiteral("SAVE bytes=%1 entries=%2").arg(lines.size()).arg(m_files.size()));
    FileLog::debug(logcat::kCacheV2, QStringLiteral("SAVE journal bytes=%1").arg(m_journalBytes));
    return true;
}

bool SessionParseCacheV2::save()
{
    // Nothing new: rewriting megabytes every refresh only wears the disk.
    if (!m_wholeFile && m_changed.isEmpty() && QFile::exists(m_cachePath)) {
        FileLog::debug(logcat::kCacheV2,
                       QStringLiteral("SAVE skipped=unchanged entries=%1").arg(m_files.size()));
        return false;
    }
    if (!m_wholeFile && QFile::exists(m_cachePath)) {
        QHash<QString, std::string> encoded;
        qint64 size = 0;
        for (const QString& path : std::as_const(m_changed)) {
            const auto file = m_files.constFind(path);
            if (file == m_files.constEnd())
                continue;
            auto json = encodeCachedFile(*file);
            if (!json) {
                FileLog::error(logcat::kCacheV2, QStringLiteral("SAVE failed to encode"));
                return false;
            }
            size += qint64(json->size());
            encoded.insert(path, std::move(*json));
        }
        // The journal is compacted into the whole file once it is a good part of it.
        if (m_journalBytes + size <= std::max(JournalFloorBytes, m_fileBytes / 2)) {
            if (appendJournal(encoded))
                m_changed.clear();
            else
                m_wholeFile = true;
            return false;
        }
    }
    if (saveWhole()) {
        m_changed.clear();
        m_wholeFile = false;
    }
    return true;
}

PricingMeta SessionParseCacheV2::stampFor(const PricingSource& source)
{
    PricingMeta meta;
    if (source.kind == PricingSource::Kind::fresh) {
        meta.source = QStringLiteral("fresh:") + cacheDateText(source.fetchedAt);
        // The file keeps whole seconds: with the milliseconds, a loaded stamp would never
        // equal the table's and every start would rewrite the whole cache.
        const qint64 ms = source.fetchedAt.toMSecsSinceEpoch();
        meta.fetchedAt = QDateTime::fromMSecsSinceEpoch(ms - ((ms % 1000) + 1000) % 1000, Qt::UTC);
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

SessionParseCacheV2::ScanResult
SessionParseCacheV2::scanAndParse(const QString& projectsDir, const QHash<QString, double>& cachedMtimes,
                                  size_t maxLineBytes, const QHash<QString, std::shared_ptr<LogTail>>& tails,
                                  double keepTailsSince, StringPool* strings)
{
    const auto lookup = [&cachedMtimes](const QString& path, QString* key) -> const double* {
        const auto it = cachedMtimes.constFind(path);
        if (it == cachedMtimes.constEnd())
            return nullptr;
        *key = it.key();
        return &*it;
    };
    return scanAndParse(projectsDir, lookup, maxLineBytes, tails, keepTailsSince, strings);
}

SessionParseCacheV2::ScanResult
SessionParseCacheV2::scanAndParse(const QString& projectsDir, const CachedMtime& cachedMtime,
                                  size_t maxLineBytes, const QHash<QString, std::shared_ptr<LogTail>>& tails,
                                  double keepTailsSince, StringPool* strings, WalkMemo* memo)
{
    ScanResult result;
    if (memo && memo->projectsDir != projectsDir)
        *memo = WalkMemo{};
    FoundLogs found;
    FolderListings folders;
    if (!findLogs(projectsDir, memo ? &memo->folders : nullptr, found, folders)) {
        FileLog::warn(logcat::kCacheV2, QStringLiteral("scan: cannot enumerate ") + projectsDir);
        if (memo)
            *memo = WalkMemo{}; // whatever was cached is evicted now
        return result;
    }
    std::vector<QString> paths(found.entries.size());
    std::vector<double> cachedMtimes(found.entries.size(), std::numeric_limits<double>::quiet_NaN());

    struct Job {
        QString path;
        QString relative;
        double mtime;
        qint64 size;
        LogTail* from;
        std::optional<ParsedLog> parsed;
        qint64 millis = 0;
        qint64 skippedLines = 0;
        QString failure; // the parse threw
        QString skipped; // the file gave no record
    };
    std::vector<Job> jobs;
    result.seenPaths.reserve(qsizetype(found.entries.size()));
    if (memo)
        memo->lookup.restart();
    for (size_t i = 0; i < found.entries.size(); ++i) {
        const FoundLogs::Entry& log = found.entries[i];
        const std::string_view name = found.name(log);
        if (memo) {
            // NaN never compares equal: a log not known to match is looked up below.
            if (const auto known = memo->find(name); known && memo->cachedMtimes[*known] == log.mtime) {
                // Names are unique in a walk: each remembered one matches once.
                paths[i] = std::move(memo->paths[*known]);
                cachedMtimes[i] = log.mtime;
                result.seenPaths.append(paths[i]);
                ++result.hitCount;
                continue;
            }
        }
        const QString relative = QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
        const QString path = projectsDir + QLatin1Char('/') + relative;
        // Bytes that are no UTF-8 decode to the replacement character, so two such names can
        // come out the same.
        const bool ambiguous = relative.contains(QChar::ReplacementCharacter);
        if (ambiguous)
            result.ambiguousNames = true;
        result.seenPaths.append(path);
        QString key;
        const double* cached = cachedMtime(path, &key);
        if (cached && *cached == log.mtime) {
            ++result.hitCount;
            // Another name that decodes alike may store its own record under the path. The
            // memo keeps the cache's own copy of the path.
            if (!ambiguous) {
                cachedMtimes[i] = log.mtime;
                paths[i] = std::move(key);
            }
            continue;
        }
        ++(cached ? result.changedCount : result.newCount);
        const auto tail = tails.constFind(path);
        jobs.push_back({path,
                        relative,
                        log.mtime,
                        log.size,
                        tail == tails.constEnd() ? nullptr : tail->get(),
                        std::nullopt,
                        0,
                        0,
                        {},
                        {}});
    }
    if (memo) {
        memo->projectsDir = projectsDir;
        memo->lookup = {};
        memo->found = std::move(found);
        memo->paths = std::move(paths);
        memo->cachedMtimes = std::move(cachedMtimes);
        memo->folders = std::move(folders);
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
            job.parsed = parseLog(job.path, job.relative, job.mtime, job.from, job.mtime >= keepTailsSince,
                                  &job.skippedLines, maxLineBytes, strings, &job.skipped);
        } catch (const std::exception& e) {
            job.parsed.reset();
            job.failure = QString::fromLocal8Bit(e.what());
        }
        job.millis = elapsedMs(start);
    });
    // A cycle's one or two grown logs reuse the scratch as it is; a larger scan gives it back.
    if (qint64(jobs.size()) > ScratchKeptUpTo)
        releaseParseScratch();

    for (Job& job : jobs) {
        result.parseMillis += job.millis;
        result.skippedLines += job.skippedLines;
        if (job.skippedLines > 0)
            FileLog::warn(logcat::kCacheV2, QStringLiteral("parse: skipped %1 over-long line(s) in %2")
                                                .arg(job.skippedLines)
                                                .arg(job.relative));
        if (!job.failure.isEmpty())
            FileLog::error(logcat::kCacheV2,
                           QStringLiteral("parse: failed %1: %2").arg(job.relative, job.failure));
        else if (!job.parsed)
            FileLog::warn(logcat::kCacheV2,
                          QStringLiteral("parse: skipped %1: %2").arg(job.path, job.skipped));
        if (job.parsed) {
            result.resumedCount += job.parsed->resumed ? 1 : 0;
            result.parsedFiles.insert(job.path, std::move(job.parsed->file));
            result.tails.insert(job.path, std::move(job.parsed->tail));
        }
    }
    return result;
}

void SessionParseCacheV2::store(const QString& path, std::optional<CachedFileV2> file)
{
    std::optional<CachedFileV2> before;
    if (const auto it = m_files.find(path); it != m_files.end()) {
        before = std::move(*it);
        m_files.erase(it);
    }
    const CachedFileV2* after = file ? &*m_files.insert(path, std::move(*file)) : nullptr;
    if (m_ledgerValid && !m_ledger.replace(path, before ? &*before : nullptr, after, m_files))
        m_ledgerValid = false;
    m_changed.insert(path);
    m_summary.reset();
    m_activity.reset();
    m_keptLogs.clear();
}

void SessionParseCacheV2::refreshStretch(const PricingSource& source)
{
    const PricingMeta stamp = stampFor(source);
    if (stamp != m_pricingMeta) {
        m_pricingMeta = stamp;
        m_wholeFile = true; // the stamp lives in the whole file
    }
    m_pricing.refreshInBackground();
    const auto start = Stopwatch::now();

    // Looked up in the records themselves: no table of every path built per refresh.
    const auto cachedMtime = [this](const QString& path, QString* key) -> const double* {
        const auto it = m_files.constFind(path);
        if (it == m_files.constEnd())
            return nullptr;
        *key = it.key();
        return &it->mtimeUnix;
    };
    const qsizetype cachedBefore = m_files.size();

    // Only logs written lately are likely to grow again; the others keep no parser state.
    const double keepTailsSince = double(m_clock->now().toSecsSinceEpoch()) - TailKeepSeconds;
    // The first one starts from the logs the start listed, if it did.
    if (!m_walkMemo)
        m_walkMemo = m_startWalk ? std::move(m_startWalk) : std::make_unique<WalkMemo>();
    m_startWalk.reset();
    ScanResult scan = scanAndParse(m_projectsDir, cachedMtime, DefaultMaxLineBytes, m_tails, keepTailsSince,
                                   &m_strings, m_walkMemo.get());
    // Not before: the scan's own large blocks are many and short-lived, cheaper from the heap.
    mapLargeBlocks();
    const bool stored = !scan.parsedFiles.isEmpty();
    for (auto it = scan.parsedFiles.begin(); it != scan.parsedFiles.end(); ++it) {
        store(it.key(), std::move(it.value()));
        if (const auto tail = scan.tails.value(it.key()))
            m_tails.insert(it.key(), tail);
        else
            m_tails.remove(it.key());
    }
    scan.parsedFiles.clear();

    qint64 evicted = 0;
    QStringList gone;
    qsizetype scanned = scan.seenPaths.size();
    // The walk gives every path once, so when as many of them were cached as the cache held,
    // none of its records is gone.
    if (scan.ambiguousNames || scan.hitCount + scan.changedCount != cachedBefore) {
        const QSet<QString> seen(scan.seenPaths.cbegin(), scan.seenPaths.cend());
        scanned = seen.size();
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            if (!seen.contains(it.key()))
                gone.append(it.key());
        }
    }
    for (const QString& path : std::as_const(gone)) {
        FileLog::debug(logcat::kCacheV2, QStringLiteral("EVICT %1 reason=file-deleted").arg(path));
        store(path, std::nullopt);
        m_tails.remove(path);
        ++evicted;
    }
    // Tails of logs that stopped changing long ago go too.
    for (auto it = m_tails.begin(); it != m_tails.end();) {
        const auto file = m_files.constFind(it.key());
        if (file == m_files.constEnd() || file->mtimeUnix < keepTailsSince)
            it = m_tails.erase(it);
        else
            ++it;
    }

    FileLog::info(logcat::kCacheV2,
                  QStringLiteral("refresh: scanned=%1 hit=%2 miss=%3 (new=%4, mtime=%5) evicted=%6 "
                                 "parse_total=%7ms total=%8ms pricing=%9")
                      .arg(scanned)
                      .arg(scan.hitCount)
                      .arg(scan.newCount + scan.changedCount)
                      .arg(scan.newCount)
                      .arg(scan.changedCount)
                      .arg(evicted)
                      .arg(scan.parseMillis)
                      .arg(elapsedMs(start))
                      .arg(m_pricingMeta.source));
    if (scan.resumedCount > 0)
        FileLog::debug(
            logcat::kCacheV2,
            QStringLiteral("refresh: resumed=%1 (parsed from their old end)").arg(scan.resumedCount));
    // A log that cannot be parsed (not UTF-8, say) is tried again on every refresh: with
    // nothing stored and the scratch kept, there is nothing to give back for it.
    const bool freed = stored || evicted > 0 || scan.newCount + scan.changedCount > ScratchKeptUpTo;
    scan = {};
    // A whole save encodes every record on the pool's threads: its buffers are as large as
    // the file, and freed they would stay with the process.
    const bool whole = save();
    if (freed || whole)
        giveBackMemory();
}

void SessionParseCacheV2::startLoading()
{
    m_kept.reportStarted();
    m_keptStarted = true;
    m_executor.start([this, kept = m_kept, now = m_clock->now()]() mutable {
        m_pricing.ensureLoaded();
        // First, so a restart shows them before the cache itself is read; then the cache
        // waits for continueLoading(), as its read on every core slows the start that shows them.
        std::optional<Figures> figures = stopping() ? std::nullopt : readKeptFigures(now);
        const bool shown = figures.has_value();
        kept.reportResult(std::move(figures));
        kept.reportFinished();
        if (!shown)
            loadAndSum();
    });
}

void SessionParseCacheV2::continueLoading()
{
    m_executor.start([this] { loadAndSum(); });
}

void SessionParseCacheV2::loadAndSum()
{
    if (stopping())
        return;
    ensureLoaded();
    // Without saved records the first refresh parses every log: its costs are summed once
    // after it rather than log by log.
    if (!m_files.isEmpty() && !stopping())
        ensureLedger();
}

bool SessionParseCacheV2::stopping() const
{
    return m_ending || m_executor.stopAsked();
}

void SessionParseCacheV2::ensureLedger()
{
    const quint64 prices = m_pricing.tableGeneration();
    if (m_ledgerValid && prices == m_ledgerPrices)
        return;
    m_ledger.rebuild(m_files);
    m_ledgerValid = true;
    m_ledgerPrices = prices;
    m_summary.reset();
    giveBackMemory(); // the rebuild's look-up tables over every entry
}

QCoro::Task<> SessionParseCacheV2::refreshFromFilesystem()
{
    QFuture<void> load = QtConcurrent::run(m_executor.pool(), [this] { ensureLoaded(); });
    co_await load;
    PricingService* pricing = &m_pricing;
    QFuture<PricingSource> price = QtConcurrent::run(m_executor.pool(), [pricing] {
        pricing->ensureLoaded();
        pricing->reloadIfFreshChanged();
        return pricing->currentSource();
    });
    const PricingSource source = co_await price;
    QFuture<void> stretch = QtConcurrent::run(m_executor.pool(), [this, source] { refreshStretch(source); });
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

const CostSummary& SessionParseCacheV2::summaryFor(const QString& today)
{
    // The sums follow each parsed or evicted log; a new price table prices them all anew.
    ensureLedger();
    if (!m_summary || m_summaryDay != today) {
        m_summary = m_ledger.summary(today);
        m_summaryDay = today;
    }
    FileLog::info(logcat::kCacheV2, QStringLiteral("costSummary: %1 days, today=$%2")
                                        .arg(m_summary->dailyCosts.size())
                                        .arg(QString::asprintf("%.2f", m_summary->todayCost)));
    return *m_summary;
}

const ActivityStats& SessionParseCacheV2::activityFor(const QString& today)
{
    if (!m_activity || m_activityDay != today) {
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
        m_activity = std::move(stats);
        m_activityDay = today;
    }
    FileLog::info(logcat::kCacheV2, QStringLiteral("activityStatsToday: turns=%1 active=%2m lines=%3")
                                        .arg(m_activity->conversationTurns)
                                        .arg(m_activity->activeCodingMinutes)
                                        .arg(m_activity->linesWritten));
    return *m_activity;
}

QCoro::Task<CostSummary> SessionParseCacheV2::costSummary()
{
    PricingService* pricing = &m_pricing;
    QFuture<void> load = QtConcurrent::run(m_executor.pool(), [pricing] { pricing->ensureLoaded(); });
    co_await load;
    QFuture<CostSummary> summary = QtConcurrent::run(
        m_executor.pool(), [this, now = m_clock->now()] { return summaryFor(localDateString(now)); });
    co_return co_await summary;
}

QCoro::Task<ActivityStats> SessionParseCacheV2::activityStatsToday()
{
    QFuture<ActivityStats> stats = QtConcurrent::run(m_executor.pool(), [this, now = m_clock->now()] {
        const QString today = localDateString(now);
        ActivityStats activity = activityFor(today);
        keepFigures(today);
        return activity;
    });
    co_return co_await stats;
}

QFuture<std::optional<SessionParseCacheV2::Figures>> SessionParseCacheV2::keptFigures()
{
    if (!m_keptStarted)
        return QtFuture::makeReadyFuture(std::optional<Figures>());
    return m_kept.future();
}

std::optional<SessionParseCacheV2::Figures> SessionParseCacheV2::readKeptFigures(const QDateTime& now)
{
    const BoundedFile::Result read = BoundedFile::read(m_figuresPath, BoundedFile::Limit::config);
    if (!read.ok())
        return std::nullopt;
    std::optional<keptfigures::Figures> kept = keptfigures::decode(read.bytes);
    if (!kept)
        return std::nullopt;
    const std::optional<QByteArray> files = keptfigures::filesOnDisk(m_cachePath, m_journalPath);
    const keptfigures::Basis basis{files.value_or(QByteArray()), stampFor(m_pricing.currentSource()).source,
                                   localDateString(now), QTimeZone::systemTimeZoneId(), kept->basis.logs};
    if (!files || kept->basis != basis)
        return std::nullopt;
    // Last, as it lists every log: figures of logs that changed while the app was not running
    // are a guess; the first cycle's parse gives the real ones.
    const WalkMemo* logs = logsAtStart();
    if (!logs || logsOnDisk(logs->found) != kept->basis.logs) {
        FileLog::info(logcat::kCacheV2, QStringLiteral("figures kept: not shown, the logs changed since"));
        return std::nullopt;
    }
    m_keptText = read.bytes;
    return Figures{std::move(kept->cost), std::move(kept->activity)};
}

SessionParseCacheV2::WalkMemo* SessionParseCacheV2::logsAtStart()
{
    if (!m_startWalk) {
        auto logs = std::make_unique<WalkMemo>();
        if (!findLogs(m_projectsDir, nullptr, logs->found, logs->folders))
            return nullptr;
        logs->projectsDir = m_projectsDir;
        logs->paths.resize(logs->found.entries.size());
        logs->cachedMtimes.assign(logs->found.entries.size(), std::numeric_limits<double>::quiet_NaN());
        m_startWalk = std::move(logs);
    }
    return m_startWalk.get();
}

bool SessionParseCacheV2::recordsMatchLogsAtStart()
{
    WalkMemo* logs = logsAtStart();
    if (!logs)
        return false;
    const FoundLogs& found = logs->found;
    if (qsizetype(found.entries.size()) != m_files.size())
        return false;
    // As the refresh looks them up; each log found has a record of its time, and as many logs
    // as records leave no record without its log.
    for (size_t i = 0; i < found.entries.size(); ++i) {
        const FoundLogs::Entry& log = found.entries[i];
        const std::string_view name = found.name(log);
        const QString relative = QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())));
        if (relative.contains(QChar::ReplacementCharacter))
            return false; // two such names may decode alike
        const auto it = m_files.constFind(m_projectsDir + QLatin1Char('/') + relative);
        if (it == m_files.constEnd() || it->mtimeUnix != log.mtime)
            return false;
        // The refresh that starts from this walk finds it matched.
        logs->paths[i] = it.key();
        logs->cachedMtimes[i] = log.mtime;
    }
    return true;
}

void SessionParseCacheV2::keepFigures(const QString& today)
{
    // Only figures of what the files hold: unsaved records, or sums of another day or of an
    // older price table, would show as the files' at the next start. No records, no figures,
    // as a cache that holds none gives none.
    if (!m_summary || m_summaryDay != today || !m_activity || m_activityDay != today || m_wholeFile ||
        !m_changed.isEmpty() || !m_ledgerValid || m_ledgerPrices != m_pricing.tableGeneration() ||
        m_files.isEmpty() || !m_walkMemo)
        return;
    const std::optional<QByteArray> files = keptfigures::filesOnDisk(m_cachePath, m_journalPath);
    if (!files)
        return;
    // The logs as a refresh found them since a record last changed: the records are theirs.
    // Digested again only after the next change.
    if (m_keptLogs.isEmpty())
        m_keptLogs = logsOnDisk(m_walkMemo->found);
    const QByteArray text = keptfigures::encode({{*files, stampFor(m_pricing.currentSource()).source, today,
                                                  QTimeZone::systemTimeZoneId(), m_keptLogs},
                                                 *m_summary,
                                                 *m_activity});
    // An unchanged cycle writes nothing.
    if (text == m_keptText)
        return;
    PrivateFile::WriteError error;
    if (PrivateFile::writeAtomically(m_figuresPath, text, &error))
        m_keptText = text;
    else
        FileLog::warn(logcat::kCacheV2, QStringLiteral("figures not kept: ") + error.text());
}

QFuture<std::optional<SessionParseCacheV2::Figures>> SessionParseCacheV2::savedFigures()
{
    // Each step looks for a quit first: it would show them to no one.
    return QtConcurrent::run(m_executor.pool(), [this, now = m_clock->now()]() -> std::optional<Figures> {
        if (stopping())
            return std::nullopt;
        ensureLoaded();
        // Before the first refresh the records may be older than the logs: then nothing, as at
        // a first start, rather than figures the refresh will correct.
        if (stopping() || m_files.isEmpty() || (!m_walkMemo && !recordsMatchLogsAtStart()))
            return std::nullopt;
        m_pricing.ensureLoaded();
        if (stopping())
            return std::nullopt;
        const QString today = localDateString(now);
        const CostSummary& cost = summaryFor(today);
        if (stopping())
            return std::nullopt;
        return Figures{cost, activityFor(today)};
    });
}

} // namespace vondrel
