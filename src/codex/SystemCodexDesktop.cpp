#include "codex/SystemCodexDesktop.h"

#include "codex/CodexProcesses.h"
#include "core/L10n.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace vondrel {

namespace {

// The /proc reads run on a worker; the jobs are built outside the coroutines (see the
// README, "Writing coroutines").

QFuture<QList<CodexDesktopApp>> listApps(QThreadPool* pool, DesktopApps* apps, const DesktopAppSpec& spec,
                                         bool sure)
{
    return QtConcurrent::run(pool, [apps, spec, sure] {
        // The listing itself knows the app by what its desktop entries run.
        const AppListing listing = apps->listing(spec);
        QList<CodexDesktopApp> out;
        for (const AppInstance& instance : sure ? listing.sure : listing.unsure)
            out.append({qint32(instance.pid), instance.executable});
        return out;
    });
}

// Only the instance's own executable: a pid reused by another program is left alone.
DesktopAppSpec specOf(const DesktopAppSpec& spec, const CodexDesktopApp& app)
{
    return DesktopAppSpec{spec.bundleId, {app.bundleURL}, {}};
}

QFuture<void> terminateAll(QThreadPool* pool, DesktopApps* apps, const DesktopAppSpec& spec,
                           const QList<CodexDesktopApp>& list)
{
    // The whole spec: an instance is known for sure by the start it belongs to, which its
    // executable alone may not tell. terminate() checks the pid still is that instance.
    return QtConcurrent::run(pool, [apps, spec, list] {
        for (const CodexDesktopApp& app : list)
            apps->terminate(spec, app.pid);
    });
}

} // namespace

DesktopAppSpec SystemCodexDesktop::defaultSpec()
{
    return DesktopAppSpec{
        QStringLiteral("com.openai.codex"),
        {QStringLiteral("/opt/Codex/Codex"), QStringLiteral("/opt/codex-desktop/codex-desktop"),
         QStringLiteral("/usr/lib/codex-desktop/codex-desktop"),
         Paths::home() + QStringLiteral("/.local/share/codex-desktop/codex-desktop")},
        {QStringLiteral("codex-desktop.desktop"), QStringLiteral("com.openai.codex.desktop")},
    };
}

SystemCodexDesktop::SystemCodexDesktop(DesktopApps& apps, DesktopAppSpec spec, QString procRoot)
    : m_apps(apps), m_spec(std::move(spec)), m_procRoot(std::move(procRoot))
{
}

QCoro::Task<QList<CodexDesktopApp>> SystemCodexDesktop::runningApps()
{
    const QList<CodexDesktopApp> apps = co_await listApps(&m_jobs, &m_apps, m_spec, true);
    co_return apps;
}

QCoro::Task<QList<CodexDesktopApp>> SystemCodexDesktop::lookalikes()
{
    const QList<CodexDesktopApp> apps = co_await listApps(&m_jobs, &m_apps, m_spec, false);
    co_return apps;
}

QCoro::Task<std::optional<DesktopApps::UnseenStart>> SystemCodexDesktop::unseenStart()
{
    DesktopApps* apps = &m_apps;
    const DesktopAppSpec spec = m_spec;
    QFuture<std::optional<DesktopApps::UnseenStart>> job =
        QtConcurrent::run(m_jobs.pool(), [apps, spec] { return apps->unseenStart(spec); });
    const std::optional<DesktopApps::UnseenStart> unseen = co_await job;
    co_return unseen;
}

QCoro::Task<void> SystemCodexDesktop::quit(QList<CodexDesktopApp> apps)
{
    co_await terminateAll(&m_jobs, &m_apps, m_spec, apps);
}

QCoro::Task<bool> SystemCodexDesktop::embeddedServerRunning()
{
    const QString root = m_procRoot;
    auto reading = QtConcurrent::run([root] { return ProcessTable::commandLines(root); });
    const std::optional<QString> listing = co_await reading;
    co_return listing&& CodexProcesses::hasEmbeddedServer(*listing);
}

QCoro::Task<std::optional<QString>> SystemCodexDesktop::reopen(CodexDesktopApp app)
{
    if (m_apps.open(specOf(m_spec, app), {}))
        co_return std::nullopt;
    co_return L10n::text("%1 could not be started.").arg(app.bundleURL);
}

} // namespace vondrel
