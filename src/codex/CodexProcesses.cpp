/*
 * Counts interactive codex sessions in a process listing and finds the app-server daemon from its
 * pid file. countSessions() splits each "pid tty command" line and drops a line on any of these:
 * an unparsable pid, this process's own pid, an excluded word, an embedded-tool marker, a first
 * word that is not a codex executable, or a line with no terminal. runningSessionCount() reads the
 * listing on the thread pool and hands it to countSessions() with this process's pid.
 * appServerDaemonPid() reads the bounded pid file, parses it with pidFromPidFile(), and accepts
 * the pid only when that process exists and its command line mentions "app-server".
 */
#include "codex/CodexProcesses.h"
#include "platform/BoundedFile.h"

#include "base/FileLog.h"
#include "platform/DesktopApps.h"
#include "platform/ProcessExists.h"
#include "platform/ProcessTable.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace vondrel::CodexProcesses {

namespace {

// Lower-cased command lines holding one of these are never sessions: another account
// switcher for Codex (two spellings), this application, and the daemon.
const QStringList kExcludedWords = {
    QStringLiteral("codex-switcher"),
    QStringLiteral("codex switcher"),
    QStringLiteral("kestrovane"),
    QStringLiteral("app-server"),
};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ');
}

// Splits "pid tty command" at blanks; the command keeps any blanks it begins with.
bool splitListingLine(const QString& line, QString* pid, QString* tty, QString* command)
{
    // For "  42 pts/1 codex --x" the fields are "42" and "pts/1", and the command is "codex --x".
    qsizetype i = 0;
    const qsizetype n = line.size();
    auto field = [&](QString* out) {
        while (i < n && isBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && !isBlank(line[i]))
            ++i;
        *out = line.mid(start, i - start);
        return !out->isEmpty();
    };
    // A line that ends right after the tty has no command and is skipped.
    if (!field(pid) || !field(tty) || i >= n)
        return false;
    *command = line.mid(i + 1);
    return !command->isEmpty();
}

QString firstWord(const QString& command)
{
    const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

} // namespace

const QStringList embeddedServerMarkers = {
    QStringLiteral("/Contents/Resources/codex-cli/"),
    QStringLiteral("/resources/codex-cli/"),
};

bool isEmbeddedTool(const QString& commandLine)
{
    return std::any_of(embeddedServerMarkers.cbegin(), embeddedServerMarkers.cend(),
                       [&](const QString& marker) { return commandLine.contains(marker); });
}

int countSessions(const QString& listing, qint64 ownPid)
{
    int count = 0;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString pidText, tty, command;
        if (!splitListingLine(line, &pidText, &tty, &command))
            continue;
        bool ok = false;
        // A header line such as "PID TTY COMMAND" fails this parse and is skipped.
        const qint32 pid = pidText.toInt(&ok);
        if (!ok || pid == ownPid)
            continue;
        const QString lower = command.toLower();
        // The words are compared against the lower-cased command, so they match in any letter
        // case, while the embedded markers below are matched case-sensitively.
        if (std::any_of(kExcludedWords.cbegin(), kExcludedWords.cend(),
                        [&](const QString& word) { return lower.contains(word); }))
            continue;
        if (isEmbeddedTool(command))
            continue;
        const QString exe = firstWord(command);
        // Only the first word counts: "codex" or a path ending in "/codex". A script started as
        // "node /x/codex" therefore does not count as a session.
        if (exe != QStringLiteral("codex") && !exe.endsWith(QStringLiteral("/codex")))
            continue;
        if (tty == QStringLiteral("??") || tty == QStringLiteral("?"))
            continue;
        ++count;
    }
    return count;
}

bool hasEmbeddedServer(const QString& listing)
{
    const QStringList lines = listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        // A line must hold both an embedded marker and "app-server", so the desktop app's other
        // copies of the tool do not count.
        return isEmbeddedTool(line) && line.contains(QStringLiteral("app-server"));
    });
}

std::optional<qint32> pidFromPidFile(const QByteArray& content)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue value = doc.object().value(QStringLiteral("pid"));
    if (!value.isDouble())
        return std::nullopt;
    // The value is truncated first, so 42.9 becomes 42. Values of 1 or less (for example 0 or
    // negatives), and values beyond the qint32 range, are refused.
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number) || number <= 1 || number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(number);
}

QCoro::Task<int> runningSessionCount(QString procRoot)
{
    // procRoot is captured by value, so the pool thread never touches the coroutine's argument.
    auto reading = QtConcurrent::run([procRoot] { return ProcessTable::listing(procRoot); });
    const std::optional<QString> listing = co_await reading;
    if (!listing) {
        FileLog::warn(QStringLiteral("CodexService"),
                      QStringLiteral("[processCount] the process listing could not be read"));
        co_return 0;
    }
    // The own pid is passed so that this process is never counted, even if its command line looks
    // like a session.
    co_return countSessions(*listing, ::getpid());
}

std::optional<qint32> appServerDaemonPid(const QString& codexHome)
{
    // The read is bounded by the config limit, so an oversized pid file is refused and never read
    // whole.
    const BoundedFile::Result file = BoundedFile::read(
        codexHome + QStringLiteral("/app-server-daemon/daemon.pid"), BoundedFile::Limit::config);
    if (!file.ok())
        return std::nullopt;
    const auto pid = pidFromPidFile(file.bytes);
    if (!pid || !processExists(*pid))
        return std::nullopt;
    // The command-line check catches a pid file left behind whose number now belongs to an
    // unrelated process.
    if (!LinuxDesktopApps::commandLine(*pid).join(QLatin1Char(' ')).contains(QStringLiteral("app-server")))
        return std::nullopt;
    return pid;
}

} // namespace vondrel::CodexProcesses
