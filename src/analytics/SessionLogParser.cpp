#include "analytics/SessionLogParser.h"

#include "analytics/SessionLineParser.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <simdjson.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel {

using logparse::FileParser;

namespace {

// A piece is still in the core's cache when the parser reads it, and each thread's buffer
// pages in a quarter of what a megabyte did.
constexpr size_t ReadChunk = 256 << 10;
constexpr size_t KeepCapacity = 4 << 20; // buffers grown beyond this for one huge line are dropped

// Scratch of one parse: the read buffer and the JSON parser, reused by the next file.
struct Scratch {
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0; // usable bytes; the allocation has SIMDJSON_PADDING more
    simdjson::dom::parser json;

    // Grows to at least `needed`, doubling, but never past `cap` (which is at least `needed`).
    void reserve(size_t needed, size_t cap)
    {
        if (needed <= capacity)
            return;
        const size_t next = std::min(std::max<size_t>(capacity ? capacity * 2 : ReadChunk, needed), cap);
        // Not zeroed: fresh pages cost enough, and only what was read is looked at.
        auto grown = std::make_unique_for_overwrite<char[]>(next + simdjson::SIMDJSON_PADDING);
        if (buffer)
            std::memcpy(grown.get(), buffer.get(), capacity);
        buffer = std::move(grown);
        capacity = next;
    }
    void trim()
    {
        if (capacity > KeepCapacity) {
            buffer.reset();
            capacity = 0;
        }
        if (json.capacity() > KeepCapacity)
            json = simdjson::dom::parser();
    }
};

// Kept from file to file while a scan runs, one per thread at work; releaseParseScratch()
// frees them once it ends.
std::mutex spareLock;
std::vector<std::unique_ptr<Scratch>> spareScratch;

class BorrowedScratch {
public:
    BorrowedScratch()
    {
        {
            const std::lock_guard guard(spareLock);
            if (!spareScratch.empty()) {
                m_scratch = std::move(spareScratch.back());
                spareScratch.pop_back();
            }
        }
        if (!m_scratch)
            m_scratch = std::make_unique<Scratch>();
    }
    ~BorrowedScratch()
    {
        m_scratch->trim();
        const std::lock_guard guard(spareLock);
        try {
            spareScratch.push_back(std::move(m_scratch));
        } catch (const std::bad_alloc&) {
            // dropped instead of kept
        }
    }
    BorrowedScratch(const BorrowedScratch&) = delete;
    BorrowedScratch& operator=(const BorrowedScratch&) = delete;
    Scratch& get() { return *m_scratch; }

private:
    std::unique_ptr<Scratch> m_scratch;
};

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Hands every complete line of [begin, end) to the parser; `end` is just past a LF. False
// when a line is not valid UTF-8 (a LF never falls inside a UTF-8 sequence, so checking line
// by line is checking the whole).
bool splitLines(FileParser& parser, const char* begin, const char* end, size_t maxLine, qint64& skipped)
{
    const char* p = begin;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = lf ? lf : end;
        const char* lineEnd = (stop > p && stop[-1] == '\r') ? stop - 1 : stop;
        const size_t size = size_t(lineEnd - p);
        if (size > maxLine) {
            ++skipped;
            if (!simdjson::validate_utf8(p, size))
                return false;
        } else if (!parser.line(p, size)) {
            return false;
        }
        p = stop + 1;
    }
    return true;
}

} // namespace

struct LogTail {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;      // the file's size when it was parsed
    qint64 lineStart = 0; // just past its last LF: where the parse resumes
    qint64 hashFrom = 0;  // the hash covers [hashFrom, size)
    QByteArray endHash;
    QByteArray timeZone; // days and hours were cut in this zone
    size_t maxLine = 0;
    bool spent = false; // its parser was taken by a parse that resumed from it
    FileParser parser;  // the state after the line ending at lineStart
};

