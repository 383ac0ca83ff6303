// The tool's running forms: terminal sessions, the app-server daemon and the desktop app,
// and the switch that stops and restarts the last two around the plain switch.

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "codex/CodexProcesses.h"
#include "codex/CodexService.h"
#include "platform/CapturedProcess.h"
#include "platform/ProcessExists.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFileInfo>
#include <QtConcurrent>

namespace vondrel {

namespace {

// Stands in when the service was made without a desktop app.
class NoCodexDesktop : public CodexDesktopControlling {
public:
    QCoro::Task<QList<CodexDesktopApp>> runningApps() override { co_return QList<CodexDesktopApp>{}; }
    QCoro::Task<void> quit(QList<CodexDesktopApp>) override { co_return; }
    // Answering false lets waitForDesktopExit finish as soon as the listed pids are gone, since no
    // embedded server is ever waited for.
    QCoro::Task<bool> embeddedServerRunning() override { co_return false; }
    QCoro::Task<std::optional<QString>> reopen(CodexDesktopApp) override { co_return std::nullopt; }
};

// Turns milliseconds into seconds for log text and keeps any fraction: 2500 ms gives "2.5" and
// 5000 ms gives "5".
QString secondsText(std::chrono::milliseconds duration)
{
    return QString::number(duration.count() / 1000.0);
}

// True while at least one listed app's pid still names a live process; an empty list gives false.
bool anyRunning(const QList<CodexDesktopApp>& apps)
{
    return std::any_of(apps.cbegin(), apps.cend(),
                       [](const CodexDesktopApp& app) { return processExists(app.pid); });
}

// The daemon lookup runs on Qt's global thread pool, so the process scan does not block the thread
// that awaits it.
QFuture<std::optional<qint32>> findDaemon()
{
    return QtConcurrent::run([] { return CodexProcesses::appServerDaemonPid(CodexService::codexHome()); });
}

} // namespace

// Shares setup with the constructor that takes no desktop controller, then adds one and the app
// timings; the controller is kept by pointer, so it must outlive the service.
CodexService::CodexService(CodexCredentialStore& store, Endpoints endpoints, CodexDesktopControlling& desktop,
                           CodexAppsOptions apps, std::optional<QString> binaryPathOverride,
                           CodexToolLocations tools, Clock* clock)
    : CodexService(store, std::move(endpoints), std::move(binaryPathOverride), std::move(tools), clock)
{
    m_desktop = &desktop;
    m_apps = std::move(apps);
}

// Every service built without a controller shares one function-local NoCodexDesktop, so callers
// never test for null.
CodexDesktopControlling& CodexService::desktop()
{
    static NoCodexDesktop none;
    return m_desktop ? *m_desktop : none;
}

QCoro::Task<int> CodexService::runningCodexProcessCount()
{
    // Counts terminal sessions found under the configured process root, m_apps.procRoot.
    const int count = co_await CodexProcesses::runningSessionCount(m_apps.procRoot);
    co_return count;
}

int CodexService::codexProcessCountIn(const QString& listing) const
{
    // Works on a listing the caller supplies rather than on the live process table, and hands this
    // process's own pid over with it.
    return CodexProcesses::countSessions(listing, ::getpid());
}

QCoro::Task<std::optional<qint32>> CodexService::appServerDaemonPid()
{
    // Suspends this coroutine until the pool thread's lookup finishes.
    const std::optional<qint32> pid = co_await findDaemon();
    co_return pid;
}

QCoro::Task<bool> CodexService::isAppServerDaemonRunning()
{
    // True only when a pid was found at lookup time; the daemon may have exited by the time the
    // caller acts on it.
    const std::optional<qint32> pid = co_await appServerDaemonPid();
    co_return pid.has_value();
}

QCoro::Task<bool> CodexService::isDesktopAppRunning()
{
    const QList<CodexDesktopApp> apps = co_await desktop().runningApps();
    co_return !apps.isEmpty();
}

QCoro::Task<CodexService::SwitchOutcome>
CodexService::switchAccountRestartingAppServer(QUuid to, std::optional<QUuid> from)
{
    // All three snapshots come before anything is stopped, and this same list is what gets
    // reopened later, so only apps that were running and then quit come back.
    const QList<CodexDesktopApp> apps = co_await desktop().runningApps();
    const QList<CodexDesktopApp> lookalikes = co_await desktop().lookalikes();
    const std::optional<qint32> daemon = co_await appServerDaemonPid();
    QString binary;
    if (daemon) {
        // The binary is looked up before any app is quit, so a missing binary ends the switch with
        // notInstalled before anything has changed; with no daemon running it is never needed.
        const std::optional<QString> found = co_await codexBinaryPath();
        if (!found)
            throw CodexServiceError::notInstalled();
        binary = *found;
    }

    if (!apps.isEmpty()) {
        FileLog::info(
            logcat::kCodexService,
            QStringLiteral("[desktop] quitting %1 Codex desktop app(s) before switching").arg(apps.size()));
        co_await desktop().quit(apps);
        // Waits until every quit pid is gone and no embedded server remains, or until
        // desktopQuitTimeout passes.
        if (!co_await waitForDesktopExit(apps, m_apps.desktopQuitTimeout)) {
            FileLog::error(logcat::kCodexService,
                           QStringLiteral("[desktop] Codex desktop app still running after ") +
                               secondsText(m_apps.desktopQuitTimeout) + QStringLiteral(" s"));
            // The switch is refused and nothing changes, so the apps that did quit come back.
            QList<CodexDesktopApp> quit;
            // Apps whose pid is still alive are left as they are; reopening them would start
            // second copies.
            for (const CodexDesktopApp& app : apps) {
                if (!processExists(app.pid))
                    quit.append(app);
            }
            co_await reopen(quit);
            throw CodexServiceError::codexAppStillRunning();
        }
    }

    SwitchOutcome outcome;
    // co_await is not allowed inside a catch handler, so each exception is kept here and rethrown
    // once the reopen and restart awaits have run.
    std::exception_ptr failure;
    if (daemon) {
        FileLog::info(logcat::kCodexService,
                      QStringLiteral("[appServer] stopping daemon (pid %1) before switching").arg(*daemon));
        try {
            co_await stopAppServer(binary, *daemon);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // If the daemon stop fails, the switch is never tried, and the apps quit above are
            // reopened before the stop error reaches the caller.
            co_await reopen(apps);
            std::rethrow_exception(failure);
        }
        try {
            co_await switchAccount(to, from);
        } catch (...) {
            failure = std::current_exception();
        }
        // Started again whatever the switch did: it ran before the switch began.
        const std::optional<QString> startFailure = co_await startAppServer(binary);
        if (failure) {
            co_await reopen(apps);
            std::rethrow_exception(failure);
        }
        // For example, a start that exited 1 gives AppServerRestart::failed("exit status 1") while
        // the switch itself still counts as done.
        outcome.appServer =
            startFailure ? AppServerRestart::failed(*startFailure) : AppServerRestart::restarted();
    } else {
        try {
            co_await switchAccount(to, from);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await reopen(apps);
            std::rethrow_exception(failure);
        }
        // With no daemon found at the start, no restart was owed.
        outcome.appServer = AppServerRestart::notRunning();
    }

    if (!apps.isEmpty()) {
        // reopen returns only the last failure, so desktopReopened is true just when every app
        // came back.
        outcome.desktopReopenError = co_await reopen(apps);
        outcome.desktopReopened = !outcome.desktopReopenError;
    }
    // Only the first lookalike is logged and reported; any others are not mentioned.
    if (!lookalikes.isEmpty()) {
        // Quitting it might end another program; left running, it keeps the previous login.
        const CodexDesktopApp& lookalike = lookalikes.first();
        FileLog::warn(logcat::kCodexService,
                      QStringLiteral("[desktop] pid %1 (%2) may be the Codex desktop app but is not known "
                                     "for sure; left running")
                          .arg(lookalike.pid)
                          .arg(lookalike.bundleURL));
        outcome.desktopLeftAlone = QStringLiteral("pid %1, %2").arg(lookalike.pid).arg(lookalike.bundleURL);
    } else if (apps.isEmpty()) {
        outcome.desktopUnseen = co_await desktop().unseenStart();
        if (outcome.desktopUnseen)
            FileLog::warn(logcat::kCodexService,
                          QStringLiteral("[desktop] No Codex desktop app seen, but one started from %1 would "
                                         "not be")
                              .arg(outcome.desktopUnseen->form));
    }
    co_return outcome;
}

// Runs "app-server daemon stop" with the given binary and throws appServerStopFailed on each
// failure: the command could not run or timed out, it exited non-zero, or the old pid outlived the
// stop.
QCoro::Task<void> CodexService::stopAppServer(QString binary, qint32 pid)
{
    const QStringList arguments{QStringLiteral("app-server"), QStringLiteral("daemon"),
                                QStringLiteral("stop")};
    CapturedProcess process;
    const auto result = co_await process.run(binary, arguments, m_apps.daemonStopTimeoutSeconds, true);
    if (!result) {
        FileLog::error(logcat::kCodexService,
                       QStringLiteral("[appServer] `daemon stop` failed to run or timed out"));
        throw CodexServiceError::appServerStopFailed(QStringLiteral("timed out"));
    }
    if (result->status != 0) {
        FileLog::error(logcat::kCodexService,
                       QStringLiteral("[appServer] `daemon stop` exited %1").arg(result->status));
        throw CodexServiceError::appServerStopFailed(QStringLiteral("exit status %1").arg(result->status));
    }
    // A zero exit is not enough; the old pid must also vanish within daemonExitTimeout before the
    // caller goes on to change the login.
    if (!co_await waitForExit(pid, m_apps.daemonExitTimeout)) {
        FileLog::error(logcat::kCodexService,
                       QStringLiteral("[appServer] daemon pid %1 still alive after stop").arg(pid));
        throw CodexServiceError::appServerStopFailed(QStringLiteral("the process did not exit"));
    }
}

// Mirrors stopAppServer with "daemon start" but returns the failure text instead of throwing;
// nullopt means the command exited 0.
QCoro::Task<std::optional<QString>> CodexService::startAppServer(QString binary)
{
    const QStringList arguments{QStringLiteral("app-server"), QStringLiteral("daemon"),
                                QStringLiteral("start")};
    CapturedProcess process;
    const auto result = co_await process.run(binary, arguments, m_apps.daemonStartTimeoutSeconds, true);
    if (!result) {
        FileLog::error(logcat::kCodexService,
                       QStringLiteral("[appServer] `daemon start` failed to run or timed out"));
        co_return QStringLiteral("timed out");
    }
    if (result->status != 0) {
        FileLog::error(logcat::kCodexService,
                       QStringLiteral("[appServer] `daemon start` exited %1").arg(result->status));
        co_return QStringLiteral("exit status %1").arg(result->status);
    }
    FileLog::info(logcat::kCodexService, QStringLiteral("[appServer] daemon restarted"));
    co_return std::nullopt;
}

// Tries every app even after one fails; earlier failures are only logged, and the text of the last
// one is returned. An empty list returns nullopt.
QCoro::Task<std::optional<QString>> CodexService::reopen(QList<CodexDesktopApp> apps)
{
    std::optional<QString> lastFailure;
    for (const CodexDesktopApp& app : apps) {
        const std::optional<QString> failure = co_await desktop().reopen(app);
        if (failure) {
            FileLog::error(logcat::kCodexService, QStringLiteral("[desktop] reopen failed: ") + *failure);
            lastFailure = failure;
        } else {
            FileLog::info(logcat::kCodexService,
                          QStringLiteral("[desktop] reopened ") + QFileInfo(app.bundleURL).fileName());
        }
    }
    co_return lastFailure;
}

// The state is checked before the deadline, so a state reached right at the timeout still counts.
// With an exact clock, 1000 ms and a 500 ms interval give checks at 0, 500, 1000 and 1500 ms,
// since now equal to the deadline does not end the wait.
QCoro::Task<bool> CodexService::waitForDesktopExit(QList<CodexDesktopApp> apps,
                                                   std::chrono::milliseconds timeout)
{
    const QDateTime deadline = m_clock->now().addMSecs(timeout.count());
    for (;;) {
        if (!anyRunning(apps) && !co_await desktop().embeddedServerRunning())
            co_return true;
        if (m_clock->now() > deadline)
            co_return false;
        co_await m_clock->sleep(m_apps.pollInterval);
    }
}

// Same polling as waitForDesktopExit, for one pid and without the embedded-server check.
QCoro::Task<bool> CodexService::waitForExit(qint32 pid, std::chrono::milliseconds timeout)
{
    const QDateTime deadline = m_clock->now().addMSecs(timeout.count());
    for (;;) {
        if (!processExists(pid))
            co_return true;
        if (m_clock->now() > deadline)
            co_return false;
        co_await m_clock->sleep(m_apps.pollInterval);
    }
}

} // namespace vondrel
