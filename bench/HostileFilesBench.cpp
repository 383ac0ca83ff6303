// Peak RSS of reading the outside files that can grow without bound, at sizes a hostile or
// broken home folder can hold; prints one JSON object:
//   hostile-files-bench [--dir DIR] [--stats-mb N] [--record-mb N] [--records N]
// It generates each case in a temporary folder (below DIR when given, removed afterwards) and
// measures it in a process of its own, so each peak is that case's alone:
// - the Claude tool's statistics file (default 200 MB, under the old 256 MB read limit) and
//   one just within the current limit, read as a refresh cycle reads them, two cycles;
// - the parse cache with a few records of huge logs (default four lines of ~100 MB), and the
//   same entries in records of 500 entries each, loaded as a start loads them (records and
//   the cost and activity figures). Both must give the same figures.
// Each measuring process reports its RSS before the work, its peak (VmHWM) and the time.

#include "BenchSupport.h"

#include "analytics/ParseCacheRecords.h"
#include "analytics/PricingService.h"
#include "analytics/SessionParseCacheV2.h"
#include "analytics/StatsParser.h"
#include "base/FileLog.h"
#include "core/Endpoints.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>

using namespace vondrel;

namespace {

using Stopwatch = std::chrono::steady_clock;

double statusMb(const QByteArray& key)
{
    return bench::procField("/proc/self/status", key, 1024.0);
}

double msSince(Stopwatch::time_point start)
{
    return std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
}

void print(const QJsonObject& out)
{
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    FileLog::flush();
}

// Compact rows, as the tool writes them, up to `bytes`: the most rows a file of that size holds.
bool writeStats(const QString& home, qint64 bytes)
{
    QDir().mkpath(home + QStringLiteral("/.claude"));
    std::ofstream out(QFile::encodeName(home + QStringLiteral("/.claude/stats-cache.json")).constData(),
                      std::ios::binary);
    const std::string head = R"({"version":2,"lastComputedDate":"2026-01-01","dailyActivity":[)";
    const std::string tail = R"(],"totalSessions":40,"totalMessages":500,"hourCounts":{"9":3}})";
    out << head;
    qint64 written = qint64(head.size() + tail.size());
    const QDate first = QDate::currentDate().addDays(-400000);
    for (qint64 i = 0;; ++i) {
        const std::string row =
            (i ? "," : "") + std::string(R"({"date":")") +
            first.addDays(i % 400001).toString(QStringLiteral("yyyy-MM-dd")).toStdString() +
            R"(","messageCount":)" + std::to_string(i % 97) + R"(,"sessionCount":)" + std::to_string(i % 7) +
            R"(,"toolCallCount":)" + std::to_string(i % 131) + "}";
        if (written + qint64(row.size()) > bytes)
            break;
        out << row;
        written += qint64(row.size());
    }
    out << tail;
    return bool(out);
}

// Two cycles' reads of the statistics, as the refresh cycle makes them.
QJsonObject measureStats()
{
    const double before = statusMb("VmRSS:");
    const auto start = Stopwatch::now();
    StatsParser parser;
    double firstMs = 0;
    qsizetype rows = 0;
    for (int cycle = 0; cycle < 2; ++cycle) {
        const UsageSummary summary = parser.getUsageSummary();
        const QList<DailyActivity> recent = parser.getRecentActivity(7);
        const QList<SessionInfo> sessions = parser.getActiveSessions();
        if (cycle == 0)
            firstMs = msSince(start);
        rows = summary.dailyActivity.size();
        Q_UNUSED(recent);
        Q_UNUSED(sessions);
    }
    return {{QStringLiteral("rss_before_mb"), before},
            {QStringLiteral("peak_rss_mb"), statusMb("VmHWM:")},
            {QStringLiteral("first_figures_ms"), firstMs},
            {QStringLiteral("rows"), double(rows)}};
}

