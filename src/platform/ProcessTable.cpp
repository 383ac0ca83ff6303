/*
 * Reads the process table from a /proc-style folder without running ps. read walks the folder's
 * numeric entries and reads each one's cmdline through readAt, relative to the folder's
 * descriptor. For the listing it also reads the stat file, where ttyOf finds tty_nr and
 * terminalName turns it into the terminal name ps prints. listing and commandLines are read with
 * and without that pid-and-terminal prefix.
 */
#include "platform/ProcessTable.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vondrel::ProcessTable {

bool readAt(int dirFd, const char* path, QByteArray& out, bool shortReadEnds)
{
    // Cleared first, so a buffer reused across processes holds nothing from the last one when the
    // open fails.
    out.clear();
    // O_CLOEXEC keeps the descriptor out of any child started meanwhile.
    const int fd = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // An interrupted read is retried; any other error ends the loop the way end of file does,
        // keeping what was read.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(chunk, qsizetype(n));
        if (shortReadEnds && size_t(n) < sizeof chunk)
            break;
    }
    ::close(fd);
    return true;
}

namespace {


// tty_nr, the seventh field of "pid (comm) state ppid pgrp session tty_nr ..."; comm may hold
// blanks and parentheses, so the fields are counted from its last ')'.
std::optional<quint32> ttyOf(const QByteArray& stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // The text after ") " starts at the state, so the fields are state, ppid, pgrp, session,
    // tty_nr. For "1 (a) b) S 0 1 1 34816 …" the last ')' follows "b", and field 4 is 34816.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 5)
        return std::nullopt;
    bool ok = false;
    const qint64 tty = fields.at(4).toLongLong(&ok);
    return ok ? std::optional<quint32>(quint32(tty)) : std::nullopt;
}

std::optional<QString> read(const QString& procRoot, bool withPidAndTerminal)
{
    DIR* dir = ::opendir(QFile::encodeName(procRoot).constData());
    if (!dir)
        return std::nullopt;
    // The descriptor lets each file be opened as "<pid>/cmdline" below it, without building and
    // encoding a full path for every process.
    const int dirFd = ::dirfd(dir);
    QByteArray out;
    QByteArray commandLine;
    QByteArray stat;
    char path[64];
    while (const dirent* e = ::readdir(dir)) {
        bool ok = false;
        // Entries that are not positive numbers, such as "self", are skipped.
        const qint64 pid = QByteArrayView(e->d_name).toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        std::snprintf(path, sizeof path, "%lld/cmdline", static_cast<long long>(pid));
        if (!readAt(dirFd, path, commandLine) || commandLine.isEmpty())
            continue;
        // Stays "?" when the stat text gives no tty_nr.
        QString terminal = QStringLiteral("?");
        if (withPidAndTerminal) {
            std::snprintf(path, sizeof path, "%lld/stat", static_cast<long long>(pid));
            if (!readAt(dirFd, path, stat))
                continue; // gone since its command line was read
            if (const auto tty = ttyOf(stat))
                terminal = terminalName(*tty);
            out.append(QByteArray::number(pid)).append(' ').append(terminal.toLatin1()).append(' ');
        }
        // The arguments are separated by NULs with one at the end. Chopping it first avoids a
        // trailing blank: "ls\0-l\0" becomes "ls -l".
        while (commandLine.endsWith('\0'))
            commandLine.chop(1);
        // A line a process's arguments could break would be read as another process.
        for (char& c : commandLine) {
            if (c == '\0')
                c = ' ';
            else if (uchar(c) < 0x20 || uchar(c) == 0x7f)
                c = '?';
        }
        out.append(commandLine).append('\n');
    }
    ::closedir(dir);
    // Bytes that are not valid UTF-8 become replacement characters.
    return QString::fromUtf8(out);
}

} // namespace

QString terminalName(quint32 ttyNumber)
{
    // tty_nr packs the device number: the major is in bits 8–19, the minor in bits 0–7 plus bits
    // 20–31. For 34816 (0x8800) the major is 136 and the minor 0, giving "pts/0".
    const quint32 major = (ttyNumber >> 8) & 0xfff;
    const quint32 minor = (ttyNumber & 0xff) | ((ttyNumber >> 12) & 0xfff00);
    if (ttyNumber == 0)
        return QStringLiteral("?");
    // Majors 136 to 143 each hold 256 pseudo-terminals: major 137 with minor 5 is pts/261.
    if (major >= 136 && major <= 143)
        return QStringLiteral("pts/%1").arg((major - 136) * 256 + minor);
    // Major 4 holds the consoles below minor 64 and the serial ports from 64: minor 65 is ttyS1.
    if (major == 4)
        return minor < 64 ? QStringLiteral("tty%1").arg(minor) : QStringLiteral("ttyS%1").arg(minor - 64);
    // Any other device is written as "major,minor".
    return QStringLiteral("%1,%2").arg(major).arg(minor);
}

std::optional<QString> listing(const QString& procRoot)
{
    return read(procRoot, true);
}

std::optional<QString> commandLines(const QString& procRoot)
{
    return read(procRoot, false);
}

} // namespace vondrel::ProcessTable
