#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vondrel::test {

// A folder laid out as /proc for the process listing: one "<pid>/cmdline" and "<pid>/stat" per
// process. setListing() takes the listing a test wants back, in the form ps prints it: lines of
// "pid tty command" ("?" for no terminal, "pts/N" or "ttysNNN" for one), or of a command
// alone, whose process gets the next free pid from 90000 and no terminal. The command's words
// become the arguments.
class FakeProcFolder {
public:
    explicit FakeProcFolder(const QString& path);

    QString path() const { return m_path; }
    void setListing(const QByteArray& listing);
    // One process with exactly these arguments (NUL-separated) and tty_nr.
    void addProcess(qint64 pid, const QByteArray& commandLine, quint32 ttyNumber = 0,
                    const QByteArray& name = "cmd");
    void removeProcess(qint64 pid);
    void clear();

    // One process as the desktop-app listing reads it. Its stat names `parent`, `session` (the
    // pid itself when 0) and `startTime`; `exe` is a link to the program, never followed here.
    struct Process {
        qint64 pid = 0;
        qint64 parent = 1;
        quint64 startTime = 100;
        QString exe;
        QByteArray commandLine; // NUL-separated
        QByteArray environment; // NUL-separated
        qint64 session = 0;
        QStringList openFiles; // what its file descriptors name
    };
    void add(const Process& process);
    // The folder an added process runs in: its "cwd", a link as "exe" is.
    void setFolder(qint64 pid, const QString& folder);
    // What an added process's standard input names ("pipe:[N]" for a pipe): its "fd/0".
    void setInput(qint64 pid, const QString& input);

    // Puts `pid` in a unit of the user's service manager, in a folder laid out as the cgroup
    // tree (`root` stands for /sys/fs/cgroup).
    static void addToUnit(const QString& root, const QString& unit, qint64 pid);

private:
    QString m_path;
};

} // namespace vondrel::test
