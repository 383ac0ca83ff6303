#include "antigravity/AntigravityApp.h"

#include "core/L10n.h"
#include "platform/ProcessTable.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <QFileInfo>

namespace vondrel {

const QStringList SystemAntigravityApp::helperMarkers = {
    QStringLiteral("Antigravity.app/Contents/Resources/bin/language_server")};

DesktopAppSpec SystemAntigravityApp::defaultSpec()
{
    return {QStringLiteral("com.google.antigravity"),
            {QStringLiteral("/usr/share/antigravity/antigravity"),
             QStringLiteral("/opt/Antigravity/antigravity"), QStringLiteral("/opt/antigravity/antigravity")},
            {QStringLiteral("antigravity.desktop")}};
}

SystemAntigravityApp::SystemAntigravityApp(DesktopApps& apps, DesktopAppSpec spec, QString procRoot)
    : m_apps(apps), m_spec(std::move(spec)), m_procRoot(std::move(procRoot))
{
}

QCoro::Task<QList<AntigravityApp>> SystemAntigravityApp::runningApps()
{
    QList<AntigravityApp> out;
    for (const AppInstance& instance : m_apps.runningInstances(m_spec)) {
        if (instance.executable.isEmpty() || !m_apps.isProcessAlive(instance.pid))
            continue;
        out.append({qint32(instance.pid), instance.executable});
    }
    co_return out;
}

QCoro::Task<> SystemAntigravityApp::quit(QList<AntigravityApp> apps)
{
    // terminate() checks the pid still is the app; one that is gone is simply skipped.
    for (const AntigravityApp& app : apps)
        m_apps.terminate(m_spec, app.pid);
    co_return;
}

QCoro::Task<bool> SystemAntigravityApp::helpersRunning()
{
    // Helpers live inside the install folder: the bundle on macOS, "resources/" beside the
    // Electron executable on Linux.
    QStringList markers = helperMarkers;
    for (const QString& exe : m_spec.executablePaths)
        markers << QFileInfo(exe).absolutePath() + QStringLiteral("/resources/");
    const QString root = m_procRoot;
    auto reading = QtConcurrent::run([root] { return ProcessTable::commandLines(root); });
    const std::optional<QString> listing = co_await reading;
    if (!listing)
        co_return false;
    for (const QString& marker : markers) {
        if (listing->contains(marker))
            co_return true;
    }
    co_return false;
}

bool SystemAntigravityApp::isProcessAlive(qint32 pid) const
{
    return m_apps.isProcessAlive(pid);
}

QCoro::Task<std::optional<QString>> SystemAntigravityApp::reopen(AntigravityApp app)
{
    // Start it from where that instance ran, else from where the app is installed.
    DesktopAppSpec spec = m_spec;
    if (!app.bundleURL.isEmpty())
        spec.executablePaths.prepend(app.bundleURL);
    if (m_apps.open(spec, {}))
        co_return std::nullopt;
    co_return L10n::text("The application could not be started.");
}

bool SystemAntigravityApp::isInstalled() const
{
    return m_apps.isInstalled(m_spec);
}

} // namespace vondrel
