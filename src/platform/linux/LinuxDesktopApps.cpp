#include "platform/BoundedFile.h"
#include "platform/DesktopApps.h"

#include "platform/Paths.h"
#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSettings>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vondrel {

namespace {

QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}

QByteArray procPath(qint64 pid, const char* leaf)
{
    QByteArray path = "/proc/" + QByteArray::number(pid);
    if (leaf)
        path.append('/').append(leaf);
    return path;
}

bool ownedByUs(qint64 pid)
{
    struct stat st {};
    return ::stat(procPath(pid, nullptr).constData(), &st) == 0 && st.st_uid == getuid();
}

// Read directly, with no file-info layer: every process of the user is looked at on each listing.
QString exeAt(int dirFd, const char* path)
{
    char target[4096];
    const ssize_t n = ::readlinkat(dirFd, path, target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target)
        return {};
    QString exe = QDir::cleanPath(QFile::decodeName(QByteArray(target, qsizetype(n))));
    // The kernel appends " (deleted)" when the binary was replaced since the start.
    if (exe.endsWith(QStringLiteral(" (deleted)")))
        exe.chop(10);
    return exe;
}

QString exeOf(qint64 pid)
{
    return exeAt(AT_FDCWD, procPath(pid, "exe").constData());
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

// Each candidate as given and resolved, resolved once per listing rather than per process.
using Candidates = QList<std::pair<QString, QString>>;

Candidates resolved(const QStringList& candidates)
{
    Candidates out;
    out.reserve(candidates.size());
    for (const QString& candidate : candidates)
        out.append({candidate, canonical(candidate)});
    return out;
}

// `first`: argv[0], null when the command line is empty.
bool matchesApp(const Candidates& candidates, const QString& exe, const QString* first)
{
    for (const auto& [candidate, c] : candidates) {
        if (!exe.isEmpty() && (exe == c || exe == candidate))
            return true;
        if (first && (*first == candidate || *first == c))
            return true;
    }
    return false;
}

// The raw command line, NUL-separated, without the final NUL; empty when unreadable.
QByteArray commandLineBytes(qint64 pid)
{
    QByteArray data;
    if (!ProcessTable::readAt(AT_FDCWD, procPath(pid, "cmdline").constData(), data))
        return {};
    if (data.endsWith('\0'))
        data.chop(1);
    return data;
}

// Every process: the numeric folders of /proc (open as `procFd`).
std::vector<qint64> processIds(int procFd)
{
    std::vector<qint64> pids;
    const int listFd = ::openat(procFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return pids;
    }
    while (const dirent* e = ::readdir(dir)) {
        bool ok = false;
        const qint64 pid = QByteArrayView(e->d_name).toLongLong(&ok);
        if (ok)
            pids.push_back(pid);
    }
    ::closedir(dir);
    return pids;
}

// A process of this user (not this one) with a readable command line.
struct ProcessEntry {
    qint64 pid = 0;
    QByteArray commandLine; // NUL-separated, argv[0] first
    QString first;          // argv[0]
    QString exe;
};
using ProcessList = std::vector<ProcessEntry>;

// Every process of the user is looked at on each listing: its names are taken relative to
// one handle on /proc, which spares each look-up the walk from the root.
ProcessList readProcesses()
{
    ProcessList out;
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return out;
    const qint64 self = getpid();
    const uid_t uid = getuid();
    char name[64];
    for (const qint64 pid : processIds(procFd)) {
        if (pid == self)
            continue;
        // The folder's owner is the process's own even where its files say root (a process
        // that is not dumpable).
        const int digits = std::snprintf(name, sizeof name, "%lld", static_cast<long long>(pid));
        struct stat st {};
        if (::fstatat(procFd, name, &st, 0) != 0 || st.st_uid != uid)
            continue;
        std::snprintf(name + digits, sizeof name - size_t(digits), "/cmdline");
        QByteArray raw;
        if (!ProcessTable::readAt(procFd, name, raw))
            continue;
        if (raw.endsWith('\0'))
            raw.chop(1);
        if (raw.isEmpty())
            continue;
        std::snprintf(name, sizeof name, "%lld/exe", static_cast<long long>(pid));
        const qsizetype nul = raw.indexOf('\0');
        QString first = QString::fromLocal8Bit(nul < 0 ? raw : raw.left(nul));
        out.push_back({pid, std::move(raw), std::move(first), exeAt(procFd, name)});
    }
    ::close(procFd);
    return out;
}

struct Sharing {
    std::mutex mutex;
    int open = 0; // listings opened and not yet closed
    std::shared_ptr<const ProcessList> latest;
    std::chrono::steady_clock::time_point readAt;
    std::chrono::milliseconds lifetime{0};
    QSet<QString> answered; // apps answered from `latest`
};

Sharing& sharing()
{
    static Sharing s;
    return s;
}

std::shared_ptr<const ProcessList> processesFor(const DesktopAppSpec& app)
{
    Sharing& s = sharing();
    {
        const std::lock_guard lock(s.mutex);
        if (s.open > 0 && s.latest && !s.answered.contains(app.bundleId)
            && std::chrono::steady_clock::now() - s.readAt < s.lifetime) {
            s.answered.insert(app.bundleId);
            return s.latest;
        }
    }
    // Read unlocked: listings on other threads need not wait for this one.
    const auto readAt = std::chrono::steady_clock::now();
    auto fresh = std::make_shared<const ProcessList>(readProcesses());
    const std::lock_guard lock(s.mutex);
    // A reading begun earlier on another thread does not replace a later one.
    if (s.open > 0 && (!s.latest || readAt >= s.readAt)) {
        s.latest = fresh;
        s.readAt = readAt;
        s.answered = {app.bundleId};
    }
    return fresh;
}

} // namespace

SharedProcessListing::SharedProcessListing(std::chrono::milliseconds lifetime)
{
    Sharing& s = sharing();
    const std::lock_guard lock(s.mutex);
    if (s.open++ == 0)
        s.lifetime = lifetime;
}

SharedProcessListing::~SharedProcessListing()
{
    close();
}

void SharedProcessListing::close()
{
    if (!std::exchange(m_open, false))
        return;
    Sharing& s = sharing();
    const std::lock_guard lock(s.mutex);
    if (--s.open > 0)
        return;
    s.latest.reset();
    s.answered.clear();
}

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
    const QByteArray data = commandLineBytes(pid);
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
    const Candidates candidates = resolved(candidateExecutables(app));
    const std::shared_ptr<const ProcessList> processes = processesFor(app);
    for (const ProcessEntry& process : *processes) {
        // Only argv[0] takes part in the match: the rest is decoded for the app's own processes.
        const QString& first = process.first;
        const QString& exe = process.exe;
        if (!matchesApp(candidates, exe, &first))
            continue;
        const QByteArray& raw = process.commandLine;
        const qsizetype nul = raw.indexOf('\0');
        QStringList args;
        if (nul >= 0) {
            for (const QByteArray& part : raw.mid(nul + 1).split('\0'))
                args << QString::fromLocal8Bit(part);
        }
        const bool helper = std::any_of(args.cbegin(), args.cend(), [](const QString& a) {
            return a.startsWith(QStringLiteral("--type="));
        });
        if (helper)
            continue;
        out.append({process.pid, exe.isEmpty() ? first : exe, args});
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
    if (argv.isEmpty() || !ownedByUs(pid) ||
        !matchesApp(resolved(candidateExecutables(app)), exeOf(pid), &argv.first()))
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
