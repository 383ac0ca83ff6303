/*
 * Helpers the benches share, with collectLogs at the centre: readFloor times readAll over its
 * list, and listAndStat and newestLog each walk the folder through it again. procField and cpuMs
 * read counters that callers take before and after the work they measure and subtract. takeHome
 * changes HOME and drops the XDG variables for this process, so it takes effect only for code that
 * reads them afterwards.
 */
#include "BenchSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vondrel::bench {

double procField(const char* file, const QByteArray& key, double scale)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Matches by prefix, so the key carries its colon. After the key, the line is trimmed and
        // its first space-separated token is taken: "VmRSS:   20480 kB" with scale 1024 gives 20,
        // and "wchar: 4096" with scale 1 gives 4096. A token that is not a number gives 0, not -1.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / scale;
    }
    return -1;
}

QStringList collectLogs(const QString& dir)
{
    QStringList out;
    // Hidden takes in dot-folders. NoSymLinks leaves out links, so a link back up the tree cannot
    // make the recursion below loop.
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& e : entries) {
        if (e.isDir())
            out << collectLogs(e.filePath());
        else if (e.fileName().endsWith(QLatin1String(".jsonl")))
            out << e.filePath();
    }
    return out;
}

qint64 readAll(const QStringList& files)
{
    // One 1 MiB buffer serves every file, so memory stays flat whatever the file sizes. The bytes
    // are only counted. A file that fails to open is skipped, and a failed read ends that file as
    // end-of-file does.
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

ReadFloor readFloor(const QString& dir)
{
    const QStringList files = collectLogs(dir);
    ReadFloor floor;
    floor.files = files.size();
    // The list is built before the clock starts, so ms and cpuMs cover only the reading.
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuMs(RUSAGE_SELF);
    floor.bytes = readAll(files);
    floor.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    floor.cpuMs = cpuMs(RUSAGE_SELF) - cpuStart;
    return floor;
}

double cpuMs(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    // User plus system time. For example, utime 1 s 500000 µs and stime 0 s 250000 µs give 1000 +
    // 750 = 1750 ms.
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    // The vector is taken by value, so the caller's order is untouched. {4,1,3,2} sorts to
    // {1,2,3,4}, and index 4/2 = 2 gives 3.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void listAndStat(const QString& dir)
{
    struct stat st {};
    // The result of stat is ignored. Only its cost counts, and one stat buffer is reused.
    for (const QString& path : collectLogs(dir))
        ::stat(QFile::encodeName(path).constData(), &st);
}

QString newestLog(const QString& dir)
{
    QString newest;
    QDateTime newestTime;
    for (const QString& path : collectLogs(dir)) {
        const QDateTime modified = QFileInfo(path).lastModified();
        // The first file is taken whatever its time. On equal times the earlier file in list order
        // stays.
        if (newest.isEmpty() || modified > newestTime) {
            newest = path;
            newestTime = modified;
        }
    }
    return newest;
}

QByteArray lastUsageLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        // Walks from the end. The empty element after a trailing newline fails startsWith('{').
        if (it->contains("\"usage\"") && it->startsWith('{'))
            return *it;
    }
    return {};
}

QByteArray asNewMessage(QByteArray line, const QByteArray& tag)
{
    // Each occurrence of a key gets the tag before its value: "id":"msg_01" with tag "grown0"
    // becomes "id":"grown0-msg_01". Nested ids change too.
    for (const char* key : {"\"id\":\"", "\"requestId\":\"", "\"uuid\":\""})
        line.replace(key, QByteArray(key) + tag + '-');
    return line;
}

int intOption(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    // A missing or non-numeric value reads as 0, and so does "-3" after clamping; both give 1.
    // Only an absent option gives the fallback.
    return at >= 0 ? std::max(1, args.value(at + 1).toInt()) : fallback;
}

QString takeHome(const QStringList& args, const char* usage)
{
    const qsizetype at = args.indexOf(QStringLiteral("--home"));
    // "--home" given as the last argument has no value, so it is treated as missing.
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return {};
    }
    // A relative folder is resolved against the current directory.
    const QString home = QDir(args[at + 1]).absolutePath();
    qputenv("HOME", QFile::encodeName(home));
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qunsetenv(var);
    return home;
}

} // namespace vondrel::bench
