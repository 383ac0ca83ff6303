#pragma once

#include "Await.h"
#include "FakeProcFolder.h"
#include "FakeTool.h"
#include "MemoryKeychain.h"
#include "TempHome.h"
#include "antigravity/AntigravityService.h"
#include "platform/DesktopApps.h"
#include "platform/TerminalLauncher.h"

#include <QProcess>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vondrel::test {

// A login value as the tool stores it, in one of its three forms.
enum class LoginForm { plain, base64, hex };
QString loginValue(const QString& email, const QString& refreshToken, LoginForm form = LoginForm::plain);

template <typename T> struct Outcome {
    std::optional<T> value;
    std::optional<AntigravityServiceError> error;
};

// Runs a task to its end on a nested event loop, catching the service's error; any other
// exception stops the test.
template <typename T> Outcome<T> await(QCoro::Task<T> task)
{
    auto end = awaitTask(std::move(task));
    Outcome<T> o{std::move(end.value), end.template errorAs<AntigravityServiceError>()};
    if (end.threw() && !o.error)
        qFatal("unexpected exception type: %s", qPrintable(end.errorText()));
    return o;
}

std::optional<AntigravityServiceError> awaitVoid(QCoro::Task<> task);

// The kind of a failure, none when the task succeeded.
template <typename T> std::optional<AntigravityServiceError::Kind> kindOf(const Outcome<T>& o)
{
    return o.error ? std::optional(o.error->kind()) : std::nullopt;
}

// Stands in for the terminal: runs the script with /bin/sh and calls `finished` with what it
// printed once it ends.
class ScriptTerminal : public TerminalLauncher {
public:
    bool open(const QString& scriptPath) override;
    bool accept = true;
    QStringList opened;
    int ended = 0; // scripts run to their end
    QByteArray printed;
    std::function<void()> finished;

private:
    std::unique_ptr<QProcess> m_process;
};

// A service over memory keychains, a fake `agy`, a fake /proc folder and the stand-in desktop app
// copied to a private install path.
struct AntigravityFixture {
    AntigravityFixture();
    ~AntigravityFixture();

    TempHome home;
    MemoryKeychain liveKeychain;
    MemoryKeychain backupKeychain;
    FakeTool agy;
    FakeProcFolder proc;
    FakeTool shell; // the login shell, for the lookup of `agy`
    LinuxDesktopApps apps;
    DesktopAppSpec spec;
    std::unique_ptr<SystemAntigravityApp> app;
    ScriptTerminal terminal;
    AntigravityServiceOptions options;
    Clock* clock = nullptr; // the service's own when none
    std::unique_ptr<AntigravityService> service;

    // Builds the service from `options`; call after changing them.
    AntigravityService& make();
    // No `agy` anywhere: not at the fixed places, and the login shell finds none.
    AntigravityService& withoutAgy();

    static const KeychainItem liveItem;
    void setLive(const QString& value);
    QString live() const; // empty when absent
    bool hasLive() const;
    void setBackup(const QUuid& id, const QString& value);
    void setBackupRaw(const QString& key, const QString& value);
    QString backup(const QUuid& id) const; // empty when none
    QMap<QString, QString> backups() const;

    // The stand-in app: starts an instance (detached, so it is not our child).
    QString appPath() const;
    qint64 startApp(bool ignoreTerm = false);
    int appLaunches() const; // lines in the mark file: every start, the test's and reopens
    QList<qint64> runningAppPids() const;
    QStringList scriptFolders() const;

private:
    QList<qint64> m_started;
};

} // namespace vondrel::test
