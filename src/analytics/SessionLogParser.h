#pragma once

#include "analytics/ParseCacheRecords.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vondrel {

// A line longer than this is skipped unread: a log is never a reason to hold gigabytes.
inline constexpr size_t DefaultMaxLineBytes = size_t(256) << 20;

// Parses one Claude Code session log (JSON Lines) into its cache record. Nothing when the
// file cannot be read, is not a regular file (after following a link) or is not valid UTF-8.
// Lines end at LF only (one CR before it is dropped): the tool writes U+2028, U+2029 and
// U+0085 raw inside JSON strings. Lines longer than `maxLineBytes` are skipped and added to
// `skippedLines`; at most about that much of one line is ever held in memory.
std::optional<CachedFileV2> parseFile(const QString& path, const QString& relativePath, double mtime,
                                      qint64* skippedLines = nullptr,
                                      size_t maxLineBytes = DefaultMaxLineBytes);

// Where a parse of a log stopped: the parser's state after the last complete line, and what
// tells whether the file since only grew. Opaque; held for the few logs still being written.
struct LogTail;

struct ParsedLog {
    CachedFileV2 file;
    std::shared_ptr<LogTail> tail; // only when asked for and the end is a clean line start
    bool resumed = false;          // parsed from `from` rather than from byte 0
};

// parseFile, which can start where `from` stopped when the file is the same one (device and
// inode), larger than it was, with the bytes before the old end unchanged; anything else is
// parsed whole. The record is the same either way. A parse that resumes takes the state out
// of `from`, which no parse can resume from again: the new tail stands for it. Days, models and tool names
// come from `strings` when it is given, so records of many logs share them. Without a record,
// `failure` says why.
std::optional<ParsedLog> parseLog(const QString& path, const QString& relativePath, double mtime,
                                  LogTail* from, bool keepTail, qint64* skippedLines = nullptr,
                                  size_t maxLineBytes = DefaultMaxLineBytes, StringPool* strings = nullptr,
                                  QString* failure = nullptr);

// Frees the read buffers and JSON parsers that parses keep for the next one; for when a large
// scan is over.
void releaseParseScratch();

// Minutes of activity in one day of one file: blocks of times no more than 600 s apart,
// each worth its length plus 120 s.
qint64 calculateActiveMinutes(std::vector<qint64> msecsSinceEpoch);

class CostParser {
public:
    // "Fable", "Opus", "Sonnet", "Haiku" (case-sensitive substring), else the id unchanged.
    static QString shortModelName(const QString& model);
};

// Kept for the application state, which owns one; the work lives in the parse cache.
class ActivityParser {};

} // namespace vondrel
