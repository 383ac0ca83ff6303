/*
 * Sets up the Codex apps environment and builds its second CodexService. The constructor points
 * process lookup at the fake /proc folder and sets timeouts and polling. makeService then builds a
 * SystemCodexDesktop over the current appPaths and a service over the current options, so tests
 * set both before calling it. A second call replaces both objects.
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

CodexAppsEnv::CodexAppsEnv()
{
    options.procRoot = proc.path();
    // Long enough for a loaded machine; tests of a wait that runs out shorten it.
    options.desktopQuitTimeout = std::chrono::milliseconds(10000);
    options.daemonExitTimeout = std::chrono::milliseconds(10000);
    // Polling every 20 ms lets waits notice changes in the fake process folder soon after they
    // happen.
    options.pollInterval = std::chrono::milliseconds(20);
    options.daemonStopTimeoutSeconds = 10;
    options.daemonStartTimeoutSeconds = 10;
}

CodexService& CodexAppsEnv::makeService(bool withTool)
{
    desktop = std::make_unique<SystemCodexDesktop>(
        platform, DesktopAppSpec{QStringLiteral("com.openai.codex"), appPaths, {}}, proc.path());
    // A login shell path that does not exist, so no lookup through the shell finds a tool.
    CodexToolLocations noTools;
    noTools.loginShell = QStringLiteral("/nonexistent/shell");
    appsService = std::make_unique<CodexService>(
        store, Endpoints::defaults(), *desktop, options,
        withTool ? std::optional<QString>(codex.path()) : std::nullopt, noTools);
    return *appsService;
}

QUuid CodexAppsEnv::storeAccount(const QJsonObject& login)
{
    const QUuid id = QUuid::createUuid();
    // Saved under the id's text form, in the compact layout the store keeps.
    store.save(canonical(login), json::uuidText(id));
    return id;
}

} // namespace vondrel::test
