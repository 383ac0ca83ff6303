#pragma once

#include "analytics/ParseCacheRecords.h"

#include <QString>
#include <optional>
#include <vector>

namespace vondrel {

// Parses one Claude Code session log (JSON Lines) into its cache record. Nothing when the
// file cannot be read or is not valid UTF-8. Lines end at LF only (one CR before it is
// dropped): the tool writes U+2028, U+2029 and U+0085 raw inside JSON strings.
std::optional<CachedFileV2> parseFile(const QString& path, const QString& relativePath, double mtime);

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
