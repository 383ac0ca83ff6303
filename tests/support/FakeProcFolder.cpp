/*
 * Builds a folder laid out like /proc so process-listing code can be pointed at it in tests. Each
 * process gets a numbered folder with "cmdline" and "stat" files. add() also writes "environ", an
 * "exe" link and numbered "fd" links. setFolder() and setInput() then replace links inside a
 * folder that add() must already have made. setListing() wipes the tree and turns ps-style text
 * into addProcess() calls. addToUnit() writes into a separate cgroup-shaped tree, not into this
 * folder.
 */
#include "FakeProcFolder.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace vondrel::test {

namespace {

// Truncates whatever was there, so writing a process again replaces its files instead of
// appending.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// tty_nr of a terminal as ps names it: "pts/N" (major 136), anything else a console.
quint32 ttyNumberOf(const QByteArray& name)
{
    if (name == "?" || name == "??")
        return 0;
    // Major 136 goes in the high bits and N in the low ones: "pts/3" gives (136 << 8) | 3 = 34819;
    // a non-numeric suffix gives minor 0.
    if (name.startsWith("pts/"))
        return (136u << 8) | name.mid(4).toUInt();
    // Every other name, such as "ttys001", maps to the one value (4 << 8) | 1 = 1025.
    return (4u << 8) | 1u;
}

} // namespace

FakeProcFolder::FakeProcFolder(const QString& path) : m_path(path)
{
    QDir().mkpath(m_path);
}

void FakeProcFolder::addProcess(qint64 pid, const QByteArray& commandLine, quint32 ttyNumber,
                                const QByteArray& name)
{
    const QString dir = m_path + QLatin1Char('/') + QString::number(pid);
    QDir().mkpath(dir);
    writeFile(dir + QStringLiteral("/cmdline"), commandLine);
    // Fields in order: pid, name in parentheses, state S, parent 1, process group and session both
    // the pid, tty_nr, then fixed values; the 22nd field, the start time, is 100.
    const QByteArray stat = QByteArray::number(pid) + " (" + name + ") S 1 " + QByteArray::number(pid) + ' ' +
                            QByteArray::number(pid) + ' ' + QByteArray::number(ttyNumber) +
                            " -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 100 0 0\n";
    writeFile(dir + QStringLiteral("/stat"), stat);
}

void FakeProcFolder::add(const Process& p)
{
    const QString dir = m_path + QLatin1Char('/') + QString::number(p.pid);
    // The "fd" subfolder is made now, so the open-file links below and a later setInput() have
    // somewhere to go.
    QDir().mkpath(dir + QStringLiteral("/fd"));
    const QByteArray pid = QByteArray::number(p.pid);
    // A session of 0 falls back to the pid: pid 500 with session 0 writes "500".
    const QByteArray session = QByteArray::number(p.session ? p.session : p.pid);
    // The trailing NUL ends the last argument as the kernel does; addProcess() writes its bytes
    // without one.
    writeFile(dir + QStringLiteral("/cmdline"), p.commandLine + '\0');
    // Same field layout as addProcess(), but the name is always "x", the tty is 0, and the parent
    // and start time (field 22) come from the Process.
    writeFile(dir + QStringLiteral("/stat"), pid + " (x) S " + QByteArray::number(p.parent) + ' ' + pid +
                                                 ' ' + session + " 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 " +
                                                 QByteArray::number(p.startTime) + " 0 0\n");
    writeFile(dir + QStringLiteral("/environ"), p.environment);
    QFile::link(p.exe, dir + QStringLiteral("/exe"));
    // Open files become fd/3, fd/4, ... in list order, leaving 0 to 2 for the standard streams.
    for (qsizetype i = 0; i < p.openFiles.size(); ++i)
        QFile::link(p.openFiles.at(i), dir + QStringLiteral("/fd/") + QString::number(i + 3));
}

void FakeProcFolder::setFolder(qint64 pid, const QString& folder)
{
    const QString link = m_path + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/cwd");
    // QFile::link() fails when the link name already exists, so the old link is removed first.
    QFile::remove(link);
    QFile::link(folder, link);
}

void FakeProcFolder::setInput(qint64 pid, const QString& input)
{
    const QString link = m_path + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/fd/0");
    QFile::remove(link);
    QFile::link(input, link);
}

void FakeProcFolder::addToUnit(const QString& root, const QString& unit, qint64 pid)
{
    // The real uid is used so the path has the shape of the running user's service-manager slice.
    const QString uid = QString::number(getuid());
    const QString dir =
        root + QStringLiteral("/user.slice/user-%1.slice/user@%1.service/app.slice/").arg(uid) + unit;
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/cgroup.procs"));
    // Append keeps earlier pids, one per line, so several processes can share one unit.
    if (f.open(QIODevice::Append))
        f.write(QByteArray::number(pid) + '\n');
}

void FakeProcFolder::removeProcess(qint64 pid)
{
    QDir(m_path + QLatin1Char('/') + QString::number(pid)).removeRecursively();
}

void FakeProcFolder::clear()
{
    // Removes the root itself and makes it again empty, so the folder still exists for later adds.
    QDir(m_path).removeRecursively();
    QDir().mkpath(m_path);
}

void FakeProcFolder::setListing(const QByteArray& listing)
{
    clear();
    // Lines holding only a command get pids 90000, 90001, ... in the order they appear.
    qint64 nextPid = 90000;
    for (const QByteArray& raw : listing.split('\n')) {
        // simplified() collapses runs of spaces, so columns may be aligned any way; quoting in the
        // command is not understood, every word becomes one argument.
        const QList<QByteArray> words = raw.simplified().split(' ');
        if (raw.simplified().isEmpty())
            continue;
        bool numbered = false;
        const qint64 pid = words.first().toLongLong(&numbered);
        // "123 pts/1 vim a.txt" becomes pid 123, tty_nr 34817 and arguments "vim\0a.txt".
        if (numbered && words.size() >= 3) {
            addProcess(pid, words.mid(2).join('\0'), ttyNumberOf(words.at(1)));
            continue;
        }
        if (numbered && words.size() == 2)
            continue; // a process without a command line is not listed
        // When the first word is not a number, the whole line is the command, with no terminal.
        addProcess(nextPid++, words.join('\0'));
    }
}

} // namespace vondrel::test
