#include "analytics/SessionLogParser.h"

#include "analytics/LocalCalendar.h"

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
#include <unordered_map>
#include <unordered_set>

namespace vondrel {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

constexpr size_t ReadChunk = 1 << 20;
constexpr size_t KeepCapacity = 4 << 20; // buffers grown beyond this for one huge line are dropped

QString toQString(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::optional<std::string_view> stringOf(const std::optional<element>& e)
{
    std::string_view s;
    if (!e || e->get_string().get(s))
        return std::nullopt;
    return s;
}

std::optional<qint64> integerOf(const std::optional<element>& e)
{
    int64_t v = 0;
    if (!e || !e->is_int64() || e->get_int64().get(v))
        return std::nullopt;
    return v;
}

std::optional<object> objectOf(const std::optional<element>& e)
{
    object o;
    if (!e || e->get_object().get(o))
        return std::nullopt;
    return o;
}

// An array whose every element is an object; anything else is no array of objects at all.
std::optional<array> objectArrayOf(const std::optional<element>& e)
{
    array a;
    if (!e || e->get_array().get(a))
        return std::nullopt;
    for (const element item : a) {
        if (!item.is_object())
            return std::nullopt;
    }
    return a;
}

std::optional<element> member(const object& o, std::string_view key)
{
    element e;
    if (o.at_key(key).get(e))
        return std::nullopt;
    return e;
}

qint64 pieces(std::string_view s)
{
    // memchr runs far ahead of a byte loop over the long texts a Write carries.
    qint64 n = 1;
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
        const void* lf = std::memchr(p, '\n', size_t(end - p));
        if (!lf)
            break;
        ++n;
        p = static_cast<const char*>(lf) + 1;
    }
    return n;
}

bool versionLooksValid(std::string_view v)
{
    // "^\d+\.\d+\.\d+", anything may follow
    size_t i = 0;
    for (int part = 0; part < 3; ++part) {
        const size_t start = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i;
        if (i == start)
            return false;
        if (part < 2) {
            if (i >= v.size() || v[i] != '.')
                return false;
            ++i;
        }
    }
    return true;
}

qint64 estimateLines(std::string_view tool, const object& input)
{
    const auto textPieces = [&](std::string_view key) {
        return pieces(stringOf(member(input, key)).value_or(std::string_view()));
    };
    if (tool == "Write")
        return textPieces("content");
    if (tool == "Edit")
        return std::max<qint64>(0, textPieces("new_string") - textPieces("old_string"));
    return 0;
}

// Looks texts up by view, without building a key first.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct DayAcc {
    qint64 dayNumber = 0;
    std::vector<qint64> times;
    qint64 turns = 0;
    QMap<QString, qint64> toolCounts;
    QMap<QString, qint64> modelCounts;
    qint64 lines = 0;
};

struct ToolUse {
    QMap<QString, qint64> counts;
    qint64 lines = 0;
};

// What an assistant line brings besides its message.
struct LineFacts {
    std::optional<std::string_view> requestId;
    const std::optional<element>& costUSD;
    qint64 dayNumber;
    int hour;
};

class FileParser {
public:
    // The state after a file's last complete line is where an append resumes: kept moved
    // into the tail, or copied when a partial line still has to be read after it.
    void use(simdjson::dom::parser& json, StringPool* strings)
    {
        m_json = &json;
        m_strings = strings;
    }
    // False when the line is not valid UTF-8, which fails the whole file.
    bool line(const char* data, size_t size);
    // The record so far; the entries are shared with it, not copied.
    CachedFileV2 finish(const QString& relativePath, double mtime);
    // For a state that is kept: gives back the slack of lists grown line by line, and folds
    // the look-up tables into what rebuilds them; expand() makes it ready to parse again.
    void compact();
    void expand();

private:
    void lineFields(const element& root);
    DayAcc& day(qint64 dayNumber);
    const QString& dayText(qint64 dayNumber);
    const QString& internedModel(std::string_view model);
    const QString& modelFamily(std::string_view model);
    const QString& sharedText(std::string_view text);
    QString shared(std::string_view text) const { return m_strings ? m_strings->get(text) : toQString(text); }
    QString shared(const QString& text) const { return m_strings ? m_strings->get(text) : text; }
    void userLine(const std::optional<object>& message, DayAcc& day);
    void assistantLine(const object& message, const LineFacts& facts, DayAcc& day);
    ToolUse toolUses(const std::optional<element>& content);
    bool usageEntry(const object& usage, const std::optional<element>& id,
                    const std::optional<std::string_view>& model, const LineFacts& facts,
                    const ToolUse& tools);
    void keepEntry(CachedEntryV2 entry, bool hashed, qsizetype position);

