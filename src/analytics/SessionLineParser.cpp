/*
 * Turns each JSON line of a session log into the running state of one file. lineFields reads the
 * timestamp, type and message and books the line's time on its local day. It hands user lines to
 * userLine, which counts turns, and assistant lines to assistantLine, which gathers tool calls
 * and, through usageEntry, keeps one token entry per message id and request id. TextTable holds
 * those keys and the counted request ids; EntryList holds the entries in storage a QList takes
 * over. finish builds the CachedFileV2 record, and compact/expand shrink a kept state and rebuild
 * its tables so parsing can resume after the last complete line.
 */
#include "analytics/SessionLineParser.h"

#include "analytics/SessionLogParser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace vondrel::logparse {

namespace {

// simdjson's get() returns a nonzero error code on a type mismatch, so a missing element or any
// non-string gives nullopt.
std::optional<std::string_view> stringOf(const std::optional<element>& e)
{
    std::string_view s;
    if (!e || e->get_string().get(s))
        return std::nullopt;
    return s;
}

// Only values simdjson holds as int64 count: a double such as 5.0 or an unsigned value beyond
// int64 gives nullopt.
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
    // An empty array passes, since no element fails the check.
    array a;
    if (!e || e->get_array().get(a))
        return std::nullopt;
    for (const element item : a) {
        if (!item.is_object())
            return std::nullopt;
    }
    return a;
}

// A key absent from the object gives nullopt rather than an error element.
std::optional<element> member(const object& o, std::string_view key)
{
    element e;
    if (o.at_key(key).get(e))
        return std::nullopt;
    return e;
}

// Counts newline-separated pieces, so the result is always at least 1: "" gives 1, "a\nb" gives 2,
// "a\n" gives 2.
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

// Examples: "2.1.3" and "2.1.3-beta" pass, "2.1" fails at the missing third part, ".1.2" fails on
// an empty first part.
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

// Write counts the pieces of its content; Edit counts only the growth, e.g. new_string of 3 pieces
// over old_string of 1 gives 2, and a shrinking edit gives 0. A missing text counts as the empty
// string, one piece. Any other tool gives 0.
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

// Word at a time; the texts are ids a log writes, not chosen to collide.
quint64 textHash(std::string_view s)
{
    // Seeding with the size keeps texts that differ only in trailing zero bytes apart, since the
    // tail word is zero-padded.
    quint64 h = 0x9e3779b97f4a7c15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        quint64 w = 0;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    quint64 w = 0;
    // The final 0 to 7 bytes go into the low end of a zeroed word, so an empty text still mixes
    // one zero word.
    if (i < s.size())
        std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 29);
}

void addCount(NameCounts& counts, const QString& name, qint64 n)
{
    // Mostly the very same shared text; an equal one also counts as the same name.
    const auto known = std::find_if(counts.begin(), counts.end(), [&](const auto& c) {
        // isSharedWith is a pointer check that settles the usual case cheaply; the text comparison
        // catches equal names built separately.
        return c.first.isSharedWith(name) || c.first == name;
    });
    if (known != counts.end())
        known->second += n;
    else
        counts.emplace_back(name, n);
}

QMap<QString, qint64> countsMap(const NameCounts& counts)
{
    QMap<QString, qint64> m;
    // Adds rather than assigns, so a name appearing twice in the vector sums into one key.
    for (const auto& [name, n] : counts)
        m[name] += n;
    return m;
}

} // namespace

std::string_view TextTable::textAt(size_t at) const
{
    quint32 size = 0;
    // The 4-byte length sits immediately before `at`, so `at` must be an offset produced by
    // appendText.
    std::memcpy(&size, m_texts.data() + at - sizeof size, sizeof size);
    return std::string_view(m_texts.data() + at, size);
}

qsizetype TextTable::find(std::string_view text) const
{
    if (m_slots.empty())
        return Absent;
    const quint64 hash = textHash(text);
    const size_t mask = m_slots.size() - 1;
    // Linear probing ends at the first free slot; the table is kept at most half full, so a free
    // slot always exists and the loop ends.
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.at == 0)
            return Absent;
        // The stored hash is compared first so most mismatches skip the text comparison.
        if (slot.hash == hash && textAt(slot.at) == text)
            return slot.value;
    }
}

void TextTable::place(quint64 hash, size_t at, qsizetype value)
{
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(hash) & mask;
    while (m_slots[i].at != 0)
        i = (i + 1) & mask;
    m_slots[i] = Slot{hash, at, value};
}

void TextTable::grow()
{
    // The first growth allocates 16 slots; each later one doubles, keeping the size a power of two
    // for the mask.
    rehash(std::max<size_t>(16, m_slots.size() * 2));
}

