#include "analytics/ParseCacheRecords.h"

#include "core/DateCoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <simdjson.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vondrel {

QString StringPool::get(std::string_view utf8)
{
    {
        // The parse threads mostly find what is there already: they need not wait for each other.
        const std::shared_lock reading(m_lock);
        if (const auto it = m_byUtf8.find(utf8); it != m_byUtf8.end())
            return it->second;
    }
    const std::lock_guard guard(m_lock);
    if (const auto it = m_byUtf8.find(utf8); it != m_byUtf8.end())
        return it->second;
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (const auto same = m_texts.constFind(text); same != m_texts.constEnd())
        text = *same;
    else
        m_texts.insert(text);
    return m_byUtf8.emplace(std::string(utf8), text).first->second;
}

QString StringPool::get(const QString& text)
{
    {
        const std::shared_lock reading(m_lock);
        if (const auto it = m_texts.constFind(text); it != m_texts.constEnd())
            return *it;
    }
    const std::lock_guard guard(m_lock);
    if (const auto it = m_texts.constFind(text); it != m_texts.constEnd())
        return *it;
    m_texts.insert(text);
    return text;
}

QMap<QString, qint64> StringPool::get(const QMap<QString, qint64>& counts)
{
    if (counts.isEmpty())
        return counts;
    // Each name behind its length, each count in its bytes: no two maps give the same key.
    std::string key;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        const auto size = quint32(name.size());
        const qint64 count = it.value();
        key.append(reinterpret_cast<const char*>(&size), sizeof size).append(name.constData(), size);
        key.append(reinterpret_cast<const char*>(&count), sizeof count);
    }
    {
        const std::shared_lock reading(m_lock);
        if (const auto it = m_counts.find(key); it != m_counts.end())
            return it->second;
    }
    // Calls that vary without end (counts of every size) are not all kept.
    constexpr size_t KeptMaps = 4096;
    const std::lock_guard guard(m_lock);
    if (const auto it = m_counts.find(key); it != m_counts.end())
        return it->second;
    if (m_counts.size() >= KeptMaps)
        return counts;
    return m_counts.emplace(std::move(key), counts).first->second;
}

