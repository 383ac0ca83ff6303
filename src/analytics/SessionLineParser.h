#pragma once

// The line parser of the session-log reader: one log line's JSON into the record of its file.
// Only SessionLogParser.cpp uses it.

#include "analytics/LocalCalendar.h"
#include "analytics/ParseCacheRecords.h"

#include <QList>
#include <QMap>
#include <QString>

#include <limits>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vondrel::logparse {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// Counts by name: a log calls a handful of tools, whose names come shared from one place.
using NameCounts = std::vector<std::pair<QString, qint64>>;

struct DayAcc {
    qint64 dayNumber = 0;
    std::vector<qint64> times;
    qint64 turns = 0;
    NameCounts toolCounts;
    QMap<QString, qint64> modelCounts;
    qint64 lines = 0;
};

// The tool calls of one assistant line, each name once with its count; reused line to line.
struct ToolUse {
    NameCounts counts;
    qint64 lines = 0;
};

// What an assistant line brings besides its message.
struct LineFacts {
    std::optional<std::string_view> requestId;
    const std::optional<element>& costUSD;
    qint64 dayNumber;
    int hour;
};

// The texts of one log that are looked up per line (message keys, request ids): each lies
// behind its length in one string, found through an open-addressed table of slots, so a new
// text costs no allocation of its own. Without its slots the string alone still holds them all.
class TextTable {
public:
    static constexpr qsizetype Absent = -1;
    // The value kept with `text`, or Absent.
    qsizetype find(std::string_view text) const;
    // `text` must not be in the table yet.
    void insert(std::string_view text, qsizetype value);
    // Adds `text` (with the value 0) unless it is there: whether it was new.
    bool add(std::string_view text);
    // Room for about `count` more texts of `textBytes` in all, so they go in without growing.
    void reserve(size_t count, size_t textBytes);
    // Keeps the texts, packed, and drops the slots and values; restoreSlots() makes the texts
    // findable again (with the value 0).
    void dropSlots();
    void restoreSlots();

private:
    struct Slot {
        quint64 hash = 0;
        size_t at = 0; // just past the text's length in m_texts; 0 for a free slot
        qsizetype value = 0;
    };
    std::string_view textAt(size_t at) const;
    // Appends `text` behind its length and counts it: where it starts.
    size_t appendText(std::string_view text);
    void place(quint64 hash, size_t at, qsizetype value);
    void grow();
    void rehash(size_t capacity); // a power of two, at least twice the texts

    std::string m_texts;
    std::vector<Slot> m_slots; // a power of two of them, at most half in use
    size_t m_count = 0;
};

// The entries of the log at hand, in storage a QList takes over as it is: the record gets a
// list of exactly its entries, trimmed where it lies (realloc) rather than copied onto fresh
// pages as QList::squeeze does. Entries are relocatable, so growing moves them by realloc too.
class EntryList {
public:
    EntryList() = default;
    EntryList(const EntryList& other);
    EntryList(EntryList&& other) noexcept { swap(other); }
    EntryList& operator=(EntryList other) noexcept
    {
        swap(other);
        return *this;
    }
    ~EntryList();
    void swap(EntryList& other) noexcept
    {
        std::swap(m_header, other.m_header);
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
    }

    qsizetype size() const { return m_size; }
    const CachedEntryV2& at(qsizetype i) const { return m_data[i]; }
    CachedEntryV2& operator[](qsizetype i) { return m_data[i]; }
    void reserve(qsizetype capacity);
    void append(CachedEntryV2&& entry);
    // Every entry, in a list of exactly their number; this is empty afterwards.
    QList<CachedEntryV2> take();
    // Copies of the entries of `list`, for parsing on after them.
    static EntryList copyOf(const QList<CachedEntryV2>& list);

private:
    using Data = QTypedArrayData<CachedEntryV2>;
    qsizetype capacity() const { return m_header ? m_header->constAllocatedCapacity() : 0; }
    void resizeStorage(qsizetype capacity, QArrayData::AllocationOption option);

    Data* m_header = nullptr;
    CachedEntryV2* m_data = nullptr;
    qsizetype m_size = 0;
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
    // Before the first line: sizes the entry list and the look-up tables for about `bytes`
    // of log, so they are not grown (and copied onto fresh pages) line by line.
    void expectBytes(qint64 bytes);
    // False when the line is not valid UTF-8, which fails the whole file.
    bool line(const char* data, size_t size);
    // The record; its entries are handed over, not copied, and kept shared for a resume.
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
    const ToolUse& toolUses(const std::optional<element>& content);
    QMap<QString, qint64> toolMap(const NameCounts& counts);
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
    ToolUse m_lineTools;
    // The tool maps of this log's entries: a handful of distinct ones, each shared by every
    // entry that calls the same tools, rather than built anew (and paged in) per entry.
    std::vector<std::pair<NameCounts, QMap<QString, qint64>>> m_toolMaps;
    QString m_model;
    QString m_family; // of m_model, or null until asked for
    std::optional<qint64> m_earliest;
    std::optional<QString> m_sessionId;
    EntryList m_entries;
    // After finish: the record's list, which a kept state parses on from (expand() copies it).
    QList<CachedEntryV2> m_finished;
    std::string m_hashKey; // scratch for the key of the line at hand
    // Entry keys ("id:requestId") to their place, and the requests already counted per model.
    TextTable m_positions;
    TextTable m_countedRequests;
    // While compact: the entry keys are those the entries carry, the requests keep no slots.
    bool m_compact = false;
};

inline bool FileParser::line(const char* data, size_t size)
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

} // namespace vondrel::logparse