// `records` records of `perRecord` entries each, or the same entries in records of 500.
QHash<QString, CachedFileV2> cacheRecords(const QString& home, int records, qint64 perRecord, bool shortLines)
{
    const QString models[] = {QStringLiteral("claude-sonnet-4-5-20250929"),
                              QStringLiteral("claude-opus-4-1-20250805"),
                              QStringLiteral("claude-haiku-4-5-20251001")};
    const QDate today = QDate::currentDate();
    QHash<QString, CachedFileV2> files;
    const qint64 chunk = shortLines ? 500 : perRecord;
    int serial = 0;
    for (int r = 0; r < records; ++r) {
        for (qint64 from = 0; from < perRecord; from += chunk) {
            CachedFileV2 file;
            file.mtimeUnix = 1765000000.5 + serial;
            file.earliestTimestampUnix = 1765000000.25;
            file.project = QStringLiteral("-home-u-project-%1").arg(r);
            file.sessionId = QStringLiteral("session-%1").arg(serial);
            const qint64 count = std::min(chunk, perRecord - from);
            file.entries.reserve(qsizetype(count));
            for (qint64 i = from; i < from + count; ++i) {
                CachedEntryV2 e;
                e.hash = QByteArray("msg_01") +
                         QByteArray::number(r * 100000000LL + i).rightJustified(20, '0') + ":req_01" +
                         QByteArray::number(i * 7919 + r).rightJustified(20, '0');
                e.date = today.addDays(-int(i % 30)).toString(QStringLiteral("yyyy-MM-dd"));
                e.hour = i % 24;
                e.model = models[i % 3];
                e.input = 3 + i % 1000;
                e.output = 100 + i % 5000;
                e.cw = i % 20000;
                e.cw1h = i % 3 ? 0 : e.cw;
                e.cr = 20000 + i % 100000;
                e.tools = {{QStringLiteral("Edit"), 1 + i % 3}, {QStringLiteral("Bash"), i % 2}};
                e.linesWritten = i % 40;
                ActivityDayContributionV2& day = file.activityByDate[e.date];
                day.turns += 1;
                day.activeMinutes += 1;
                day.linesWritten += e.linesWritten;
                day.toolCounts[QStringLiteral("Edit")] += 1;
                day.modelCounts[QStringLiteral("Sonnet")] += 1;
                file.entries.append(std::move(e));
            }
            files.insert(
                QStringLiteral("%1/.claude/projects/%2/%3.jsonl").arg(home, file.project).arg(serial),
                std::move(file));
            ++serial;
        }
    }
    return files;
}

