#pragma once

// The parse cache's cost and activity figures, kept beside it after a cycle, so a restart can
// show them before the cache itself is read. They count only while the logs, the cache files,
// the price table, the day and the time zone are those they were summed from.

#include "core/ActivityStats.h"
#include "core/CostSummary.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace vondrel::keptfigures {

struct Basis {
    QByteArray files; // what the cache file and its journal are on disk (filesOnDisk)
    QString pricing;  // the price table's stamp
    QString day;      // "yyyy-MM-dd"
    QByteArray zone;  // the system time zone's id
    QByteArray logs;  // every log with its size and modification time (logsOnDisk)
    bool operator==(const Basis&) const = default;
};

struct Figures {
    Basis basis;
    CostSummary cost;
    ActivityStats activity;
};

// The cache file's place, size, times and first line, and the journal's place, size and
// times (or its absence): any write to either changes it. Nothing when the cache file is not
// a regular file that can be read.
std::optional<QByteArray> filesOnDisk(const QString& cachePath, const QString& journalPath);

// One log as a walk over the projects folder found it: its path below the folder, as read.
struct Log {
    std::string_view name;
    qint64 size = 0;
    double mtime = 0; // seconds since 1970, as the walk gives it
};
// The set of logs, in any order: a log that grew, came or went changes it.
QByteArray logsOnDisk(std::vector<Log> logs);

QByteArray encode(const Figures& figures);
// Nothing unless the text is whole and of this layout: figures kept before they named their
// logs count for none.
std::optional<Figures> decode(const QByteArray& text);

} // namespace vondrel::keptfigures
