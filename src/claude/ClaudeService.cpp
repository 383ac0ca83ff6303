/*
 * Drives the `claude` command-line tool and the logins it uses: picks the executable to run, runs
 * it with time and output limits and decodes what it prints, runs the browser sign-in in a private
 * config folder, and switches the live login between stored accounts through KeychainService. The
 * chosen executable is shared state: m_claudePath holds it, m_pathOpen marks a choice that may
 * still be resolved again through the login shell, and m_setPathGeneration lets the latest
 * setPath() win over any lookup still pending. Tool runs go usablePath() then runClaudeRaw() or
 * runLogin(), and requireFinished() turns a bad run into an error. switchAccount() saves the live
 * login and writes the target's in two thread-pool jobs, each holding the live login, then checks
 * the result with `claude auth status`.
 */
#include "claude/ClaudeService.h"

#include "base/BoolText.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/ClaudeCredentialsFile.h"
#include "claude/ClaudeVersion.h"
#include "claude/KeychainService.h"
#include "core/FileWriteError.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"
#include "platform/BoundedFile.h"
#include "platform/CapturedProcess.h"
#include "platform/Paths.h"
#include "platform/ProcessAwait.h"
#include "platform/SwitchJournal.h"
#include "platform/UserDefaults.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <limits>

namespace vondrel {

namespace {

// Undecodable output counts as empty.
QString strictUtf8(const QByteArray& bytes)
{
    // The decoder records a failure anywhere in the input, so one bad byte makes the whole output
    // empty, and callers then treat it as output that does not decode.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString() : text;
}

// Each of three failures throws ClaudeOutputDecodeError: text that is not JSON, JSON that is not
// an object, and an object AuthStatus::fromJson rejects. Callers decide whether that error counts,
// depending on the exit code.
AuthStatus decodeAuthStatus(const QString& output)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(output.toUtf8(), &error);
    // Blank output is reported as "no output" rather than with the parser's message, but the
    // offset from the parser is still appended.
    if (error.error != QJsonParseError::NoError)
        throw ClaudeOutputDecodeError(
            QStringLiteral("Unreadable output from claude auth status: %1 at offset %2")
                .arg(output.trimmed().isEmpty() ? QStringLiteral("no output") : error.errorString())
                .arg(error.offset));
    if (!doc.isObject())
        throw ClaudeOutputDecodeError(
            QStringLiteral("Unreadable output from claude auth status: not a JSON object"));
    const auto status = AuthStatus::fromJson(doc.object());
    if (!status)
        throw ClaudeOutputDecodeError(
            QStringLiteral("Unreadable output from claude auth status: \"loggedIn\" is missing or a member "
                           "has the wrong type"));
    return *status;
}

} // namespace

// Picks a path at once without waiting on the login shell: a saved preference that is an
// executable file wins, then a local detection. Otherwise the bare fallback name stays and the
// choice is left open, so the first usablePath() asks the shell. The shell lookup's limit is
// shellTimeoutMs in seconds, e.g. 5000 ms gives 5.0.
ClaudeService::ClaudeService(KeychainService& keychain, const UserDefaults& defaults,
                             const Endpoints& endpoints, QNetworkAccessManager* network,
                             ClaudeToolLocator locator, Clock* clock)
    : ClaudeApi(endpoints, network, clock), m_keychain(keychain), m_locator(std::move(locator)),
      m_shellLookup(QStringLiteral("claude"), logcat::kClaude, *m_clock,
                    {m_locator.shell(), m_locator.shellTimeoutMs() / 1000.0, std::chrono::seconds(600)}),
      m_claudePath(ClaudeToolLocator::fallbackName)
{
    const QString preference = pref::get(defaults, pref::claudeBinaryPath);
    // An empty preference means "auto" and is passed over without a warning; only a non-empty one
    // that is no longer executable is logged as stale.
    if (!preference.isEmpty() && ClaudeToolLocator::isExecutableFile(preference)) {
        m_claudePath = preference;
        FileLog::info(logcat::kClaude, QStringLiteral("Claude binary path: ") + preference +
                                           QStringLiteral(" (user preference)"));
        return;
    }
    if (!preference.isEmpty())
        FileLog::warn(logcat::kClaude, QStringLiteral("Saved preference ") + preference +
                                           QStringLiteral(" is no longer valid; falling back to auto"));
    // A local detection is final: m_pathOpen stays false, so the shell is never consulted for this
    // choice.
    if (const auto local = m_locator.localSelection()) {
        m_claudePath = local->path;
        FileLog::info(logcat::kClaude, QStringLiteral("Claude binary path: ") + local->path +
                                           QStringLiteral(" (") + local->source + QLatin1Char(')'));
        return;
    }
    // Reached only when neither preference nor local detection gave a path.
    m_pathOpen = true;
}

// m_alive is shared with running coroutines, which keep their own copy of the pointer. Clearing it
// first tells them after their next await that the service is gone. Then any running login is
// killed at once, without the grace period, and the sign-in folder is removed.
ClaudeService::~ClaudeService()
{
    *m_alive = false;
    endLoginNow(false);
}

QString ClaudeService::claudePath() const
{
    return m_claudePath;
}

// Delegates to the shared lookup. The result is nullopt when the shell finds no `claude`.
QCoro::Task<std::optional<QString>> ClaudeService::shellPath()
{
    auto lookup = m_shellLookup.find();
    co_return co_await lookup;
}

// Tries three sources in order: local detection, the login shell's PATH, then the bare fallback
// name. Only the source text "fallback" later keeps a choice open for another try.
QCoro::Task<ClaudeToolLocator::Selection> ClaudeService::autoSelectedPath()
{
    if (const auto local = m_locator.localSelection()) {
        const ClaudeToolLocator::Selection found = *local;
        co_return found;
    }
    auto lookup = shellPath();
    const std::optional<QString> found = co_await lookup;
    if (found)
        co_return ClaudeToolLocator::Selection{*found, QStringLiteral("shell PATH")};
    co_return ClaudeToolLocator::Selection{ClaudeToolLocator::fallbackName, QStringLiteral("fallback")};
}

