/*
 * Looks for the tool's executable in tiers: first the folders of the search path captured at
 * construction, then fixed system and home-folder install places plus one per NVM Node folder,
 * then the login shell, and finally the bare name. detectedPaths gathers every tier for a picker
 * and drops entries that do not resolve or that resolve to a file already listed. runEnvironment
 * builds the environment a run of the tool gets. shellPathLookup is the only method that starts a
 * process, and it blocks while that process runs.
 */
#include "claude/ClaudeToolLocator.h"

#include "platform/ExecutableFile.h"
#include "platform/ProcessAwait.h"

#include <csignal>

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "base/TextLines.h"
#include "platform/LoginShell.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace vondrel {

// The shell and search path are read once here; the system list can be replaced later, while
// home-folder places are rebuilt on every call.
ClaudeToolLocator::ClaudeToolLocator()
    : m_system{{QStringLiteral("/usr/local/bin/claude"), QStringLiteral("/usr/local/bin")},
               {QStringLiteral("/opt/homebrew/bin/claude"), QStringLiteral("Homebrew")},
               {QStringLiteral("/opt/local/bin/claude"), QStringLiteral("MacPorts")}},
      m_shell(LoginShell::path()), m_searchPath(processSearchPath())
{
}

QList<LabeledPath> ClaudeToolLocator::curatedLabeledCandidates() const
{
    const QString home = Paths::home();
    // System places come first and home ones follow in a fixed order, which curatedPath relies on,
    // since it returns the first that exists.
    QList<LabeledPath> out = m_system;
    out << LabeledPath{home + QStringLiteral("/.local/bin/claude"),
                       QStringLiteral("Anthropic native installer")}
        << LabeledPath{home + QStringLiteral("/.claude/local/claude"),
                       QStringLiteral("Anthropic migrate installer")}
        << LabeledPath{home + QStringLiteral("/.npm-global/bin/claude"), QStringLiteral("npm global")}
        << LabeledPath{home + QStringLiteral("/.volta/bin/claude"), QStringLiteral("Volta")}
        << LabeledPath{home + QStringLiteral("/Library/pnpm/claude"), QStringLiteral("pnpm")}
        << LabeledPath{home + QStringLiteral("/.bun/bin/claude"), QStringLiteral("Bun")}
        << LabeledPath{home + QStringLiteral("/.yarn/bin/claude"), QStringLiteral("Yarn")};
    return out;
}

QList<LabeledPath> ClaudeToolLocator::nvmLabeledCandidates() const
{
    const QString folder = Paths::home() + QStringLiteral("/.nvm/versions/node");
    const QFileInfo info(folder);
    // No NVM folder is the usual case and stays silent; only one that exists but cannot be listed
    // is logged.
    if (!info.exists())
        return {};
    // A folder needs the execute bit for its entries to be reached, so that is checked along with
    // read access.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        FileLog::warn(logcat::kClaude,
                      QStringLiteral("[nvmLabeledCandidates] NVM directory exists but could not be read: ") +
                          folder);
        return {};
    }
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Hidden entries are listed and then every dot name is dropped. A plain file left in the list
    // only yields a candidate that never exists.
    names.removeIf([](const QString& n) { return n.startsWith(QLatin1Char('.')); });
    // Plain text order on purpose: "22.1.0" sorts before "9.11.2".
    std::sort(names.begin(), names.end());
    QList<LabeledPath> out;
    for (const QString& name : names)
        out << LabeledPath{folder + QLatin1Char('/') + name + QStringLiteral("/bin/claude"),
                           QStringLiteral("NVM ") + name};
    return out;
}

QStringList ClaudeToolLocator::curatedPathCandidates() const
{
    QStringList out;
    for (const LabeledPath& c : curatedLabeledCandidates() + nvmLabeledCandidates())
        out << c.path;
    return out;
}

std::optional<QString> ClaudeToolLocator::shellPathLookup() const
{
    QProcess shell;
    shell.setProgram(m_shell);
    shell.setArguments(LoginShell::lookupArguments(QStringLiteral("claude")));
    // Standard input comes from the null device, so the shell's startup files cannot wait on
    // input, and stderr is discarded so that only stdout is parsed.
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(QProcess::nullDevice());
    // With its own process group, the signals below also reach anything the shell's startup files
    // launched.
    startInOwnProcessGroup(shell);
    shell.start();
    if (!shell.waitForStarted(m_shellTimeoutMs)) {
        FileLog::warn(logcat::kClaude, QStringLiteral("[shellPathLookup] Failed to launch ") + m_shell +
                                           QStringLiteral(": ") + shell.errorString());
        return std::nullopt;
    }
    // waitForFinished also returns false for a process that has already ended, so the state check
    // keeps that case from being treated as a hang.
    if (!shell.waitForFinished(m_shellTimeoutMs) && shell.state() != QProcess::NotRunning) {
        // SIGTERM, then up to 200 ms, then SIGKILL and up to another 200 ms, so a hung shell
        // blocks for at most the time-out plus about 400 ms.
        signalProcessGroup(shell, SIGTERM);
        if (!shell.waitForFinished(200)) {
            signalProcessGroup(shell, SIGKILL);
            shell.waitForFinished(200);
        }
        // The time-out is logged in seconds: 3000 ms prints as "3s".
        FileLog::warn(logcat::kClaude, QStringLiteral("[shellPathLookup] %1 exceeded %2s timeout; aborting")
                                           .arg(QFileInfo(m_shell).fileName())
                                           .arg(m_shellTimeoutMs / 1000.0));
        return std::nullopt;
    }
    // A crash or a non-zero exit counts as not found.
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return std::nullopt;

    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString output = utf8(shell.readAllStandardOutput());
    // Output that is not valid UTF-8 is rejected as a whole.
    if (utf8.hasError())
        return std::nullopt;
    const QStringList lines = splitLines(output);
    if (lines.isEmpty())
        return std::nullopt;
    QString first = lines.first();
    static const QRegularExpression edges(QStringLiteral("^[ \t]+|[ \t]+$"));
    // Only spaces and tabs are trimmed, at both ends: "  /usr/local/bin/claude\t" becomes
    // "/usr/local/bin/claude".
    first.remove(edges);
    // Anything but an absolute path (an alias or a function the shell printed) is ignored.
    if (!first.startsWith(QLatin1Char('/')) || !isExecutableFile(first))
        return std::nullopt;
    return first;
}