    simdjson::dom::parser* m_json = nullptr;
    StringPool* m_strings = nullptr;
    LocalCalendar m_calendar;
    std::vector<DayAcc> m_days;
    size_t m_lastDay = 0;
    qint64 m_dayTextNumber = std::numeric_limits<qint64>::min();
    QString m_dayText;
    std::string m_modelKey;
    std::vector<std::pair<std::string, QString>> m_texts; // tool names and speeds: a handful a log
    QString m_model;
    QString m_family; // of m_model, or null until asked for
    std::optional<qint64> m_earliest;
    std::optional<QString> m_sessionId;
    QList<CachedEntryV2> m_entries;
    std::string m_hashKey; // scratch for the key of the line at hand
    // Entry keys ("id:requestId") to their place, and the requests already counted per model.
    std::unordered_map<std::string, qsizetype, TextHash, std::equal_to<>> m_positions;
    std::unordered_set<std::string, TextHash, std::equal_to<>> m_countedRequests;
    // While compact: the entry keys are those the entries carry; the requests lie here, each
    // behind its length.
    bool m_compact = false;
    std::string m_requestsPacked;
};

DayAcc& FileParser::day(qint64 dayNumber)
{
    if (m_lastDay < m_days.size() && m_days[m_lastDay].dayNumber == dayNumber)
        return m_days[m_lastDay];
    for (size_t i = 0; i < m_days.size(); ++i) {
        if (m_days[i].dayNumber == dayNumber) {
            m_lastDay = i;
            return m_days[i];
        }
    }
    m_days.push_back(DayAcc{dayNumber, {}, 0, {}, {}, 0});
    m_lastDay = m_days.size() - 1;
    return m_days.back();
}

const QString& FileParser::dayText(qint64 dayNumber)
{
    if (dayNumber != m_dayTextNumber) {
        m_dayTextNumber = dayNumber;
        m_dayText = shared(LocalCalendar::dayText(dayNumber));
    }
    return m_dayText;
}

const QString& FileParser::internedModel(std::string_view model)
{
    if (m_model.isNull() || model != m_modelKey) {
        m_modelKey.assign(model);
        m_model = shared(model);
        m_family = QString();
    }
    return m_model;
}

// A log keeps to one model for long stretches: its family is worked out once per stretch.
const QString& FileParser::modelFamily(std::string_view model)
{
    const QString& id = internedModel(model);
    if (m_family.isNull())
        m_family = CostParser::shortModelName(id);
    return m_family;
}

const QString& FileParser::sharedText(std::string_view text)
{
    for (const auto& [key, known] : m_texts) {
        if (key == text)
            return known;
    }
    m_texts.emplace_back(std::string(text), shared(text));
    return m_texts.back().second;
}

bool FileParser::line(const char* data, size_t size)
{
    if (size == 0)
        return true;
    element root;
    // A line the JSON parser takes has been checked as UTF-8 on the way; only one it refuses
    // for another reason needs its own check.
    if (const auto error = m_json->parse(data, size, false).get(root))
        return error != simdjson::UTF8_ERROR && simdjson::validate_utf8(data, size);
    lineFields(root);
    return true;
}

void FileParser::lineFields(const element& root)
{
    object obj;
    if (root.get_object().get(obj))
        return;

    // One pass over the keys; a repeated key keeps its last value, as a dictionary would.
    std::optional<element> timestamp, version, sessionId, type, message, requestId, costUSD;
    // By length first: a line has a dozen keys and most are none of these.
    for (const auto field : obj) {
        const std::string_view k = field.key;
        switch (k.size()) {
        case 4:
            if (k == "type")
                type = field.value;
            break;
        case 7:
            if (k == "version")
                version = field.value;
            else if (k == "message")
                message = field.value;
            else if (k == "costUSD")
                costUSD = field.value;
            break;
        case 9:
            if (k == "timestamp")
                timestamp = field.value;
            else if (k == "sessionId")
                sessionId = field.value;
            else if (k == "requestId")
                requestId = field.value;
            break;
        default:
            break;
        }
    }

    const auto tsText = stringOf(timestamp);
    if (!tsText)
        return;
    const auto ms = parseLogTimestamp(*tsText);
    if (!ms)
        return;
    if (version) {
        const auto v = stringOf(version);
        if (!v || !versionLooksValid(*v))
            return;
    }
    if (!m_earliest || *ms < *m_earliest)
        m_earliest = *ms;
    if (!m_sessionId) {
        if (const auto sid = stringOf(sessionId); sid && !sid->empty())
            m_sessionId = toQString(*sid);
    }
    const LocalCalendar::DayHour dh = m_calendar.at(*ms);
    DayAcc& acc = day(dh.dayNumber);
    acc.times.push_back(*ms);

    const auto kind = stringOf(type);
    if (!kind)
        return;
    if (*kind == "user") {
        userLine(objectOf(message), acc);
    } else if (*kind == "assistant") {
        if (const auto msg = objectOf(message))
            assistantLine(*msg, LineFacts{stringOf(requestId), costUSD, dh.dayNumber, dh.hour}, acc);
    }
}