namespace {

// --- writing -----------------------------------------------------------------------------

void appendUtf8Escaped(std::string& out, const QString& s)
{
    out.push_back('"');
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const char16_t* end = p + s.size();
    static constexpr char hex[] = "0123456789abcdef";
    while (p < end) {
        // Runs of plain ASCII, which is nearly all a record holds, go in one append.
        const char16_t* plain = p;
        while (plain < end && *plain >= 0x20 && *plain < 0x80 && *plain != '"' && *plain != '\\')
            ++plain;
        if (plain > p) {
            const size_t at = out.size();
            out.resize(at + size_t(plain - p));
            std::transform(p, plain, out.begin() + qsizetype(at), [](char16_t c) { return char(c); });
            p = plain;
            if (p == end)
                break;
        }
        char32_t c = *p++;
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out.push_back('\\');
                out.push_back(char(c));
            } else if (c < 0x20) {
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(char(c));
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD; // a lone surrogate cannot be written as UTF-8
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    out.push_back('"');
}

// The same as appendUtf8Escaped for text that is UTF-8 already.
void appendEscapedUtf8(std::string& out, std::string_view s)
{
    out.push_back('"');
    static constexpr char hex[] = "0123456789abcdef";
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
        const char* plain = p;
        while (plain < end && static_cast<unsigned char>(*plain) >= 0x20 && *plain != '"' && *plain != '\\')
            ++plain;
        out.append(p, plain);
        p = plain;
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p++);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else {
            out.append("\\u00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.push_back('"');
}

void appendInt(std::string& out, qint64 v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

bool appendDouble(std::string& out, double v)
{
    if (!std::isfinite(v))
        return false;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
    // The shortest form of a whole number is bare digits ("18446744073709552000"), which the
    // reader takes as an integer and refuses past 64 bits: a fraction keeps it a double.
    if (std::find_if(buf, r.ptr, [](char c) { return c == '.' || c == 'e'; }) == r.ptr)
        out.append(".0");
    return true;
}

void appendKey(std::string& out, std::string_view key)
{
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

void appendCounts(std::string& out, const QMap<QString, qint64>& counts)
{
    out.push_back('{');
    bool first = true;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (!first)
            out.push_back(',');
        first = false;
        appendUtf8Escaped(out, it.key());
        out.push_back(':');
        appendInt(out, it.value());
    }
    out.push_back('}');
}

bool appendEntry(std::string& out, const CachedEntryV2& e)
{
    out.push_back('{');
    if (e.hash) {
        appendKey(out, "hash");
        appendEscapedUtf8(out, std::string_view(e.hash->constData(), size_t(e.hash->size())));
        out.push_back(',');
    }
    appendKey(out, "date");
    appendUtf8Escaped(out, e.date);
    out.append(",\"hour\":");
    appendInt(out, e.hour);
    out.append(",\"model\":");
    appendUtf8Escaped(out, e.model);
    if (e.speed) {
        out.append(",\"speed\":");
        appendUtf8Escaped(out, *e.speed);
    }
    out.append(",\"input\":");
    appendInt(out, e.input);
    out.append(",\"output\":");
    appendInt(out, e.output);
    out.append(",\"cw\":");
    appendInt(out, e.cw);
    out.append(",\"cw1h\":");
    appendInt(out, e.cw1h);
    out.append(",\"cr\":");
    appendInt(out, e.cr);
    if (e.costUSDRow) {
        out.append(",\"costUSDRow\":");
        if (!appendDouble(out, *e.costUSDRow))
            return false;
    }
    out.append(",\"tools\":");
    appendCounts(out, e.tools);
    out.append(",\"linesWritten\":");
    appendInt(out, e.linesWritten);
    out.push_back('}');
    return true;
}

void appendDay(std::string& out, const ActivityDayContributionV2& d)
{
    out.append("{\"turns\":");
    appendInt(out, d.turns);
    out.append(",\"activeMinutes\":");
    appendInt(out, d.activeMinutes);
    out.append(",\"toolCounts\":");
    appendCounts(out, d.toolCounts);
    out.append(",\"linesWritten\":");
    appendInt(out, d.linesWritten);
    out.append(",\"modelCounts\":");
    appendCounts(out, d.modelCounts);
    out.push_back('}');
}

// --- reading -----------------------------------------------------------------------------

using simdjson::dom::element;
using simdjson::dom::object;

bool isAbsent(const element& e)
{
    return e.is_null();
}

// The pool's texts as one decoding thread has met them: the pool's lock is shared by every
// thread, and nearly every text it is asked for repeats.
struct SharedTexts {
    StringPool* pool = nullptr;
    std::unordered_map<std::string, QString, TextViewHash, std::equal_to<>> seen;
    // The entries' tool calls: a handful of distinct maps stand for many entries, as when the
    // logs were parsed, rather than a map of its own per entry kept for the process's life.
    std::vector<QMap<QString, qint64>> counts;

    QString get(std::string_view v)
    {
        if (!pool)
            return toQString(v);
        if (const auto it = seen.find(v); it != seen.end())
            return it->second;
        return seen.emplace(std::string(v), pool->get(v)).first->second;
    }
    QMap<QString, qint64> get(QMap<QString, qint64> map)
    {
        if (!pool || map.isEmpty())
            return map;
        for (const QMap<QString, qint64>& known : counts) {
            if (known == map)
                return known;
        }
        constexpr size_t KeptMaps = 32; // calls that vary without end are looked through no further
        if (counts.size() >= KeptMaps)
            return pool->get(map);
        counts.push_back(pool->get(map));
        return counts.back();
    }
};

// Required-key lookups fail the decode through `ok`; they keep the calling code flat.
struct Reader {
    bool ok = true;
    SharedTexts* pool = nullptr;

    QString shared(std::string_view v) { return pool ? pool->get(v) : toQString(v); }

    element field(const object& o, std::string_view key, bool& present)
    {
        element e;
        present = !o.at_key(key).get(e) && !isAbsent(e);
        return e;
    }
    qint64 integer(const object& o, std::string_view key)
    {
        int64_t v = 0;
        if (o.at_key(key).get_int64().get(v))
            ok = false;
        return v;
    }
    double number(const object& o, std::string_view key)
    {
        double v = 0;
        if (o.at_key(key).get_double().get(v))
            ok = false;
        return v;
    }
    QString text(const object& o, std::string_view key)
    {
        std::string_view v;
        if (o.at_key(key).get_string().get(v)) {
            ok = false;
            return {};
        }
        return toQString(v);
    }
    QString sharedText(const object& o, std::string_view key)
    {
        std::string_view v;
        if (o.at_key(key).get_string().get(v)) {
            ok = false;
            return {};
        }
        return shared(v);
    }
    std::optional<std::string_view> optionalString(const object& o, std::string_view key)
    {
        bool present = false;
        const element e = field(o, key, present);
        if (!present)
            return std::nullopt;
        std::string_view v;
        if (e.get_string().get(v)) {
            ok = false;
            return std::nullopt;
        }
        return v;
    }
    std::optional<QString> optionalText(const object& o, std::string_view key, bool share = false)
    {
        const std::optional<std::string_view> v = optionalString(o, key);
        if (!v)
            return std::nullopt;
        return share ? shared(*v) : toQString(*v);
    }
    std::optional<QByteArray> optionalBytes(const object& o, std::string_view key)
    {
        const std::optional<std::string_view> v = optionalString(o, key);
        if (!v)
            return std::nullopt;
        return QByteArray(v->data(), qsizetype(v->size()));
    }
    object obj(const object& o, std::string_view key)
    {
        object v;
        if (o.at_key(key).get_object().get(v))
            ok = false;
        return v;
    }
    QMap<QString, qint64> counts(const object& o, std::string_view key)
    {
        QMap<QString, qint64> map;
        if (!ok)
            return map;
        const object c = obj(o, key);
        if (!ok)
            return map;
        for (const auto field : c) {
            int64_t v = 0;
            if (field.value.get_int64().get(v)) {
                ok = false;
                return map;
            }
            map.insert(shared(field.key), v);
        }
        return map;
    }
};

std::optional<CachedEntryV2> readEntry(const element& value, SharedTexts* pool)
{
    object o;
    if (value.get_object().get(o))
        return std::nullopt;
    Reader r;
    r.pool = pool;
    CachedEntryV2 e;
    e.hash = r.optionalBytes(o, "hash");
    e.date = r.sharedText(o, "date");
    e.hour = r.integer(o, "hour");
    e.model = r.sharedText(o, "model");
    e.speed = r.optionalText(o, "speed", true);
    e.input = r.integer(o, "input");
    e.output = r.integer(o, "output");
    e.cw = r.integer(o, "cw");
    e.cw1h = r.integer(o, "cw1h");
    e.cr = r.integer(o, "cr");
    bool present = false;
    const element cost = r.field(o, "costUSDRow", present);
    if (present) {
        double v = 0;
        if (cost.get_double().get(v))
            return std::nullopt;
        e.costUSDRow = v;
    }
    e.tools = pool ? pool->get(r.counts(o, "tools")) : r.counts(o, "tools");
    e.linesWritten = r.integer(o, "linesWritten");
    if (!r.ok)
        return std::nullopt;
    return e;
}

std::optional<ActivityDayContributionV2> readDay(const element& value, SharedTexts* pool)
{
    object o;
    if (value.get_object().get(o))
        return std::nullopt;
    Reader r;
    r.pool = pool;
    ActivityDayContributionV2 d;
    d.turns = r.integer(o, "turns");
    d.activeMinutes = r.integer(o, "activeMinutes");
    d.toolCounts = r.counts(o, "toolCounts");
    d.linesWritten = r.integer(o, "linesWritten");
    d.modelCounts = r.counts(o, "modelCounts");
    if (!r.ok)
        return std::nullopt;
    return d;
}

std::optional<CachedFileV2> readFile(const element& value, SharedTexts* pool)
{
    object o;
    if (value.get_object().get(o))
        return std::nullopt;
    Reader r;
    r.pool = pool;
    CachedFileV2 f;
    f.mtimeUnix = r.number(o, "mtimeUnix");
    f.earliestTimestampUnix = r.number(o, "earliestTimestampUnix");
    f.project = r.sharedText(o, "project");
    f.sessionId = r.optionalText(o, "sessionId");
    bool sidechain = false;
    if (o.at_key("isSidechain").get_bool().get(sidechain))
        return std::nullopt;
    f.isSidechain = sidechain;
    simdjson::dom::array entries;
    if (!r.ok || o.at_key("entries").get_array().get(entries))
        return std::nullopt;
    f.entries.reserve(qsizetype(entries.size()));
    for (const element item : entries) {
        auto e = readEntry(item, pool);
        if (!e)
            return std::nullopt;
        f.entries.append(std::move(*e));
    }
    const object days = r.obj(o, "activityByDate");
    if (!r.ok)
        return std::nullopt;
    for (const auto field : days) {
        auto d = readDay(field.value, pool);
        if (!d)
            return std::nullopt;
        f.activityByDate.insert(r.shared(field.key), std::move(*d));
    }
    return f;
}

} // namespace

QString cacheDateText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseCacheDate(QStringView text)
{
    if (text.contains(QLatin1Char('.')))
        return std::nullopt;
    // Years the text form writes with a sign or more than four digits (a moment near the
    // ends of what a date holds, e.g. one parsed from "9999-12-31T23:59:59-23:59"), in the
    // one form the writer gives them: "<year>-MM-ddTHH:mm:ssZ".
    qsizetype yearEnd = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digitsStart = yearEnd;
    while (yearEnd < text.size() && text[yearEnd] >= QLatin1Char('0') && text[yearEnd] <= QLatin1Char('9'))
        ++yearEnd;
    const qsizetype yearDigits = yearEnd - digitsStart;
    if (digitsStart == 0 && yearDigits == 4)
        return parseIso8601Strict(text);
    if (yearDigits < 4 || yearDigits > 9 || text.size() - yearEnd != 16 || !text.endsWith(QLatin1Char('Z')))
        return std::nullopt;
    const int year = text.first(yearEnd).toInt();
    if (year == 0 && digitsStart == 1)
        return std::nullopt; // "-0000" is no year
    const auto rest = parseIso8601Strict(QStringLiteral("2000") + text.sliced(yearEnd).toString());
    if (!rest)
        return std::nullopt;
    const QDate date(year, rest->date().month(), rest->date().day());
    if (!date.isValid())
        return std::nullopt;
    // A calendar date holds far more years than a date-time's millisecond count: one past that
    // range would come out invalid, and be written back as a bare "Z".
    const QDateTime result(date, rest->time(), Qt::UTC);
    if (!result.isValid() || result.date() != date || result.time() != rest->time())
        return std::nullopt;
    return result;
}

namespace {

bool appendCachedFile(std::string& out, const CachedFileV2& f)
{
    out.append("{\"mtimeUnix\":");
    if (!appendDouble(out, f.mtimeUnix))
        return false;
    out.append(",\"earliestTimestampUnix\":");
    if (!appendDouble(out, f.earliestTimestampUnix))
        return false;
    out.append(",\"project\":");
    appendUtf8Escaped(out, f.project);
    if (f.sessionId) {
        out.append(",\"sessionId\":");
        appendUtf8Escaped(out, *f.sessionId);
    }
    out.append(f.isSidechain ? ",\"isSidechain\":true" : ",\"isSidechain\":false");
    out.append(",\"entries\":[");
    for (qsizetype i = 0; i < f.entries.size(); ++i) {
        if (i)
            out.push_back(',');
        if (!appendEntry(out, f.entries[i]))
            return false;
    }
    out.append("],\"activityByDate\":{");
    bool first = true;
    for (auto it = f.activityByDate.cbegin(); it != f.activityByDate.cend(); ++it) {
        if (!first)
            out.push_back(',');
        first = false;
        appendUtf8Escaped(out, it.key());
        out.push_back(':');
        appendDay(out, it.value());
    }
    out.append("}}");
    return true;
}

} // namespace

std::optional<std::string> encodeCachedFile(const CachedFileV2& f)
{
    std::string out;
    out.reserve(size_t(256 + f.entries.size() * 256));
    if (!appendCachedFile(out, f))
        return std::nullopt;
    return out;
}

namespace {

void appendRecordLine(std::string& out, const QString& path, const CachedFileV2& file, bool& encodable)
{
    out.append("{\"path\":");
    appendUtf8Escaped(out, path);
    out.append(",\"file\":");
    encodable = appendCachedFile(out, file);
    out.append("}\n");
}

std::string headerLine(const QDateTime& lastUpdated, const PricingMeta& pricing, qint64 records, qint64 version)
{
    std::string out;
    out.append("{\"version\":");
    appendInt(out, version);
    out.append(",\"lastUpdated\":");
    appendUtf8Escaped(out, cacheDateText(lastUpdated));
    out.append(",\"pricing\":{\"source\":");
    appendUtf8Escaped(out, pricing.source);
    if (pricing.fetchedAt && pricing.fetchedAt->isValid()) {
        out.append(",\"fetchedAt\":");
        appendUtf8Escaped(out, cacheDateText(*pricing.fetchedAt));
    }
    out.append("},\"records\":");
    appendInt(out, records);
    out.append("}\n");
    return out;
}

// Pieces this size stay in the processor's cache between being encoded and written.
constexpr size_t Piece = 1 << 20;
// Records encoded side by side go in smaller runs, by their entries (a couple of hundred
// bytes each), so the few buffers they reuse stay in the heap.
constexpr qsizetype RunEntries = 512;
constexpr size_t RunBytes = 160 << 10;

} // namespace

CacheWrite writeCacheEnvelope(const QDateTime& lastUpdated, const PricingMeta& pricing,
                              const QHash<QString, CachedFileV2>& files,
                              const std::function<bool(std::string_view)>& sink, qint64 version,
                              const ParallelFor& parallel)
{
    std::string out = headerLine(lastUpdated, pricing, files.size(), version);
    if (!parallel) {
        out.reserve(Piece + (Piece >> 2));
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            bool encodable = true;
            appendRecordLine(out, it.key(), *it, encodable);
            if (!encodable)
                return CacheWrite::unencodable;
            if (out.size() >= Piece) {
                if (!sink(out))
                    return CacheWrite::refused;
                out.clear();
            }
        }
        return sink(out) ? CacheWrite::written : CacheWrite::refused;
    }

    // Runs of records of about a piece each; a few of them are encoded at a time, so the
    // save holds a few pieces, never the file.
    using Iterator = QHash<QString, CachedFileV2>::const_iterator;
    std::vector<Iterator> runStarts;
    qsizetype entries = RunEntries;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (entries >= RunEntries) {
            runStarts.push_back(it);
            entries = 0;
        }
        entries += it->entries.size() + 1;
    }
    runStarts.push_back(files.cend());
    const size_t runs = runStarts.size() - 1;
    const size_t window = std::max<size_t>(2, std::thread::hardware_concurrency());
    std::vector<std::string> encoded(std::min(window, runs));
    std::vector<char> unencodable(encoded.size());
    if (!sink(out))
        return CacheWrite::refused;
    for (size_t first = 0; first < runs; first += window) {
        const size_t count = std::min(window, runs - first);
        parallel(count, [&](size_t i) {
            std::string& piece = encoded[i];
            piece.clear();
            piece.reserve(RunBytes);
            for (auto it = runStarts[first + i]; it != runStarts[first + i + 1]; ++it) {
                bool encodable = true;
                appendRecordLine(piece, it.key(), *it, encodable);
                if (!encodable) {
                    unencodable[i] = 1;
                    return;
                }
            }
            unencodable[i] = 0;
        });
        for (size_t i = 0; i < count; ++i) {
            if (unencodable[i])
                return CacheWrite::unencodable;
            if (!sink(encoded[i]))
                return CacheWrite::refused;
        }
    }
    return CacheWrite::written;
}

namespace {

struct CacheHeader {
    qint64 version = 0;
    QDateTime lastUpdated;
    PricingMeta pricing;
    qint64 records = 0;
};

std::optional<CacheHeader> decodeHeader(std::string_view line)
{
    simdjson::dom::parser parser;
    element root;
    object o;
    if (parser.parse(line.data(), line.size()).get(root) || root.get_object().get(o))
        return std::nullopt;
    Reader r;
    CacheHeader header;
    header.version = r.integer(o, "version");
    if (!r.ok)
        return std::nullopt;
    if (header.version != CacheFormatVersion)
        return header; // the rest is another layout's business
    const auto lastUpdated = parseCacheDate(r.text(o, "lastUpdated"));
    const object pricing = r.obj(o, "pricing");
    header.records = r.integer(o, "records");
    if (!r.ok || !lastUpdated || header.records < 0)
        return std::nullopt;
    header.lastUpdated = *lastUpdated;
    header.pricing.source = r.text(pricing, "source");
    if (const auto fetched = r.optionalText(pricing, "fetchedAt")) {
        const auto date = parseCacheDate(*fetched);
        if (!date)
            return std::nullopt;
        header.pricing.fetchedAt = *date;
    }
    if (!r.ok)
        return std::nullopt;
    return header;
}

// The version a file of the one-document layout starts with: {"version":3,...
std::optional<qint64> leadingVersion(std::string_view head)
{
    constexpr std::string_view Start = "{\"version\":";
    if (head.substr(0, Start.size()) != Start)
        return std::nullopt;
    qint64 version = 0;
    const char* end = head.data() + head.size();
    const auto [ptr, ec] = std::from_chars(head.data() + Start.size(), end, version);
    if (ec != std::errc() || ptr == end || (*ptr != ',' && *ptr != '}'))
        return std::nullopt;
    return version;
}

// Reads through a buffer that keeps the parser's padding behind what it holds.
class PieceReader {
public:
    PieceReader(const ReadAt& readAt, qint64 size) : m_readAt(readAt), m_size(size) {}

