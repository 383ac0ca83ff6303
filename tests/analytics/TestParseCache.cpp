/*
 * Tests SessionParseCacheV2's stored state and its refresh. The record format is written in
 * pieces, possibly on several threads, and read back in pieces. Changes go into a journal, and
 * figures are kept beside the cache. Refresh tests write logs under a TempHome, refresh through
 * Services, and compare the cache's summary log line, stripped of timings by lastRefreshCounts,
 * with expected hit, miss and evict counts. savedState rebuilds what a new process would load from
 * the full file plus the journal. Other tests cover file-type filtering, over-long lines, broken
 * cache files, pricing stamps and local dates.
 */
#include "HostileFile.h"
#include "LogFixtures.h"
#include "LoopbackHttpServer.h"
#include "TempHome.h"
#include "VirtualClock.h"
#include "analytics/KeptFigures.h"
#include "analytics/PricingService.h"
#include "analytics/SessionLogParser.h"
#include "analytics/SessionParseCacheV2.h"
#include "core/DateCoding.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Each index on a thread of its own, as the pool would at worst.
const ParallelFor onThreads = [](size_t count, const std::function<void(size_t)>& fn) {
    // One thread is started per index, and all are joined before return, so every fn(i) has
    // finished when the call ends. A count of 0 starts nothing.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i)
        threads.emplace_back(fn, i);
    for (std::thread& t : threads)
        t.join();
};

// Every log line carries this time, so all entries fall on 2025-01-31, the day the VirtualClock
// tests take as today.
const QString T0 = QStringLiteral("2025-01-31T08:00:00.000Z");

// Builds a user line followed by `entries` assistant lines with ids m0, m1, and so on. All share
// request id "r" and the default Usage of 10 in and 20 out, so logWith(3) yields three distinct
// messages.
QByteArray logWith(int entries)
{
    QByteArray bytes = jsonLine(userLine(T0, QStringLiteral("go"))) + '\n';
    for (int i = 0; i < entries; ++i)
        bytes +=
            jsonLine(assistantLine(T0, "claude-sonnet-4-5", QStringLiteral("m%1").arg(i), "r", Usage{})) +
            '\n';
    return bytes;
}