void FileParser::userLine(const std::optional<object>& message, DayAcc& acc)
{
    if (!message)
        return;
    const auto content = member(*message, "content");
    if (const auto text = stringOf(content)) {
        if (!text->empty())
            ++acc.turns;
        return;
    }
    const auto blocks = objectArrayOf(content);
    if (!blocks)
        return;
    for (const element block : *blocks) {
        std::string_view blockType;
        if (!block["type"].get_string().get(blockType) && blockType == "tool_result")
            return;
    }
    ++acc.turns;
}

void FileParser::assistantLine(const object& message, const LineFacts& facts, DayAcc& acc)
{
    std::optional<element> content, usage, model, id;
    for (const auto field : message) {
        const std::string_view k = field.key;
        if (k == "content")
            content = field.value;
        else if (k == "usage")
            usage = field.value;
        else if (k == "model")
            model = field.value;
        else if (k == "id")
            id = field.value;
    }

    const ToolUse tools = toolUses(content);
    const auto modelText = stringOf(model);
    if (const auto u = objectOf(usage)) {
        if (!usageEntry(*u, id, modelText, facts, tools))
            return; // an unknown speed or no model drops the rest of the line
    }

    // One model count per request and file.
    if (modelText && facts.requestId) {
        const std::string_view request = *facts.requestId;
        if (m_countedRequests.find(request) == m_countedRequests.end()) {
            m_countedRequests.emplace(request);
            acc.modelCounts[modelFamily(*modelText)] += 1;
        }
    }

    for (auto it = tools.counts.cbegin(); it != tools.counts.cend(); ++it)
        acc.toolCounts[it.key()] += it.value();
    acc.lines += tools.lines;
}

ToolUse FileParser::toolUses(const std::optional<element>& content)
{
    ToolUse tools;
    const auto blocks = objectArrayOf(content);
    if (!blocks)
        return tools;
    for (const element block : *blocks) {
        std::string_view blockType, name;
        if (block["type"].get_string().get(blockType) || blockType != "tool_use" ||
            block["name"].get_string().get(name))
            continue;
        tools.counts[sharedText(name)] += 1;
        object input;
        if (!block["input"].get_object().get(input))
            tools.lines += estimateLines(name, input);
    }
    return tools;
}

// False when the line is to be dropped from here on; true also when it carries no entry.
bool FileParser::usageEntry(const object& usage, const std::optional<element>& id,
                            const std::optional<std::string_view>& model, const LineFacts& facts,
                            const ToolUse& tools)
{
    std::optional<element> inputTokens, outputTokens, cacheCreation, cacheRead, cacheBreakdown, speed;
    for (const auto field : usage) {
        const std::string_view k = field.key;
        if (k == "input_tokens")
            inputTokens = field.value;
        else if (k == "output_tokens")
            outputTokens = field.value;
        else if (k == "cache_creation_input_tokens")
            cacheCreation = field.value;
        else if (k == "cache_read_input_tokens")
            cacheRead = field.value;
        else if (k == "cache_creation")
            cacheBreakdown = field.value;
        else if (k == "speed")
            speed = field.value;
    }
    const auto input = integerOf(inputTokens);
    const auto output = integerOf(outputTokens);
    if (!input || !output)
        return true;
    std::optional<QString> speedText;
    if (speed && !speed->is_null()) {
        const auto s = stringOf(speed);
        if (!s || (*s != "standard" && *s != "fast"))
            return false;
        speedText = sharedText(*s);
    }
    if (!model || model->empty())
        return false;

    // Of several lines of one message, the first with the largest output stays, at the first
    // one's place; the others are not built at all.
    const auto idText = stringOf(id);
    const bool hashed = idText && !idText->empty() && facts.requestId && !facts.requestId->empty();
    qsizetype position = -1;
    if (hashed) {
        m_hashKey.assign(*idText).append(1, ':').append(*facts.requestId);
        const auto it = m_positions.find(m_hashKey);
        if (it != m_positions.end()) {
            position = it->second;
            if (m_entries.at(position).output >= *output)
                return true;
        }
    }
    CachedEntryV2 entry;
    entry.speed = std::move(speedText);
    entry.model = internedModel(*model);
    entry.input = *input;
    entry.output = *output;
    entry.cw = integerOf(cacheCreation).value_or(0);
    entry.cr = integerOf(cacheRead).value_or(0);
    if (const auto breakdown = objectOf(cacheBreakdown))
        entry.cw1h = integerOf(member(*breakdown, "ephemeral_1h_input_tokens")).value_or(0);
    if (hashed)
        entry.hash = toQString(m_hashKey);
    double cost = 0;
    if (facts.costUSD && facts.costUSD->is_number() && !facts.costUSD->get_double().get(cost))
        entry.costUSDRow = cost;
    entry.date = dayText(facts.dayNumber);
    entry.hour = facts.hour;
    entry.tools = tools.counts;
    entry.linesWritten = tools.lines;
    keepEntry(std::move(entry), hashed, position);
    return true;
}

