#pragma once

#include "core/SessionInfo.h"
#include "core/StatsCache.h"
#include "core/UsageSummary.h"

#include <QList>
#include <QString>
#include <optional>

namespace vondrel {

// Reads the Claude tool's own statistics ("~/.claude/stats-cache.json") and its running
// sessions ("~/.claude/sessions/*.json"). Read-only, synchronous; a missing or unreadable
// file gives empty results and no log line.
class StatsParser {
public:
    StatsParser();

    UsageSummary getUsageSummary() const;
    // Rows dated from `days` days before today on (later dates included), oldest first.
    QList<DailyActivity> getRecentActivity(int days) const;
    // Every decodable session file, in the folder's listing order; whether its process
    // still runs is not checked.
    QList<SessionInfo> getActiveSessions() const;

private:
    std::optional<StatsCache> parseStatsCache() const;

    const QString m_claudeDir;
};

} // namespace vondrel
