#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vondrel {

// Looks texts up by view, without building a key first.
struct TextViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

inline QString toQString(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// One shared QString per distinct text, so records that repeat a day, a model or a tool name
// hold one copy of it between them. Safe to use from several threads.
class StringPool {
public:
    QString get(std::string_view utf8);
    QString get(const QString& text);
    // The same for counts by name (an entry's tool calls): a few distinct maps stand for
    // many entries.
    QMap<QString, qint64> get(const QMap<QString, qint64>& counts);

private:
    std::shared_mutex m_lock;
    std::unordered_map<std::string, QString, TextViewHash, std::equal_to<>> m_byUtf8;
    QSet<QString> m_texts;
    std::unordered_map<std::string, QMap<QString, qint64>, TextViewHash, std::equal_to<>> m_counts;
};

// One log file's activity on one local day.
struct ActivityDayContributionV2 {
    qint64 turns = 0;
    qint64 activeMinutes = 0;
    QMap<QString, qint64> toolCounts;
    qint64 linesWritten = 0;
    QMap<QString, qint64> modelCounts; // model family name -> requests

    bool operator==(const ActivityDayContributionV2&) const = default;
};

// One assistant message's token usage.
struct CachedEntryV2 {
    // Message id + ":" + request id, as the log's UTF-8: one per entry, so its bytes are half
    // what the same text takes as UTF-16.
    std::optional<QByteArray> hash;
    QString date; // local day, "yyyy-MM-dd"
    qint64 hour = 0;
    QString model;
    std::optional<QString> speed;
    qint64 input = 0;
    qint64 output = 0;
    qint64 cw = 0;   // cache writes of both durations
    qint64 cw1h = 0; // the 1-hour part, as logged (may exceed cw)
    qint64 cr = 0;
    std::optional<double> costUSDRow;
    QMap<QString, qint64> tools;
    qint64 linesWritten = 0;

    bool operator==(const CachedEntryV2&) const = default;
};

} // namespace vondrel

// Nothing in an entry points into the entry itself: a list of them grows by moving its memory.
Q_DECLARE_TYPEINFO(vondrel::CachedEntryV2, Q_RELOCATABLE_TYPE);

namespace vondrel {

inline constexpr double NoTimestampUnix = std::numeric_limits<double>::max();

// The parse result of one log file.
struct CachedFileV2 {
    double mtimeUnix = 0;
    double earliestTimestampUnix = NoTimestampUnix;
    QString project;
    std::optional<QString> sessionId;
    bool isSidechain = false;
    QList<CachedEntryV2> entries;
    QMap<QString, ActivityDayContributionV2> activityByDate;

    bool operator==(const CachedFileV2&) const = default;
};

// Which price table was current at the last refresh.
struct PricingMeta {
    QString source = QStringLiteral("unknown");
    std::optional<QDateTime> fetchedAt;

    bool operator==(const PricingMeta&) const = default;
};

// The file is a header line ({"version", "lastUpdated", "pricing", "records": how many follow})
// and then a line per log, {"path", "file"} as in the journal, so a load decodes it in pieces,
// each on its own thread and with a tape the size of one record. Version 3 was one document.
inline constexpr qint64 CacheFormatVersion = 4;

struct CacheEnvelopeV2 {
    qint64 version = CacheFormatVersion;
    QDateTime lastUpdated;
    PricingMeta pricing;
    QHash<QString, CachedFileV2> files; // absolute log path -> record

    bool operator==(const CacheEnvelopeV2&) const = default;
};

// Runs fn(0) .. fn(count - 1), in parallel where it can, and returns when all have.
using ParallelFor = std::function<void(size_t count, const std::function<void(size_t)>& fn)>;

// One file record as compact JSON; nothing when it holds a non-finite number, which JSON
// cannot hold.
std::optional<std::string> encodeCachedFile(const CachedFileV2& file);

enum class CacheWrite { written, unencodable, refused };
// The whole file, handed to `sink` in pieces of about a megabyte: a save of a large history
// never holds the file, let alone twice. With `parallel`, the pieces are encoded a few at a
// time side by side and handed out in order. Stops at the first record holding a non-finite
// number (unencodable) or piece the sink refuses (refused).
CacheWrite writeCacheEnvelope(const QDateTime& lastUpdated, const PricingMeta& pricing,
                              const QHash<QString, CachedFileV2>& files,
                              const std::function<bool(std::string_view)>& sink,
                              qint64 version = CacheFormatVersion, const ParallelFor& parallel = {});

struct CacheFileRead {
    enum class Status {
        read,
        malformed,    // not the layout, or a record that is not whole (cut short, torn)
        otherVersion, // `envelope.version` says which; nothing else was read
        unreadable,
    };
    Status status = Status::malformed;
    CacheEnvelopeV2 envelope;
};
// Reads `size` bytes through `readAt` (pread-like: bytes read, 0 at the end, negative on an
// error). The records are decoded in pieces of about `pieceBytes` on `parallel`, each thread
// with one small parser; the file is never held whole. Lines longer than `longLineBytes` are
// decoded after the pieces, on the calling thread, one at a time. Strict: a missing or
// mistyped required key anywhere, a line cut short or a record count other than the header's
// fails it all. Texts that repeat go through `pool` when one is given.
using ReadAt = std::function<qint64(char* to, size_t bytes, qint64 offset)>;
inline constexpr size_t LongCacheLine = size_t(4) << 20;
CacheFileRead readCacheEnvelope(const ReadAt& readAt, qint64 size, StringPool* pool = nullptr,
                                const ParallelFor& parallel = {}, size_t pieceBytes = size_t(256) << 10,
                                size_t longLineBytes = LongCacheLine);
// The same over bytes in memory: nothing when malformed; an other version's envelope holds
// its version only.
std::optional<CacheEnvelopeV2> decodeCacheEnvelope(const QByteArray& data, StringPool* pool = nullptr);

// The cache's journal, a line per change since the whole file was last written: a record
// stored under a path, or (no file) the path's record dropped.
struct CacheJournalLine {
    QString path;
    std::optional<CachedFileV2> file;
};
std::string encodeJournalLine(const QString& path, const std::string* encodedFile);
std::optional<CacheJournalLine> decodeJournalLine(std::string_view line, StringPool* pool = nullptr);

// decodeJournalLine for a journal read line by line: one JSON parser for all its lines.
class JournalDecoder {
public:
    explicit JournalDecoder(StringPool* pool = nullptr);
    ~JournalDecoder();
    JournalDecoder(const JournalDecoder&) = delete;
    JournalDecoder& operator=(const JournalDecoder&) = delete;
    // `padded`: the parser's padding is readable behind `line` (the rest of the journal
    // buffer counts), so the line is parsed where it lies.
    std::optional<CacheJournalLine> decode(std::string_view line, bool padded);

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser; // and the texts it met
};

// "2025-01-31T08:00:00Z": UTC, whole seconds; the only date form the cache file reads.
QString cacheDateText(const QDateTime& date);
std::optional<QDateTime> parseCacheDate(QStringView text);

} // namespace vondrel
