// Runs the session-log pipeline on a given home folder and prints one JSON object:
//   analytics-bench --home DIR
// DIR/.claude/projects holds the logs (bench/gen_session_logs.py makes them). Every app file goes below
// DIR; the price download points at a closed loopback port, so nothing leaves the machine.
// cold: no cache file; warm: the same instance again, nothing changed; restart: the first
// refresh of a new process that finds the saved cache file (run as a child, "--restart", so
// each phase's peak RSS is its own). Idle RSS: after the refresh and both summaries, as the
// app holds it between cycles. The peaks are taken after the summaries (the cost summary
// rebuilds its tables over every entry) and, as "*_refresh_peak_rss_mb", before them.

#include "BenchSupport.h"

#include "analytics/PricingService.h"
#include "analytics/SessionParseCacheV2.h"
#include "base/FileLog.h"
#include "core/Endpoints.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace vondrel;

namespace {

using Stopwatch = std::chrono::steady_clock;

// The high-water mark of this address space (ru_maxrss would carry a parent's over exec).
double statusMb(const QByteArray& key)
{
    return bench::procField("/proc/self/status", key, 1024.0);
}

double peakRssMb()
{
    return statusMb("VmHWM:");
}

// What stays once the work is done, as the app sits between cycles.
double idleRssMb()
{
    QThread::msleep(50);
    return statusMb("VmRSS:");
}

Endpoints offline()
{
    return Endpoints::allAt(QUrl(QStringLiteral("http://127.0.0.1:9")));
}

// Minor page faults so far: fresh pages the process touched, each a trip into the kernel.
long minorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double msSince(Stopwatch::time_point start)
{
    return std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString home = bench::takeHome(args, "analytics-bench --home DIR");
    if (home.isEmpty())
        return 2;

    if (args.contains(QStringLiteral("--restart"))) {
        PricingService pricing(offline());
        SessionParseCacheV2 cache(pricing);
        const auto start = Stopwatch::now();
        QCoro::waitFor(cache.refreshFromFilesystem());
        const double ms = msSince(start);
        const double cpu = bench::cpuMs(RUSAGE_SELF);
        const double refreshPeak = peakRssMb();
        QCoro::waitFor(cache.costSummary());
        QCoro::waitFor(cache.activityStatsToday());
        const QJsonObject out{{QStringLiteral("restart_ms"), ms},
                              {QStringLiteral("restart_cpu_ms"), cpu},
                              {QStringLiteral("restart_refresh_peak_rss_mb"), refreshPeak},
                              {QStringLiteral("restart_peak_rss_mb"), peakRssMb()},
                              {QStringLiteral("restart_idle_rss_mb"), idleRssMb()}};
        std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
        FileLog::flush();
        return 0;
    }

    const bench::ReadFloor floor = bench::readFloor(home + QStringLiteral("/.claude/projects"));
    Stopwatch::time_point start;
    double cpuStart = 0;

    double coldMs = 0;
    double coldCpuMs = 0;
    long coldFaults = 0;
    double coldPeak = 0; // at the end of the cold scan, before the summaries
    double warmMs = 0;
    double summariesMs = 0; // cost and activity, which follow every refresh in the app
    double idleRss = 0;
    CostSummary cost;
    {
        PricingService pricing(offline());
        SessionParseCacheV2 cache(pricing);
        QFile::remove(cache.cachePath());

        start = Stopwatch::now();
        cpuStart = bench::cpuMs(RUSAGE_SELF);
        const long faultsStart = minorFaults();
        QCoro::waitFor(cache.refreshFromFilesystem());
        coldMs = msSince(start);
        coldCpuMs = bench::cpuMs(RUSAGE_SELF) - cpuStart;
        coldFaults = minorFaults() - faultsStart;
        coldPeak = peakRssMb();

        start = Stopwatch::now();
        QCoro::waitFor(cache.refreshFromFilesystem());
        warmMs = msSince(start);

        start = Stopwatch::now();
        cost = QCoro::waitFor(cache.costSummary());
        QCoro::waitFor(cache.activityStatsToday());
        summariesMs = msSince(start);
        idleRss = idleRssMb();
    }

    const double peakRss = peakRssMb();

    QProcess restart;
    restart.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--home"), home, QStringLiteral("--restart")});
    restart.waitForFinished(-1);
    const QJsonObject restartFigures = QJsonDocument::fromJson(restart.readAllStandardOutput()).object();

    QJsonArray days;
    for (const DailyCost& d : cost.dailyCosts) {
        days.append(QJsonObject{{QStringLiteral("date"), d.date},
                                {QStringLiteral("totalCost"), d.totalCost},
                                {QStringLiteral("input"), d.inputTokens},
                                {QStringLiteral("output"), d.outputTokens},
                                {QStringLiteral("cacheWrite"), d.cacheWriteTokens},
                                {QStringLiteral("cacheRead"), d.cacheReadTokens}});
    }
    const QJsonObject out{
        {QStringLiteral("files"), floor.files},
        {QStringLiteral("bytes"), floor.bytes},
        {QStringLiteral("raw_read_ms"), floor.ms},
        {QStringLiteral("raw_read_cpu_ms"), floor.cpuMs},
        {QStringLiteral("cold_ms"), coldMs},
        {QStringLiteral("cold_cpu_ms"), coldCpuMs},
        {QStringLiteral("cold_minor_faults"), double(coldFaults)},
        {QStringLiteral("warm_ms"), warmMs},
        {QStringLiteral("summaries_ms"), summariesMs},
        {QStringLiteral("restart_ms"), restartFigures.value(QStringLiteral("restart_ms"))},
        {QStringLiteral("restart_cpu_ms"), restartFigures.value(QStringLiteral("restart_cpu_ms"))},
        {QStringLiteral("peak_rss_mb"), peakRss},
        {QStringLiteral("cold_refresh_peak_rss_mb"), coldPeak},
        {QStringLiteral("idle_rss_mb"), idleRss},
        {QStringLiteral("restart_idle_rss_mb"), restartFigures.value(QStringLiteral("restart_idle_rss_mb"))},
        {QStringLiteral("restart_peak_rss_mb"), restartFigures.value(QStringLiteral("restart_peak_rss_mb"))},
        {QStringLiteral("restart_refresh_peak_rss_mb"),
         restartFigures.value(QStringLiteral("restart_refresh_peak_rss_mb"))},
        {QStringLiteral("cores"), QThread::idealThreadCount()},
        {QStringLiteral("daily_costs"), days}};
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    FileLog::flush();
    return 0;
}
