/*
 * Drives the desktop app by running every DesktopApps query on the m_jobs pool and awaiting the
 * resulting futures from coroutines. Each public query wraps one job builder from the anonymous
 * namespace. quit checks that the pid is still a listed instance, asks it to end, and then polls
 * that exact process, matched by pid and start time, on the clock until a deadline. launch opens
 * the executable it is given and waits launchChecks poll intervals before checking whether the new
 * process still exists.
 */
#include "claude/SystemClaudeDesktop.h"

#include "claude/ClaudeDesktopService.h"
#include "core/L10n.h"
#include "platform/Paths.h"
#include "platform/ProcessExists.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent>
#include <algorithm>

namespace vondrel {

namespace {

// The /proc reads run on a worker; the jobs are built outside the coroutines (see the
// README, "Writing coroutines").

QFuture<std::optional<QString>> findInstalled(QThreadPool* pool, DesktopApps* apps,
                                              const DesktopAppSpec& spec)
{
    // The lambda holds a copy of spec and the apps pointer, so the job does not depend on the
    // caller's frame once it is queued.
    return QtConcurrent::run(pool, [apps, spec] { return apps->installedExecutable(spec); });
}

QFuture<std::optional<DesktopApps::MissingProgram>> findMissing(QThreadPool* pool, DesktopApps* apps,
                                                                const DesktopAppSpec& spec)
{
    return QtConcurrent::run(pool, [apps, spec] { return apps->missingProgram(spec); });
}

QFuture<std::optional<DesktopApps::UnseenStart>> findUnseen(QThreadPool* pool, DesktopApps* apps,
                                                            const DesktopAppSpec& spec)
{
    return QtConcurrent::run(pool, [apps, spec] { return apps->unseenStart(spec); });
}

QFuture<QList<ClaudeDesktopInstance>> listInstances(QThreadPool* pool, DesktopApps* apps,
                                                    const DesktopAppSpec& spec)
{
    return QtConcurrent::run(pool, [apps, spec] {
        // The support folder is looked up on the worker thread, along with the listing.
        const QString supportRoot = Paths::applicationSupportDir();
        QList<ClaudeDesktopInstance> out;
        const AppListing listing = apps->listing(spec);
        // The sure list is walked before the unsure one, so in the output all sure instances come
        // first, and the last field is true only for them.
        for (const QList<AppInstance>* list : {&listing.sure, &listing.unsure}) {
            for (const AppInstance& app : *list) {
                // The folder parser reads the command line as one text, the way ps prints it.
                const QString command =
                    app.executable + QLatin1Char(' ') + app.arguments.join(QLatin1Char(' '));
                // For example, executable /opt/Claude/claude with arguments a and b gives the
                // command text "/opt/Claude/claude a b", which dataDir parses against the support
                // folder.
                out.append({qint32(app.pid), app.executable,
                            ClaudeDesktopService::dataDir(command, supportRoot), list == &listing.sure});
            }
        }
        return out;
    });
}

// A listed instance, not a bare pid: an exited child lingers as a zombie until reaped, and
// a reused pid belongs to another program. Its start time names the very process.
QFuture<std::optional<AppInstance>> listedAs(QThreadPool* pool, DesktopApps* apps, const DesktopAppSpec& spec,
                                             qint32 pid)
{
    return QtConcurrent::run(pool, [apps, spec, pid]() -> std::optional<AppInstance> {
        // The first listed instance with the pid is taken; it carries the start time that
        // stillRunning later checks.
        for (const AppInstance& i : apps->runningInstances(spec)) {
            if (i.pid == pid)
                return i;
        }
        return std::nullopt;
    });
}

// Watching the process asked to quit reads its own record alone, not every process again.
QFuture<bool> stillRunning(QThreadPool* pool, DesktopApps* apps, const AppInstance& instance)
{
    // Passing the start time along with the pid means that a new process reusing the pid does not
    // count as still running.
    return QtConcurrent::run(pool,
                             [apps, instance] { return apps->stillRuns(instance.pid, instance.startTime); });
}

QFuture<void> requestTerminate(QThreadPool* pool, DesktopApps* apps, const DesktopAppSpec& spec, qint32 pid)
{
    return QtConcurrent::run(pool, [apps, spec, pid] { apps->terminate(spec, pid); });
}

} // namespace

DesktopAppSpec SystemClaudeDesktop::defaultAppSpec()
{
    // The spec holds the bundle id, the executable paths to look at and the desktop entry names.
    return DesktopAppSpec{
        QStringLiteral("com.anthropic.claudefordesktop"),
        {QStringLiteral("/usr/bin/claude-desktop"), QStringLiteral("/usr/local/bin/claude-desktop"),
         QStringLiteral("/opt/Claude/claude"), QStringLiteral("/opt/claude-desktop/claude-desktop"),
         Paths::home() + QStringLiteral("/.local/bin/claude-desktop")},
        {QStringLiteral("claude-desktop.desktop"), QStringLiteral("com.anthropic.claudefordesktop.desktop")},
    };
}

SystemClaudeDesktop::SystemClaudeDesktop(DesktopApps& apps, DesktopAppSpec spec,
                                         std::chrono::milliseconds pollInterval, Clock* clock)
    : m_apps(apps), m_spec(std::move(spec)), m_pollInterval(pollInterval), m_clock(clock)
{
}

QCoro::Task<std::optional<QString>> SystemClaudeDesktop::installedAppURL()
{
    const std::optional<QString> found = co_await findInstalled(&m_jobs, &m_apps, m_spec);
    co_return found;
}

QCoro::Task<QString> SystemClaudeDesktop::notInstalledReason()
{
    const std::optional<DesktopApps::MissingProgram> missing = co_await findMissing(&m_jobs, &m_apps, m_spec);
    // An empty string means nothing is reported missing.
    if (!missing)
        co_return QString();
    co_return L10n::text("%1 names the program %2, which is not found.")
        .arg(missing->entry, missing->program);
}

QCoro::Task<std::optional<DesktopApps::UnseenStart>> SystemClaudeDesktop::unseenStart()
{
    const std::optional<DesktopApps::UnseenStart> unseen = co_await findUnseen(&m_jobs, &m_apps, m_spec);
    co_return unseen;
}

QCoro::Task<QList<ClaudeDesktopInstance>> SystemClaudeDesktop::runningInstances()
{
    const QList<ClaudeDesktopInstance> instances = co_await listInstances(&m_jobs, &m_apps, m_spec);
    co_return instances;
}

QCoro::Task<bool> SystemClaudeDesktop::quit(ClaudeDesktopInstance instance, std::chrono::milliseconds timeout)
{
    const std::optional<AppInstance> listed = co_await listedAs(&m_jobs, &m_apps, m_spec, instance.pid);
    // An instance that is no longer listed counts as already quit, and no terminate request is
    // sent.
    if (!listed)
        co_return true;
    // The deadline is measured only after the request has been made.
    co_await requestTerminate(&m_jobs, &m_apps, m_spec, instance.pid);

    // For example, a 15000 ms timeout with the default 250 ms poll interval allows about 60
    // checks; a timeout of zero or less skips the loop and gives false.
    const QDateTime deadline = m_clock->now().addMSecs(timeout.count());
    while (m_clock->now() < deadline) {
        const bool running = co_await stillRunning(&m_jobs, &m_apps, *listed);
        if (!running)
            co_return true;
        // The wait between checks goes through the clock, so a test clock can run the loop without
        // real delays.
        co_await m_clock->sleep(m_pollInterval);
    }
    // false: the process still ran at the deadline.
    co_return false;
}

QCoro::Task<void> SystemClaudeDesktop::launch(QString appURL, QStringList arguments)
{
    // Start exactly what was found installed, not whatever a new search finds.
    DesktopApps::OpenFailure why = DesktopApps::OpenFailure::startFailed;
    // why starts as startFailed, so a failed open that sets no reason falls through to the generic
    // message.
    const std::optional<qint64> pid =
        m_apps.open(DesktopAppSpec::only(m_spec.bundleId, appURL), arguments, &why);
    // The cause alone: the caller says what it means for the app.
    const auto notStarted = [&appURL](const QString& cause) {
        // Fills %1 in the cause with the path that was opened.
        return ClaudeDesktopLaunchError(cause.arg(appURL).toStdString());
    };
    if (!pid) {
        switch (why) {
        case DesktopApps::OpenFailure::notInstalled:
            throw notStarted(L10n::text("%1 is no longer there."));
        case DesktopApps::OpenFailure::unreadableEntry:
            throw notStarted(L10n::text("%1 cannot be read."));
        case DesktopApps::OpenFailure::argumentsNotPassed:
            throw notStarted(L10n::text("%1 does not pass the account's folder on to the app, so it was "
                                        "not started."));
        case DesktopApps::OpenFailure::startFailed:
            // startFailed leaves the switch and reaches the generic message below, which any other
            // value also reaches.
            break;
        }
        throw notStarted(L10n::text("The system refused to run %1."));
    }
    // A start that ends at once (an interpreter without its script, an app that fails as it
    // comes up) started nothing.
    co_await m_clock->sleep(m_pollInterval * launchChecks);
    // Only the pid is checked here.
    if (!processExists(*pid))
        throw notStarted(L10n::text("%1 ended right after its start."));
}

} // namespace vondrel
