// Peak RSS of reading the outside files that can grow without bound, at sizes a hostile or
// broken home folder can hold; prints one JSON object:
//   hostile-files-bench [--dir DIR] [--stats-mb N] [--record-mb N] [--records N]
// It generates each case in a temporary folder (below DIR when given, removed afterwards) and
// measures it in a process of its own, so each peak is that case's alone:
// - the Claude tool's statistics file (default 200 MB, under the old 256 MB read limit) and
//   one just within the current limit, read as a refresh cycle reads them, two cycles;
// - the parse cache with a few records of huge logs (default four lines of ~100 MB), and the
//   same entries in records of 500 entries each, loaded as a start loads them (records and
//   the cost and activity figures). Each cache is parsed from session logs it writes beside
//   it, so a start takes up its figures. Both must give the same days, tokens and dollars,
//   above zero: the bench ends with status 1 and says which differ when they do not.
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

#include <algorithm>
#include <chrono>
#include <cmath>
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

// Session logs as Claude Code writes them, one assistant line with its usage per entry:
// `records` logs of `perRecord` lines each, or the same lines in logs of 500. Both sets hold
// the same messages, so the caches parsed from them must sum to the same figures.
bool writeLogs(const QString& home, int records, qint64 perRecord, bool shortLines, const QDateTime& now)
{
    const char* models[] = {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805",
                            "claude-haiku-4-5-20251001"};
    const qint64 chunk = shortLines ? 500 : perRecord;
    int serial = 0;
    for (int r = 0; r < records; ++r) {
        const QString folder = QStringLiteral("%1/.claude/projects/-home-u-project-%2").arg(home).arg(r);
        QDir().mkpath(folder);
        for (qint64 from = 0; from < perRecord; from += chunk, ++serial) {
            std::ofstream out(
                QFile::encodeName(QStringLiteral("%1/session-%2.jsonl").arg(folder).arg(serial)).constData(),
                std::ios::binary);
            const std::string session = "session-" + std::to_string(serial);
            for (qint64 i = from; i < std::min(perRecord, from + chunk); ++i) {
                // Spread over the 30 days before `now`, the same for both sets.
                const std::string stamp =
                    now.addSecs(-(i % 720) * 3600 - i % 3541).toString(Qt::ISODateWithMs).toStdString();
                const qint64 cw = i % 20000;
                const qint64 cw1h = i % 3 ? 0 : cw;
                std::string line;
                line.reserve(640);
                line +=
                    R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":"/home/u/project",)";
                line +=
                    R"("sessionId":")" + session +
                    R"(","version":"2.1.330","type":"assistant","timestamp":")" + stamp +
                    R"(","requestId":"req_01)" + std::to_string(1'000'000'000'000LL + i * 7919 + r) +
                    R"(","message":{"id":"msg_01)" + std::to_string(r * 100'000'000LL + i) +
                    R"(","type":"message","role":"assistant","model":")" + models[i % 3] +
                    R"(","content":[{"type":"tool_use","id":"toolu_01","name":"Edit","input":{"file_path":)"
                    R"("/home/u/project/src/main.cpp","old_string":"a","new_string":"b)";
                for (qint64 k = 0; k < i % 8; ++k) // lines written
                    line += R"(\nc)";
                line += R"("}}],"stop_reason":"tool_use","usage":{"input_tokens":)" +
                        std::to_string(3 + i % 1000) + R"(,"cache_creation_input_tokens":)" +
                        std::to_string(cw) + R"(,"cache_read_input_tokens":)" +
                        std::to_string(20000 + i % 100000) +
                        R"(,"cache_creation":{"ephemeral_5m_input_tokens":)" + std::to_string(cw - cw1h) +
                        R"(,"ephemeral_1h_input_tokens":)" + std::to_string(cw1h) + R"(},"output_tokens":)" +
                        std::to_string(100 + i % 5000) + R"(,"service_tier":"standard"}}})" + "\n";
                out << line;
            }
            if (!out)
                return false;
        }
    }
    return true;
}

