// The analytics part of one refresh cycle (refresh of the parse cache, cost summary, today's
// activity) as the app runs it all day, on a given home folder; prints one JSON object:
//   cycle-bench --home DIR [--cycles N]
// DIR/.claude/projects holds the logs (bench/gen_session_logs.py makes them); the live log is the one
// changed last, and the bench appends to it. The price download points at a closed loopback
// port, so nothing leaves the machine. Per case, the median cycle of N: this process's CPU,
// its children's CPU, bytes handed to write(), and RSS afterwards. Baselines in the same run:
// listing and stat-ing the logs, and reading them all once.

#include "BenchSupport.h"

#include "analytics/PricingService.h"
#include "analytics/SessionParseCacheV2.h"
#include "base/FileLog.h"
#include "core/Endpoints.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace vondrel;

namespace {

double rssMb()
{
    // VmRSS is in kB, so dividing by 1024 gives MB. The result is -1 if the file cannot be read.
    return bench::procField("/proc/self/status", "VmRSS:", 1024.0);
}

double writtenBytes()
{
    // wchar counts bytes passed to write-like calls, whether or not they reach the disk. Scale 1
    // keeps bytes.
    return bench::procField("/proc/self/io", "wchar:", 1.0);
}

// The mtime is in ms since the epoch, used only to pick the live log. The size adds to the
// reported totals.
struct Log {
    QString path;
    double mtime = 0;
    qint64 size = 0;
};

// This snapshot is taken before the bench writes anything, so the totals and the paths read below
// never include the lines or files added later.
std::vector<Log> collectLogs(const QString& dir)
{
    std::vector<Log> logs;
    for (const QString& path : bench::collectLogs(dir)) {
        const QFileInfo info(path);
        logs.push_back({path, double(info.lastModified().toMSecsSinceEpoch()), info.size()});
    }
    return logs;
}

struct Sample {
    double cpu = 0;
    double children = 0;
    double written = 0;
};

// The children's CPU covers only children that have ended and been waited for. Each field is the
// after value minus the before value.
template <typename Work> Sample measure(Work&& work)
{
    const double cpu = bench::cpuMs(RUSAGE_SELF);
    const double children = bench::cpuMs(RUSAGE_CHILDREN);
    const double written = writtenBytes();
    work();
    return {bench::cpuMs(RUSAGE_SELF) - cpu, bench::cpuMs(RUSAGE_CHILDREN) - children,
            writtenBytes() - written};
}

QJsonObject median(std::vector<Sample> samples, double rss)
{
    // Picks one field through a pointer to member. Each field's median is taken on its own, so the
    // three values can come from different cycles.
    const auto mid = [&](auto field) {
        std::vector<double> v;
        for (const Sample& s : samples)
            v.push_back(s.*field);
        return bench::median(std::move(v));
    };
    return {{QStringLiteral("own_cpu_ms"), mid(&Sample::cpu)},
            {QStringLiteral("children_cpu_ms"), mid(&Sample::children)},
            {QStringLiteral("bytes_written"), mid(&Sample::written)},
            {QStringLiteral("rss_mb"), rss}};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString home = bench::takeHome(args, "cycle-bench --home DIR [--cycles N]");
    if (home.isEmpty())
        return 2;
    const int cycles = bench::intOption(args, QStringLiteral("--cycles"), 5);
    const QString projects = home + QStringLiteral("/.claude/projects");

    const std::vector<Log> logs = collectLogs(projects);
    // Returns before any cache file is removed or any log is written.
    if (logs.empty()) {
        std::fprintf(stderr, "no logs below %s\n", qPrintable(projects));
        return 2;
    }
    const Log live = *std::max_element(logs.begin(), logs.end(),
                                       [](const Log& a, const Log& b) { return a.mtime < b.mtime; });
    // If the live log has no usage line this is empty, and each grown cycle then appends only a
    // newline.
    const QByteArray line = bench::lastUsageLine(live.path);

    // The baselines run before the cache object exists, so its work does not mix into them.
    std::vector<Sample> listing;
    for (int i = 0; i < cycles; ++i)
        listing.push_back(measure([&] { bench::listAndStat(projects); }));
    QStringList paths;
    for (const Log& log : logs)
        paths << log.path;
    const Sample reading = measure([&] { bench::readAll(paths); });

    PricingService pricing(Endpoints::allAt(QUrl(QStringLiteral("http://127.0.0.1:9"))));
    SessionParseCacheV2 cache(pricing);
    // Removing both the cache and the journal makes the first cycle a full scan instead of a load.
    QFile::remove(cache.cachePath());
    QFile::remove(cache.journalPath());
    const auto cycle = [&] {
        QCoro::waitFor(cache.refreshFromFilesystem());
        QCoro::waitFor(cache.costSummary());
        QCoro::waitFor(cache.activityStatsToday());
    };
    const Sample cold = measure(cycle);
    // RSS is read after a short pause, as idle memory between cycles.
    QThread::msleep(50);
    const double rssAfterScan = rssMb();

    std::vector<Sample> unchanged;
    for (int i = 0; i < cycles; ++i)
        unchanged.push_back(measure(cycle));
    const double rssUnchanged = rssMb();

    std::vector<Sample> grown;
    for (int i = 0; i < cycles; ++i) {
        QFile f(live.path);
        // A distinct tag per cycle makes each appended line a new message, so every cycle has
        // something to count.
        const QByteArray message = bench::asNewMessage(line, "grown" + QByteArray::number(i)) + '\n';
        if (!f.open(QIODevice::Append) || f.write(message) != message.size())
            return 1;
        f.close();
        grown.push_back(measure(cycle));
    }
    const double rssGrown = rssMb();

    std::vector<Sample> added;
    const QString folder = QFileInfo(live.path).absolutePath();
    for (int i = 0; i < cycles; ++i) {
        // Earlier files stay in place, so cycle i sees i+1 bench files, of which only the latest
        // is new to the cache. The lines appended to the live log are never removed.
        QFile f(folder + QStringLiteral("/bench-new-%1.jsonl").arg(i));
        const QByteArray message = bench::asNewMessage(line, "new" + QByteArray::number(i)) + '\n';
        if (!f.open(QIODevice::WriteOnly) || f.write(message) != message.size())
            return 1;
        f.close();
        added.push_back(measure(cycle));
    }
    const double rssAdded = rssMb();
    for (int i = 0; i < cycles; ++i)
        QFile::remove(folder + QStringLiteral("/bench-new-%1.jsonl").arg(i));

    qint64 bytes = 0;
    for (const Log& log : logs)
        bytes += log.size;
    const QJsonObject out{
        {QStringLiteral("files"), qint64(logs.size())},
        {QStringLiteral("bytes"), bytes},
        {QStringLiteral("live_log_bytes"), live.size},
        {QStringLiteral("cycles_per_case"), cycles},
        {QStringLiteral("list_and_stat_cpu_ms"), median(listing, 0).value(QStringLiteral("own_cpu_ms"))},
        {QStringLiteral("read_all_cpu_ms"), reading.cpu},
        {QStringLiteral("cold_scan"), median({cold}, rssAfterScan)},
        {QStringLiteral("nothing_changed"), median(unchanged, rssUnchanged)},
        {QStringLiteral("live_log_grew"), median(grown, rssGrown)},
        {QStringLiteral("new_log"), median(added, rssAdded)},
        {QStringLiteral("cores"), QThread::idealThreadCount()}};
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    FileLog::flush();
    return 0;
}