bool writeCache(const QString& home, int records, qint64 perRecord, bool shortLines)
{
    const QHash<QString, CachedFileV2> files = cacheRecords(home, records, perRecord, shortLines);
    QDir().mkpath(Paths::appDataDir());
    QFile out(Paths::appDataDir() + QStringLiteral("/session-parse-cache-v2.json"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const CacheWrite written = writeCacheEnvelope(
        QDateTime::currentDateTimeUtc(), PricingMeta{}, files, [&out](std::string_view piece) {
            return out.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
        });
    return written == CacheWrite::written && out.flush();
}

// What a start does with a saved cache before its first cycle: load it and sum its figures.
QJsonObject measureCache()
{
    const double before = statusMb("VmRSS:");
    const auto start = Stopwatch::now();
    PricingService pricing(Endpoints::allAt(QUrl(QStringLiteral("http://127.0.0.1:9"))));
    SessionParseCacheV2 cache(pricing);
    cache.startLoading();
    QFuture<std::optional<SessionParseCacheV2::Figures>> saved = cache.savedFigures();
    saved.waitForFinished();
    const double ms = msSince(start);
    const std::optional<SessionParseCacheV2::Figures> figures = saved.result();
    double total = 0;
    double tokens = 0;
    if (figures) {
        for (const DailyCost& day : figures->cost.dailyCosts) {
            total += day.totalCost;
            tokens += double(day.inputTokens + day.outputTokens + day.cacheWriteTokens + day.cacheReadTokens);
        }
    }
    return {{QStringLiteral("rss_before_mb"), before},
            {QStringLiteral("peak_rss_mb"), statusMb("VmHWM:")},
            {QStringLiteral("load_and_sum_ms"), ms},
            {QStringLiteral("file_mb"), double(QFileInfo(cache.cachePath()).size()) / (1 << 20)},
            {QStringLiteral("days"), figures ? double(figures->cost.dailyCosts.size()) : 0.0},
            {QStringLiteral("total_cost"), total},
            {QStringLiteral("tokens"), tokens}};
}

// Runs this bench again in `mode` with HOME at `home`; its JSON output, or an error.
QJsonObject child(const QString& home, const QStringList& mode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--home"), home} + mode);
    process.waitForFinished(-1);
    const QJsonObject out = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    if (process.exitCode() != 0 || out.isEmpty())
        return {{QStringLiteral("error"), QStringLiteral("%1 failed").arg(mode.join(' '))}};
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int statsMb = bench::intOption(args, QStringLiteral("--stats-mb"), 200);
    const int recordMb = bench::intOption(args, QStringLiteral("--record-mb"), 100);
    const int records = bench::intOption(args, QStringLiteral("--records"), 4);
    // About what one entry takes in the file, so a record's line comes out near --record-mb.
    const qint64 perRecord = qint64(recordMb) * (1 << 20) / 233;

    if (args.contains(QStringLiteral("--home"))) {
        const QString home = bench::takeHome(args, "hostile-files-bench --home DIR --MODE");
        if (home.isEmpty())
            return 2;
        const qsizetype at = args.indexOf(QStringLiteral("--make-stats"));
        if (at >= 0)
            return writeStats(home, args.value(at + 1).toLongLong()) ? (print({{"made", true}}), 0) : 1;
        if (args.contains(QStringLiteral("--make-cache")))
            return writeCache(home, records, perRecord, args.contains(QStringLiteral("--short")))
                       ? (print({{"made", true}}), 0)
                       : 1;
        if (args.contains(QStringLiteral("--read-stats")))
            return print(measureStats()), 0;
        if (args.contains(QStringLiteral("--load-cache")))
            return print(measureCache()), 0;
        return 2;
    }

    const qsizetype dirAt = args.indexOf(QStringLiteral("--dir"));
    QTemporaryDir temp(dirAt >= 0 ? args.value(dirAt + 1) + QStringLiteral("/hostile-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/hostile-XXXXXX"));
    if (!temp.isValid())
        return 1;
    const auto home = [&temp](const char* name) {
        return temp.filePath(QString::fromLatin1(name));
    };
    const QString recordArgs[] = {QStringLiteral("--record-mb"), QString::number(recordMb),
                                  QStringLiteral("--records"), QString::number(records)};
    QStringList cacheArgs(std::begin(recordArgs), std::end(recordArgs));

    QJsonObject out;
    const struct {
        const char* name;
        qint64 bytes;
    } statsCases[] = {{"stats_hostile", qint64(statsMb) << 20},
                      {"stats_at_limit", BoundedFile::Limit::claudeStats}};
    for (const auto& c : statsCases) {
        child(home(c.name), {QStringLiteral("--make-stats"), QString::number(c.bytes)});
        QJsonObject figures = child(home(c.name), {QStringLiteral("--read-stats")});
        figures.insert(QStringLiteral("file_mb"), double(c.bytes) / (1 << 20));
        out.insert(QString::fromLatin1(c.name), figures);
        QDir(home(c.name)).removeRecursively();
    }
    for (const bool shortLines : {false, true}) {
        const char* name = shortLines ? "cache_short_lines" : "cache_long_lines";
        QStringList make = QStringList{QStringLiteral("--make-cache")} + cacheArgs;
        if (shortLines)
            make.append(QStringLiteral("--short"));
        child(home(name), make);
        out.insert(QString::fromLatin1(name), child(home(name), {QStringLiteral("--load-cache")}));
        QDir(home(name)).removeRecursively();
    }
    const double longPeak = out.value("cache_long_lines").toObject().value("peak_rss_mb").toDouble();
    const double shortPeak = out.value("cache_short_lines").toObject().value("peak_rss_mb").toDouble();
    if (shortPeak > 0)
        out.insert(QStringLiteral("cache_long_over_short_peak"), longPeak / shortPeak);
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}