// The shell's answer, or nullopt, is passed to the locator, which builds the list from it.
QCoro::Task<QList<DetectedClaudePath>> ClaudeService::detectedPaths()
{
    auto lookup = shellPath();
    const std::optional<QString> fromShell = co_await lookup;
    co_return m_locator.detectedPaths(fromShell);
}

// Returns the settled path when the choice is closed. Otherwise it resolves through
// autoSelectedPath(), after copying the alive flag and the setPath generation, because both the
// service and its choice may change while it waits.
QCoro::Task<QString> ClaudeService::usablePath()
{
    if (!m_pathOpen) {
        const QString chosen = m_claudePath; // a copy (README, "Writing coroutines")
        co_return chosen;
    }
    const auto alive = m_alive;
    const quint64 generation = m_setPathGeneration;
    auto choose = autoSelectedPath();
    const ClaudeToolLocator::Selection selection = co_await choose;
    // The service was destroyed while waiting, so members are not touched and only the found path
    // is returned.
    if (!*alive)
        co_return selection.path;
    // A setPath() that came meanwhile decides instead.
    if (m_pathOpen && generation == m_setPathGeneration) {
        // The choice stays open only when the shell also failed and the fallback came back, so a
        // later call asks the shell again.
        m_claudePath = selection.path;
        m_pathOpen = selection.source == QStringLiteral("fallback");
        FileLog::info(logcat::kClaude, QStringLiteral("Claude binary path: ") + selection.path +
                                           QStringLiteral(" (") + selection.source + ')');
    }
    // Read after the await, so a setPath() that won in the meantime is what the caller gets.
    const QString chosen = m_claudePath;
    co_return chosen;
}

// Raising the generation before any await makes every earlier pending setPath() or usablePath()
// discard its result. An explicit path is used only if it is a non-empty executable file; nullopt,
// empty or invalid falls back to automatic selection, logged as "auto/" plus its source.
QCoro::Task<> ClaudeService::setPath(std::optional<QString> path)
{
    const auto alive = m_alive;
    const quint64 generation = ++m_setPathGeneration;
    QString chosen, source;
    bool open = false;
    if (path && !path->isEmpty() && ClaudeToolLocator::isExecutableFile(*path)) {
        chosen = *path;
        source = QStringLiteral("override");
    } else {
        auto choose = autoSelectedPath();
        const ClaudeToolLocator::Selection selection = co_await choose;
        // The service was destroyed during the lookup, so nothing is written.
        if (!*alive)
            co_return;
        chosen = selection.path;
        source = QStringLiteral("auto/") + selection.source;
        open = selection.source == QStringLiteral("fallback");
    }
    // Example: setPath(nullopt) takes generation 1 and waits on the shell, then
    // setPath("/opt/claude") takes generation 2 and sets its path. When the first resumes, 2 ≠ 1,
    // so its pick is logged and dropped.
    if (m_setPathGeneration == generation) {
        m_claudePath = chosen;
        m_pathOpen = open;
        FileLog::info(logcat::kClaude, QStringLiteral("[setPath] ") + source + QStringLiteral(": ") + chosen);
    } else {
        FileLog::info(logcat::kClaude,
                      QStringLiteral("[setPath] superseded by newer call, discarding ") + chosen);
    }
}

namespace {

// A tool run as the app has always made them: the tool's environment, ended with its own
// exit (a helper it leaves running does not hold the run up), and 200 ms between the
// group's SIGTERM and SIGKILL at a limit.
CapturedProcess::Setup toolRunSetup(const QString& path, bool withStandardError,
                                    const QString& configFolder = {})
{
    CapturedProcess::Setup setup;
    QProcessEnvironment environment = ClaudeToolLocator::runEnvironment(path);
    // With no folder, the tool uses its own default config location, which is where the live login
    // is; sign-in runs pass the sign-in folder instead.
    if (!configFolder.isEmpty())
        environment.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), configFolder);
    setup.environment = environment;
    // runClaudeRaw() merges standard error into the captured text, while readVersion() keeps only
    // standard output, so the version is parsed from stdout alone.
    setup.mergeStandardError = withStandardError;
    setup.endsWithTheChild = true;
    setup.killGraceMs = 200;
    setup.quiet = true;
    return setup;
}

// -1: no limit, which a few weeks stand for.
double limitSeconds(int timeoutMs)
{
    // Any negative value counts as no limit, not only -1: 2.0e6 s is about 23 days. Otherwise
    // milliseconds become seconds, e.g. 30000 gives 30.0.
    return timeoutMs < 0 ? 2.0e6 : timeoutMs / 1000.0;
}

} // namespace

