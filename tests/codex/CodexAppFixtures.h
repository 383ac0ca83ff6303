#pragma once

#include "CodexFixtures.h"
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

// A copy of the stand-in desktop app at a path of the test's choosing. Instances are started
// detached, like the app itself starts them, and every instance still running from the
// copy is killed when the object goes.
class FakeAppInstall {
public:
    explicit FakeAppInstall(const QString& path);
    ~FakeAppInstall();
    FakeAppInstall(const FakeAppInstall&) = delete;
    FakeAppInstall& operator=(const FakeAppInstall&) = delete;

    QString path() const { return m_path; }
    // The new instance's pid, 0 when it could not be started. With `ignoreTerm` it will not quit.
    qint64 start(const QStringList& arguments = {}, bool ignoreTerm = false);
    // Live (not zombie) instances running from the copy, oldest pid first.
    QList<qint64> running() const;
    void killAll();

private:
    QString m_path;
};

// The Codex test environment plus a fake `codex` and `ps`, and a second service that finds
// that `codex` and reaches the desktop app through the platform layer. Set `appPaths` and
// `options`, then call makeService().
struct CodexAppsEnv : CodexEnv {
    FakeTool codex{home.filePath(QStringLiteral("bin")), QStringLiteral("codex")};
    FakeTool ps{home.filePath(QStringLiteral("bin")), QStringLiteral("ps")};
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
