#include "analytics/StatsParser.h"
#include "base/FileLog.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>

namespace vondrel {

namespace {

const QString DayFormat = QStringLiteral("yyyy-MM-dd");

std::optional<QByteArray> readFile(const QString& path, qint64 limit)
{
    BoundedFile::Result read = BoundedFile::read(path, limit);
    if (!read.ok()) {
        if (!read.missing())
            FileLog::error(QStringLiteral("StatsParser"), read.error);
        return std::nullopt;
    }
    return std::move(read.bytes);
}

} // namespace

StatsParser::StatsParser() : m_claudeDir(Paths::home() + QStringLiteral("/.claude")) {}

std::optional<StatsCache> StatsParser::parseStatsCache() const
{
    const QString path = m_claudeDir + QStringLiteral("/stats-cache.json");
    // Taken before the read: a file that changes during it is read again next time.
    Stamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        stamp = {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
    const std::lock_guard lock(m_lock);
    if (m_stamp == stamp)
        return m_cache;
    m_stamp = stamp;
    m_cache.reset();
    if (stamp.exists) {
        if (const auto data = readFile(path, BoundedFile::Limit::claudeStats))
            m_cache = StatsCache::fromJsonData(*data);
    }
    return m_cache;
}

UsageSummary StatsParser::getUsageSummary() const
{
    const auto cache = parseStatsCache();
    if (!cache)
        return UsageSummary::empty();
    return UsageSummary::fromCache(*cache, QDate::currentDate());
}

QList<DailyActivity> StatsParser::getRecentActivity(int days) const
{
    const auto cache = parseStatsCache();
    if (!cache || !cache->dailyActivity)
        return {};
    const QDate cutoff = QDate::currentDate().addDays(-days);
    QList<DailyActivity> rows;
    for (const DailyActivity& row : *cache->dailyActivity) {
        const QDate day = QDate::fromString(row.date, DayFormat);
        if (day.isValid() && day >= cutoff)
            rows.append(row);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DailyActivity& a, const DailyActivity& b) { return a.date < b.date; });
    return rows;
}

QList<SessionInfo> StatsParser::getActiveSessions() const
{
    const QDir dir(m_claudeDir + QStringLiteral("/sessions"));
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QList<SessionInfo> sessions;
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".json")))
            continue;
        const auto data = readFile(dir.filePath(name), BoundedFile::Limit::claudeState);
        if (!data)
            continue;
        if (auto info = SessionInfo::fromJsonData(*data))
            sessions.append(std::move(*info));
    }
    return sessions;
}

} // namespace vondrel