// Reports timeout, output overflow, crash and non-zero exit in the returned Run rather than
// throwing; it throws only when the tool cannot be launched. A timeout or overflow gives a Run
// marked crashed with no output and the matching flag set.
QCoro::Task<ClaudeService::Run> ClaudeService::runClaudeRaw(QStringList args, int timeoutMs,
                                                            QString configFolder)
{
    auto choose = usablePath();
    const QString path = co_await choose;
    FileLog::debug(logcat::kClaude,
                   QStringLiteral("[runClaude] Running: ") + path + ' ' + args.join(QLatin1Char(' ')));
    // Only an absolute path is run: the bare fallback name would be taken from the working folder.
    if (!QFileInfo(path).isAbsolute()) {
        const QString why = QStringLiteral("no claude executable was found");
        FileLog::error(logcat::kClaude, QStringLiteral("[runClaude] Process launch failed: ") + why);
        throw ClaudeServiceError::processLaunchFailed(why);
    }
    CapturedProcess process;
    auto running =
        process.run(path, args, limitSeconds(timeoutMs), toolRunSetup(path, true, configFolder), outputLimit);
    const std::optional<CapturedProcess::Result> result = co_await running;
    if (!result) {
        if (process.failure() == CapturedProcess::Failure::timeout)
            co_return Run{0, true, QString(), true, false};
        if (process.failure() == CapturedProcess::Failure::outputLimit)
            co_return Run{0, true, QString(), false, true};
        const QString why = process.launchError();
        FileLog::error(logcat::kClaude, QStringLiteral("[runClaude] Process launch failed: ") + why);
        throw ClaudeServiceError::processLaunchFailed(why);
    }
    // Output that is not valid UTF-8 arrives empty here, which callers treat as unreadable.
    co_return Run{result->status, result->signaled, strictUtf8(result->output), false, false};
}

// Runs `claude auth login` with a plain QProcess, not CapturedProcess, so endLoginNow() can reach
// it through m_loginProcess while this coroutine waits. Standard input is the null device and the
// config folder is always set, so the new login lands in that folder. The process gets its own
// group so the whole group can be signalled.
QCoro::Task<ClaudeService::Run> ClaudeService::runLogin(int timeoutMs, QString configFolder)
{
    auto choose = usablePath();
    const QString path = co_await choose;
    if (!QFileInfo(path).isAbsolute()) {
        const QString why = QStringLiteral("no claude executable was found");
        FileLog::error(logcat::kClaude, QStringLiteral("[runClaude] Process launch failed: ") + why);
        throw ClaudeServiceError::processLaunchFailed(why);
    }
    // Shared with endLoginNow(), which may end it while this waits.
    const auto process = std::make_shared<QProcess>();
    process->setProgram(path);
    process->setArguments({QStringLiteral("auth"), QStringLiteral("login")});
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment environment = ClaudeToolLocator::runEnvironment(path);
    environment.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), configFolder);
    process->setProcessEnvironment(environment);
    startInOwnProcessGroup(*process);
    // Collects the merged output up to outputLimit bytes; whether it overflowed is checked only
    // after the process ends.
    CappedOutput output(*process, outputLimit);
    m_loginProcess = process;
    // Resets m_loginProcess on every way out, including a throw, so a later endLoginNow() finds no
    // process to end.
    struct Clear {
        std::shared_ptr<QProcess>& slot;
        ~Clear() { slot.reset(); }
    } clear{m_loginProcess};
    auto started = startProcess(*process);
    if (!co_await started) {
        const QString why = process->errorString();
        FileLog::error(logcat::kClaude, QStringLiteral("[runClaude] Process launch failed: ") + why);
        throw ClaudeServiceError::processLaunchFailed(why);
    }
    auto ended = waitForEnd(*process, timeoutMs);
    // A false result means the limit ran out: the group is ended, and the Run reports a timeout
    // with no output.
    if (!co_await ended) {
        auto stopped = endProcessGroup(*process);
        co_await stopped;
        co_return Run{process->exitCode(), true, QString(), true, false};
    }
    const QByteArray bytes = output.take();
    if (output.overflowed())
        co_return Run{process->exitCode(), true, QString(), false, true};
    // An exit that is not a normal exit, such as death by a signal, counts as crashed.
    co_return Run{process->exitCode(), process->exitStatus() != QProcess::NormalExit, strictUtf8(bytes),
                  false, false};
}

// With grace, the group gets SIGTERM, up to 1 s to finish, then SIGKILL and another second. With
// or without grace, a final SIGKILL goes to the whole group. The sign-in folder is removed even
// when no login is running, so this also cleans up after a login that already ended.
void ClaudeService::endLoginNow(bool grace)
{
    const std::shared_ptr<QProcess> process = m_loginProcess;
    const qint64 pid = process ? process->processId() : 0;
    if (pid > 0 && process->state() != QProcess::NotRunning) {
        FileLog::info(logcat::kClaude, QStringLiteral("[login] ending `claude auth login`"));
        if (grace) {
            signalProcessGroup(*process, SIGTERM);
            if (!process->waitForFinished(1000)) {
                signalProcessGroup(*process, SIGKILL);
                process->waitForFinished(1000);
            }
        }
        ::kill(-pid_t(pid), SIGKILL); // what the tool started and left behind
    }
    removeSignInFolder();
}

// One fixed folder under the app data directory, shared by login(), endLoginNow() and the
// destructor.
QString ClaudeService::signInFolder()
{
    return Paths::appDataDir() + QStringLiteral("/claude-sign-in");
}

Paths::Removal ClaudeService::removeSignInFolder(QString* problem)
{
    return Paths::removeSignInFolder(signInFolder(), problem);
}

// Returns a login only when every part is there: the folder's .credentials.json reads and holds a
// claudeAiOauth.accessToken string, and its .claude.json reads within the claudeState limit and
// holds an oauthAccount object. Any missing part gives nullopt. The backup keeps the whole
// credential text, not only the access token.
std::optional<AccountBackup> ClaudeService::readSignedInLogin(const QString& folder)
{
    const std::optional<QString> token =
        ClaudeCredentialsFile(folder + QStringLiteral("/.credentials.json")).read();
    if (!token || !extractAccessToken(*token))
        return std::nullopt;
    const BoundedFile::Result file =
        BoundedFile::read(folder + QStringLiteral("/.claude.json"), BoundedFile::Limit::claudeState);
    if (!file.ok())
        return std::nullopt;
    const QJsonValue account =
        QJsonDocument::fromJson(file.bytes).object().value(QStringLiteral("oauthAccount"));
    if (!account.isObject())
        return std::nullopt;
    return AccountBackup{*token, account.toObject()};
}

