#pragma once

#include <QByteArray>
#include <QString>

namespace vondrel::test {

// A file whose reader waits until the test lets it go: a named pipe in place of a file the
// code reads whole. The reader's open comes through once reached() finds it there; its read
// then waits for release(). Whatever ends first, no reader is left waiting when it goes.
class HeldFile {
public:
    // Makes the pipe (its parents too); made() is false when it cannot.
    explicit HeldFile(QString path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    QString path() const { return m_path; }
    bool made() const { return m_made; }
    // True once a reader has opened the file; from then on it waits in its read.
    bool reached();
    // Gives the reader `content`, then the file's end. Only once reached().
    bool release(const QByteArray& content);

private:
    QString m_path;
    bool m_made = false;
    int m_writer = -1;
};

} // namespace vondrel::test
