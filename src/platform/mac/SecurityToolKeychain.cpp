/*
 * Reads, stores and deletes generic passwords by running the `security` command-line tool as a
 * child process. `runTool` records whether the tool started, whether it exited normally, its exit
 * code and its standard output in a `Run`. `read` and `remove` pass service and account as
 * arguments. `write` uses interactive mode (`-i`) and sends one command line on standard input,
 * with the secret hex-encoded and the other fields escaped by `quoted`. Each operation maps its
 * `Run` to a result: exit code 0 succeeds, `ExitItemNotFound` has its own meaning per operation,
 * and everything else becomes a message from `failure`.
 */
#include "platform/mac/SecurityToolKeychain.h"

#include <QProcess>

namespace vondrel {

namespace {

struct Run {
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
};

// `timeoutMs` is applied separately to starting and to finishing, so a hung tool can take about
// twice that, plus one more second after the kill.
Run runTool(const QString& tool, const QStringList& args, const QByteArray& input, int timeoutMs)
{
    Run r;
    QProcess p;
    p.setProgram(tool);
    p.setArguments(args);
    // Standard error is discarded, so `out` only ever holds what the tool prints on standard
    // output.
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(timeoutMs))
        return r;
    r.started = true;
    if (!input.isEmpty())
        p.write(input);
    // Closing the write channel lets the tool see end of input even when nothing was written;
    // otherwise interactive mode would keep waiting until the timeout.
    p.closeWriteChannel();
    // On timeout the process is killed and `r` is returned with `started` true, `finished` false
    // and `exitCode` still -1.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return r;
    }
    // A crash counts as not finished, so callers treat it like a timeout even though an exit code
    // is recorded.
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    return r;
}

// The message names the first stage that failed: start, finish, then a nonzero exit status.
QString failure(const Run& r, const char* what)
{
    if (!r.started)
        return QStringLiteral("security could not be started (%1)").arg(QLatin1String(what));
    if (!r.finished)
        return QStringLiteral("security did not finish (%1)").arg(QLatin1String(what));
    return QStringLiteral("security %1 exited with status %2").arg(QLatin1String(what)).arg(r.exitCode);
}

} // namespace

SecurityToolKeychain::SecurityToolKeychain(QString toolPath, int timeoutMs)
    : m_tool(std::move(toolPath)), m_timeoutMs(timeoutMs)
{
}

// Works on UTF-8 bytes, putting a backslash before each `"` and `\`, so `a"b\` becomes `"a\"b\\"`;
// bytes of multi-byte characters are never these two and pass through unchanged.
QByteArray SecurityToolKeychain::quoted(const QString& text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

KeychainRead SecurityToolKeychain::read(const KeychainItem& item)
{
    const Run r = runTool(m_tool,
                          {QStringLiteral("find-generic-password"), QStringLiteral("-s"), item.service,
                           QStringLiteral("-a"), item.account, QStringLiteral("-w")},
                          {}, m_timeoutMs);
    if (r.finished && r.exitCode == 0) {
        QByteArray secret = r.out;
        // Only one trailing newline is removed; everything else in the output is returned as the
        // secret.
        if (secret.endsWith('\n'))
            secret.chop(1);
        return {LookupStatus::found, secret, {}};
    }
    if (r.finished && r.exitCode == ExitItemNotFound)
        return {LookupStatus::notFound, {}, {}};
    return {LookupStatus::unavailable, {}, failure(r, "find-generic-password")};
}

KeychainWrite SecurityToolKeychain::write(const KeychainItem& item, const QByteArray& secret)
{
    // -X takes the secret as hex, so no byte of it can change how the line is read.
    const QByteArray command = "add-generic-password -U -s " + quoted(item.service) + " -a " +
                               quoted(item.account) + " -X " + secret.toHex() + "\n";
    // The argument list holds only `-i`, so service, account and secret all travel through
    // standard input.
    const Run r = runTool(m_tool, {QStringLiteral("-i")}, command, m_timeoutMs);
    if (r.finished && r.exitCode == 0)
        return {true, {}};
    return {false, failure(r, "add-generic-password")};
}

KeychainWrite SecurityToolKeychain::remove(const KeychainItem& item)
{
    const Run r = runTool(m_tool,
                          {QStringLiteral("delete-generic-password"), QStringLiteral("-s"), item.service,
                           QStringLiteral("-a"), item.account},
                          {}, m_timeoutMs);
    // Deleting an item that is already absent counts as success, so calling `remove` twice gives
    // the same result.
    if (r.finished && (r.exitCode == 0 || r.exitCode == ExitItemNotFound))
        return {true, {}};
    return {false, failure(r, "delete-generic-password")};
}

} // namespace vondrel
