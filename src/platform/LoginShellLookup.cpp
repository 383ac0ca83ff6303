/*
 * Locates a tool by trying fixed candidate paths first and then asking the login shell, with a
 * timed back-off after a miss. locate tries the candidates and then calls find, which runs the
 * shell through CapturedProcess and keeps its first output line only when that is an absolute
 * executable path. find stamps m_failedAt on a miss and clears it on a hit; backingOff measures
 * that stamp against retryAfter with the injected clock.
 */
#include "platform/LoginShellLookup.h"

#include "base/FileLog.h"
#include "base/TextLines.h"
#include "platform/CapturedProcess.h"
#include "platform/ExecutableFile.h"
#include "platform/LoginShell.h"

#include <QStringDecoder>

namespace vondrel {

namespace {

QString trimBlanks(QString text)
{
    // Only spaces and tabs are trimmed; any other stray character stays and makes the path fail
    // the executable check.
    while (!text.isEmpty() && (text.front() == QLatin1Char(' ') || text.front() == QLatin1Char('\t')))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
    return text;
}

} // namespace

LoginShellLookup::LoginShellLookup(QString tool, QString category, Clock& clock, Options options)
    : m_tool(std::move(tool)), m_category(std::move(category)), m_clock(clock), m_options(std::move(options))
{
}

bool LoginShellLookup::backingOff() const
{
    // With retryAfter 600 s, a miss 599 s ago still backs off and one 600 s ago no longer does.
    return m_failedAt &&
           m_failedAt->msecsTo(m_clock.now()) <
               std::chrono::duration_cast<std::chrono::milliseconds>(m_options.retryAfter).count();
}

QCoro::Task<std::optional<QString>> LoginShellLookup::find()
{
    if (backingOff())
        co_return std::nullopt;
    const QString shell = m_options.shell.isEmpty() ? LoginShell::path() : m_options.shell;
    const QStringList arguments = LoginShell::lookupArguments(m_tool);
    CapturedProcess process;
    auto run = process.run(shell, arguments, m_options.timeoutSeconds);
    const std::optional<CapturedProcess::Result> result = co_await run;

    std::optional<QString> found;
    // No result means the shell could not be run or passed the timeout; it counts as a miss below.
    if (!result) {
        FileLog::warn(m_category, QStringLiteral("[shellPathLookup] zsh failed or exceeded %1s; aborting")
                                      .arg(m_options.timeoutSeconds));
    } else if (result->status == 0) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString output = utf8(result->output);
        // Output that is not valid UTF-8 is treated as empty, which is a miss.
        const QStringList lines = utf8.hasError() ? QStringList() : splitLines(output);
        // Only the first line counts: a greeting printed by start-up files is no path, and
        // neither is an alias or a function the shell described.
        const QString first = lines.isEmpty() ? QString() : trimBlanks(lines.first());
        if (first.startsWith(QLatin1Char('/')) && isExecutableFile(first))
            found = first;
    }
    // A nonzero exit status ends here as a miss too and starts a back-off.
    if (found)
        m_failedAt.reset();
    else
        m_failedAt = m_clock.now();
    co_return found;
}

QCoro::Task<std::optional<QString>> LoginShellLookup::locate(QStringList candidates,
                                                             std::optional<QString>& cache)
{
    const QString label = m_tool + QStringLiteral(" binary: ");
    for (const QString& candidate : candidates) {
        if (isExecutableFile(candidate)) {
            cache = candidate;
            FileLog::info(m_category, label + candidate);
            co_return candidate;
        }
    }
    // Checked here as well, so while backing off the cache keeps its old value instead of being
    // overwritten with the miss.
    if (backingOff())
        co_return std::nullopt;
    auto lookup = find();
    const std::optional<QString> found = co_await lookup;
    // A fresh miss replaces any path cached earlier with none.
    cache = found;
    if (found)
        FileLog::info(m_category, label + *found);
    else
        FileLog::warn(m_category, m_tool + QStringLiteral(" binary not found"));
    co_return found;
}

} // namespace vondrel
