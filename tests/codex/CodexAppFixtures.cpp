/*
 * Helpers for the Codex app tests. FakeAppInstall copies the program built as VONDREL_FAKE_APP to
 * a chosen path, starts detached instances of it, finds them again through LinuxDesktopApps and
 * kills them with SIGKILL when it is destroyed. CodexAppsEnv fills the options with long timeouts
 * and a short poll interval. makeService then builds a SystemCodexDesktop and a CodexService over
 * it.
 */
#include "CodexAppFixtures.h"

#include "codex/CodexProcesses.h"
#include "core/JsonCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>

namespace vondrel::test {

FakeAppInstall::FakeAppInstall(const QString& path) : m_path(path)
{
    // The parent folder must exist before QFile::copy can write there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::copy(QStringLiteral(VONDREL_FAKE_APP), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

FakeAppInstall::~FakeAppInstall()
{
    killAll();
}

qint64 FakeAppInstall::start(const QStringList& arguments, bool ignoreTerm)
{
    QProcess process;
    process.setProgram(m_path);
    process.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The copied program reads this variable as a request to keep running when asked to quit.
    if (ignoreTerm)
        env.insert(QStringLiteral("VONDREL_FAKE_APP_IGNORE_TERM"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return 0;
    // Ready once the kernel shows the copy as the process's program.
    for (int i = 0; i < 200 && !running().contains(pid); ++i)
        QThread::msleep(10);
    return pid;
}

QList<qint64> FakeAppInstall::running() const
{
    QList<qint64> out;
    const LinuxDesktopApps apps;
    // A spec with no id and no desktop entries, only the copy's path. processExists then drops
    // instances that have exited but are not yet reaped.
    for (const AppInstance& i : apps.runningInstances(DesktopAppSpec{QString(), {m_path}, {}})) {
        if (CodexProcesses::processExists(i.pid))
            out.append(i.pid);
    }
    return out;
}

void FakeAppInstall::killAll()
{
    // SIGKILL cannot be ignored, so instances started with ignoreTerm end too.
    for (qint64 pid : running())
        ::kill(pid_t(pid), SIGKILL);
}

CodexAppsEnv::CodexAppsEnv()
{
    options.psPath = ps.path();
    // Long enough for a loaded machine; tests of a wait that runs out shorten it.
    options.desktopQuitTimeout = std::chrono::milliseconds(10000);
    options.daemonExitTimeout = std::chrono::milliseconds(10000);
    options.pollInterval = std::chrono::milliseconds(20);
    options.daemonStopTimeoutSeconds = 10;
    options.daemonStartTimeoutSeconds = 10;
}

CodexService& CodexAppsEnv::makeService(bool withTool)
{
    desktop = std::make_unique<SystemCodexDesktop>(
        platform, DesktopAppSpec{QStringLiteral("com.openai.codex"), appPaths, {}}, ps.path());
    CodexToolLocations noTools;
    // A login shell that does not exist, so no shell lookup can find a codex and only the explicit
    // tool path can.
    noTools.loginShell = QStringLiteral("/nonexistent/shell");
    appsService = std::make_unique<CodexService>(
        store, Endpoints::defaults(), *desktop, options,
        withTool ? std::optional<QString>(codex.path()) : std::nullopt, noTools);
    return *appsService;
}

QUuid CodexAppsEnv::storeAccount(const QJsonObject& login)
{
    const QUuid id = QUuid::createUuid();
    // Saved under the id's text form, which is how the returned id is looked up.
    store.save(canonical(login), json::uuidText(id));
    return id;
}

} // namespace vondrel::test