    // Hands `onLine` each line that starts in [begin, end) (`lineStart`: one does at `begin`)
    // with its end, in place. False on a read error, a line without its end or a false from
    // onLine. A line found to be longer than `leaveBeyond` bytes stops it early: `leftAt` is
    // where that line starts, and the rest of the range is the caller's.
    template <typename OnLine>
    bool lines(qint64 begin, qint64 end, bool lineStart, OnLine onLine,
               size_t leaveBeyond = std::numeric_limits<size_t>::max(), qint64* leftAt = nullptr)
    {
        // The byte before tells whether a line starts at `begin`.
        m_base = lineStart ? begin : begin - 1;
        m_have = 0;
        if (!fill(size_t(end - m_base)))
            return false;
        size_t at = 0;
        if (!lineStart) {
            const size_t window = std::min(m_have, size_t(end - m_base) - 1);
            const void* lf = std::memchr(m_buffer.get(), '\n', window);
            if (!lf)
                return true; // one line spans the whole piece; another piece has its start
            at = size_t(static_cast<const char*>(lf) - m_buffer.get()) + 1;
        }
        while (m_base + qint64(at) < end) {
            size_t searched = at;
            const char* lf = nullptr;
            for (;;) {
                lf = static_cast<const char*>(std::memchr(m_buffer.get() + searched, '\n', m_have - searched));
                if (lf)
                    break;
                if (m_base + qint64(m_have) >= m_size)
                    return false; // the last line has no end: the file was cut short
                if (m_have - at > leaveBeyond) {
                    *leftAt = m_base + qint64(at);
                    return true;
                }
                searched = m_have;
                // Doubling what the line has so far: a piece reads little past its end.
                if (!fill(m_have + std::max(m_have - at, size_t(64) << 10)))
                    return false;
            }
            const size_t length = size_t(lf - m_buffer.get()) - at;
            if (!onLine(std::string_view(m_buffer.get() + at, length)))
                return false;
            at += length + 1;
        }
        return true;
    }