void TextTable::rehash(size_t capacity)
{
    // The new empty vector is swapped in and the old slots re-placed, keeping each text's offset
    // and value; the texts string is untouched.
    std::vector<Slot> old(capacity);
    old.swap(m_slots);
    for (const Slot& slot : old) {
        if (slot.at != 0)
            place(slot.hash, slot.at, slot.value);
    }
}

size_t TextTable::appendText(std::string_view text)
{
    const auto size = quint32(text.size());
    m_texts.append(reinterpret_cast<const char*>(&size), sizeof size).append(text);
    ++m_count;
    // Offset just past the length: appending "abc" to an empty string writes 4 + 3 bytes and
    // returns 4. Offsets are therefore never 0, which is what lets 0 mark a free slot.
    return m_texts.size() - text.size();
}

void TextTable::insert(std::string_view text, qsizetype value)
{
    // Growth happens before placing so the load stays at most half: with 16 slots the ninth text
    // makes (8 + 1) * 2 = 18 > 16 and doubles to 32.
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    place(textHash(text), appendText(text), value);
}

bool TextTable::add(std::string_view text)
{
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    // Probing happens after any growth, so the free slot found is valid in the current slot vector
    // and the new text goes straight there.
    const quint64 hash = textHash(text);
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(hash) & mask;
    for (; m_slots[i].at != 0; i = (i + 1) & mask) {
        if (m_slots[i].hash == hash && textAt(m_slots[i].at) == text)
            return false;
    }
    m_slots[i] = Slot{hash, appendText(text), 0};
    return true;
}

void TextTable::reserve(size_t count, size_t textBytes)
{
    // Capacity becomes the smallest power of two from 16 up with room for twice the total, e.g.
    // 100 texts into an empty table need 200 and get 256 slots.
    const size_t total = m_count + count;
    if (total * 2 > m_slots.size()) {
        size_t capacity = std::max<size_t>(16, m_slots.size());
        while (total * 2 > capacity)
            capacity *= 2;
        rehash(capacity);
    }
    m_texts.reserve(m_texts.size() + textBytes);
}

void TextTable::dropSlots()
{
    // Only the slot vector and count are released; the length-prefixed texts stay, which is all
    // restoreSlots needs.
    std::vector<Slot>().swap(m_slots); // assigning {} would keep the capacity
    m_count = 0;
    m_texts.shrink_to_fit();
}

void TextTable::restoreSlots()
{
    if (m_texts.empty())
        return;
    size_t at = 0;
    size_t count = 0;
    // First pass walks length to length to count the texts so the slot vector is sized once.
    while (at + sizeof(quint32) <= m_texts.size()) {
        at += sizeof(quint32);
        at += textAt(at).size();
        ++count;
    }
    size_t capacity = 16;
    while (count * 2 > capacity)
        capacity *= 2;
    m_slots.assign(capacity, Slot{});
    m_count = count;
    // Values are not kept by dropSlots, so every restored text gets 0; callers that use add() only
    // test presence.
    for (at = sizeof(quint32); at <= m_texts.size(); at += textAt(at).size() + sizeof(quint32))
        place(textHash(textAt(at)), at, 0);
}

DayAcc& FileParser::day(qint64 dayNumber)
{
    // Lines of a log mostly fall on the day of the line before, so the last index is checked
    // before the linear scan.
    if (m_lastDay < m_days.size() && m_days[m_lastDay].dayNumber == dayNumber)
        return m_days[m_lastDay];
    for (size_t i = 0; i < m_days.size(); ++i) {
        if (m_days[i].dayNumber == dayNumber) {
            m_lastDay = i;
            return m_days[i];
        }
    }
    // A day not yet seen is appended with zero counts; the index of the last use moves to it.
    m_days.push_back(DayAcc{dayNumber, {}, 0, {}, {}, 0});
    m_lastDay = m_days.size() - 1;
    return m_days.back();
}

const QString& FileParser::dayText(qint64 dayNumber)
{
    // The day's text is built and pooled only when the day changes.
    if (dayNumber != m_dayTextNumber) {
        m_dayTextNumber = dayNumber;
        m_dayText = shared(LocalCalendar::dayText(dayNumber));
    }
    return m_dayText;
}

const QString& FileParser::internedModel(std::string_view model)
{
    // The null check covers the first call, when m_modelKey is still empty; a change of model also
    // clears the cached family so modelFamily recomputes it.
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
    // Linear search over a handful of tool names and speed values; each distinct text is converted
    // and pooled once per parser.
    for (const auto& [key, known] : m_texts) {
        if (key == text)
            return known;
    }
    m_texts.emplace_back(std::string(text), shared(text));
    return m_texts.back().second;
}

