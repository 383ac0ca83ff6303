#pragma once

#include <QString>
#include <QStringList>

// What both benchmarks need around the code they measure.
namespace vondrel::bench {

// A number field of a /proc/self file ("VmRSS:", "wchar:"), divided by `scale`; -1 if absent.
double procField(const char* file, const QByteArray& key, double scale);

// Every ".jsonl" file below `dir`, hidden folders included, links not followed.
QStringList collectLogs(const QString& dir);

// The floor of a scan: every file read once, in one thread, into one reused buffer. Bytes read.
qint64 readAll(const QStringList& files);

// The folder after "--home", made absolute, which becomes HOME with no XDG overrides, so every
// app file lands below it; empty (after the usage line) when it is missing.
QString takeHome(const QStringList& args, const char* usage);

} // namespace vondrel::bench
