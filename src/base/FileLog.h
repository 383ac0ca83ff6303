#pragma once

#include <QString>

namespace vondrel {

// The one diagnostic log of the process. Calls return at once; the file work happens in
// order on one worker thread, and file-system errors are swallowed. Never pass a secret:
// tokens and stored logins appear only as their lengths.
namespace FileLog {

void debug(const QString& category, const QString& message);
void info(const QString& category, const QString& message);
void warn(const QString& category, const QString& message);
void error(const QString& category, const QString& message);

inline constexpr qint64 RotationBytes = 5 * 1024 * 1024;
// Longer messages are cut there: one line must not fill the log, nor the queue before it.
inline constexpr qsizetype MaxMessageLength = 8192;

QString logFilePath(); // of the writer in use, or where it would be created now
// The folder the log is created in (stands in for ~/Library/Logs), from the environment now.
QString logsDir();

// Blocks until every line submitted so far has been handled.
void flush();
// Tests: flushes and drops the writer so the next line creates one in the current HOME.
void resetForTesting();

} // namespace FileLog
} // namespace vondrel
