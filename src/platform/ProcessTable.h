#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vondrel::ProcessTable {

// The processes as `ps -axo pid=,tty=,command=` lists them, read from a /proc folder (no
// child process): one "pid tty command" line each; "?" for no terminal; the
// arguments joined by blanks, control characters as "?". Processes without a command line
// (kernel threads, zombies) are left out. Nothing when `procRoot` cannot be read.
std::optional<QString> listing(const QString& procRoot = QStringLiteral("/proc"));
// The command lines alone, one a line, as `ps -axo command=` lists them.
std::optional<QString> commandLines(const QString& procRoot = QStringLiteral("/proc"));

// The whole of a small /proc file (at `path` below `dirFd`, or AT_FDCWD); false when it cannot be
// opened. `shortReadEnds`: a read shorter than asked is the file's end, as for a file that /proc
// fills whole at each read, which saves the read that would find nothing more.
bool readAt(int dirFd, const char* path, QByteArray& out, bool shortReadEnds = false);

// A terminal's name as ps writes it, from the tty_nr field of /proc/<pid>/stat.
QString terminalName(quint32 ttyNumber);

} // namespace vondrel::ProcessTable