void FileParser::lineFields(const element& root)
{
    object obj;
    // A line whose root is not an object is ignored without counting toward any day.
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

    // A line without a parsable string timestamp adds nothing, not even activity time.
    const auto tsText = stringOf(timestamp);
    if (!tsText)
        return;
    const auto ms = parseLogTimestamp(*tsText);
    if (!ms)
        return;
    // A version key present but not a string of three dotted numbers drops the whole line, while a
    // line with no version key goes on.
    if (version) {
        const auto v = stringOf(version);
        if (!v || !versionLooksValid(*v))
            return;
    }
    // Earliest time and the first non-empty session id are taken from every valid line, whatever
    // its type.
    if (!m_earliest || *ms < *m_earliest)
        m_earliest = *ms;
    if (!m_sessionId) {
        if (const auto sid = stringOf(sessionId); sid && !sid->empty())
            m_sessionId = toQString(*sid);
    }
    const LocalCalendar::DayHour dh = m_calendar.at(*ms);
    DayAcc& acc = day(dh.dayNumber);
    // Every timestamped line counts toward the day's active time, including types other than user
    // and assistant.
    acc.times.push_back(*ms);

    const auto kind = stringOf(type);
    if (!kind)
        return;
    if (*kind == "user") {
        // A user line is handed the message even when it is not an object; userLine then adds
        // nothing.
        userLine(objectOf(message), acc);
    } else if (*kind == "assistant") {
        if (const auto msg = objectOf(message))
            assistantLine(*msg, LineFacts{stringOf(requestId), costUSD, dh.dayNumber, dh.hour}, acc);
    }
}

void FileParser::userLine(const std::optional<object>& message, DayAcc& acc)
{
    // A string content counts a turn only when non-empty; an array counts one unless any block is
    // a tool_result, since those lines carry tool output rather than a typed turn.
    if (!message)
        return;
    const auto content = member(*message, "content");
    if (const auto text = stringOf(content)) {
        if (!text->empty())
            ++acc.turns;
        return;
    }
    // Content that is neither a string nor an array of objects counts no turn; an empty array
    // counts one.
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

    // Tool calls are gathered before the usage entry because usageEntry stores their map and line
    // estimate in the entry.
    const ToolUse& tools = toolUses(content);
    const auto modelText = stringOf(model);
    // A line without a usage object still counts its model and tools below.
    if (const auto u = objectOf(usage)) {
        if (!usageEntry(*u, id, modelText, facts, tools))
            return; // an unknown speed or no model drops the rest of the line
    }

    // One model count per request and file.
    if (modelText && facts.requestId) {
        // add() is false for a request id already seen in this file, so repeated lines of one
        // request count the model once; a line without a request id never counts.
        if (m_countedRequests.add(*facts.requestId))
            acc.modelCounts[modelFamily(*modelText)] += 1;
    }

    for (const auto& [name, count] : tools.counts)
        addCount(acc.toolCounts, name, count);
    acc.lines += tools.lines;
}

QMap<QString, qint64> FileParser::toolMap(const NameCounts& counts)
{
    // Identical tool tallies across entries get the same map, which is compared in order, name and
    // count alike.
    if (counts.empty())
        return {};
    const auto same = [](const NameCounts& a, const NameCounts& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.second == y.second && (x.first.isSharedWith(y.first) || x.first == y.first);
        });
    };
    for (const auto& [known, map] : m_toolMaps) {
        if (same(known, counts))
            return map;
    }
    // A log of many different calls per line is looked through no further.
    constexpr size_t KeptMaps = 32;
    // Past 32 distinct tallies, new ones are built per entry and not kept, so the search stays
    // bounded.
    if (m_toolMaps.size() >= KeptMaps)
        return countsMap(counts);
    const QMap<QString, qint64> built = countsMap(counts);
    // The cached map is the one m_strings hands back for it when a pool is in use.
    m_toolMaps.emplace_back(counts, m_strings ? m_strings->get(built) : built);
    return m_toolMaps.back().second;
}