// The logs above, parsed as a refresh parses them and saved as its whole cache: the records
// are those of the logs on disk, so a start takes up their figures.
bool writeCache(const QString& home, int records, qint64 perRecord, bool shortLines, const QDateTime& now)
{
    if (!writeLogs(home, records, perRecord, shortLines, now))
        return false;
    const SessionParseCacheV2::ScanResult scan = SessionParseCacheV2::scanAndParse(
        Paths::home() + QStringLiteral("/.claude/projects"), QHash<QString, double>{});
    if (scan.parsedFiles.isEmpty())
        return false;
    QDir().mkpath(Paths::appDataDir());
    QFile out(Paths::appDataDir() + QStringLiteral("/session-parse-cache-v2.json"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const CacheWrite written = writeCacheEnvelope(
        QDateTime::currentDateTimeUtc(), PricingMeta{}, scan.parsedFiles, [&out](std::string_view piece) {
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

// Both caches hold the same entries: a load that loses or doubles some, or sums nothing at all,
// makes its peak meaningless.
bool sameCacheFigures(const QJsonObject& longLines, const QJsonObject& shortLines)
{
    QStringList problems;
    for (const char* key : {"days", "tokens", "total_cost"}) {
        const double a = longLines.value(QLatin1String(key)).toDouble();
        const double b = shortLines.value(QLatin1String(key)).toDouble();
        if (a <= 0 || b <= 0)
            problems << QStringLiteral("%1 is %2 (long lines) / %3 (short lines), not above 0")
                            .arg(key)
                            .arg(a)
                            .arg(b);
        // Dollars are summed in another order; days and tokens are whole numbers.
        else if (std::abs(a - b) > 1e-9 * std::max(a, b))
            problems << QStringLiteral("%1 differs: %2 (long lines) / %3 (short lines)")
                            .arg(key)
                            .arg(a, 0, 'f', 6)
                            .arg(b, 0, 'f', 6);
    }
    for (const QString& problem : problems)
        std::fprintf(stderr, "hostile-files-bench: the caches' figures: %s\n", qPrintable(problem));
    return problems.isEmpty();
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
    const qint64 perRecord = qint64(recordMb) * (1 << 20) / 204;

    if (args.contains(QStringLiteral("--home"))) {
        const QString home = bench::takeHome(args, "hostile-files-bench --home DIR --MODE");
        if (home.isEmpty())
            return 2;
        const qsizetype at = args.indexOf(QStringLiteral("--make-stats"));
        if (at >= 0)
            return writeStats(home, args.value(at + 1).toLongLong()) ? (print({{"made", true}}), 0) : 1;
        if (args.contains(QStringLiteral("--make-cache"))) {
            const QDateTime at = QDateTime::fromSecsSinceEpoch(
                args.value(args.indexOf(QStringLiteral("--at")) + 1).toLongLong(), Qt::UTC);
            return writeCache(home, records, perRecord, args.contains(QStringLiteral("--short")), at)
                       ? (print({{"made", true}}), 0)
                       : 1;
        }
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
    cacheArgs << QStringLiteral("--at") << QString::number(QDateTime::currentSecsSinceEpoch());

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
        const QJsonObject made = child(home(name), make);
        out.insert(QString::fromLatin1(name), made.contains(QStringLiteral("error"))
                                                  ? made
                                                  : child(home(name), {QStringLiteral("--load-cache")}));
        QDir(home(name)).removeRecursively();
    }
    const double longPeak = out.value("cache_long_lines").toObject().value("peak_rss_mb").toDouble();
    const double shortPeak = out.value("cache_short_lines").toObject().value("peak_rss_mb").toDouble();
    if (shortPeak > 0)
        out.insert(QStringLiteral("cache_long_over_short_peak"), longPeak / shortPeak);
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    return sameCacheFigures(out.value("cache_long_lines").toObject(),
                            out.value("cache_short_lines").toObject())
               ? 0
               : 1;
}