// At `position`, the place of an earlier line of the same message, or appended (and its key,
// m_hashKey, remembered when it has one).
void FileParser::keepEntry(CachedEntryV2 entry, bool hashed, qsizetype position)
{
    if (position >= 0) {
        m_entries[position] = std::move(entry);
        return;
    }
    if (hashed)
        m_positions.emplace(m_hashKey, m_entries.size());
    m_entries.append(std::move(entry));
}

void FileParser::compact()
{
    if (m_compact)
        return;
    for (DayAcc& d : m_days)
        d.times.shrink_to_fit();
    // Every keyed entry is in the table under its key, at its place, and nothing else is.
    m_positions = {};
    size_t bytes = 0;
    for (const std::string& request : m_countedRequests)
        bytes += sizeof(quint32) + request.size();
    m_requestsPacked.reserve(bytes);
    for (const std::string& request : m_countedRequests) {
        const auto size = quint32(request.size());
        m_requestsPacked.append(reinterpret_cast<const char*>(&size), sizeof size).append(request);
    }
    m_countedRequests = {};
    m_texts.clear();
    m_texts.shrink_to_fit();
    m_compact = true;
}

void FileParser::expand()
{
    if (!m_compact)
        return;
    m_positions.reserve(size_t(m_entries.size()));
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (const auto& hash = m_entries.at(i).hash)
            m_positions.emplace(hash->toStdString(), i);
    }
    size_t at = 0;
    while (at + sizeof(quint32) <= m_requestsPacked.size()) {
        quint32 size = 0;
        std::memcpy(&size, m_requestsPacked.data() + at, sizeof size);
        at += sizeof size;
        m_countedRequests.emplace(m_requestsPacked, at, size);
        at += size;
    }
    m_requestsPacked = {};
    m_compact = false;
}

CachedFileV2 FileParser::finish(const QString& relativePath, double mtime)
{
    CachedFileV2 file;
    file.mtimeUnix = mtime;
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    file.project = parts.isEmpty() ? QStringLiteral("unknown") : shared(parts.first());
    file.isSidechain = relativePath.contains(QStringLiteral("/subagents/"));
    file.sessionId = m_sessionId;
    if (m_earliest)
        file.earliestTimestampUnix = double(*m_earliest) / 1000.0;
    // Shared until either side changes; a list grown by appends keeps no slack in the record.
    if (m_entries.capacity() > m_entries.size())
        m_entries.squeeze();
    file.entries = m_entries;
    for (const DayAcc& d : m_days) {
        ActivityDayContributionV2 c;
        c.turns = d.turns;
        c.activeMinutes = calculateActiveMinutes(d.times);
        c.toolCounts = d.toolCounts;
        c.linesWritten = d.lines;
        c.modelCounts = d.modelCounts;
        if (c.turns || c.activeMinutes || c.linesWritten || !c.toolCounts.isEmpty() ||
            !c.modelCounts.isEmpty())
            file.activityByDate.insert(shared(LocalCalendar::dayText(d.dayNumber)), std::move(c));
    }
    return file;
}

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
        auto grown = std::make_unique<char[]>(next + simdjson::SIMDJSON_PADDING);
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
                                  StringPool* strings)
{
    // Non-blocking, and only regular files: a FIFO or a device named like a log (or linked
    // from one) must neither stall the scan nor feed it endless bytes.
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;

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
        return std::nullopt;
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