// Negative values become 0 and large ones are capped at INT_MAX, e.g. 3,000,000,000 ms becomes
// 2147483647. So a negative duration never reaches limitSeconds() as "no limit".
int ClaudeService::clampedMs(std::chrono::milliseconds timeout)
{
    return int(std::clamp<qint64>(timeout.count(), 0, std::numeric_limits<int>::max()));
}

// Checks in a fixed order, overflow then timeout then crash or non-zero exit, each throwing a
// cliError with a short reason, e.g. a 30000 ms limit gives "timed out after 30 s". Returns
// normally only for a clean exit 0.
void ClaudeService::requireFinished(const QStringList& args, const Run& run, int timeoutMs) const
{
    if (run.tooMuchOutput) {
        FileLog::error(logcat::kClaude,
                       QStringLiteral("[runClaude] `claude %1` wrote more than %2 bytes; ended it")
                           .arg(args.join(QLatin1Char(' ')))
                           .arg(outputLimit));
        throw ClaudeServiceError::cliError(QStringLiteral("output over %1 bytes").arg(outputLimit));
    }
    if (run.timedOut) {
        const QString seconds = QString::number(timeoutMs / 1000.0);
        FileLog::error(logcat::kClaude,
                       QStringLiteral("[runClaude] `claude %1` did not finish within %2 s; ended it")
                           .arg(args.join(QLatin1Char(' ')), seconds));
        throw ClaudeServiceError::cliError(QStringLiteral("timed out after %1 s").arg(seconds));
    }
    if (run.crashed || run.exitCode != 0) {
        FileLog::error(logcat::kClaude, QStringLiteral("[runClaude] Failed (exit %1)").arg(run.exitCode));
        throw ClaudeServiceError::cliError(QStringLiteral("exit %1").arg(run.exitCode));
    }
}

// The throwing form of runClaudeRaw(): output comes back only after exit 0, and always from the
// tool's default config.
QCoro::Task<QString> ClaudeService::runClaude(QStringList args, int timeoutMs)
{
    auto run = runClaudeRaw(args, timeoutMs);
    const Run result = co_await run;
    requireFinished(args, result, timeoutMs);
    FileLog::debug(
        logcat::kClaude,
        QStringLiteral("[runClaude] Success (exit 0), output length: %1").arg(result.output.size()));
    co_return result.output;
}

// Asks one given file for its version, independently of the chosen path. Any failure, whether not
// executable, timeout, overflow, launch error, signal or non-zero exit, gives nullopt. The
// failures the tool reports itself are logged with their cause.
QCoro::Task<std::optional<QString>> ClaudeService::readVersion(QString path, int timeoutMs)
{
    if (!ClaudeToolLocator::isExecutableFile(path))
        co_return std::nullopt;
    CapturedProcess process;
    auto running = process.run(path, {QStringLiteral("--version")}, limitSeconds(timeoutMs),
                               toolRunSetup(path, false), outputLimit);
    const std::optional<CapturedProcess::Result> result = co_await running;
    if (!result) {
        if (process.failure() == CapturedProcess::Failure::timeout)
            FileLog::warn(logcat::kClaude, QStringLiteral("[readVersion] timed out for ") + path);
        else if (process.failure() == CapturedProcess::Failure::outputLimit)
            FileLog::warn(logcat::kClaude,
                          QStringLiteral("[readVersion] %1 wrote more than %2 bytes; ended it")
                              .arg(path)
                              .arg(outputLimit));
        else
            FileLog::warn(logcat::kClaude, QStringLiteral("[readVersion] launch failed for ") + path +
                                               QStringLiteral(": ") + process.launchError());
        co_return std::nullopt;
    }
    if (result->signaled || result->status != 0)
        co_return std::nullopt;
    co_return extractSemver(strictUtf8(result->output));
}

// Runs `--version` on the usable path within m_versionTimeout. Any ClaudeServiceError, including a
// launch failure, gives false, and the reason is logged.
QCoro::Task<bool> ClaudeService::isClaudeAvailable()
{
    try {
        const QStringList args{QStringLiteral("--version")};
        auto run = runClaude(args, clampedMs(m_versionTimeout));
        const QString output = co_await run;
        FileLog::info(logcat::kClaude,
                      QStringLiteral("[isClaudeAvailable] YES, version: ") + output.trimmed());
        co_return true;
    } catch (const ClaudeServiceError& e) {
        FileLog::error(logcat::kClaude, QStringLiteral("[isClaudeAvailable] NO, error: ") + e.description());
    }
    co_return false;
}

// An empty folder leaves the tool's default config, so this reads the status of the live login.
QCoro::Task<AuthStatus> ClaudeService::getAuthStatus()
{
    return readAuthStatus(QString());
}

// Timeout and overflow always throw. Otherwise whether the output decodes decides the result. For
// example, exit 1 with {"loggedIn":false} returns a logged-out status. Exit 0 with unreadable
// output rethrows the decode error, and a non-zero exit with unreadable output throws cliError
// "exit N".
QCoro::Task<AuthStatus> ClaudeService::readAuthStatus(QString configFolder)
{
    FileLog::info(logcat::kClaude, QStringLiteral("[getAuthStatus] Fetching auth status..."));
    const QStringList args{QStringLiteral("auth"), QStringLiteral("status")};
    const int timeoutMs = clampedMs(m_runTimeout);
    auto run = runClaudeRaw(args, timeoutMs, configFolder);
    const Run result = co_await run;
    if (result.timedOut || result.tooMuchOutput)
        requireFinished(args, result, timeoutMs);
    // Logged out, the tool exits 1 and still prints its state: output that decodes wins.
    std::optional<AuthStatus> decoded;
    try {
        decoded = decodeAuthStatus(result.output);
    } catch (const ClaudeOutputDecodeError&) {
        if (!result.crashed && result.exitCode == 0)
            throw;
    }
    if (!decoded) {
        FileLog::error(logcat::kClaude, QStringLiteral("[runClaude] Failed (exit %1)").arg(result.exitCode));
        throw ClaudeServiceError::cliError(QStringLiteral("exit %1").arg(result.exitCode));
    }
    const AuthStatus status = *decoded;
    FileLog::info(logcat::kClaude,
                  QStringLiteral("[getAuthStatus] loggedIn=") + boolText(status.loggedIn) +
                      QStringLiteral(", provider=") + status.apiProvider.value_or(QStringLiteral("nil")) +
                      QStringLiteral(", sub=") + status.subscriptionType.value_or(QStringLiteral("nil")));
    co_return status;
}

