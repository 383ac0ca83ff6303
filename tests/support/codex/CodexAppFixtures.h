#pragma once

#include "CodexFixtures.h"
#include "FakeAppInstall.h"
#include "FakeProcFolder.h"
#include "FakeTool.h"
#include "codex/CodexService.h"
#include "codex/SystemCodexDesktop.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>

namespace vondrel::test {

// The Codex test environment plus a fake `codex` and a fake /proc folder, and a second service that finds
// that `codex` and reaches the desktop app through the platform layer. Set `appPaths` and
// `options`, then call makeService().
struct CodexAppsEnv : CodexEnv {
    FakeTool codex{home.filePath(QStringLiteral("bin")), QStringLiteral("codex")};
    FakeProcFolder proc{home.filePath(QStringLiteral("proc"))};
    LinuxDesktopApps platform;
    QStringList appPaths;
    CodexAppsOptions options;
    std::unique_ptr<SystemCodexDesktop> desktop;
    std::unique_ptr<CodexService> appsService;

    CodexAppsEnv();
    // Without the tool no codex executable is found anywhere.
    CodexService& makeService(bool withTool = true);
    // Stores `login` as a new account's copy and returns the account's id.
    QUuid storeAccount(const QJsonObject& login);
};

} // namespace vondrel::test
