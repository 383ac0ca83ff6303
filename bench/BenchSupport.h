#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// What both benchmarks need around the code they measure.
namespace vondrel::bench {

// A number field of a /proc/self file ("VmRSS:", "wchar:"), divided by `scale`; -1 if absent.
double procField(const char* file, const QByteArray& key, double scale);

// Every ".jsonl" file below `dir`, hidden folders included, links not followed.
QStringList collectLogs(const QString& dir);

// The floor of a scan: every file read once, in one thread, into one reused buffer. Bytes read.
qint64 readAll(const QStringList& files);

// Reading every log below `dir` once (readAll), timed. The list of logs is gone again
// afterwards: a bench that compares its RSS with a restart's holds no list of its own.
struct ReadFloor {
    qint64 files = 0;
    qint64 bytes = 0;
    double ms = 0;
    double cpuMs = 0;
};
ReadFloor readFloor(const QString& dir);

// CPU time in ms of this process (RUSAGE_SELF, every thread) or of its ended and waited-for
// children (RUSAGE_CHILDREN).
double cpuMs(int who);

// The middle value (the upper one of an even count); 0 when there is none.
double median(std::vector<double> values);

// What a cycle where nothing changed cannot go below: walking the folder and stat-ing every log.
void listAndStat(const QString& dir);

// The log changed last below `dir`; empty when there is none.
QString newestLog(const QString& dir);

// The last line of the file that carries usage, to append again as a new message.
QByteArray lastUsageLine(const QString& path);

// The line as a message of its own: a copy with the same ids would be dropped as a duplicate
// and leave nothing to count.
QByteArray asNewMessage(QByteArray line, const QByteArray& tag);

// The value after `name` as a number of at least 1, or `fallback` when the option is absent.
int intOption(const QStringList& args, const QString& name, int fallback);

// The folder after "--home", made absolute, which becomes HOME with no XDG overrides, so every
// app file lands below it; empty (after the usage line) when it is missing.
QString takeHome(const QStringList& args, const char* usage);

} // namespace vondrel::bench