// Makes the sign-in folder and runs the browser login with its config pointed there, so the new
// login lands in that folder and not in the live one. After a clean exit and a one-second wait on
// m_clock, it reads the status and the login from that folder. The login part may be nullopt if
// the folder's files are incomplete.
QCoro::Task<ClaudeService::SignIn> ClaudeService::login()
{
    FileLog::info(logcat::kClaude,
                  QStringLiteral("[login] Starting `claude auth login`... (will open browser)"));
    const QStringList args{QStringLiteral("auth"), QStringLiteral("login")};
    const QString folder = signInFolder();
    // The login in it is kept in memory until it is stored: the folder goes as the sign-in ends.
    struct Remove {
        // Runs on every exit, including throws from the awaits below, so a failed or cancelled
        // sign-in leaves no credential on disk.
        ~Remove() { removeSignInFolder(); }
    } remove;
    if (!Paths::makeSignInFolder(folder)) {
        FileLog::error(logcat::kClaude, QStringLiteral("[login] could not create ") + folder);
        throw ClaudeServiceError::cliError(QStringLiteral("could not create ") + folder);
    }
    auto run = runLogin(clampedMs(m_loginTimeout), folder);
    const Run result = co_await run;
    // requireFinished() throws the overflow error here; the timeout gets its own message below
    // about the browser login.
    if (result.tooMuchOutput)
        requireFinished(args, result, clampedMs(m_loginTimeout));
    if (result.timedOut) {
        FileLog::error(logcat::kClaude,
                       QStringLiteral("[login] `claude auth login` did not finish within %1 s; ended it")
                           .arg(m_loginTimeout.count() / 1000.0));
        throw ClaudeServiceError::cliError(QStringLiteral("Timed out waiting for the browser login."));
    }
    if (result.crashed || result.exitCode != 0) {
        FileLog::error(logcat::kClaude, QStringLiteral("[runClaude] Failed (exit %1)").arg(result.exitCode));
        throw ClaudeServiceError::cliError(QStringLiteral("exit %1").arg(result.exitCode));
    }
    FileLog::info(logcat::kClaude, QStringLiteral("[login] `claude auth login` process exited"));
    // Lets the tool's new credential settle before the caller captures it.
    auto settle = m_clock->sleep(std::chrono::seconds(1));
    co_await settle;
    FileLog::info(logcat::kClaude,
                  QStringLiteral("[login] Post-login delay complete, ready for token capture"));
    auto read = readAuthStatus(folder);
    SignIn signedIn;
    signedIn.status = co_await read;
    signedIn.login = readSignedInLogin(folder);
    co_return signedIn;
}

