// Runs the session-log pipeline on a given home folder and prints one JSON object:
//   analytics-bench --home DIR
// DIR/.claude/projects holds the logs (see the corpus generator). Every app file goes below
// DIR; the price download points at a closed loopback port, so nothing leaves the machine.

#include "analytics/PricingService.h"
#include "analytics/SessionParseCacheV2.h"
#include "core/Endpoints.h"
#include "core/FileLog.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void collectLogs(const QString& dir, QStringList& out)
{
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& e : entries) {
        if (e.isDir())
            collectLogs(e.filePath(), out);
        else if (e.fileName().endsWith(QLatin1String(".jsonl")))
            out << e.filePath();
    }
}

// The floor: every log read once, in one thread, into one reused buffer.
qint64 readAll(const QStringList& files)
{
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    for (const QString& path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += n;
        ::close(fd);
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--home"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: analytics-bench --home DIR\n");
        return 2;
    }
    const QString home = QDir(args[at + 1]).absolutePath();
    qputenv("HOME", QFile::encodeName(home));
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qunsetenv(var);

    QStringList files;
    collectLogs(home + QStringLiteral("/.claude/projects"), files);
    auto start = Clock::now();
    const qint64 bytes = readAll(files);
    const double rawReadMs = msSince(start);

    PricingService pricing(Endpoints::allAt(QUrl(QStringLiteral("http://127.0.0.1:9"))));
    SessionParseCacheV2 cache(pricing);
    QFile::remove(cache.cachePath());

    start = Clock::now();
    QCoro::waitFor(cache.refreshFromFilesystem());
    const double coldMs = msSince(start);

    start = Clock::now();
    QCoro::waitFor(cache.refreshFromFilesystem());
    const double warmMs = msSince(start);

    const CostSummary cost = QCoro::waitFor(cache.costSummary());
    QCoro::waitFor(cache.activityStatsToday());

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    QJsonArray days;
    for (const DailyCost& d : cost.dailyCosts) {
        days.append(QJsonObject{{QStringLiteral("date"), d.date},
                                {QStringLiteral("totalCost"), d.totalCost},
                                {QStringLiteral("input"), d.inputTokens},
                                {QStringLiteral("output"), d.outputTokens},
                                {QStringLiteral("cacheWrite"), d.cacheWriteTokens},
                                {QStringLiteral("cacheRead"), d.cacheReadTokens}});
    }
    const QJsonObject out{{QStringLiteral("files"), qint64(files.size())},
                          {QStringLiteral("bytes"), bytes},
                          {QStringLiteral("raw_read_ms"), rawReadMs},
                          {QStringLiteral("cold_ms"), coldMs},
                          {QStringLiteral("warm_ms"), warmMs},
                          {QStringLiteral("peak_rss_mb"), double(usage.ru_maxrss) / 1024.0},
                          {QStringLiteral("cores"), QThread::idealThreadCount()},
                          {QStringLiteral("daily_costs"), days}};
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    FileLog::flush();
    return 0;
}
