#include "analytics/ParseCacheRecords.h"

#include "core/DateCoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <simdjson.h>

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
        appendUtf8Escaped(out, *e.hash);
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

// Required-key lookups fail the decode through `ok`; they keep the calling code flat.
struct Reader {
    bool ok = true;
    StringPool* pool = nullptr;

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
    std::optional<QString> optionalText(const object& o, std::string_view key, bool share = false)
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
        return share ? shared(v) : toQString(v);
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

std::optional<CachedEntryV2> readEntry(const element& value, StringPool* pool)
{
    object o;
    if (value.get_object().get(o))
        return std::nullopt;
    Reader r;
    r.pool = pool;
    CachedEntryV2 e;
    e.hash = r.optionalText(o, "hash");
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
    e.tools = r.counts(o, "tools");
    e.linesWritten = r.integer(o, "linesWritten");
    if (!r.ok)
        return std::nullopt;
    return e;
}

std::optional<ActivityDayContributionV2> readDay(const element& value, StringPool* pool)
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

std::optional<CachedFileV2> readFile(const element& value, StringPool* pool)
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

CacheWrite writeCacheEnvelope(const QDateTime& lastUpdated, const PricingMeta& pricing,
                              const QHash<QString, CachedFileV2>& files,
                              const std::function<bool(std::string_view)>& sink, qint64 version)
{
    // Pieces this size stay in the processor's cache between being encoded and written.
    constexpr size_t Piece = 1 << 20;
    std::string out;
    out.reserve(Piece + (Piece >> 2));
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
    out.append("},\"files\":{");
    bool first = true;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!first)
            out.push_back(',');
        first = false;
        appendUtf8Escaped(out, it.key());
        out.push_back(':');
        if (!appendCachedFile(out, *it))
            return CacheWrite::unencodable;
        if (out.size() >= Piece) {
            if (!sink(out))
                return CacheWrite::refused;
            out.clear();
        }
    }
    out.append("}}");
    return sink(out) ? CacheWrite::written : CacheWrite::refused;
}

std::optional<CacheEnvelopeV2> decodeCacheEnvelope(const QByteArray& data, StringPool* pool)
{
    simdjson::dom::parser parser;
    element root;
    // Parsed in place when the caller left room for the parser's padding.
    const bool padded = data.capacity() - data.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    if (parser.parse(data.constData(), size_t(data.size()), !padded).get(root))
        return std::nullopt;
    object o;
    if (root.get_object().get(o))
        return std::nullopt;
    Reader r;
    CacheEnvelopeV2 env;
    env.version = r.integer(o, "version");
    const auto lastUpdated = parseCacheDate(r.text(o, "lastUpdated"));
    const object pricing = r.obj(o, "pricing");
    if (!r.ok || !lastUpdated)
        return std::nullopt;
    env.lastUpdated = *lastUpdated;
    env.pricing.source = r.text(pricing, "source");
    if (const auto fetched = r.optionalText(pricing, "fetchedAt")) {
        const auto date = parseCacheDate(*fetched);
        if (!date)
            return std::nullopt;
        env.pricing.fetchedAt = *date;
    }
    const object files = r.obj(o, "files");
    if (!r.ok)
        return std::nullopt;
    env.files.reserve(qsizetype(files.size()));
    for (const auto field : files) {
        auto f = readFile(field.value, pool);
        if (!f)
            return std::nullopt;
        env.files.insert(toQString(field.key), std::move(*f));
    }
    return env;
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
};

JournalDecoder::JournalDecoder(StringPool* pool) : m_parser(std::make_unique<Parser>()), m_pool(pool) {}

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
        result.file = readFile(file, m_pool);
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