// Step 1 classifies the live login and saves it where it belongs, step 2 takes the target's backup
// from the caller, step 3 writes the target's credential and identity, and step 4 checks with
// `claude auth status`. Every abort before step 3 leaves the live login untouched.
QCoro::Task<ClaudeService::SwitchOutcome>
ClaudeService::switchAccount(Account from, Account to, AccountBackup targetBackup,
                             std::optional<QList<KnownLogin>> knownLogins)
{
    const QString fromId = json::uuidText(from.id);
    const QString toId = json::uuidText(to.id);
    FileLog::info(logcat::kClaude,
                  QStringLiteral("[switchAccount] Switching from ") + fromId + QStringLiteral(" to ") + toId);

    FileLog::info(logcat::kClaude, QStringLiteral("[switchAccount] Step 1: Backing up current account..."));
    // What became of the live login: read, compared and saved in one job that holds it, so a
    // renewal that makes a login live cannot come between the read and the save.
    struct Keep {
        // unfinished: an earlier interrupted switch could not be settled. unreadable: no token or
        // identity could be read. targetNewer: a switch to the account already live. source: kept
        // under the source. owner: kept under another known account. held: already stored under
        // another id. unmanaged: an email that no known login has. notOurs: no email or list to
        // match, or a removed account's login.
        enum class Kind { unfinished, unreadable, targetNewer, source, owner, held, unmanaged, notOurs };
        Kind kind = Kind::unreadable;
        QString liveEmail;
        bool saved = false;
        QString holder; // held: the id whose stored copy holds the live credential
    };
    // Runs on the thread pool; the lambda takes its inputs by value, and the hold keeps the live
    // login fixed from the first read to the save.
    auto keepLive = QtConcurrent::run(m_pool.pool(), [this, from, to, fromId, knownLogins]() -> Keep {
        const auto hold = m_keychain.holdLiveLogin();
        // A switch cut short earlier is settled first: its half-changed login is no account's.
        if (!m_keychain.resolveInterruptedSwitch())
            return {Keep::Kind::unfinished, {}, false, {}};
        // A renewal the tool never got goes live first; should that fail again, the store still
        // keeps the renewal over the login it superseded.
        m_keychain.putRenewalLive();
        const std::optional<QString> token = m_keychain.readClaudeToken();
        const std::optional<QJsonObject> account =
            token ? m_keychain.readOAuthAccount() : std::optional<QJsonObject>();
        if (!token || !account)
            return {Keep::Kind::unreadable, {}, false, {}};
        const std::optional<QString> email = emailAddress(*account);
        const QString liveEmail = email.value_or(QStringLiteral("?"));
        // Re-switching to the account that is already live: nothing is saved, and the log treats
        // the target's stored copy as the newer one.
        if (from.id == to.id && liveEmail == from.email)
            return {Keep::Kind::targetNewer, liveEmail, false, {}};
        // The account the live identity names: the source if the email matches, else the known
        // login with that email, whose accountId may be empty for a removed account.
        std::optional<QUuid> identityOwner;
        if (liveEmail == from.email) {
            identityOwner = from.id;
        } else if (knownLogins && email) {
            const auto known =
                std::find_if(knownLogins->cbegin(), knownLogins->cend(),
                             [&liveEmail](const KnownLogin& k) { return k.email == liveEmail; });
            if (known != knownLogins->cend())
                identityOwner = known->accountId;
        }
        // A credential stored, as it is or renewed since, under another account than the one
        // its identity names (an outside tool rewrote one of the two): nothing of it is lost.
        if (const QString holder = m_keychain.holderOf(*token);
            !holder.isEmpty() && (!identityOwner || json::uuidText(*identityOwner) != holder))
            return {Keep::Kind::held, liveEmail, false, holder};
        // saveAccountBackup() reports in heldBy an account that already stores this credential;
        // that case becomes held rather than a failed save.
        const auto keepUnder = [&](Keep::Kind kind, const QString& id) -> Keep {
            QString heldBy;
            if (m_keychain.saveAccountBackup(*token, *account, id, &heldBy))
                return {kind, liveEmail, true, {}};
            if (!heldBy.isEmpty())
                return {Keep::Kind::held, liveEmail, false, heldBy};
            return {kind, liveEmail, false, {}};
        };
        if (liveEmail == from.email)
            return keepUnder(Keep::Kind::source, fromId);
        // Without a known-logins list or an email the login cannot be attributed to anyone, so it
        // is left unsaved.
        if (!knownLogins || !email)
            return {Keep::Kind::notOurs, liveEmail, false, {}};
        const auto known = std::find_if(knownLogins->cbegin(), knownLogins->cend(),
                                        [&liveEmail](const KnownLogin& k) { return k.email == liveEmail; });
        if (known == knownLogins->cend())
            return {Keep::Kind::unmanaged, liveEmail, false, {}};
        // A removed account's login: nobody keeps it.
        if (!known->accountId)
            return {Keep::Kind::notOurs, liveEmail, false, {}};
        return keepUnder(Keep::Kind::owner, json::uuidText(*known->accountId));
    });
    const Keep kept = co_await keepLive;
    // unfinished, unmanaged, and source or owner without a save all throw here before anything is
    // written; the other kinds go on to step 3.
    switch (kept.kind) {
    case Keep::Kind::unfinished:
        FileLog::error(logcat::kClaude,
                       QStringLiteral("[switchAccount] Step 1: An earlier switch is unfinished; "
                                      "nothing was switched"));
        throw ClaudeServiceError::keychainWriteFailed();
    case Keep::Kind::unreadable:
        FileLog::warn(logcat::kClaude,
                      QStringLiteral("[switchAccount] Step 1: Could not read current token or oauthAccount"));
        break;
    case Keep::Kind::targetNewer:
        FileLog::info(logcat::kClaude, QStringLiteral("[switchAccount] Step 1: Target's stored login is the "
                                                      "newer one; skipping backup"));
        break;
    case Keep::Kind::source:
        FileLog::info(logcat::kClaude,
                      QStringLiteral("[switchAccount] Step 1: Backup saved: ") + boolText(kept.saved));
        // The live login may hold a newer token than any stored copy: without its
        // backup, writing the target would lose it.
        if (!kept.saved) {
            FileLog::error(logcat::kClaude, QStringLiteral("[switchAccount] Step 1: Live login not backed up; "
                                                           "nothing was switched"));
            throw ClaudeServiceError::keychainWriteFailed();
        }
        break;
    case Keep::Kind::owner:
        FileLog::info(logcat::kClaude, QStringLiteral("[switchAccount] Step 1: Live login is %1's, not the "
                                                      "source's; kept under that account: %2")
                                           .arg(kept.liveEmail, boolText(kept.saved)));
        if (!kept.saved) {
            FileLog::error(logcat::kClaude, QStringLiteral("[switchAccount] Step 1: Live login not backed up; "
                                                           "nothing was switched"));
            throw ClaudeServiceError::liveLoginNotKept(kept.liveEmail);
        }
        break;
    case Keep::Kind::held:
        FileLog::info(logcat::kClaude, QStringLiteral("[switchAccount] Step 1: The live credential is stored "
                                                      "under %1, whatever the identity beside it (%2) "
                                                      "names; nothing to save")
                                           .arg(kept.holder, kept.liveEmail));
        break;
    case Keep::Kind::unmanaged:
        FileLog::error(logcat::kClaude, QStringLiteral("[switchAccount] Step 1: Live login (") + kept.liveEmail +
                                            QStringLiteral(") belongs to no stored account; nothing was "
                                                           "switched"));
        throw ClaudeServiceError::unmanagedLogin(kept.liveEmail);
    case Keep::Kind::notOurs:
        FileLog::warn(logcat::kClaude, QStringLiteral("[switchAccount] Step 1: oauthAccount email (") +
                                           kept.liveEmail + QStringLiteral(") != source (") + from.email +
                                           QStringLiteral("), skipping backup"));
        break;
    }

    FileLog::info(logcat::kClaude,
                  QStringLiteral("[switchAccount] Step 2: Using caller-resolved backup for target account"));

    FileLog::info(logcat::kClaude, QStringLiteral("[switchAccount] Step 3: Writing target credentials..."));
    // Both halves in one job that holds the live login. The target's stored login is read
    // again first: a renewal may have replaced the copy the caller read, whose refresh token
    // is spent then.
    struct Write {
        enum class Kind { written, noteFailed, tokenFailed, accountFailed };
        Kind kind = Kind::written;
        AccountBackup written;
        bool renewedMeanwhile = false;
        QString path; // the file that could not be written, and why
        QString problem;
        bool restored = false;
    };
    auto write = QtConcurrent::run(m_pool.pool(), [this, fromId, toId, to, targetBackup]() -> Write {
        const auto hold = m_keychain.holdLiveLogin();
        Write result;
        result.written = targetBackup;
        // Example: the caller read token T1 for the target, but the store now holds T2 for the
        // same email. T2 is written instead and renewedMeanwhile is logged. If the email differs
        // or no backup is found, the caller's copy is used.
        const KeychainService::BackupLookup now = m_keychain.lookupAccountBackup(toId);
        if (now.status == KeychainService::BackupLookupStatus::found &&
            emailAddress(now.backup->oauthAccount) == emailAddress(targetBackup.oauthAccount) &&
            now.backup->token != targetBackup.token) {
            result.written = *now.backup;
            result.renewedMeanwhile = true;
        }
        // What goes back when the identity cannot be written.
        const std::optional<QString> before = m_keychain.readClaudeToken();
        // Records the switch from fromId to toId before anything changes; if that fails nothing
        // has been written, and the journal file is reported.
        if (!m_keychain.beginSwitch(fromId, toId, &result.problem)) {
            result.kind = Write::Kind::noteFailed;
            result.path = SwitchJournal::path(KeychainService::journalProvider);
            return result;
        }
        if (!m_keychain.writeClaudeToken(result.written.token, &result.problem)) {
            // The credential is replaced whole or not at all: nothing changed.
            m_keychain.finishSwitch();
            result.kind = Write::Kind::tokenFailed;
            result.path = m_keychain.liveCredential().filePath();
            return result;
        }
        // Both halves written: the journal entry is closed and the switch is complete.
        if (m_keychain.writeOAuthAccount(result.written.oauthAccount)) {
            m_keychain.finishSwitch();
            return result;
        }
        // A half-switched login would make the next switch save the target's token as the
        // source's backup, so the credential that was live goes back first.
        result.kind = Write::Kind::accountFailed;
        // The old credential is written back, or removed if no token was live before, so
        // credential and identity do not disagree.
        result.restored = before ? m_keychain.writeClaudeToken(*before) : m_keychain.removeClaudeToken();
        // Left unfinished when the undo failed too: the next start or capture settles it.
        if (result.restored)
            m_keychain.finishSwitch();
        else
            m_keychain.endSwitchUnfinished();
        return result;
    });
    const Write written = co_await write;
    if (written.renewedMeanwhile)
        FileLog::info(logcat::kClaude, QStringLiteral("[switchAccount] Step 3: The target's stored login was "
                                                      "renewed meanwhile; writing that one"));
    switch (written.kind) {
    case Write::Kind::written:
        break;
    case Write::Kind::noteFailed:
    case Write::Kind::tokenFailed:
        // A known file and reason become a FileWriteError naming them; otherwise the generic
        // keychain write error is thrown.
        if (!written.path.isEmpty() && !written.problem.isEmpty()) {
            FileLog::error(logcat::kClaude, QStringLiteral("[switchAccount] Step 3: Could not write %1: %2")
                                                .arg(written.path, written.problem));
            throw FileWriteError(written.path, written.problem);
        }
        FileLog::error(logcat::kClaude,
                       QStringLiteral("[switchAccount] Step 3: Failed to write token to keychain!"));
        throw ClaudeServiceError::keychainWriteFailed();
    case Write::Kind::accountFailed:
        FileLog::error(
            logcat::kClaude,
            QStringLiteral("[switchAccount] Step 3: Failed to write oauthAccount to ~/.claude.json!"));
        FileLog::warn(logcat::kClaude,
                      QStringLiteral("[switchAccount] Step 3: Previous credential restored: ") +
                          boolText(written.restored));
        throw ClaudeServiceError::oauthAccountWriteFailed();
    }
    FileLog::info(logcat::kClaude,
                  QStringLiteral("[switchAccount] Step 3: Both token and oauthAccount written"));
    // May be the re-read backup rather than the caller's, and it is this copy the store check
    // compares against.
    const AccountBackup writtenBackup = written.written;

    FileLog::info(logcat::kClaude,
                  QStringLiteral("[switchAccount] Step 4: Verifying with `claude auth status`..."));
    // Reads the default config, so it sees the login just written.
    auto verify = getAuthStatus();
    const AuthStatus status = co_await verify;
    if (!status.loggedIn) {
        FileLog::error(logcat::kClaude,
                       QStringLiteral("[switchAccount] Step 4: Not logged in after switch!"));
        throw ClaudeServiceError::switchVerificationFailed();
    }
    // When the tool names an email it must equal the target's; a match ends with an empty outcome,
    // and a mismatch throws with both emails.
    if (status.email) {
        if (*status.email == to.email) {
            FileLog::info(logcat::kClaude,
                          QStringLiteral("[switchAccount] Step 4: Switch verified — logged in as ") +
                              *status.email);
            co_return SwitchOutcome{};
        }
        FileLog::error(logcat::kClaude, QStringLiteral("[switchAccount] Step 4: Logged in as ") +
                                            *status.email + QStringLiteral(" instead of ") + to.email);
        throw ClaudeServiceError::switchWrongAccount(to.email, *status.email);
    }
    // With no email in the status, the reported method, or "unknown" when it is absent or equals
    // webSubscriptionAuthMethod, is logged and returned in the outcome once the store agrees.
    const QString method = !status.authMethod || *status.authMethod == webSubscriptionAuthMethod
                               ? QStringLiteral("unknown")
                               : *status.authMethod;
    FileLog::warn(logcat::kClaude,
                  QStringLiteral("[switchAccount] Step 4: CLI reports authMethod=") + method +
                      QStringLiteral(" and omits the account identity; verifying against the credential "
                                     "store instead"));
    // The store check reads files and the keychain, so it runs on the pool like the other jobs.
    auto match = QtConcurrent::run(m_pool.pool(), [this, writtenBackup, email = to.email] {
        return credentialsOnDiskMatch(writtenBackup, email);
    });
    const bool matches = co_await match;
    if (!matches)
        throw ClaudeServiceError::switchVerificationFailed();
    FileLog::info(logcat::kClaude,
                  QStringLiteral("[switchAccount] Step 4: Switch verified against the credential store "
                                 "(CLI identity hidden by ") +
                      method + ')');
    co_return SwitchOutcome{method};
}