const ToolUse& FileParser::toolUses(const std::optional<element>& content)
{
    // The member is reused, so the returned reference is valid only until the next call.
    ToolUse& tools = m_lineTools;
    tools.counts.clear();
    tools.lines = 0;
    const auto blocks = objectArrayOf(content);
    if (!blocks)
        return tools;
    for (const element block : *blocks) {
        std::string_view blockType, name;
        // A block without a string type and name, or of another type, is skipped.
        if (block["type"].get_string().get(blockType) || blockType != "tool_use" ||
            block["name"].get_string().get(name))
            continue;
        addCount(tools.counts, sharedText(name), 1);
        object input;
        // Lines are estimated only when input is an object; the call is counted either way.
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
    // Without both integer token counts the line keeps no entry but still counts its model and
    // tools, hence true.
    if (!input || !output)
        return true;
    std::optional<QString> speedText;
    // A null speed is treated as absent; any speed other than "standard" or "fast" rejects the
    // line.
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
    // Only a line with both a non-empty message id and request id is deduplicated; others are
    // always kept as new entries.
    const bool hashed = idText && !idText->empty() && facts.requestId && !facts.requestId->empty();
    qsizetype position = -1;
    if (hashed) {
        m_hashKey.assign(*idText).append(1, ':').append(*facts.requestId);
        position = m_positions.find(m_hashKey);
        // An earlier entry is replaced only on strictly larger output: outputs 5, 12, 12 leave the
        // second line's entry at the first line's position.
        if (position != TextTable::Absent && m_entries.at(position).output >= *output)
            return true;
    }
    CachedEntryV2 entry;
    entry.speed = std::move(speedText);
    entry.model = internedModel(*model);
    entry.input = *input;
    entry.output = *output;
    entry.cw = integerOf(cacheCreation).value_or(0);
    entry.cr = integerOf(cacheRead).value_or(0);
    // The one-hour cache tokens are read only when cache_creation is an object.
    if (const auto breakdown = objectOf(cacheBreakdown))
        entry.cw1h = integerOf(member(*breakdown, "ephemeral_1h_input_tokens")).value_or(0);
    if (hashed)
        entry.hash = QByteArray(m_hashKey.data(), qsizetype(m_hashKey.size()));
    double cost = 0;
    // costUSD is copied only when it is a JSON number; otherwise the entry's row cost stays unset.
    if (facts.costUSD && facts.costUSD->is_number() && !facts.costUSD->get_double().get(cost))
        entry.costUSDRow = cost;
    entry.date = dayText(facts.dayNumber);
    entry.hour = facts.hour;
    // Entry time is the local day text and hour worked out in lineFields.
    entry.tools = toolMap(tools.counts);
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
    // The key is filed under the current size before appending, which is exactly the index the new
    // entry gets.
    if (hashed)
        m_positions.insert(m_hashKey, m_entries.size());
    m_entries.append(std::move(entry));
}

EntryList::EntryList(const EntryList& other)
{
    if (other.m_size == 0)
        return;
    // The copy gets exactly the source's size as capacity, with no growth slack.
    resizeStorage(other.m_size, QArrayData::KeepSize);
    std::uninitialized_copy(other.m_data, other.m_data + other.m_size, m_data);
    m_size = other.m_size;
}

EntryList::~EntryList()
{
    if (!m_header)
        return;
    // Entries are destroyed in place before the block is freed, since they were constructed by
    // placement new.
    std::destroy(m_data, m_data + m_size);
    Data::deallocate(m_header);
}

void EntryList::resizeStorage(qsizetype capacity, QArrayData::AllocationOption option)
{
    // The first block comes with its header set up; later ones keep it (relocation by realloc,
    // as QList grows a list of relocatable entries).
    const auto [header, data] = m_header ? Data::reallocateUnaligned(m_header, m_data, capacity, option)
                                         : Data::allocate(capacity, option);
    // A failed allocation throws rather than leaving a null block with a nonzero size.
    if (!header)
        throw std::bad_alloc();
    m_header = header;
    m_data = data;
}

void EntryList::reserve(qsizetype capacity)
{
    if (capacity > this->capacity())
        resizeStorage(capacity, QArrayData::KeepSize);
}

void EntryList::append(CachedEntryV2&& entry)
{
    // Grow lets Qt allocate more than one slot beyond the size, so appends do not reallocate each
    // time.
    if (m_size == capacity())
        resizeStorage(m_size + 1, QArrayData::Grow);
    new (m_data + m_size) CachedEntryV2(std::move(entry));
    ++m_size;
}

QList<CachedEntryV2> EntryList::take()
{
    // Empty: assigning a fresh list releases any reserved block and the returned QList owns
    // nothing.
    if (m_size == 0) {
        *this = EntryList();
        return {};
    }
    // Trimmed to exactly m_size first, so the QList that takes the block has no unused capacity.
    if (m_size < capacity())
        resizeStorage(m_size, QArrayData::KeepSize);
    // Ownership moves to the QList through its data pointer; this list is left null and empty, and
    // the destructor then frees nothing.
    return QList<CachedEntryV2>(QArrayDataPointer<CachedEntryV2>(
        std::exchange(m_header, nullptr), std::exchange(m_data, nullptr), std::exchange(m_size, 0)));
}

EntryList EntryList::copyOf(const QList<CachedEntryV2>& list)
{
    EntryList copy;
    if (list.isEmpty())
        return copy;
    copy.resizeStorage(list.size(), QArrayData::KeepSize);
    std::uninitialized_copy(list.cbegin(), list.cend(), copy.m_data);
    copy.m_size = list.size();
    return copy;
}

void FileParser::expectBytes(qint64 bytes)
{
    // A usage line comes with the user's turn and the tool results around it, several
    // kilobytes of log: sized for that, the list and tables grow at most once or twice. What
    // the list reserved beyond its entries is never written, and the record keeps none of it
    // (finish); the tables' slots are cleared before use, so they are not reserved past it.
    constexpr qint64 BytesPerEntry = 8192;
    constexpr size_t KeyBytes = 64; // "msg_…:req_…" behind its length
    // For example 1 MiB of log gives 1048576 / 8192 = 128 entries, 128 keys with 8192 key bytes
    // and 4096 bytes of request ids; below 16 entries (128 KiB) nothing is reserved. The clamp
    // bounds the count at 2^20.
    const auto entries = size_t(std::clamp<qint64>(bytes / BytesPerEntry, 0, qint64(1) << 20));
    if (entries < 16)
        return;
    m_entries.reserve(m_entries.size() + qsizetype(entries));
    m_positions.reserve(entries, entries * KeyBytes);
    m_countedRequests.reserve(entries, entries * KeyBytes / 2);
}

void FileParser::compact()
{
    // A second call does nothing; expand clears the flag.
    if (m_compact)
        return;
    for (DayAcc& d : m_days) {
        d.times.shrink_to_fit();
        d.toolCounts.shrink_to_fit();
    }
    m_lineTools = {};
    m_toolMaps = {};
    // Every keyed entry is in the table under its key, at its place, and nothing else is.
    m_positions = {};
    m_countedRequests.dropSlots();
    m_texts.clear();
    m_texts.shrink_to_fit();
    // Not finished (a copy read the partial last line): the entries go to a list of their size.
    if (m_entries.size() > 0)
        m_finished = m_entries.take();
    m_compact = true;
}

void FileParser::expand()
{
    if (!m_compact)
        return;
    // Copies the entries, since the kept list may be shared by the record handed out.
    m_entries = EntryList::copyOf(m_finished);
    m_finished = {};
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        // Each keyed entry is filed under its key at its index, the same positions keepEntry gave
        // it.
        if (const auto& hash = m_entries.at(i).hash)
            m_positions.insert(std::string_view(hash->constData(), size_t(hash->size())), i);
    }
    // The request ids kept as texts by dropSlots become findable again, so a resumed parse still
    // counts each request once.
    m_countedRequests.restoreSlots();
    m_compact = false;
}