std::optional<QString> ClaudeToolLocator::curatedPath() const
{
    // Candidates are checked in the order of curatedPathCandidates, fixed places before NVM ones,
    // and the first that exists wins.
    for (const QString& path : curatedPathCandidates()) {
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> ClaudeToolLocator::searchPathMatch() const
{
    // Walks the candidates searchPathCandidates forms from the bare name and m_searchPath, in its
    // order, and returns the first executable file.
    for (const QString& path : searchPathCandidates(fallbackName, m_searchPath)) {
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

std::optional<ClaudeToolLocator::Selection> ClaudeToolLocator::localSelection() const
{
    // A package manager's global install usually lands on the PATH the app was started with.
    if (const auto onPath = searchPathMatch())
        return Selection{*onPath, QStringLiteral("PATH")};
    if (const auto curated = curatedPath())
        return Selection{*curated, QStringLiteral("curated")};
    return std::nullopt;
}

ClaudeToolLocator::Selection ClaudeToolLocator::autoSelectedPath() const
{
    if (const auto local = localSelection())
        return *local;
    // The shell is asked only after every local place has missed. The bare fallback name leaves
    // resolving it to whatever starts the process.
    if (const auto found = shellPathLookup())
        return {*found, QStringLiteral("shell PATH")};
    return {fallbackName, QStringLiteral("fallback")};
}

QList<DetectedClaudePath> ClaudeToolLocator::detectedPaths() const
{
    // Asks the shell on every call, so this blocks as shellPathLookup does.
    return detectedPaths(shellPathLookup());
}

QList<DetectedClaudePath> ClaudeToolLocator::detectedPaths(const std::optional<QString>& fromShell) const
{
    // The order decides which label survives: a file reached both on the search path and at a
    // fixed place is listed once, as "From PATH".
    QList<LabeledPath> candidates;
    if (const auto onPath = searchPathMatch())
        candidates << LabeledPath{*onPath, QStringLiteral("From PATH")};
    candidates << curatedLabeledCandidates() + nvmLabeledCandidates();
    if (fromShell)
        candidates << LabeledPath{*fromShell, QStringLiteral("From shell PATH")};
    QSet<QString> seen;
    QList<DetectedClaudePath> out;
    for (const LabeledPath& c : candidates) {
        // Symlinks are resolved, so two listed paths that lead to the same file collapse into the
        // first one, which is kept as it was listed.
        const QString resolved = QFileInfo(c.path).canonicalFilePath(); // empty when it does not exist
        if (resolved.isEmpty() || seen.contains(resolved))
            continue;
        seen.insert(resolved);
        out << DetectedClaudePath{c.path, c.label};
    }
    return out;
}

bool ClaudeToolLocator::isExecutableFile(const QString& path)
{
    // Qualified so that the call reaches the free function and not this member again.
    return vondrel::isExecutableFile(path);
}

QProcessEnvironment ClaudeToolLocator::runEnvironment(const QString& executable)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = Paths::home();
    const QFileInfo info(executable);
    // A symlinked executable's real folder leads PATH. A name that does not resolve, such as the
    // bare "claude", falls back to its own absolute folder, which for a bare name is the working
    // directory.
    const QString resolved = info.canonicalFilePath();
    const QStringList path{resolved.isEmpty() ? info.absolutePath() : QFileInfo(resolved).absolutePath(),
                           QStringLiteral("/opt/homebrew/bin"),
                           QStringLiteral("/usr/local/bin"),
                           home + QStringLiteral("/.local/bin"),
                           home + QStringLiteral("/.npm-global/bin"),
                           env.contains(QStringLiteral("PATH")) ? env.value(QStringLiteral("PATH"))
                                                                : QStringLiteral("/usr/bin:/bin")};
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    // HOME follows Paths::home(), the same home the candidate lists use.
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

} // namespace vondrel