void setMtime(const QString& path, const QDateTime& time)
{
    // setFileTime needs the file open. A failed check returns from this helper and marks the test
    // as failed.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// Builds a record with two equal entries and one activity day. withOptionals adds the session id,
// the earliest timestamp, hash, speed and row cost, and isSidechain is set to its opposite, so
// both flag values get encoded.
CachedFileV2 sampleFile(bool withOptionals)
{
    CachedFileV2 f;
    // A fraction down to microseconds checks that doubles keep all their digits through the file.
    f.mtimeUnix = 1738310400.123456;
    // A space and quotes in the project name force escaping in the JSON record.
    f.project = QStringLiteral("-home-u-proj \"quoted\"");
    f.isSidechain = !withOptionals;
    CachedEntryV2 e;
    e.date = QStringLiteral("2025-01-31");
    e.hour = 23;
    e.model = QStringLiteral("claude-opus-4-1");
    e.input = 1;
    e.output = 2;
    e.cw = 3;
    e.cw1h = 4;
    e.cr = 5;
    e.tools = {{QStringLiteral("Edit"), 2}};
    e.linesWritten = 7;
    if (withOptionals) {
        f.earliestTimestampUnix = 1738310400.25;
        // The session id mixes an accented letter with a character outside the basic plane, which
        // takes a surrogate pair in a QString.
        f.sessionId = QStringLiteral("s-\u00e9\U0001F680");
        e.hash = QByteArrayLiteral("msg:req");
        e.speed = QStringLiteral("fast");
        e.costUSDRow = 0.125;
    }
    // The two equal entries give the decoder equal tool maps to share.
    f.entries = {e, e};
    ActivityDayContributionV2 d;
    d.turns = 1;
    d.activeMinutes = 2;
    d.toolCounts = {{QStringLiteral("Edit"), 2}};
    d.linesWritten = 7;
    d.modelCounts = {{QStringLiteral("Opus"), 1}};
    f.activityByDate.insert(e.date, d);
    return f;
}

// The cache file as the writer hands it out, with the number of pieces it came in.
std::string envelopeText(const QDateTime& date, const PricingMeta& meta, const QHash<QString, CachedFileV2>& files,
                         qint64 version = CacheFormatVersion, int* pieces = nullptr,
                         const ParallelFor& parallel = {})
{
    std::string text;
    // The sink appends each piece and accepts it by returning true, and pieces counts the calls
    // when it is given.
    const CacheWrite outcome = writeCacheEnvelope(
        date, meta, files,
        [&](std::string_view piece) {
            text.append(piece);
            if (pieces)
                ++*pieces;
            return true;
        },
        version, parallel);
    // Any outcome other than written yields an empty string, which callers check with empty().
    return outcome == CacheWrite::written ? text : std::string();
}

QByteArray envelopeBytes(const QHash<QString, CachedFileV2>& files, const PricingMeta& meta = {},
                         qint64 version = CacheFormatVersion)
{
    // The lastUpdated date is fixed at 2025-01-31 08:00 UTC, so the bytes depend only on files,
    // meta and version.
    const std::string bytes = envelopeText(QDateTime(QDate(2025, 1, 31), QTime(8, 0), Qt::UTC), meta, files, version);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The refresh's summary line without its timings.
QByteArray lastRefreshCounts(const QByteArray& log)
{
    // Finds the last summary line. For example, "refresh: scanned=2 hit=2 miss=0 (new=0, mtime=0)
    // evicted=0 parse_total=…" is cut before " parse_total=".
    const qsizetype at = log.lastIndexOf("refresh: scanned=");
    const QByteArray line = log.mid(at, log.indexOf('\n', at) - at);
    return line.left(line.indexOf(" parse_total="));
}

// Awaited, not waited for: a wait would run the job on this thread if it has not started,
// beside the one the cache's worker still runs.
QCoro::Task<std::optional<SessionParseCacheV2::Figures>> savedFiguresOf(SessionParseCacheV2& cache)
{
    QFuture<std::optional<SessionParseCacheV2::Figures>> job = cache.savedFigures();
    co_return co_await job;
}

// What a new process would read: the whole file and the journal of changes since.
std::optional<CacheEnvelopeV2> savedState(const QString& cacheFile, const QString& journalFile)
{
    // With no readable cache file, or none that decodes, the result is nullopt. With no journal,
    // the result is the file's state alone.
    QFile f(cacheFile);
    auto envelope = f.open(QIODevice::ReadOnly) ? decodeCacheEnvelope(f.readAll()) : std::nullopt;
    QFile journal(journalFile);
    if (!envelope || !journal.open(QIODevice::ReadOnly))
        return envelope;
    // The journal's trailing LF leaves an empty last piece, which the loop skips.
    for (const QByteArray& line : journal.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        auto change = decodeJournalLine(std::string_view(line.constData(), size_t(line.size())));
        // A single undecodable journal line makes the whole saved state nullopt.
        if (!change)
            return std::nullopt;
        // A line with a record inserts or replaces its path, and a line without one removes it.
        // Lines are applied in order, so the later line wins.
        if (change->file)
            envelope->files.insert(change->path, *change->file);
        else
            envelope->files.remove(change->path);
    }
    return envelope;
}

// The members are built in declaration order, so the server has its url before pricing is built,
// and pricing exists before the cache takes it.
struct Services {
    LoopbackHttpServer server; // answers the background price check
    PricingService pricing;
    SessionParseCacheV2 cache;
    explicit Services(const QString& table, Clock* clock = nullptr)
        : pricing(Endpoints::allAt(server.url()), table), cache(pricing, clock)
    {
        // Every request gets status 304 and no body.
        server.setHandler([](const HttpRequest&) {
            HttpResponse r;
            r.status = 304;
            return r;
        });
    }
    // QCoro::waitFor runs an event loop until the refresh task completes.
    void refresh() { QCoro::waitFor(cache.refreshFromFilesystem()); }
};

} // namespace

// Registers CachedFileV2 so that it can serve as a QTest data column.
Q_DECLARE_METATYPE(vondrel::CachedFileV2)

class TestParseCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qputenv("TZ", "UTC"); }

    void recordsRoundTrip()
    {
        // One record carries every optional field and the other carries none.
        const QHash<QString, CachedFileV2> files{{"/h/.claude/projects/p/a.jsonl", sampleFile(true)},
                                                 {"/h/.claude/projects/p/b.jsonl", sampleFile(false)}};
        const PricingMeta meta{QStringLiteral("fresh:2025-01-31T08:00:00Z"),
                               QDateTime(QDate(2025, 1, 31), QTime(8, 0), Qt::UTC)};
        const auto decoded = decodeCacheEnvelope(envelopeBytes(files, meta));
        QVERIFY(decoded);
        QCOMPARE(decoded->version, CacheFormatVersion);
        QCOMPARE(decoded->pricing, meta);
        QCOMPARE(decoded->files, files);
        // b was built without earliestTimestampUnix, so it decodes to NoTimestampUnix.
        QCOMPARE(decoded->files.value("/h/.claude/projects/p/b.jsonl").earliestTimestampUnix,
                 NoTimestampUnix);

        // Absent optional values are left out, not written as null.
        const std::string bare = *encodeCachedFile(sampleFile(false));
        // Besides the optional keys, no "null" literal may appear in the record's text.
        for (const char* key : {"sessionId", "hash", "speed", "costUSDRow", "null"})
            QVERIFY2(bare.find(key) == std::string::npos, key);
        // PricingMeta{} has no fetchedAt, so the envelope must not mention the key.
        const std::string withoutFetched = envelopeText(QDateTime::currentDateTimeUtc(), PricingMeta{}, {});
        QVERIFY(!withoutFetched.empty());
        QVERIFY(withoutFetched.find("fetchedAt") == std::string::npos);
    }

    // A large history's file goes out in pieces, each record encoded as it is reached; the
    // first record that cannot be written, or piece that is refused, ends it.
    // Equal counts come back as one shared map, whatever order they were built in; counts that
    // only differ where names end are not taken for each other.
    void poolSharesEqualCountsOnly()
    {
        using Counts = QMap<QString, qint64>;
        // The pool returns a map that equals what it was given, sharing data with an earlier equal
        // map.
        StringPool pool;
        const Counts first = pool.get(Counts{{"a", 1}, {"b", 2}});
        QVERIFY(pool.get(Counts{{"b", 2}, {"a", 1}}).isSharedWith(first));
        // This is one name of five characters, NUL-separated ("a", NUL, "1", NUL, "b"), mapped to
        // count 2. It must come back as itself, not as the earlier {a:1, b:2}.
        const Counts oneName{{QString::fromUtf8("a\0001\000b", 5), 2}};
        QCOMPARE(pool.get(oneName), oneName);
        // A map that differs from first only in one count comes back equal to itself.
        QCOMPARE(pool.get(Counts{{"a", 2}, {"b", 2}}), (Counts{{"a", 2}, {"b", 2}}));
        // An empty map comes back empty.
        QVERIFY(pool.get(Counts()).isEmpty());
    }

    // Read back through a pool, entries that call the same tools share one map, within a
    // record and across records, as they did when their logs were parsed.
    void decodedEntriesShareEqualToolMaps()
    {
        CachedFileV2 a = sampleFile(true);
        CachedFileV2 b = sampleFile(false);
        // b's second entry gets a second tool, so its map differs. b's first entry keeps
        // sampleFile's single Edit map.
        b.entries[1].tools = {{QStringLiteral("Edit"), 2}, {QStringLiteral("Read"), 1}};
        const QHash<QString, CachedFileV2> files{{"/h/.claude/projects/p/a.jsonl", a},
                                                 {"/h/.claude/projects/p/b.jsonl", b}};
        StringPool pool;
        // Decoding through the pool is what lets equal maps share storage across records.
        const auto decoded = decodeCacheEnvelope(envelopeBytes(files, PricingMeta{}), &pool);
        QVERIFY(decoded);
        QCOMPARE(decoded->files, files);
        const auto& ea = decoded->files.value("/h/.claude/projects/p/a.jsonl").entries;
        const auto& eb = decoded->files.value("/h/.claude/projects/p/b.jsonl").entries;
        QVERIFY(ea[1].tools.isSharedWith(ea[0].tools));
        // b's first entry shares a's map across the two records.
        QVERIFY(eb[0].tools.isSharedWith(ea[0].tools));
        // The map that differs is not shared with the others.
        QVERIFY(!eb[1].tools.isSharedWith(ea[0].tools));
    }

    void largeFilesAreWrittenInPieces()
    {
        QHash<QString, CachedFileV2> files;
        CachedFileV2 big = sampleFile(true);
        // Twelve doublings of the two entries give 2 × 2^12 = 8192 entries.
        for (int i = 0; i < 12; ++i)
            big.entries += big.entries; // 8192 entries, about 2 MB encoded
        for (int i = 0; i < 3; ++i)
            files.insert(QStringLiteral("/h/.claude/projects/p/%1.jsonl").arg(i), big);
        const QDateTime date(QDate(2025, 1, 31), QTime(8, 0), Qt::UTC);
        int pieces = 0;
        const std::string text = envelopeText(date, PricingMeta{}, files, CacheFormatVersion, &pieces);
        // The three large records reach the sink in at least three calls, and they decode back
        // equal.
        QVERIFY(pieces >= 3);
        const auto decoded = decodeCacheEnvelope(QByteArray(text.data(), qsizetype(text.size())));
        QVERIFY(decoded);
        QCOMPARE(decoded->files, files);
        // Encoded side by side, the pieces still come out in order: the same records.
        for (int i = 0; i < 40; ++i)
            files.insert(QStringLiteral("/h/.claude/projects/q/%1.jsonl").arg(i), sampleFile(i % 2));
        // The files now also hold 40 small records, alternating with and without optional fields,
        // since i % 2 converts to bool.
        pieces = 0;
        // onThreads encodes records on concurrent threads, yet the pieces must still join into the
        // same records.
        const std::string side = envelopeText(date, PricingMeta{}, files, CacheFormatVersion, &pieces, onThreads);
        QVERIFY(pieces >= 3);
        const auto sideDecoded = decodeCacheEnvelope(QByteArray(side.data(), qsizetype(side.size())));
        QVERIFY(sideDecoded);
        QCOMPARE(sideDecoded->files, files);

        int calls = 0;
        // A sink that refuses its first piece ends the write there, after one call, with the
        // outcome refused.
        QCOMPARE(writeCacheEnvelope(date, PricingMeta{}, files,
                                    [&](std::string_view) {
                                        ++calls;
                                        return false;
                                    }),
                 CacheWrite::refused);
        QCOMPARE(calls, 1);

        CachedFileV2 unwritable = sampleFile(false);
        // NaN has no JSON form, so this record cannot be encoded. The whole write reports
        // unencodable, both sequentially and on threads.
        unwritable.mtimeUnix = std::numeric_limits<double>::quiet_NaN();
        files.insert(QStringLiteral("/h/.claude/projects/p/nan.jsonl"), unwritable);
        QCOMPARE(writeCacheEnvelope(date, PricingMeta{}, files, [](std::string_view) { return true; }),
                 CacheWrite::unencodable);
        QCOMPARE(writeCacheEnvelope(
                     date, PricingMeta{}, files, [](std::string_view) { return true; }, CacheFormatVersion,
                     onThreads),
                 CacheWrite::unencodable);
    }

    // The loader reads the records in pieces on several threads, a piece's first line being
    // the first that starts in it: at any piece size it takes back what was written, and a
    // file cut short or torn anywhere fails as a whole.
    void decodesInPieces_data()
    {
        QTest::addColumn<size_t>("pieceBytes");
        // Piece sizes range from 1 byte, where no piece holds a whole line, up to 1 MiB.
        for (const size_t bytes : {size_t(1), size_t(2), size_t(7), size_t(300), size_t(4096), size_t(1) << 20})
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(bytes))) << bytes;
    }
    void decodesInPieces()
    {
        QFETCH(size_t, pieceBytes);
        QHash<QString, CachedFileV2> files;
        for (int i = 0; i < 9; ++i)
            files.insert(QStringLiteral("/h/.claude/projects/p/%1.jsonl").arg(i), sampleFile(i % 2));
        const PricingMeta meta{QStringLiteral("bundle:abc"), std::nullopt};
        const QByteArray whole = envelopeBytes(files, meta);
        const auto read = [pieceBytes](const QByteArray& bytes) {
            // readAt copies at most n bytes from offset. Past the end it copies nothing and
            // returns 0.
            const ReadAt readAt = [&bytes](char* to, size_t n, qint64 offset) -> qint64 {
                const qint64 count = std::min<qint64>(qint64(n), bytes.size() - offset);
                std::memcpy(to, bytes.constData() + offset, size_t(std::max<qint64>(count, 0)));
                return std::max<qint64>(count, 0);
            };
            // No pool is passed. onThreads reads the pieces concurrently, and pieceBytes sets
            // their size.
            return readCacheEnvelope(readAt, bytes.size(), nullptr, onThreads, pieceBytes);
        };
        const CacheFileRead back = read(whole);
        QCOMPARE(back.status, CacheFileRead::Status::read);
        QCOMPARE(back.envelope.files, files);
        QCOMPARE(back.envelope.pricing, meta);

        // Cut at every line end but the last, and inside each line.
        const qsizetype headerEnd = whole.indexOf('\n') + 1;
        // headerEnd is the first byte after the header line. Each cut ends right after an LF other
        // than the last one, so whole lines remain but records are missing, and the file must
        // still be refused.
        for (qsizetype lf = whole.indexOf('\n'); lf >= 0 && lf + 1 < whole.size(); lf = whole.indexOf('\n', lf + 1)) {
            QVERIFY2(read(whole.left(lf + 1)).status == CacheFileRead::Status::malformed, qPrintable(QString::number(lf)));
            // A cut 40 bytes past an LF lands inside the next line.
            QVERIFY(read(whole.left(lf + 40)).status == CacheFileRead::Status::malformed);
        }
        // A block that never reached the disk reads back as zeros.
        QByteArray torn = whole;
        // 300 zero bytes placed 500 bytes after the header stand for a block that never reached
        // the disk.
        torn.replace(headerEnd + 500, 300, QByteArray(300, '\0'));
        QCOMPARE(read(torn).status, CacheFileRead::Status::malformed);
    }

    // A record of a huge log is one long line, held whole with its parser while it decodes:
    // the pieces' threads leave such lines to the calling thread, which decodes them after
    // the pieces, one at a time, instead of one on every thread at once.
    void longLinesAreDecodedOneAtATimeAfterThePieces()
    {
        QHash<QString, CachedFileV2> files;
        for (int i = 0; i < 12; ++i) {
            CachedFileV2 file = sampleFile(i % 2);
            // Files 0, 3, 6 and 9 get 3000 entries each, so four records become long lines.
            if (i % 3 == 0) {
                const CachedEntryV2 entry = file.entries.first();
                file.entries = QList<CachedEntryV2>(3000, entry); // about 600 KB of line
            }
            files.insert(QStringLiteral("/h/.claude/projects/p/%1.jsonl").arg(i), file);
        }
        const QByteArray whole = envelopeBytes(files);
        // A line longer than 16 KiB counts as long. MostInAPiece below works out to 4096 + 2 ×
        // 16,384 + 65,536 = 102,400 bytes.
        constexpr size_t LongLine = 16 << 10;
        // A piece's thread grows its buffer in steps of at least 64 KB: more than a piece, a
        // long line's start and one step is more of a line than it may hold.
        constexpr qint64 MostInAPiece = 4096 + 2 * LongLine + (64 << 10);

        // Records one readAt call: its thread, the bytes it delivered, and whether the pieces had
        // already finished.
        struct Read {
            std::thread::id thread;
            qint64 bytes;
            bool afterPieces;
        };
        // readAt runs on every piece's thread, so the list of reads is guarded by a mutex.
        std::mutex lock;
        std::vector<Read> reads;
        std::atomic<bool> piecesDone = false;
        const ReadAt readAt = [&](char* to, size_t n, qint64 offset) -> qint64 {
            const qint64 count = std::max<qint64>(std::min<qint64>(qint64(n), whole.size() - offset), 0);
            std::memcpy(to, whole.constData() + offset, size_t(count));
            const std::lock_guard guard(lock);
            // piecesDone is read at each call to separate piece reads from the reads made
            // afterwards.
            reads.push_back({std::this_thread::get_id(), count, piecesDone.load()});
            return count;
        };
        // This runs the pieces on threads and then marks them done, so any read after that belongs
        // to the long-line pass.
        const ParallelFor pieces = [&](size_t count, const std::function<void(size_t)>& fn) {
            onThreads(count, fn);
            piecesDone = true;
        };
        // The read uses 4096-byte pieces and a 16 KiB long-line threshold.
        const CacheFileRead back = readCacheEnvelope(readAt, whole.size(), nullptr, pieces, 4096, LongLine);
        QCOMPARE(back.status, CacheFileRead::Status::read);
        QCOMPARE(back.envelope.files, files);
        QVERIFY(piecesDone);
        qint64 longestInAPiece = 0;
        qint64 readAfter = 0;
        for (const Read& read : reads) {
            if (!read.afterPieces) {
                longestInAPiece = std::max(longestInAPiece, read.bytes);
                continue;
            }
            // Every read made after the pieces must run on the test's own thread.
            QVERIFY(read.thread == std::this_thread::get_id());
            readAfter += read.bytes;
        }
        // No single read during the pieces may exceed 102,400 bytes.
        QVERIFY2(longestInAPiece <= MostInAPiece, qPrintable(QString::number(longestInAPiece)));
        // The four long lines of about 600 KB each must be read after the pieces, adding up to at
        // least 4 × 500,000 bytes.
        QVERIFY2(readAfter >= 4 * 500000, qPrintable(QString::number(readAfter)));
    }

    void journalLinesShareOneDecoder()
    {
        // a's record is written with every optional field and b's with none. b's journal line
        // carries no record, meaning a removal.
        const std::string a = *encodeCachedFile(sampleFile(true));
        const std::string b = *encodeCachedFile(sampleFile(false));
        // Parsed where they lie: the padding behind the last line is what the buffer reserves.
        const std::string text =
            encodeJournalLine("/p/a.jsonl", &a) + encodeJournalLine("/p/b.jsonl", nullptr) +
            "{\"path\":\"/p/c.jsonl\",\"file\":{\n" + encodeJournalLine("/p/b.jsonl", &b);
        // After a, the removal of b, and a c line cut inside its record, comes b's record. The
        // reserve leaves 64 bytes of capacity behind the text.
        QByteArray journal;
        journal.reserve(qsizetype(text.size()) + 64);
        journal.append(text.data(), qsizetype(text.size()));
        const QList<QByteArray> lines = journal.split('\n');
        QCOMPARE(lines.size(), 5); // four lines and the empty rest

        JournalDecoder decoder;
        QList<std::optional<CacheJournalLine>> decoded;
        qsizetype from = 0;
        // Each line is decoded in place as a view into the journal buffer, without its LF.
        for (int i = 0; i < 4; ++i) {
            const qsizetype lf = journal.indexOf('\n', from);
            decoded.append(
                decoder.decode(std::string_view(journal.constData() + from, size_t(lf - from)), true));
            from = lf + 1;
        }
        QVERIFY(decoded[0] && decoded[0]->file);
        QCOMPARE(decoded[0]->path, QStringLiteral("/p/a.jsonl"));
        QCOMPARE(*decoded[0]->file, sampleFile(true));
        QVERIFY(decoded[1] && !decoded[1]->file);
        // The cut line fails to decode, and the same decoder still reads the next line correctly.
        QVERIFY(!decoded[2]); // cut short
        QVERIFY(decoded[3] && decoded[3]->file);
        QCOMPARE(*decoded[3]->file, sampleFile(false));
    }

    // Whatever the writer puts in the file, the reader takes back unchanged: extreme numbers,
    // texts and dates at the edges of what each type holds.
    void extremeValuesRoundTrip_data()
    {
        QTest::addColumn<CachedFileV2>("file");
        QTest::addColumn<QDateTime>("date"); // lastUpdated and fetchedAt
        const QDateTime ordinary(QDate(2025, 1, 31), QTime(8, 0), Qt::UTC);
        // Puts v into each double of a record: its mtime, its earliest timestamp and one row cost.
        const auto withDoubles = [](double v) {
            CachedFileV2 f = sampleFile(true);
            f.mtimeUnix = v;
            f.earliestTimestampUnix = v;
            f.entries[0].costUSDRow = v;
            return f;
        };
        // Puts v into every integer field of an entry and an activity day, and adds a tool count
        // and a model count of v.
        const auto withIntegers = [](qint64 v) {
            CachedFileV2 f = sampleFile(true);
            CachedEntryV2& e = f.entries[0];
            e.hour = e.input = e.output = e.cw = e.cw1h = e.cr = e.linesWritten = v;
            e.tools.insert(QStringLiteral("Write"), v);
            ActivityDayContributionV2& d = f.activityByDate.first();
            d.turns = d.activeMinutes = d.linesWritten = v;
            d.modelCounts.insert(QStringLiteral("Haiku"), v);
            return f;
        };
        // Puts t into every text field, including a tool name and an activity day key.
        const auto withText = [](const QString& t) {
            CachedFileV2 f = sampleFile(true);
            f.project = f.entries[0].model = f.entries[0].date = t;
            f.sessionId = f.entries[0].speed = t;
            f.entries[0].hash = t.toUtf8();
            f.entries[0].tools.insert(t, 1);
            f.activityByDate.insert(t, f.activityByDate.first());
            return f;
        };
        // 2^64 is written out as a double.
        const double two64 = 18446744073709551616.0;
        using limits = std::numeric_limits<double>;
        QTest::newRow("2^64") << withDoubles(two64) << ordinary;
        QTest::newRow("logged costUSD 1.8446744073709552e19")
            << withDoubles(1.8446744073709552e19) << ordinary;
        QTest::newRow("-2^64") << withDoubles(-two64) << ordinary;
        QTest::newRow("2^63") << withDoubles(9223372036854775808.0) << ordinary;
        QTest::newRow("1e300") << withDoubles(1e300) << ordinary;
        QTest::newRow("largest") << withDoubles(limits::max()) << ordinary;
        QTest::newRow("lowest") << withDoubles(limits::lowest()) << ordinary;
        QTest::newRow("smallest normal") << withDoubles(limits::min()) << ordinary;
        QTest::newRow("smallest subnormal") << withDoubles(limits::denorm_min()) << ordinary;
        QTest::newRow("negative zero") << withDoubles(-0.0) << ordinary;
        // Above 2^53 doubles step by 2, so 2^53 + 2 is exact while 2^53 + 1 is not.
        QTest::newRow("2^53 + 2") << withDoubles(9007199254740994.0) << ordinary;
        // 0.1 + 0.2 is 0.30000000000000004, which needs 17 significant digits to read back equal.
        QTest::newRow("shortest digits") << withDoubles(0.1 + 0.2) << ordinary;
        QTest::newRow("integer max") << withIntegers(std::numeric_limits<qint64>::max()) << ordinary;
        QTest::newRow("integer min") << withIntegers(std::numeric_limits<qint64>::min()) << ordinary;
        QTest::newRow("control and quotes") << withText(QStringLiteral("a\"b\\c\n\t\x01\x1f/")) << ordinary;
        QTest::newRow("nul inside") << withText(QString(QChar(0)) + QStringLiteral("x")) << ordinary;
        QTest::newRow("separators and astral")
            << withText(QStringLiteral("\u2028\u2029\u0085\U0001F680\uFFFF")) << ordinary;
        QTest::newRow("empty text") << withText(QString()) << ordinary;
        // 23:59:59 at offset -23:59 is 23:58:59 UTC on 10000-01-01.
        QTest::newRow("year 10000 from a -23:59 zone")
            << sampleFile(true) << *parseIso8601Strict(u"9999-12-31T23:59:59-23:59");
        QTest::newRow("year 1") << sampleFile(true) << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("before year 1")
            << sampleFile(true) << QDateTime(QDate(-1201, 2, 29), QTime(23, 59, 59), Qt::UTC);
        // 12000 is divisible by 400, so 29 February exists in that year.
        QTest::newRow("leap day of a far year")
            << sampleFile(true) << QDateTime(QDate(12000, 2, 29), QTime(12, 0), Qt::UTC);
        // The largest millisecond count a date can hold.
        QTest::newRow("last millisecond count")
            << sampleFile(false)
            << QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max(), Qt::UTC);
        // The smallest count plus 1000 leaves room to round down to whole seconds. The value is
        // -9223372036854774808 ms, which floors to -9223372036854775 s and stays in range.
        QTest::newRow("first millisecond count")
            << sampleFile(false)
            << QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() + 1000, Qt::UTC);
    }
    // Dates whose year a calendar date holds but a date-time cannot are no dates.
    void cacheDatesOutsideTheDateTimeRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // qint64 milliseconds from 1970 end partway through year 292278994 and begin partway
        // through -292275055. The rows test whole years on each side of those limits.
        QTest::newRow("last whole year") << QStringLiteral("292278993-12-31T23:59:59Z") << true;
        QTest::newRow("first year past the end") << QStringLiteral("292278995-01-01T00:00:00Z") << false;
        QTest::newRow("far past the end") << QStringLiteral("999999999-06-15T12:00:00Z") << false;
        QTest::newRow("first whole year before 1970") << QStringLiteral("-292275054-01-01T00:00:00Z") << true;
        QTest::newRow("before the start") << QStringLiteral("-292275057-01-01T00:00:00Z") << false;
        QTest::newRow("far before the start") << QStringLiteral("-999999999-01-01T00:00:00Z") << false;
    }
    void cacheDatesOutsideTheDateTimeRange()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const std::optional<QDateTime> date = parseCacheDate(text);
        QCOMPARE(date.has_value(), accepted);
        if (date) {
            QVERIFY(date->isValid());
            // An accepted date must print back as exactly the same text.
            QCOMPARE(cacheDateText(*date), text);
        }
    }

    void extremeValuesRoundTrip()
    {
        QFETCH(CachedFileV2, file);
        QFETCH(QDateTime, date);
        QVERIFY(date.isValid());
        // The path holds an accented letter, a space and quotes, all of which must survive as a
        // record key.
        const QString path = QStringLiteral("/h/.claude/projects/p/\u00e9 \"x\".jsonl");
        // The source text carries the date, so it round-trips too.
        const PricingMeta meta{QStringLiteral("fresh:") + cacheDateText(date), date};
        const std::string bytes = envelopeText(date, meta, {{path, file}});
        QVERIFY(!bytes.empty());
        const auto decoded = decodeCacheEnvelope(QByteArray(bytes.data(), qsizetype(bytes.size())));
        QVERIFY2(decoded, bytes.substr(0, 300).c_str());
        QCOMPARE(decoded->files.value(path), file);
        // The file keeps whole seconds.
        const QDateTime seconds = QDateTime::fromSecsSinceEpoch(
            date.toMSecsSinceEpoch() / 1000 - (date.toMSecsSinceEpoch() % 1000 < 0 ? 1 : 0), Qt::UTC);
        // The seconds are floored toward the past, so -1500 ms becomes -1 - 1 = -2 s rather than
        // -1.
        QCOMPARE(decoded->lastUpdated, seconds);
        QCOMPARE(decoded->pricing.fetchedAt, std::optional<QDateTime>(seconds));
        QCOMPARE(decoded->pricing.source, meta.source);
    }

    void strictDecoding_data()
    {
        // Each row replaces the last occurrence of from with to in an encoded record. An empty
        // from leaves the bytes as written.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("unchanged") << QByteArray() << QByteArray() << true;
        // null for an optional field reads as absent.
        QTest::newRow("null optional")
            << QByteArray("\"hash\":\"msg:req\"") << QByteArray("\"hash\":null") << true;
        // An unknown key is ignored, even when its value is an array.
        QTest::newRow("unknown key") << QByteArray("\"cw1h\":4") << QByteArray("\"cw1h\":4,\"extra\":[1]")
                                     << true;
        // Removing cw1h from the entry makes the entry lack a required key.
        QTest::newRow("entry without cw1h") << QByteArray(",\"cw1h\":4") << QByteArray() << false;
        QTest::newRow("hour as text") << QByteArray("\"hour\":23") << QByteArray("\"hour\":\"23\"") << false;
        QTest::newRow("count as fraction")
            << QByteArray("\"linesWritten\":7}") << QByteArray("\"linesWritten\":7.5}") << false;
        // project becomes null and its old value moves to an unknown key x, so only the null is
        // being tested.
        QTest::newRow("null required")
            << QByteArray("\"project\":") << QByteArray("\"project\":null,\"x\":") << false;
        // Dates in the file are whole seconds, so a fraction is refused.
        QTest::newRow("fractional date") << QByteArray("08:00:00Z") << QByteArray("08:00:00.000Z") << false;
        // Dropping two closing braces leaves the record unclosed.
        QTest::newRow("truncated") << QByteArray("}}}") << QByteArray("}") << false;
    }
    void strictDecoding()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, decodes);
        QByteArray bytes = envelopeBytes({{"/p/a.jsonl", sampleFile(true)}});
        if (!from.isEmpty()) {
            const qsizetype at = bytes.lastIndexOf(from);
            QVERIFY(at >= 0);
            bytes.replace(at, from.size(), to);
        }
        QCOMPARE(bool(decodeCacheEnvelope(bytes)), decodes);
    }

    // A changed log costs a journal line, not a rewrite of every record; a new process reads
    // both, and a journal cut short costs a rewrite of the whole file, nothing else.
    void changesGoToTheJournal()
    {
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}, "abc"));
        // live starts with one entry, while old has 200, so the full file dwarfs one journal line.
        const QString live = home.writeFile(".claude/projects/p/live.jsonl", logWith(1));
        home.writeFile(".claude/projects/p/old.jsonl", logWith(200));
        auto services = std::make_unique<Services>(table);
        const QString cacheFile = services->cache.cachePath();
        const QString journalFile = services->cache.journalPath();
        services->refresh();
        QVERIFY(QFileInfo::exists(cacheFile));
        // The first save writes the full file and no journal.
        QVERIFY(!QFileInfo::exists(journalFile));
        const auto readAll = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray whole = readAll(cacheFile);

        QFile f(live);
        QVERIFY(f.open(QIODevice::Append));
        f.write(jsonLine(assistantLine(T0, "claude-sonnet-4-5", "mx", "r", Usage{})) + '\n');
        f.close();
        services->refresh();
        // The full file stays byte-for-byte the same. The change becomes one journal line naming
        // live, smaller than a quarter of the full file.
        QCOMPARE(readAll(cacheFile), whole);
        const QByteArray journal = readAll(journalFile);
        QCOMPARE(journal.count('\n'), 1);
        QVERIFY(journal.contains(live.toUtf8()));
        QVERIFY(journal.size() < whole.size() / 4);

        // A new process applies the journal. Both logs are hits, and the full file still goes
        // unrewritten.
        services = std::make_unique<Services>(table);
        services->refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=2 miss=0 (new=0, mtime=0) evicted=0"));
        QCOMPARE(readAll(cacheFile), whole);

        // A line cut short: what it held is parsed again, and the whole file written anew.
        QFile j(journalFile);
        QVERIFY(j.open(QIODevice::Append));
        // A partial journal line stands for a write that was cut short.
        j.write("{\"path\":\"/x\",\"fi");
        j.close();
        services = std::make_unique<Services>(table);
        services->refresh();
        QVERIFY(home.logText().contains("LOAD journal stops at byte"));
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=2 miss=0 (new=0, mtime=0) evicted=0"));
        // After the cut line, the journal is merged into a newly written full file and then
        // removed. live's record keeps both of its entries.
        QVERIFY(!QFileInfo::exists(journalFile));
        const auto stored = decodeCacheEnvelope(readAll(cacheFile));
        QVERIFY(stored);
        QCOMPARE(stored->files.value(live).entries.size(), 2);
    }

    void incrementalRefresh()
    {
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}, "abc"));
        const QString a = home.writeFile(".claude/projects/p1/a.jsonl", logWith(1));
        const QString agent = home.writeFile(".claude/projects/p1/a/subagents/agent-1.jsonl", logWith(2));
        // A log inside a folder whose name starts with a dot is still found.
        const QString b = home.writeFile(".claude/projects/.hidden/b.jsonl", logWith(3));
        // C.JSONL and d.jsonl.bak do not count as logs, so three are scanned: a, the sub-agent log
        // and b.
        home.writeFile(".claude/projects/p1/C.JSONL", logWith(1));
        home.writeFile(".claude/projects/p1/d.jsonl.bak", logWith(1));

        auto services = std::make_unique<Services>(table);
        SessionParseCacheV2& cache = services->cache;
        const QString cacheFile = cache.cachePath();
        const QString journalFile = cache.journalPath();
        // The cache file lies under .local/share of the temporary home.
        QCOMPARE(QFileInfo(cacheFile).absolutePath(), home.filePath(".local/share/Kestrovane"));
        const auto saved = [&] {
            return savedState(cacheFile, journalFile);
        };

        services->refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=3 hit=0 miss=3 (new=3, mtime=0) evicted=0"));
        // The refresh line ends with the pricing stamp, here bundle:abc from the table's commit.
        QVERIFY(home.logText().contains("ms pricing=bundle:abc\n"));
        auto file = saved();
        QVERIFY(file);
        QCOMPARE(file->files.keys().size(), 3);
        QCOMPARE(file->pricing.source, QStringLiteral("bundle:abc"));
        // The record of the log under subagents is marked as a sidechain.
        QVERIFY(file->files.value(agent).isSidechain);
        QCOMPARE(file->files.value(b).entries.size(), 3);

        // Nothing changed: nothing is parsed, and the file is not rewritten.
        const QDateTime savedAt = QFileInfo(cacheFile).lastModified();
        // A 20 ms wait means a rewrite would show a later modification time.
        QTest::qWait(20);
        services->refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=3 hit=3 miss=0 (new=0, mtime=0) evicted=0"));
        QVERIFY(home.logText().contains("[DEBUG] [CacheV2] SAVE skipped=unchanged entries=3"));
        QCOMPARE(QFileInfo(cacheFile).lastModified(), savedAt);

        // Appended, and moved back in time: both re-parsed; a deleted log is evicted.
        home.writeFile(".claude/projects/p1/a.jsonl", logWith(4));
        setMtime(a, QDateTime::currentDateTimeUtc().addSecs(5));
        // Moving b's time three days back counts as a change too. Both a and b are reparsed with
        // reason mtime.
        setMtime(b, QDateTime::currentDateTimeUtc().addDays(-3));
        // The removed sub-agent log is evicted with reason file-deleted.
        QVERIFY(QFile::remove(agent));
        services->refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=0 miss=2 (new=0, mtime=2) evicted=1"));
        QVERIFY(
            home.logText().contains("[DEBUG] [CacheV2] EVICT " + agent.toUtf8() + " reason=file-deleted"));
        file = saved();
        QVERIFY(file);
        QCOMPARE(file->files.size(), 2);
        QCOMPARE(file->files.value(a).entries.size(), 4);

        // A new process reads the file once and finds everything current.
        services = std::make_unique<Services>(table);
        // A new Services reads the saved file once, logs a LOAD line, and finds both records
        // current.
        services->refresh();
        QVERIFY(home.logText().contains("[INFO] [CacheV2] LOAD bytes="));
        QVERIFY(home.logText().contains(" entries=2 pricing=bundle:abc"));
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=2 miss=0 (new=0, mtime=0) evicted=0"));
        // Its next save writes the records it read back unchanged beside the new one.
        const CachedFileV2 bBefore = saved()->files.value(b);
        // b's record was read from the file, not reparsed, and is written back equal beside a's
        // new record.
        home.writeFile(".claude/projects/p1/a.jsonl", logWith(6));
        setMtime(a, QDateTime::currentDateTimeUtc().addSecs(20));
        services->refresh();
        file = saved();
        QVERIFY(file);
        QCOMPARE(file->files.value(a).entries.size(), 6);
        QCOMPARE(file->files.value(b), bBefore);

        // Without a projects folder every record goes and an empty cache is saved.
        QVERIFY(QDir(home.filePath(".claude/projects")).removeRecursively());
        // With the projects folder gone, the scan warns that it cannot enumerate it, evicts both
        // records and saves an empty cache.
        services->refresh();
        QVERIFY(home.logText().contains("[WARN] [CacheV2] scan: cannot enumerate " +
                                        home.filePath(".claude/projects").toUtf8()));
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=0 hit=0 miss=0 (new=0, mtime=0) evicted=2"));
        file = saved();
        QVERIFY(file);
        QVERIFY(file->files.isEmpty());
    }

    // A new process reads the saved cache before its first refresh is asked for: the refresh
    // then reads nothing again and parses nothing, and the figures are the ones the cache held.
    void loadingStartsBeforeTheFirstRefresh()
    {
        TempHome home;
        const QString table = home.writeFile(
            "table.json", pricingEnvelope({{"claude-sonnet-4-5", QJsonObject{{"input_cost_per_token", 3.0}}}}));
        home.writeFile(".claude/projects/p1/a.jsonl", logWith(3));
        auto services = std::make_unique<Services>(table);
        services->refresh();
        const CostSummary held = QCoro::waitFor(services->cache.costSummary());
        // One model priced at 3.0 per input token gives a day cost above zero.
        QVERIFY(held.dailyCosts.size() == 1 && held.dailyCosts.first().totalCost > 0);

        services = std::make_unique<Services>(table);
        const qsizetype loads = home.logText().count("[CacheV2] LOAD bytes=");
        // startLoading reads the saved cache by itself, and QTRY waits for its LOAD line.
        services->cache.startLoading();
        QTRY_COMPARE(home.logText().count("[CacheV2] LOAD bytes="), loads + 1);
        services->refresh();
        // The refresh does not read the file a second time, and it finds its single log current.
        QCOMPARE(home.logText().count("[CacheV2] LOAD bytes="), loads + 1);
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=1 hit=1 miss=0 (new=0, mtime=0) evicted=0"));
        QCOMPARE(QCoro::waitFor(services->cache.costSummary()), held);

        // Without a saved cache there is nothing to read; the refresh parses every log.
        QVERIFY(QFile::remove(services->cache.cachePath()));
        // The journal may not exist, so its removal is not checked.
        QFile::remove(services->cache.journalPath());
        services = std::make_unique<Services>(table);
        services->cache.startLoading();
        QTRY_VERIFY(home.logText().contains("[CacheV2] LOAD path=" + services->cache.cachePath().toUtf8() +
                                            " status=missing"));
        services->refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=1 hit=0 miss=1 (new=1, mtime=0) evicted=0"));
        // Parsing the log again yields the same figures.
        QCOMPARE(QCoro::waitFor(services->cache.costSummary()), held);
    }

    // A cycle keeps its figures beside the cache, and a new process has them as it starts
    // loading; only while the logs, the cache files and the price table are those they were
    // summed from. An unchanged cycle does not write them again.
    void keptFiguresCountForTheirFilesOnly_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("none") << "none";
        QTest::newRow("log grew while off") << "log grew while off";
        QTest::newRow("new log while off") << "new log while off";
        QTest::newRow("log removed while off") << "log removed while off";
        QTest::newRow("log of the same size, touched") << "log touched";
        QTest::newRow("figures that name no logs") << "figures that name no logs";
        QTest::newRow("records changed after") << "records changed after";
        QTest::newRow("cache cut short") << "cache cut short";
        QTest::newRow("journal gone") << "journal gone";
        QTest::newRow("figures cut short") << "figures cut short";
        QTest::newRow("other prices") << "other prices";
        QTest::newRow("next day") << "next day";
    }
    void keptFiguresCountForTheirFilesOnly()
    {
        QFETCH(QString, change);
        TempHome home;
        const QJsonObject rows{{"claude-sonnet-4-5", QJsonObject{{"input_cost_per_token", 3.0}}}};
        const QString table = home.writeFile("table.json", pricingEnvelope(rows, "abc"));
        const QString log = home.writeFile(".claude/projects/p1/a.jsonl", logWith(3));
        // The VirtualClock pins today to noon on T0's day, so today's figures are non-zero. The
        // "next day" row advances it by 24 hours.
        VirtualClock clock(QDateTime(QDate(2025, 1, 31), QTime(12, 0), Qt::UTC)); // T0's day
        auto services = std::make_unique<Services>(table, &clock);
        services->refresh();
        // A second log goes to the journal, so there is one to lose.
        home.writeFile(".claude/projects/p1/b.jsonl", logWith(2));
        // The second log's record goes to the journal, so there is a journal to lose.
        services->refresh();
        const CostSummary cost = QCoro::waitFor(services->cache.costSummary());
        const ActivityStats activity = QCoro::waitFor(services->cache.activityStatsToday());
        QVERIFY(cost.todayCost > 0);
        QVERIFY(activity.conversationTurns > 0);
        const QString kept = services->cache.figuresPath();
        // Returns a path's inode, or 0 when stat fails. The same inode after the refresh shows
        // that the figures file was not replaced.
        const auto inode = [](const QString& path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t written = inode(kept);
        QVERIFY(written != 0);
        // An unchanged refresh returns the same figures and leaves the figures file in place.
        services->refresh();
        QCOMPARE(QCoro::waitFor(services->cache.costSummary()), cost);
        QCOMPARE(QCoro::waitFor(services->cache.activityStatsToday()), activity);
        QCOMPARE(inode(kept), written);

        QString nextTable = table;
        if (change == "records changed after") {
            QFile f(log);
            QVERIFY(f.open(QIODevice::Append));
            f.write(jsonLine(assistantLine(T0, "claude-sonnet-4-5", "m-new", "r-new", Usage{5, 5})) + '\n');
            f.close();
            services->refresh(); // saved, but not summed before the process ends
        } else if (change == "cache cut short") {
            QFile f(services->cache.cachePath());
            // Half of the cache file is cut away.
            QVERIFY(f.resize(f.size() / 2));
        } else if (change == "journal gone") {
            QVERIFY(QFile::remove(services->cache.journalPath()));
        } else if (change == "figures cut short") {
            QFile f(kept);
            // Two bytes are cut from the end of the figures file.
            QVERIFY(f.resize(f.size() - 2));
        } else if (change == "other prices") {
            // The same rows under another commit make a different table, so the pricing stamp
            // differs.
            nextTable = home.writeFile("other.json", pricingEnvelope(rows, "def"));
        } else if (change == "next day") {
            // A day later, the kept "today" figures belong to another day.
            clock.advance(std::chrono::hours(24));
        } else if (change == "log grew while off") {
            QFile f(log);
            QVERIFY(f.open(QIODevice::Append));
            f.write(jsonLine(assistantLine(T0, "claude-sonnet-4-5", "m-new", "r-new", Usage{5, 5})) + '\n');
        } else if (change == "new log while off") {
            home.writeFile(".claude/projects/p2/c.jsonl", logWith(1));
        } else if (change == "log removed while off") {
            QVERIFY(QFile::remove(home.filePath(".claude/projects/p1/b.jsonl")));
        } else if (change == "log touched") {
            // The size stays the same, but the modification time moves an hour back.
            setMtime(log, QFileInfo(log).lastModified().addSecs(-3600));
        } else if (change == "figures that name no logs") {
            // As an older version kept them.
            QFile f(kept);
            // Rewritten with no "logs" key and version 1, the figures no longer name the logs they
            // were summed from.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            QVERIFY(o.contains("logs"));
            o.remove("logs");
            o.insert("version", 1);
            QVERIFY(f.resize(0) && f.seek(0));
            f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        }
        services = std::make_unique<Services>(nextTable, &clock);
        const qsizetype loads = home.logText().count("[CacheV2] LOAD bytes=");
        services->cache.startLoading();
        // keptFigures answers from the figures file beside the cache as loading starts.
        QFuture<std::optional<SessionParseCacheV2::Figures>> read = services->cache.keptFigures();
        read.waitForFinished();
        const auto figures = read.result();
        // A job queued behind the start's: whether that one read the cache shows by then.
        QCoro::waitFor(services->cache.activityStatsToday());
        // Counts the LOAD lines once the queued job has run.
        const qsizetype loadsAtStart = home.logText().count("[CacheV2] LOAD bytes=");
        if (change == "none") {
            QVERIFY(figures);
            QCOMPARE(figures->cost, cost);
            QCOMPARE(figures->activity, activity);
            // The cache itself is read once they are shown, not beside the start that shows them.
            QCOMPARE(loadsAtStart, loads);
            // continueLoading lets the held-back read of the cache file go ahead.
            services->cache.continueLoading();
            QTRY_COMPARE(home.logText().count("[CacheV2] LOAD bytes="), loads + 1);
        } else {
            QVERIFY(!figures);
            QCOMPARE(loadsAtStart, loads + 1); // read at once, as before
        }
    }

    // A log is told by its name, size and time, whatever order a walk finds the logs in.
    void keptLogsTellEachLog()
    {
        using keptfigures::Log;
        // Each Log has a relative name, a size and a time in seconds with a fraction.
        const std::vector<Log> logs{{"p/a.jsonl", 10, 1738310400.5}, {"p/b.jsonl", 20, 1738310401.25}};
        const QByteArray text = keptfigures::logsOnDisk(logs);
        // The text begins with the number of logs.
        QVERIFY(text.startsWith("2:"));
        // The same logs in reverse order give the same text.
        QCOMPARE(keptfigures::logsOnDisk({logs[1], logs[0]}), text);
        const std::vector<std::vector<Log>> others{
            {{"p/a.jsonl", 11, 1738310400.5}, logs[1]},
            {{"p/a.jsonl", 10, 1738310400.500001}, logs[1]},
            {{"p/c.jsonl", 10, 1738310400.5}, logs[1]},
            {logs[1]},
            {logs[0], logs[1], {"p/subagents/c.jsonl", 0, 0}},
            {},
        };
        QSet<QByteArray> texts{text};
        for (const std::vector<Log>& other : others)
            texts.insert(keptfigures::logsOnDisk(other));
        // Every list yields its own text, so the set holds the original plus one per alternative.
        QCOMPARE(texts.size(), qsizetype(others.size()) + 1);
    }

    // Before a process's first refresh the saved records' own figures count only while each log
    // has its record, of its time, and each record its log; otherwise there are none, as at a
    // first start, until the refresh has parsed the logs. Its walk starts from the start's.
    void savedFiguresOnlyOfTheLogsOnDisk_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("keptShown");
        QTest::addColumn<bool>("savedShown");
        QTest::addColumn<QByteArray>("refreshed");
        // Columns: whether kept figures are shown, whether saved figures are shown, and the
        // refresh line expected.
        QTest::newRow("none") << "none" << true << true
                              << QByteArray("refresh: scanned=2 hit=2 miss=0 (new=0, mtime=0) evicted=0");
        // Without a figures file, the records still give figures while every log matches its
        // record.
        QTest::newRow("no kept figures")
            << "no kept figures" << false << true
            << QByteArray("refresh: scanned=2 hit=2 miss=0 (new=0, mtime=0) evicted=0");
        // A grown log stops both kinds of figures until the refresh parses it: one hit, one miss.
        QTest::newRow("log grew") << "log grew" << false << false
                                  << QByteArray("refresh: scanned=2 hit=1 miss=1 (new=0, mtime=1) evicted=0");
        QTest::newRow("new log") << "new log" << false << false
                                 << QByteArray("refresh: scanned=3 hit=2 miss=1 (new=1, mtime=0) evicted=0");
        QTest::newRow("log removed") << "log removed" << false << false
                                     << QByteArray(
                                            "refresh: scanned=1 hit=1 miss=0 (new=0, mtime=0) evicted=1");
        // With no logs left, both records are evicted.
        QTest::newRow("logs gone") << "logs gone" << false << false
                                   << QByteArray(
                                          "refresh: scanned=0 hit=0 miss=0 (new=0, mtime=0) evicted=2");
    }
    void savedFiguresOnlyOfTheLogsOnDisk()
    {
        QFETCH(QString, change);
        QFETCH(bool, keptShown);
        QFETCH(bool, savedShown);
        QFETCH(QByteArray, refreshed);
        TempHome home;
        const QJsonObject rows{{"claude-sonnet-4-5", QJsonObject{{"input_cost_per_token", 3.0}}}};
        const QString table = home.writeFile("table.json", pricingEnvelope(rows, "abc"));
        const QString log = home.writeFile(".claude/projects/p1/a.jsonl", logWith(3));
        home.writeFile(".claude/projects/p1/b.jsonl", logWith(2));
        VirtualClock clock(QDateTime(QDate(2025, 1, 31), QTime(12, 0), Qt::UTC));
        auto services = std::make_unique<Services>(table, &clock);
        services->refresh();
        const CostSummary cost = QCoro::waitFor(services->cache.costSummary());
        const ActivityStats activity = QCoro::waitFor(services->cache.activityStatsToday());
        QVERIFY(cost.todayCost > 0);
        QVERIFY(QFile::exists(services->cache.figuresPath()));

        if (change == "no kept figures") {
            QVERIFY(QFile::remove(services->cache.figuresPath()));
        } else if (change == "log grew") {
            QFile f(log);
            QVERIFY(f.open(QIODevice::Append));
            f.write(jsonLine(assistantLine(T0, "claude-sonnet-4-5", "m-new", "r-new", Usage{5, 5})) + '\n');
        } else if (change == "new log") {
            home.writeFile(".claude/projects/p2/c.jsonl", logWith(1));
        } else if (change == "log removed") {
            QVERIFY(QFile::remove(home.filePath(".claude/projects/p1/b.jsonl")));
        } else if (change == "logs gone") {
            QVERIFY(QDir(home.filePath(".claude/projects")).removeRecursively());
        }
        services = std::make_unique<Services>(table, &clock);
        services->cache.startLoading();
        QFuture<std::optional<SessionParseCacheV2::Figures>> kept = services->cache.keptFigures();
        kept.waitForFinished();
        // keptFigures reads the figures file as loading starts.
        QCOMPARE(kept.result().has_value(), keptShown);
        // savedFigures sums the loaded records once they have been checked against the logs on
        // disk.
        auto saved = QCoro::waitFor(savedFiguresOf(services->cache));
        QCOMPARE(saved.has_value(), savedShown);
        if (savedShown) {
            QCOMPARE(saved->cost, cost);
            QCOMPARE(saved->activity, activity);
        }

        services->refresh();
        QCOMPARE(lastRefreshCounts(home.logText()), refreshed);
        const CostSummary now = QCoro::waitFor(services->cache.costSummary());
        saved = QCoro::waitFor(savedFiguresOf(services->cache));
        // After the refresh, the saved figures equal the new summary, except when no logs remain.
        QCOMPARE(saved.has_value(), change != "logs gone");
        if (saved)
            QCOMPARE(saved->cost, now);
        if (change == "log grew")
            QVERIFY(now.todayCost > cost.todayCost);
    }

    // A cache that goes while it still reads its file (a second instance ending at once)
    // stops reading: nothing is taken from it, and nothing is logged as a broken file.
    void aCacheThatGoesStopsReading()
    {
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}, "abc"));
        QHash<QString, CachedFileV2> files;
        CachedFileV2 file = sampleFile(true);
        // Four doublings give 32 entries per record, and 2000 records make a file above 8 MiB.
        for (int i = 0; i < 4; ++i)
            file.entries += file.entries;
        for (int i = 0; i < 2000; ++i)
            files.insert(QStringLiteral("/x/%1.jsonl").arg(i), file);
        const QByteArray bytes = envelopeBytes(files);
        QVERIFY(bytes.size() > (8 << 20));
        {
            Services services(table);
            // The envelope is written straight to the path the cache loads from.
            QFile saved(services.cache.cachePath());
            QVERIFY(saved.open(QIODevice::WriteOnly) && saved.write(bytes) == bytes.size());
            saved.close();
            // The scope ends right after loading starts, destroying the cache while it reads.
            services.cache.startLoading();
        }
        const QByteArray log = home.logText();
        QVERIFY2(!log.contains("[CacheV2] LOAD bytes="), log.constData());
        QVERIFY(!log.contains("decode-failed"));

        // The next process reads it whole.
        Services services(table);
        services.cache.startLoading();
        QTRY_VERIFY(home.logText().contains("[CacheV2] LOAD bytes="));
        // The next process reads all 2000 records.
        QVERIFY(home.logText().contains(" entries=2000 "));
    }

    // Only regular files are logs: a link to an endless device or a FIFO named like one is
    // passed over, and the refresh finishes with the real logs beside them.
    void onlyRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("link to /dev/urandom") << "urandom";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to a fifo") << "fifo-link";
        QTest::newRow("dangling link") << "dangling";
    }
    void onlyRegularFilesAreRead()
    {
        QFETCH(QString, kind);
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}, "abc"));
        const QString good = home.writeFile(".claude/projects/p/good.jsonl", logWith(2));
        const QByteArray evil = QFile::encodeName(home.filePath(".claude/projects/p/evil.jsonl"));
        // The FIFO itself lies outside the projects folder; only the link carries a log's name.
        const QByteArray fifo = QFile::encodeName(home.filePath("fifo"));
        // Each kind puts evil.jsonl beside good.jsonl: a link to a device, a FIFO, a link to a
        // FIFO, or a dangling link.
        if (kind == "zero")
            QCOMPARE(::symlink("/dev/zero", evil.constData()), 0);
        else if (kind == "urandom")
            QCOMPARE(::symlink("/dev/urandom", evil.constData()), 0);
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(evil.constData(), 0600), 0);
        else if (kind == "fifo-link")
            QVERIFY(::mkfifo(fifo.constData(), 0600) == 0 &&
                    ::symlink(fifo.constData(), evil.constData()) == 0);
        else
            QCOMPARE(::symlink("/nonexistent/x.jsonl", evil.constData()), 0);

        Services services(table);
        services.refresh();
        // Only good.jsonl is scanned and parsed.
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=1 hit=0 miss=1 (new=1, mtime=0) evicted=0"));
        QFile f(services.cache.cachePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto saved = decodeCacheEnvelope(f.readAll());
        QVERIFY(saved);
        QCOMPARE(saved->files.keys(), QStringList{good});
        QCOMPARE(saved->files.value(good).entries.size(), 2);

        // Read directly, such a file gives nothing either.
        QVERIFY(!parseFile(QFile::decodeName(evil), QStringLiteral("p/evil.jsonl"), 0));
    }

    // A name that is no UTF-8 reads like one holding the replacement character: the two are
    // one path to the cache, and a log deleted beside them is still evicted.
    void namesThatReadAlikeDoNotHideADeletedLog()
    {
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}, "abc"));
        const QString gone = home.writeFile(".claude/projects/p/gone.jsonl", logWith(1));
        const QString replacement = home.writeFile(".claude/projects/p/a\uFFFD.jsonl", logWith(2));
        // These raw bytes hold 0xff, which is not UTF-8. Decoded, the name matches the file named
        // with U+FFFD.
        const QByteArray invalid = QFile::encodeName(home.filePath(".claude/projects/p/")) + "a\xff.jsonl";
        QFile raw;
        // The file is created with open(2) on the raw bytes, and O_EXCL makes the call fail if the
        // name already exists.
        const int fd = ::open(invalid.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(raw.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        raw.write(logWith(3));
        raw.close();

        Services services(table);
        services.refresh();
        // Three files are parsed, but the two names that read alike count as one scanned path:
        // scanned=2, miss=3.
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=0 miss=3 (new=3, mtime=0) evicted=0"));
        QVERIFY(QFile::remove(gone));
        services.refresh();
        // With gone removed, one path remains and one record is evicted.
        QVERIFY(lastRefreshCounts(home.logText()).startsWith("refresh: scanned=1 "));
        QVERIFY(lastRefreshCounts(home.logText()).endsWith(" evicted=1"));
        QVERIFY(home.logText().contains("[DEBUG] [CacheV2] EVICT " + gone.toUtf8() + " reason=file-deleted"));
        // The pair of names that read alike keeps its record.
        QVERIFY(!home.logText().contains("EVICT " + replacement.toUtf8()));
        // The folder's removal goes by decoded names, which cannot reach this one.
        QCOMPARE(::unlink(invalid.constData()), 0);
    }

    // A log that gives no record is left out of the scan with a line that names it and says
    // why; the other logs are parsed.
    void logWithoutRecordIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unreadable") << "unreadable"
                                    << "cannot be opened: Permission denied";
        QTest::newRow("not UTF-8") << "bytes"
                                   << "is not valid UTF-8";
    }
    void logWithoutRecordIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TempHome home;
        const QByteArray line = jsonLine(assistantLine(T0, "claude-sonnet-4-5", "a", "r", Usage{1, 2}));
        const QString good = home.writeFile(".claude/projects/p/good.jsonl", line + '\n');
        const QString bad = home.filePath(".claude/projects/p/bad.jsonl");
        if (kind == "unreadable")
            QVERIFY(test::makeHostile(bad, kind));
        else
            home.writeFile(".claude/projects/p/bad.jsonl", line + "\n{\"text\":\"\xff\xfe\"}\n");

        SessionParseCacheV2::ScanResult scan;
        {
            // asUser lives only around the scan.
            const test::WithoutPermissionOverride asUser;
            scan = SessionParseCacheV2::scanAndParse(home.filePath(".claude/projects"), {});
        }

        // The scan keeps good and leaves bad out.
        QVERIFY(scan.parsedFiles.contains(good));
        QVERIFY(!scan.parsedFiles.contains(bad));
        const QByteArray log = home.logText();
        QVERIFY2(log.contains("[WARN] [CacheV2] parse: skipped " + bad.toUtf8() + ": " + reason.toUtf8()),
                 log.constData());
        QVERIFY(!log.contains("parse: skipped " + good.toUtf8()));
    }

    // A line past the limit is skipped and counted, its neighbours kept, in the scan as in
    // the parser; the limit is a parameter so a small one shows it.
    void overLongLinesAreSkippedAndCounted()
    {
        TempHome home;
        const QByteArray shortLine = jsonLine(assistantLine(T0, "claude-sonnet-4-5", "a", "r", Usage{1, 2}));
        const QByteArray longLine = jsonLine(
            assistantLine(T0, "claude-sonnet-4-5", "b", "r", Usage{1, 3},
                          {QJsonObject{{"type", "text"}, {"text", QString(5000, QLatin1Char('x'))}}}));
        const QByteArray tailLine = jsonLine(assistantLine(T0, "claude-sonnet-4-5", "c", "r", Usage{1, 4}));
        // The limit is the longer of the two short lines plus 10 bytes, well below the line
        // holding 5000 x characters.
        const size_t limit = size_t(std::max(shortLine.size(), tailLine.size())) + 10;
        QVERIFY(size_t(longLine.size()) > limit);
        const QString log = home.writeFile(".claude/projects/p/long.jsonl",
                                           shortLine + '\n' + longLine + '\n' + longLine + "\r\n" + tailLine);
        SessionParseCacheV2::ScanResult scan =
            SessionParseCacheV2::scanAndParse(home.filePath(".claude/projects"), {}, limit);
        // Both copies of the long line are skipped and counted. The short line and the unended
        // tail remain, with outputs 2 and 4.
        QCOMPARE(scan.skippedLines, 2);
        QVERIFY(scan.parsedFiles.contains(log));
        const CachedFileV2 file = scan.parsedFiles.value(log);
        QCOMPARE(file.entries.size(), 2);
        QCOMPARE(file.entries[0].output, 2);
        QCOMPARE(file.entries[1].output, 4);
        QVERIFY(
            home.logText().contains("[WARN] [CacheV2] parse: skipped 2 over-long line(s) in p/long.jsonl"));

        // A line far longer than the reader's chunk, with no end at all, is never held whole.
        const QByteArray endless(3 * 1024 * 1024 + 17, 'y');
        // The second line is 3 MiB + 17 bytes of y with no LF.
        const QString open = home.writeFile("open.jsonl", shortLine + '\n' + endless);
        qint64 skipped = 0;
        // With a 4096-byte limit the endless line is skipped and counted, and the short line gives
        // one entry.
        const auto parsed = parseFile(open, QStringLiteral("open.jsonl"), 0, &skipped, 4096);
        QVERIFY(parsed);
        QCOMPARE(skipped, 1);
        QCOMPARE(parsed->entries.size(), 1);
        // The same content read with the default limit: the line is parsed (and is no JSON).
        skipped = 0;
        QVERIFY(parseFile(open, QStringLiteral("open.jsonl"), 0, &skipped));
        QCOMPARE(skipped, 0);
    }

    void unparsableChangeKeepsTheOldRecord()
    {
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}));
        const QString log = home.writeFile(".claude/projects/p/a.jsonl", logWith(2));
        Services services(table);
        services.refresh();
        // The log is rewritten with 5 entries plus a line holding an invalid byte.
        home.writeFile(".claude/projects/p/a.jsonl", logWith(5) + "\xff\n");
        setMtime(log, QDateTime::currentDateTimeUtc().addSecs(10));
        // Each refresh tries the changed log again, and both attempts report a miss with reason
        // mtime.
        for (int i = 0; i < 2; ++i) {
            services.refresh();
            QCOMPARE(lastRefreshCounts(home.logText()),
                     QByteArray("refresh: scanned=1 hit=0 miss=1 (new=0, mtime=1) evicted=0"));
        }
        QFile f(services.cache.cachePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The saved record still holds the 2 entries from before.
        QCOMPARE(decodeCacheEnvelope(f.readAll())->files.value(log).entries.size(), 2);
    }

    // The refresh remembers what its last walk matched; logs that come back with the times
    // they had (a folder moved away and back) are parsed again once their records are gone,
    // and a log that appears between known ones is found.
    void logsBackWithTheirOldTimesAreParsedAgain()
    {
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}));
        const QString a = home.writeFile(".claude/projects/p/a.jsonl", logWith(1));
        const QString c = home.writeFile(".claude/projects/p/c.jsonl", logWith(3));
        Services services(table);
        services.refresh();
        // The second refresh finds both logs current.
        services.refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=2 miss=0 (new=0, mtime=0) evicted=0"));

        const QString projects = home.filePath(".claude/projects");
        QVERIFY(QDir().rename(projects, home.filePath("away")));
        // With the folder moved away, both records are evicted.
        services.refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=0 hit=0 miss=0 (new=0, mtime=0) evicted=2"));
        QVERIFY(QDir().rename(home.filePath("away"), projects));
        // The same files return with their old times, but their records are gone, so both are
        // parsed as new.
        services.refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=0 miss=2 (new=2, mtime=0) evicted=0"));

        const QString b = home.writeFile(".claude/projects/p/b.jsonl", logWith(2));
        // b, added between a and c, is found as new.
        services.refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=3 hit=2 miss=1 (new=1, mtime=0) evicted=0"));
        services.refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=3 hit=3 miss=0 (new=0, mtime=0) evicted=0"));
        const auto saved = savedState(services.cache.cachePath(), services.cache.journalPath());
        QVERIFY(saved);
        QCOMPARE(saved->files.size(), 3);
        QCOMPARE(saved->files.value(a).entries.size(), 1);
        QCOMPARE(saved->files.value(b).entries.size(), 2);
        QCOMPARE(saved->files.value(c).entries.size(), 3);
    }

    // A folder read by an earlier refresh is not read again while its times stand: a log added
    // to it or removed from it is still seen, also when a copy tool sets the folder's
    // modification time back.
    void changesInAFolderReadBeforeAreSeen()
    {
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}));
        const QString a = home.writeFile(".claude/projects/p/a.jsonl", logWith(1));
        const QByteArray folder = QFile::encodeName(home.filePath(".claude/projects/p"));
        const auto settled = [](const QByteArray& path) {
            // Folders changed in the last two seconds are read again by every refresh.
            struct stat st {};
            // settled is true once the folder's ctime is more than 3 seconds old.
            return ::stat(path.constData(), &st) == 0 &&
                   QDateTime::currentSecsSinceEpoch() - st.st_ctim.tv_sec > 3;
        };
        // Waits up to 15 s for the folder to settle.
        QTRY_VERIFY_WITH_TIMEOUT(settled(folder), 15000);
        Services services(table);
        services.refresh();
        services.refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=1 hit=1 miss=0 (new=0, mtime=0) evicted=0"));

        struct stat before {};
        QCOMPARE(::stat(folder.constData(), &before), 0);
        // Saves the folder's access and modification times before b is added.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        const QString b = home.writeFile(".claude/projects/p/b.jsonl", logWith(2));
        // Setting the times back hides the change in mtime, but ctime still moves, since utimensat
        // updates it.
        QCOMPARE(::utimensat(AT_FDCWD, folder.constData(), times, 0), 0);
        services.refresh();
        // b is still found: new=1.
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=1 miss=1 (new=1, mtime=0) evicted=0"));

        // Remembered again once settled; a rename under its old modification time is seen too.
        QTRY_VERIFY_WITH_TIMEOUT(settled(folder), 15000);
        services.refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=2 miss=0 (new=0, mtime=0) evicted=0"));
        QCOMPARE(::stat(folder.constData(), &before), 0);
        const timespec settledTimes[2] = {before.st_atim, before.st_mtim};
        const QString renamed = home.filePath(".claude/projects/p/a2.jsonl");
        QVERIFY(QFile::rename(a, renamed));
        QCOMPARE(::utimensat(AT_FDCWD, folder.constData(), settledTimes, 0), 0);
        // Under the old mtime, a2 is found as new and a is evicted.
        services.refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=1 miss=1 (new=1, mtime=0) evicted=1"));

        QVERIFY(QFile::remove(renamed));
        QCOMPARE(::utimensat(AT_FDCWD, folder.constData(), settledTimes, 0), 0);
        services.refresh();
        // Removing a2 evicts it, leaving b alone.
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=1 hit=1 miss=0 (new=0, mtime=0) evicted=1"));
        const auto saved = savedState(services.cache.cachePath(), services.cache.journalPath());
        QVERIFY(saved);
        QCOMPARE(saved->files.keys(), QStringList{b});
    }

    // Only logs written in the last hours keep the state that resumes them; one idle for longer
    // is parsed whole when it grows, as after a restart.
    void onlyRecentlyWrittenLogsResume()
    {
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}));
        const QString recent = home.writeFile(".claude/projects/p/recent.jsonl", logWith(2));
        const QString idle = home.writeFile(".claude/projects/p/idle.jsonl", logWith(2));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // recent was last written 5 hours ago and idle 7 hours ago.
        setMtime(recent, now.addSecs(-5 * 3600));
        setMtime(idle, now.addSecs(-7 * 3600));
        Services services(table);
        services.refresh();
        const QByteArray more =
            jsonLine(assistantLine(T0, "claude-sonnet-4-5", QStringLiteral("m9"), "r", Usage{})) + '\n';
        for (const QString& path : {recent, idle}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write(more), more.size());
            f.close();
            // Both get the current time as mtime after their append.
            setMtime(path, now);
        }
        services.refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=2 hit=0 miss=2 (new=0, mtime=2) evicted=0"));
        // Only the recent log resumes, so resumed=1.
        QVERIFY(home.logText().contains("refresh: resumed=1 ("));
        const auto summary = QCoro::waitFor(services.cache.costSummary());
        QCOMPARE(summary.dailyCosts.size(), 1);
        // Both logs hold m0 and m1 with request r, so each is counted once, plus m9: 3 × 20
        // output.
        QCOMPARE(summary.dailyCosts[0].outputTokens, 3 * Usage{}.output); // m0, m1 and m9, each once
    }

    void brokenCacheFileIsDiscarded_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("logLine");
        CachedFileV2 stale = sampleFile(true);
        // A version-2 envelope is discarded with a version mismatch line.
        QTest::newRow("other version") << envelopeBytes({{"/x/a.jsonl", stale}}, {}, 2)
                                       << QStringLiteral("[INFO] [CacheV2] LOAD version=2 != current=%1, discarding")
                                              .arg(CacheFormatVersion);
        // Version 3 was one JSON document; its records are not taken for this layout's.
        const QByteArray previous = "{\"version\":3,\"lastUpdated\":\"2025-01-31T08:00:00Z\",\"pricing\":{\"source\":"
                                    "\"unknown\"},\"files\":{\"/x/a.jsonl\":" +
                                    QByteArray::fromStdString(*encodeCachedFile(stale)) + "}}";
        // The previous layout wraps the same record in a single JSON document marked version 3.
        QTest::newRow("previous layout") << previous
                                         << QStringLiteral("[INFO] [CacheV2] LOAD version=3 != current=%1, discarding")
                                                .arg(CacheFormatVersion);
        const QByteArray two = envelopeBytes({{"/x/a.jsonl", stale}, {"/x/b.jsonl", sampleFile(false)}});
        QByteArray lineLost = two;
        // Searching back from size - 2 skips the final LF and finds the one before it. The chop
        // keeps everything through that LF, so the last record line is lost.
        lineLost.chop(lineLost.size() - lineLost.lastIndexOf('\n', lineLost.size() - 2) - 1);
        QTest::newRow("cut at a line end") << lineLost
                                           << QStringLiteral("[WARN] [CacheV2] LOAD bytes=%1 decode-failed, discarding")
                                                  .arg(lineLost.size());
        QByteArray torn = two;
        // 100 zero bytes land 20 bytes into the first record line.
        torn.replace(torn.indexOf('\n') + 20, 100, QByteArray(100, '\0'));
        QTest::newRow("torn") << torn << "decode-failed, discarding";
        QByteArray missingKey = envelopeBytes({{"/x/a.jsonl", stale}});
        // Removing cw1h leaves the entry without a required key.
        missingKey.replace(",\"cw1h\":4", "");
        QTest::newRow("entry lacks a key") << missingKey << "decode-failed, discarding";
        QByteArray truncated = envelopeBytes({{"/x/a.jsonl", stale}});
        // Five bytes are cut from the end.
        truncated.chop(5);
        QTest::newRow("truncated") << truncated
                                   << QStringLiteral(
                                          "[WARN] [CacheV2] LOAD bytes=%1 decode-failed, discarding")
                                          .arg(truncated.size());
        // Four bytes: NUL, 0xff, a brace and a bracket.
        QTest::newRow("garbage") << QByteArray("\x00\xff{[", 4) << "LOAD bytes=4 decode-failed, discarding";
        QTest::newRow("empty") << QByteArray() << "LOAD bytes=0 decode-failed, discarding";
    }
    void brokenCacheFileIsDiscarded()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, logLine);
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}));
        const QString log = home.writeFile(".claude/projects/p/a.jsonl", logWith(1));
        Services services(table);
        // The broken content goes where the cache loads from, before the first refresh.
        QFile f(services.cache.cachePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        services.refresh();
        QVERIFY2(home.logText().contains(logLine.toUtf8()), home.logText().constData());
        // The log is parsed as new, and the file is rewritten holding its record alone.
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=1 hit=0 miss=1 (new=1, mtime=0) evicted=0"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto rewritten = decodeCacheEnvelope(f.readAll());
        QVERIFY(rewritten);
        QCOMPARE(rewritten->files.keys(), QList<QString>{log});
    }

    void pricingStamp()
    {
        // A bundled table is stamped bundle: plus its commit, and has no fetch time.
        QCOMPARE(SessionParseCacheV2::stampFor(PricingSource::bundle("abc")),
                 (PricingMeta{"bundle:abc", std::nullopt}));
        const QDateTime fetched(QDate(2025, 1, 31), QTime(8, 0), Qt::UTC);
        // A fresh table's stamp carries its fetch time in whole seconds.
        QCOMPARE(SessionParseCacheV2::stampFor(PricingSource::fresh(fetched)),
                 (PricingMeta{"fresh:2025-01-31T08:00:00Z", fetched}));

        // A newer table changes the stamp, and only the stamp: nothing is parsed again.
        TempHome home;
        const QString table = home.writeFile("table.json", pricingEnvelope({}, "abc"));
        home.writeFile(".claude/projects/p/a.jsonl", logWith(1));
        Services services(table);
        services.refresh();
        QJsonObject rows;
        for (int i = 0; i < 10; ++i)
            rows.insert(QStringLiteral("claude-m%1").arg(i), QJsonObject{{"input_cost_per_token", 1e-6}});
        // A fresh table with ten rows is written where the service looks for one.
        QFile fresh(services.pricing.freshPath());
        QVERIFY(fresh.open(QIODevice::WriteOnly));
        fresh.write(QJsonDocument(rows).toJson());
        QVERIFY(fresh.flush());
        // A download's time has milliseconds; the file keeps whole seconds.
        QVERIFY(fresh.setFileTime(fetched.addYears(10).addMSecs(542), QFileDevice::FileModificationTime));
        // The file's time is now 2035-01-31T08:00:00.542 UTC.
        fresh.close();
        services.refresh();
        // The new stamp causes no parsing: hit=1.
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=1 hit=1 miss=0 (new=0, mtime=0) evicted=0"));
        QFile saved(services.cache.cachePath());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The stamp reads ten years after fetched, with the 542 ms dropped.
        QCOMPARE(decodeCacheEnvelope(saved.readAll())->pricing.source,
                 QStringLiteral("fresh:2035-01-31T08:00:00Z"));
        saved.close();

        // The next start finds the same table: the stamp it loaded still holds, so the whole
        // cache is not written again.
        const auto identity = [&services] {
            const QFileInfo info(services.cache.cachePath());
            return std::pair(info.fileTime(QFileDevice::FileModificationTime), info.size());
        };
        // The identity is the cache file's modification time and size.
        const auto before = identity();
        QTest::qWait(20); // a rewrite would carry a later modification time
        Services restarted(table);
        restarted.refresh();
        QCOMPARE(lastRefreshCounts(home.logText()),
                 QByteArray("refresh: scanned=1 hit=1 miss=0 (new=0, mtime=0) evicted=0"));
        // The restart leaves the cache file untouched.
        QCOMPARE(identity(), before);
    }

    void localDateString()
    {
        // 23:30 UTC on 31 January.
        const QDateTime late(QDate(2025, 1, 31), QTime(23, 30), Qt::UTC);
        QCOMPARE(SessionParseCacheV2::localDateString(late), QStringLiteral("2025-01-31"));
        // The POSIX TZ "<+01>-1" is one hour east of UTC, so 23:30 UTC is 00:30 on 1 February.
        qputenv("TZ", "<+01>-1");
        QCOMPARE(SessionParseCacheV2::localDateString(late), QStringLiteral("2025-02-01"));
        // UTC is restored for the tests that follow.
        qputenv("TZ", "UTC");
    }
};

QTEST_GUILESS_MAIN(TestParseCache)
#include "TestParseCache.moc"