namespace {

constexpr qint64 TailHashSpan = 64 << 10;

// The bytes just before the old end: an in-place rewrite that kept or grew the size shows here.
std::optional<QByteArray> hashRange(int fd, qint64 from, qint64 to)
{
    QByteArray bytes(qsizetype(to - from), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(from + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

bool canResume(const LogTail& tail, int fd, const struct stat& st, size_t maxLine)
{
    if (tail.spent || tail.device != st.st_dev || tail.inode != st.st_ino ||
        qint64(st.st_size) <= tail.size || tail.maxLine != maxLine ||
        tail.timeZone != QTimeZone::systemTimeZoneId())
        return false;
    const auto hash = hashRange(fd, tail.hashFrom, tail.size);
    return hash && *hash == tail.endHash;
}

struct ReadEnd {
    bool ok = true;
    int error = 0;         // the read error that stopped it; 0 with `ok` false: not UTF-8
    bool skipping = false; // ended inside an over-long line
    qint64 lineStart = 0;  // file offset of the bytes left in the buffer
    size_t used = 0;       // bytes of an unterminated last line, still in the buffer
};

// Feeds every LF-terminated line from `offset` on to the parser; what follows the last LF is
// left in the scratch buffer for the caller.
ReadEnd readLines(int fd, qint64 offset, FileParser& parser, Scratch& s, size_t maxLine, qint64& skipped)
{
    ReadEnd end;
    const size_t cap = maxLine + ReadChunk;
    s.reserve(std::min(ReadChunk, cap), cap);
    if (offset > 0 && ::lseek(fd, off_t(offset), SEEK_SET) != off_t(offset)) {
        end.ok = false;
        end.error = errno ? errno : EIO;
        return end;
    }
    qint64 bufferStart = offset; // file offset of the buffer's first byte
    size_t used = 0;
    bool skipping = false; // inside a line already counted as too long: drop up to its LF
    for (;;) {
        if (s.capacity - used < ReadChunk / 4 && s.capacity < cap)
            s.reserve(s.capacity * 2, cap);
        const ssize_t n = ::read(fd, s.buffer.get() + used, s.capacity - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            end.ok = false;
            end.error = errno;
            return end;
        }
        if (n == 0)
            break;
        char* base = s.buffer.get();
        const size_t fresh = used; // bytes before `fresh` hold no LF
        used += size_t(n);
        size_t start = 0;
        if (skipping) {
            const void* lf = std::memchr(base + fresh, '\n', size_t(n));
            if (!lf) {
                bufferStart += qint64(used);
                used = 0;
                continue;
            }
            start = size_t(static_cast<const char*>(lf) - base) + 1;
            skipping = false;
        }
        const size_t from = std::max(start, fresh);
        const void* lastLf = from < used ? memrchr(base + from, '\n', used - from) : nullptr;
        if (lastLf) {
            const size_t complete = size_t(static_cast<const char*>(lastLf) - base) + 1;
            if (!splitLines(parser, base + start, base + complete, maxLine, skipped)) {
                end.ok = false;
                return end;
            }
            start = complete;
        }
        if (start > 0) {
            std::memmove(base, base + start, used - start);
            used -= start;
            bufferStart += qint64(start);
        }
        if (used > maxLine) {
            ++skipped;
            skipping = true;
            bufferStart += qint64(used);
            used = 0;
        }
    }
    end.skipping = skipping;
    end.lineStart = bufferStart;
    end.used = used;
    return end;
}

} // namespace

std::optional<ParsedLog> parseLog(const QString& path, const QString& relativePath, double mtime,
                                  LogTail* from, bool keepTail, qint64* skippedLines, size_t maxLineBytes,
                                  StringPool* strings, QString* failure)
{
    const auto failed = [failure](QString why) -> std::optional<ParsedLog> {
        if (failure)
            *failure = std::move(why);
        return std::nullopt;
    };
    const auto systemError = [](int code) {
        return QString::fromLocal8Bit(std::strerror(code));
    };
    // Non-blocking, and only regular files: a FIFO or a device named like a log (or linked
    // from one) must neither stall the scan nor feed it endless bytes.
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return failed(QStringLiteral("cannot be opened: ") + systemError(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failed(QStringLiteral("cannot be read: ") + systemError(errno));
    if (!S_ISREG(st.st_mode))
        return failed(QStringLiteral("is not a regular file"));

    // The partial line kept between reads is at most maxLine bytes; room for one more read.
    const size_t maxLine = std::clamp<size_t>(maxLineBytes, 1, size_t(1) << 40);
    BorrowedScratch borrowed;
    Scratch& s = borrowed.get();
    const bool resumed = from && canResume(*from, fd.get(), st, maxLine);
    FileParser parser;
    if (resumed) {
        parser = std::move(from->parser);
        parser.expand();
        from->spent = true;
    }
    parser.use(s.json, strings);
    parser.expectBytes(qint64(st.st_size) - (resumed ? from->lineStart : 0));
    qint64 skipped = 0;
    const ReadEnd end = readLines(fd.get(), resumed ? from->lineStart : 0, parser, s, maxLine, skipped);

    std::shared_ptr<LogTail> tail;
    if (end.ok && keepTail && !end.skipping) {
        const qint64 size = end.lineStart + qint64(end.used);
        const qint64 hashFrom = std::max<qint64>(0, size - TailHashSpan);
        if (auto hash = hashRange(fd.get(), hashFrom, size)) {
            tail = std::make_shared<LogTail>(LogTail{st.st_dev, st.st_ino, size, end.lineStart, hashFrom,
                                                     std::move(*hash), QTimeZone::systemTimeZoneId(), maxLine,
                                                     false, FileParser()});
        }
    }
    bool ok = end.ok;
    // The tail holds the state after the last complete line: a partial one is read by a copy.
    FileParser* last = &parser;
    std::optional<FileParser> partial;
    if (ok && end.used > 0) {
        if (tail)
            last = &partial.emplace(parser);
        ok = splitLines(*last, s.buffer.get(), s.buffer.get() + end.used, maxLine, skipped);
    }
    if (skippedLines)
        *skippedLines += skipped;
    if (!ok)
        return failed(end.error ? QStringLiteral("cannot be read: ") + systemError(end.error)
                                : QStringLiteral("is not valid UTF-8"));
    CachedFileV2 file = last->finish(relativePath, mtime);
    if (tail) {
        parser.compact();
        tail->parser = std::move(parser);
    }
    return ParsedLog{std::move(file), std::move(tail), resumed};
}

void releaseParseScratch()
{
    std::vector<std::unique_ptr<Scratch>> spare;
    {
        const std::lock_guard guard(spareLock);
        spare.swap(spareScratch);
    }
}

std::optional<CachedFileV2> parseFile(const QString& path, const QString& relativePath, double mtime,
                                      qint64* skippedLines, size_t maxLineBytes)
{
    auto parsed = parseLog(path, relativePath, mtime, nullptr, false, skippedLines, maxLineBytes);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed->file);
}

qint64 calculateActiveMinutes(std::vector<qint64> times)
{
    if (times.empty())
        return 0;
    if (times.size() == 1)
        return 2;
    std::sort(times.begin(), times.end());
    constexpr qint64 GapMs = 600 * 1000;
    constexpr qint64 BlockExtraMs = 120 * 1000;
    qint64 totalMs = 0;
    qint64 start = times.front();
    qint64 last = times.front();
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i] - last > GapMs) {
            totalMs += last - start + BlockExtraMs;
            start = times[i];
        }
        last = times[i];
    }
    totalMs += last - start + BlockExtraMs;
    if (totalMs <= 0)
        return 0;
    return std::max<qint64>(1, totalMs / 60000);
}

QString CostParser::shortModelName(const QString& model)
{
    if (model.contains(QLatin1String("fable")))
        return QStringLiteral("Fable");
    if (model.contains(QLatin1String("opus")))
        return QStringLiteral("Opus");
    if (model.contains(QLatin1String("sonnet")))
        return QStringLiteral("Sonnet");
    if (model.contains(QLatin1String("haiku")))
        return QStringLiteral("Haiku");
    return model;
}

} // namespace vondrel
