/*
 * Copies the test app binary to a chosen path, starts detached instances of it, lists the live
 * ones and kills them with SIGKILL when the object goes. start hands the instance a ready-file
 * path through the environment and waits for that file before returning, so a quit cannot arrive
 * before the instance has set up its signals.
 */
#include "FakeAppInstall.h"

#include "platform/DesktopApps.h"
#include "platform/ProcessExists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>

namespace vondrel::test {

FakeAppInstall::FakeAppInstall(const QString& path) : m_path(path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::copy(QStringLiteral(VONDREL_FAKE_APP), path);
    // The copy gets owner-only read, write and execute, so it can be started.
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
    if (ignoreTerm)
        env.insert(QStringLiteral("VONDREL_FAKE_APP_IGNORE_TERM"), QStringLiteral("1"));
    // Ready once it has noted its start and set up its signals: on a busy machine a quit
    // can otherwise come first.
    const QString ready = m_path + QStringLiteral(".ready");
    // Removes any stale ready file first, so an earlier instance's file is not taken as this
    // one's.
    QFile::remove(ready);
    env.insert(QStringLiteral("VONDREL_FAKE_APP_READY"), ready);
    process.setProcessEnvironment(env);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return 0;
    // Polls up to 1000 times at 10 ms, about ten seconds. On time-out the pid is still returned.
    for (int i = 0; i < 1000 && !QFile::exists(ready); ++i)
        QThread::msleep(10);
    QFile::remove(ready);
    return pid;
}

QList<qint64> FakeAppInstall::running() const
{
    QList<qint64> out;
    const LinuxDesktopApps apps;
    for (const AppInstance& i : apps.runningInstances(DesktopAppSpec{QString(), {m_path}, {}})) {
        if (processExists(i.pid))
            out.append(i.pid);
    }
    return out;
}

void FakeAppInstall::killAll()
{
    for (qint64 pid : running())
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace vondrel::test
