#include "platform/BoundedFile.h"
#include "platform/DesktopApps.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel {

namespace {

QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}

bool ownedByUs(qint64 pid)
{
    struct stat st {};
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    return ::stat(proc.constData(), &st) == 0 && st.st_uid == getuid();
}

QString exeOf(qint64 pid)
{
    // The kernel appends " (deleted)" when the binary was replaced since the start.
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (exe.endsWith(QStringLiteral(" (deleted)")))
        exe.chop(10);
    return exe;
}

// The Exec line of a desktop entry, first word only (no field codes, no shell).
QString execOfDesktopEntry(const QString& file)
{
    const BoundedFile::Result f = BoundedFile::read(file, BoundedFile::Limit::config);
    if (!f.ok())
        return {};
    bool inEntry = false;
    for (const QByteArray& raw : f.bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QStringLiteral("Exec="))) {
            QString exec = line.mid(5).trimmed();
            if (exec.startsWith(QLatin1Char('"'))) {
                const qsizetype end = exec.indexOf(QLatin1Char('"'), 1);
                return end > 0 ? exec.mid(1, end - 1) : QString();
            }
            return exec.section(QLatin1Char(' '), 0, 0);
        }
    }
    return {};
}

// The absolute programs the app's desktop entries start, most specific folder first. A bare
// name is never searched.
QStringList desktopEntryExecutables(const DesktopAppSpec& app)
{
    QStringList execs;
    for (const QString& dir : Paths::xdgApplicationDirs()) {
        for (const QString& entry : app.desktopEntryNames) {
            const QString file = dir + QLatin1Char('/') + entry;
            if (!QFileInfo(file).isFile())
                continue;
            const QString exec = execOfDesktopEntry(file);
            if (QFileInfo(exec).isAbsolute())
                execs << exec;
        }
    }
    return execs;
}

// An app found installed through an entry alone must also be recognised when it runs.
QStringList candidateExecutables(const DesktopAppSpec& app)
{
    QStringList candidates = app.executablePaths + desktopEntryExecutables(app);
    candidates.removeDuplicates();
    return candidates;
}

bool matchesApp(const QStringList& candidates, const QString& exe, const QStringList& argv)
{
    for (const QString& candidate : candidates) {
        const QString c = canonical(candidate);
        if (!exe.isEmpty() && (exe == c || exe == candidate))
            return true;
        if (!argv.isEmpty() && (argv.first() == candidate || argv.first() == c))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> LinuxDesktopApps::installedExecutable(const DesktopAppSpec& app) const
{
    for (const QString& candidate : app.executablePaths) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    for (const QString& exec : desktopEntryExecutables(app)) {
        if (QFileInfo(exec).isExecutable())
            return exec;
    }
    return std::nullopt;
}

QStringList LinuxDesktopApps::commandLine(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    if (data.endsWith('\0'))
        data.chop(1);
    if (data.isEmpty())
        return {};
    QStringList args;
    for (const QByteArray& part : data.split('\0'))
        args << QString::fromLocal8Bit(part);
    return args;
}

QList<AppInstance> LinuxDesktopApps::runningInstances(const DesktopAppSpec& app) const
{
    QList<AppInstance> out;
    const QStringList candidates = candidateExecutables(app);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok || pid == getpid() || !ownedByUs(pid))
            continue;
        const QStringList argv = commandLine(pid);
        if (argv.isEmpty())
            continue;
        const QString exe = exeOf(pid);
        if (!matchesApp(candidates, exe, argv))
            continue;
        const QStringList args = argv.mid(1);
        const bool helper = std::any_of(args.cbegin(), args.cend(), [](const QString& a) {
            return a.startsWith(QStringLiteral("--type="));
        });
        if (helper)
            continue;
        out.append({pid, exe.isEmpty() ? argv.first() : exe, args});
    }
    std::sort(out.begin(), out.end(),
              [](const AppInstance& a, const AppInstance& b) { return a.pid < b.pid; });
    return out;
}

bool LinuxDesktopApps::isProcessAlive(qint64 pid) const
{
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

bool LinuxDesktopApps::terminate(const DesktopAppSpec& app, qint64 pid)
{
    // The pid may have been reused since the listing: only signal the same app.
    const QStringList argv = commandLine(pid);
    if (argv.isEmpty() || !ownedByUs(pid) || !matchesApp(candidateExecutables(app), exeOf(pid), argv))
        return false;
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

bool LinuxDesktopApps::open(const DesktopAppSpec& app, const QStringList& arguments)
{
    const auto exe = installedExecutable(app);
    if (!exe)
        return false;
    return QProcess::startDetached(*exe, arguments);
}

} // namespace vondrel
