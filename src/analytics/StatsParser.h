#pragma once

#include "core/SessionInfo.h"
#include "core/StatsCache.h"
#include "core/UsageSummary.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>

namespace vondrel {

// Reads the Claude tool's own statistics ("~/.claude/stats-cache.json") and its running
// sessions ("~/.claude/sessions/*.json"). Read-only, synchronous; a missing or undecodable
// file gives empty results and no log line, one over its size limit an ERROR line naming it.
// The statistics file is decoded again only when its size or modification time changed:
// a cycle asks for it twice, and it rarely changes between cycles.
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

    // What the file was when last looked at: its size and modification time, or missing.
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        qint64 mtimeSec = 0;
        qint64 mtimeNsec = 0;
        bool operator==(const Stamp&) const = default;
    };

    const QString m_claudeDir;
    mutable std::mutex m_lock;            // the cycle reads on a worker thread
    mutable std::optional<Stamp> m_stamp; // none before the first look
    mutable std::optional<StatsCache> m_cache;
};

} // namespace vondrel