    // Gives the buffer back: it may have grown to hold a long line.
    void release()
    {
        m_buffer.reset();
        m_capacity = 0;
        m_have = 0;
    }

private:
    // At least `want` bytes from m_base in the buffer, or what there is up to the end.
    bool fill(size_t want)
    {
        want = size_t(std::min<qint64>(qint64(want), m_size - m_base));
        if (m_capacity < want + simdjson::SIMDJSON_PADDING) {
            // Not zeroed: only what was read is ever looked at.
            auto grown = std::make_unique_for_overwrite<char[]>(want + simdjson::SIMDJSON_PADDING);
            if (m_have)
                std::memcpy(grown.get(), m_buffer.get(), m_have);
            m_buffer = std::move(grown);
            m_capacity = want + simdjson::SIMDJSON_PADDING;
        }
        while (m_have < want) {
            const qint64 n = m_readAt(m_buffer.get() + m_have, want - m_have, m_base + qint64(m_have));
            if (n <= 0)
                return n == 0 && m_have == want; // a file shorter than it was is no cache
            m_have += size_t(n);
        }
        return true;
    }

    const ReadAt& m_readAt;
    const qint64 m_size;
    qint64 m_base = 0;
    size_t m_have = 0;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
};

} // namespace

CacheFileRead readCacheEnvelope(const ReadAt& readAt, qint64 size, StringPool* pool,
                                const ParallelFor& parallel, size_t pieceBytes, size_t longLineBytes)
{
    constexpr size_t LargeLine = 512 << 10;
    CacheFileRead result;
    // The header, or the start of a file of the old layout, is in the first few kilobytes.
    std::optional<CacheHeader> header;
    qint64 recordsFrom = 0;
    {
        std::string head(size_t(std::min<qint64>(size, 64 << 10)), '\0');
        size_t have = 0;
        while (have < head.size()) {
            const qint64 n = readAt(head.data() + have, head.size() - have, qint64(have));
            if (n < 0) {
                result.status = CacheFileRead::Status::unreadable;
                return result;
            }
            if (n == 0)
                break;
            have += size_t(n);
        }
        head.resize(have);
        const size_t lf = head.find('\n');
        if (lf == std::string::npos) {
            // No line: one document, as version 3 wrote it, or garbage.
            if (const auto version = leadingVersion(head)) {
                result.status = CacheFileRead::Status::otherVersion;
                result.envelope.version = *version;
            }
            return result;
        }
        header = decodeHeader(std::string_view(head).substr(0, lf));
        if (!header)
            return result;
        recordsFrom = qint64(lf) + 1;
    }
    if (header->version != CacheFormatVersion) {
        result.status = CacheFileRead::Status::otherVersion;
        result.envelope.version = header->version;
        return result;
    }

    const qint64 span = size - recordsFrom;
    const size_t pieces = span <= 0 ? 0 : size_t((span + qint64(pieceBytes) - 1) / qint64(pieceBytes));
    struct Worker {
        std::vector<std::pair<QString, CachedFileV2>> files;
        qint64 lines = 0;
        std::vector<std::pair<qint64, qint64>> left; // from a long line to its piece's end
    };
    const size_t workers =
        parallel ? std::min<size_t>(pieces, std::max(1u, std::thread::hardware_concurrency())) : 1;
    std::vector<Worker> done(std::max<size_t>(workers, 1));
    std::atomic<size_t> nextPiece{0};
    std::atomic<bool> failed{false};
    const auto decodeInto = [pool, failed = &failed](Worker* worker, std::optional<JournalDecoder>* decoder) {
        return [=](std::string_view line) {
            auto record = (*decoder)->decode(line, true);
            // The parser keeps room for the longest line it met: a few large logs on
            // every thread would hold more than the records of many small ones.
            if (line.size() > LargeLine)
                decoder->emplace(pool);
            if (!record || !record->file)
                return false;
            worker->files.emplace_back(std::move(record->path), std::move(*record->file));
            ++worker->lines;
            return !failed->load(std::memory_order_relaxed);
        };
    };
    const auto work = [&](size_t w) {
        Worker& worker = done[w];
        PieceReader reader(readAt, size);
        std::optional<JournalDecoder> decoder(std::in_place, pool);
        for (size_t i = nextPiece++; i < pieces && !failed; i = nextPiece++) {
            const qint64 begin = recordsFrom + qint64(i * pieceBytes);
            const qint64 end = std::min(size, begin + qint64(pieceBytes));
            qint64 leftAt = -1;
            if (!reader.lines(begin, end, i == 0, decodeInto(&worker, &decoder), longLineBytes, &leftAt))
                failed = true;
            else if (leftAt >= 0) {
                worker.left.emplace_back(leftAt, end);
                reader.release();
            }
        }
    };
    if (parallel && workers > 1)
        parallel(workers, work);
    else
        work(0);
    // A long line is held whole with its parser, several times its size: they are decoded
    // here, one at a time once the pieces' threads are done, so that a cache of a few huge
    // records costs about what the same records in short lines do.
    {
        std::vector<std::pair<qint64, qint64>> left;
        for (Worker& worker : done)
            left.insert(left.end(), worker.left.begin(), worker.left.end());
        std::sort(left.begin(), left.end());
        PieceReader reader(readAt, size);
        std::optional<JournalDecoder> decoder(std::in_place, pool);
        for (const auto& [from, end] : left) {
            if (failed || !reader.lines(from, end, true, decodeInto(&done[0], &decoder)))
                failed = true;
        }
    }
    if (failed)
        return result;
    qint64 lines = 0;
    for (const Worker& worker : done)
        lines += worker.lines;
    if (lines != header->records)
        return result; // lines lost at a line's end, or a file of two writes
    result.envelope.version = header->version;
    result.envelope.lastUpdated = header->lastUpdated;
    result.envelope.pricing = std::move(header->pricing);
    result.envelope.files.reserve(qsizetype(lines));
    for (Worker& worker : done) {
        for (auto& [path, file] : worker.files)
            result.envelope.files.insert(std::move(path), std::move(file));
        worker.files = {};
    }
    result.status = CacheFileRead::Status::read;
    return result;
}

std::optional<CacheEnvelopeV2> decodeCacheEnvelope(const QByteArray& data, StringPool* pool)
{
    const ReadAt readAt = [&data](char* to, size_t bytes, qint64 offset) -> qint64 {
        const qint64 n = std::min<qint64>(qint64(bytes), std::max<qint64>(0, data.size() - offset));
        if (n > 0)
            std::memcpy(to, data.constData() + offset, size_t(n));
        return n;
    };
    CacheFileRead read = readCacheEnvelope(readAt, data.size(), pool);
    if (read.status == CacheFileRead::Status::read || read.status == CacheFileRead::Status::otherVersion)
        return std::move(read.envelope);
    return std::nullopt;
}

std::string encodeJournalLine(const QString& path, const std::string* encodedFile)
{
    std::string out;
    out.reserve((encodedFile ? encodedFile->size() : 0) + size_t(path.size()) * 3 + 24);
    out.append("{\"path\":");
    appendUtf8Escaped(out, path);
    if (encodedFile) {
        out.append(",\"file\":");
        out.append(*encodedFile);
    }
    out.append("}\n");
    return out;
}

struct JournalDecoder::Parser {
    simdjson::dom::parser json;
    SharedTexts texts;
};

JournalDecoder::JournalDecoder(StringPool* pool) : m_parser(std::make_unique<Parser>())
{
    m_parser->texts.pool = pool;
}

JournalDecoder::~JournalDecoder() = default;

std::optional<CacheJournalLine> JournalDecoder::decode(std::string_view line, bool padded)
{
    element root;
    object o;
    if (m_parser->json.parse(line.data(), line.size(), !padded).get(root) || root.get_object().get(o))
        return std::nullopt;
    Reader r;
    CacheJournalLine result;
    result.path = r.text(o, "path");
    if (!r.ok)
        return std::nullopt;
    bool present = false;
    const element file = r.field(o, "file", present);
    if (present) {
        result.file = readFile(file, &m_parser->texts);
        if (!result.file)
            return std::nullopt;
    }
    return result;
}

std::optional<CacheJournalLine> decodeJournalLine(std::string_view line, StringPool* pool)
{
    JournalDecoder decoder(pool);
    return decoder.decode(line, false);
}

} // namespace vondrel
