#pragma once

#include <QByteArray>
#include <QString>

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

private:
    QString m_path;
};

} // namespace vondrel::test