// Compares only the access tokens inside claudeAiOauth, so other fields of the credential text may
// differ without failing. It also requires the live oauthAccount email to equal the given one. A
// missing token, identity or email fails the check.
bool ClaudeService::credentialsOnDiskMatch(const AccountBackup& backup, const QString& email)
{
    const std::optional<QString> live = m_keychain.readClaudeToken();
    const std::optional<QString> liveAccess = live ? extractAccessToken(*live) : std::nullopt;
    const std::optional<QString> backupAccess = extractAccessToken(backup.token);
    if (!liveAccess || !backupAccess || *liveAccess != *backupAccess) {
        FileLog::error(
            logcat::kClaude,
            QStringLiteral("[switchAccount] Keychain token does not match the target account's backup"));
        return false;
    }
    const std::optional<QJsonObject> account = m_keychain.readOAuthAccount();
    if (!account || emailAddress(*account) != email) {
        FileLog::error(logcat::kClaude,
                       QStringLiteral("[switchAccount] ~/.claude.json identity does not match ") + email);
        return false;
    }
    return true;
}

// No email filter, so anotherLogin cannot come back here; failed and storedForAnother both give
// false.
bool ClaudeService::captureCurrentCredentials(const QString& accountId)
{
    return capture(accountId, std::nullopt) == Capture::saved;
}

