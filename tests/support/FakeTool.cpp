/*
 * Writes an executable /bin/sh script at dir/name that records each run under a hidden state
 * folder, dir/.fake-name, and then runs a body. Every setter stores its setting and calls
 * rewrite(), which writes the whole script again, so settings can be made in any order. respond()
 * puts the canned output in files that the script cats, so those bytes never pass through shell
 * quoting. The readers list the calls folder, order the files by their time-stamp prefix, and
 * parse the args or stdin files.
 */
#include "FakeTool.h"

#include <QDir>
#include <QFile>

namespace vondrel::test {

namespace {

void writeWhole(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

// Wraps the text in single quotes and turns each ' into '\'': a'b becomes 'a'\''b'.
QString shellQuote(const QString& s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

FakeTool::FakeTool(const QString& dir, const QString& name)
    : m_path(dir + QLatin1Char('/') + name), m_stateDir(dir + QStringLiteral("/.fake-") + name)
{
    QDir().mkpath(dir);
    QDir().mkpath(m_stateDir + QStringLiteral("/calls"));
    // Writes the script at once, so the tool exists and answers empty output with exit 0 before
    // any other set-up.
    respond({});
}

void FakeTool::respond(const QByteArray& stdoutText, int exitCode, const QByteArray& stderrText)
{
    writeWhole(m_stateDir + QStringLiteral("/stdout"), stdoutText);
    writeWhole(m_stateDir + QStringLiteral("/stderr"), stderrText);
    // The exit status goes into the script text, while the output is read from the state files at
    // run time.
    m_body =
        QStringLiteral("cat \"$FAKE_DIR/stdout\"\ncat \"$FAKE_DIR/stderr\" >&2\nexit %1\n").arg(exitCode);
    rewrite();
}

void FakeTool::setBody(const QString& shellBody)
{
    // The newline ends a body's last line even when the caller leaves it off.
    m_body = shellBody + QLatin1Char('\n');
    rewrite();
}

void FakeTool::setCapturesStdin(bool capture)
{
    m_captureStdin = capture;
    rewrite();
}

void FakeTool::setDelaySeconds(double seconds)
{
    m_delay = seconds;
    rewrite();
}

void FakeTool::rewrite()
{
    // FAKE_DIR is exported, so commands started by a custom body see it too.
    QString script = QStringLiteral("#!/bin/sh\nFAKE_DIR=%1\nexport FAKE_DIR\n").arg(shellQuote(m_stateDir));
    // Nanosecond stamps keep the calls in order; the pid keeps concurrent calls apart.
    script += QStringLiteral("call=\"$FAKE_DIR/calls/$(date +%s%N)-$$\"\n"
                             ": > \"$call.args\"\n"
                             "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$call.args\"; done\n");
    // Capturing reads all of stdin before the delay and the body, so a custom body finds its input
    // already used up.
    if (m_captureStdin)
        script += QStringLiteral("cat > \"$call.stdin\"\n");
    if (m_delay > 0)
        script += QStringLiteral("sleep %1\n").arg(m_delay);
    script += m_body;
    writeWhole(m_path, script.toUtf8());
    // Owner read, write and execute only (0700), so the script can be run; any other bits are
    // cleared.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

static QStringList callFiles(const QString& stateDir, const char* suffix)
{
    QDir d(stateDir + QStringLiteral("/calls"));
    QStringList names = d.entryList({QStringLiteral("*") + QLatin1String(suffix)}, QDir::Files);
    // Stamps of equal length compare as text and shorter ones come first, which orders them as
    // numbers: "999-7" sorts before "1000-3".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const QString sa = a.section(QLatin1Char('-'), 0, 0), sb = b.section(QLatin1Char('-'), 0, 0);
        if (sa.size() != sb.size())
            return sa.size() < sb.size();
        return sa < sb;
    });
    for (QString& n : names)
        n = d.filePath(n);
    return names;
}

int FakeTool::callCount() const
{
    // Each run creates its .args file even when it has no arguments, so the file count is the run
    // count.
    return int(callFiles(m_stateDir, ".args").size());
}

QList<QStringList> FakeTool::invocations() const
{
    QList<QStringList> out;
    for (const QString& file : callFiles(m_stateDir, ".args")) {
        QFile f(file);
        QStringList args;
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray data = f.readAll();
            // Every argument ends with a NUL, so the split leaves one empty piece at the end:
            // "a\0\0" splits to "a", "", "" and keeps "a" and "".
            for (const QByteArray& part : data.split('\0'))
                args << QString::fromUtf8(part);
            if (!args.isEmpty())
                args.removeLast(); // after the final NUL
        }
        out << args;
    }
    return out;
}

QList<QByteArray> FakeTool::stdins() const
{
    QList<QByteArray> out;
    for (const QString& file : callFiles(m_stateDir, ".stdin")) {
        QFile f(file);
        // A stdin file that cannot be opened still counts, as an empty entry.
        out << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out;
}

} // namespace vondrel::test