CachedFileV2 FileParser::finish(const QString& relativePath, double mtime)
{
    CachedFileV2 file;
    file.mtimeUnix = mtime;
    // The project is the first path part, e.g. "proj/abc.jsonl" gives "proj"; an empty path gives
    // "unknown".
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    file.project = parts.isEmpty() ? QStringLiteral("unknown") : shared(parts.first());
    file.isSidechain = relativePath.contains(QStringLiteral("/subagents/"));
    file.sessionId = m_sessionId;
    // The earliest timestamp is kept in milliseconds and stored in seconds.
    if (m_earliest)
        file.earliestTimestampUnix = double(*m_earliest) / 1000.0;
    file.entries = m_entries.take(); // no slack kept in the record
    // QList shares its data, so the record and the kept state hold one block until one of them
    // writes.
    m_finished = file.entries;
    for (const DayAcc& d : m_days) {
        ActivityDayContributionV2 c;
        c.turns = d.turns;
        c.activeMinutes = calculateActiveMinutes(d.times);
        c.toolCounts = countsMap(d.toolCounts);
        c.linesWritten = d.lines;
        c.modelCounts = d.modelCounts;
        // A day with no turns, active minutes, lines, tools or models is left out of the record.
        if (c.turns || c.activeMinutes || c.linesWritten || !c.toolCounts.isEmpty() ||
            !c.modelCounts.isEmpty())
            file.activityByDate.insert(shared(LocalCalendar::dayText(d.dayNumber)), std::move(c));
    }
    return file;
}

} // namespace vondrel::logparse