ClaudeService::Capture ClaudeService::captureLoginOf(const QString& accountId, const QString& email)
{
    return capture(accountId, email);
}

// The hold keeps the live login fixed from the reads to the save. With onlyOf, a live identity
// whose email differs, or that has no email, is refused as anotherLogin and nothing is saved. A
// failed save whose credential is held by another account gives storedForAnother; any other
// failure gives failed.
ClaudeService::Capture ClaudeService::capture(const QString& accountId, const std::optional<QString>& onlyOf)
{
    FileLog::info(logcat::kClaude, QStringLiteral("[capture] Capturing credentials for account ") +
                                       accountId + QStringLiteral("..."));
    // The read and the save as one: a renewal that makes a login live cannot come between.
    const auto hold = m_keychain.holdLiveLogin();
    const std::optional<QString> token = m_keychain.readClaudeToken();
    if (!token) {
        FileLog::error(logcat::kClaude, QStringLiteral("[capture] Failed: no token found in keychain"));
        return Capture::failed;
    }
    const std::optional<QJsonObject> account = m_keychain.readOAuthAccount();
    if (!account) {
        FileLog::error(logcat::kClaude,
                       QStringLiteral("[capture] Failed: no oauthAccount found in ~/.claude.json"));
        return Capture::failed;
    }
    const std::optional<QString> email = emailAddress(*account);
    if (onlyOf && email != onlyOf) {
        FileLog::warn(logcat::kClaude, QStringLiteral("[capture] Refused: the live login is %1's, not %2's")
                                           .arg(email.value_or(QStringLiteral("?")), *onlyOf));
        return Capture::anotherLogin;
    }
    FileLog::info(logcat::kClaude, QStringLiteral("[capture] Token + oauthAccount found (email=") +
                                       email.value_or(QStringLiteral("?")) +
                                       QStringLiteral("), saving backup..."));
    QString heldBy;
    const bool saved = m_keychain.saveAccountBackup(*token, *account, accountId, &heldBy);
    FileLog::info(logcat::kClaude, QStringLiteral("[capture] Save result: ") + boolText(saved));
    if (saved)
        return Capture::saved;
    return heldBy.isEmpty() ? Capture::failed : Capture::storedForAnother;
}

// Text that is not a JSON object, or has no string at claudeAiOauth.accessToken, gives nullopt.
// For example {"claudeAiOauth":{"accessToken":"x"}} gives "x".
std::optional<QString> ClaudeService::extractAccessToken(const QString& credential)
{
    const QJsonDocument doc = QJsonDocument::fromJson(credential.toUtf8());
    const QJsonValue token =
        doc.object().value(QStringLiteral("claudeAiOauth")).toObject().value(QStringLiteral("accessToken"));
    if (!doc.isObject() || !token.isString())
        return std::nullopt;
    return token.toString();
}

// Scans runs of digits and dots in text order and returns the first one isPureSemver() accepts.
// For "tool 10 1.2.3" the runs tried are "10" and then "1.2.3"; if none is accepted the result is
// nullopt.
std::optional<QString> ClaudeService::extractSemver(const QString& text)
{
    static const QRegularExpression runs(QStringLiteral("[0-9.]+"));
    for (auto it = runs.globalMatch(text); it.hasNext();) {
        const QString run = it.next().captured();
        if (isPureSemver(run))
            return run;
    }
    return std::nullopt;
}

} // namespace vondrel
