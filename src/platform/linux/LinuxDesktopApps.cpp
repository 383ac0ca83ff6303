#include "platform/BoundedFile.h"
#include "platform/DesktopApps.h"
#include "platform/DesktopCommand.h"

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

// An entry file of the app: a name in the XDG application folders, or a path of its own.
QStringList entryFiles(const DesktopAppSpec& app)
{
    QStringList files;
    for (const QString& entry : app.desktopEntryNames) {
        if (QFileInfo(entry).isAbsolute()) {
            if (QFileInfo(entry).isFile())
                files << entry;
            continue;
        }
        for (const QString& dir : Paths::xdgApplicationDirs()) {
            const QString file = dir + QLatin1Char('/') + entry;
            if (QFileInfo(file).isFile())
                files << file;
        }
    }
    return files;
}

std::optional<QStringList> entryCommand(const QString& file)
{
    const std::optional<DesktopCommand::Entry> entry = DesktopCommand::readEntry(file);
    if (!entry)
        return std::nullopt;
    return DesktopCommand::commandWords(*entry, file);
}

QString baseName(const QString& program)
{
    return program.mid(program.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isShell(const QString& program)
{
    static const QSet<QString> shells{QStringLiteral("sh"),  QStringLiteral("bash"),   QStringLiteral("dash"),
                                      QStringLiteral("ash"), QStringLiteral("ksh"),    QStringLiteral("mksh"),
                                      QStringLiteral("zsh"), QStringLiteral("busybox")};
    return shells.contains(baseName(program));
}

bool isAssignment(const QString& word)
{
    const qsizetype eq = word.indexOf(QLatin1Char('='));
    return eq > 0 && !word.startsWith(QLatin1Char('-'));
}

// `env NAME=VALUE... PROGRAM ARG...` as the command it runs; none when env is told more than
// assignments, as its options change what runs.
std::optional<QStringList> withoutEnv(QStringList words)
{
    if (words.isEmpty() || baseName(words.first()) != QStringLiteral("env"))
        return words;
    words.removeFirst();
    while (!words.isEmpty() && isAssignment(words.first()))
        words.removeFirst();
    if (words.isEmpty() || words.first().startsWith(QLatin1Char('-')))
        return std::nullopt;
    return words;
}

// The program an installed command starts, when the command names one by its path (a bare
// name is never searched).
std::optional<QString> programOf(const QStringList& command)
{
    const std::optional<QStringList> words = withoutEnv(command);
    if (!words || !QFileInfo(words->first()).isAbsolute())
        return std::nullopt;
    return words->first();
}

// The interpreter line of a script: its program and the one argument it may give.
std::optional<QStringList> shebang(const QString& file, QByteArray* script)
{
    // Regular files only: opening a FIFO put in the app's place would wait for a writer.
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly) || f.read(2) != "#!")
        return std::nullopt;
    f.close();
    const BoundedFile::Result whole = BoundedFile::read(file, BoundedFile::Limit::config);
    if (!whole.ok())
        return std::nullopt;
    const QByteArray first = whole.bytes.left(whole.bytes.indexOf('\n')).mid(2).trimmed();
    const qsizetype blank = first.indexOf(' ');
    QStringList words{QFile::decodeName(blank < 0 ? first : first.left(blank))};
    if (blank >= 0 && !first.mid(blank + 1).trimmed().isEmpty())
        words << QFile::decodeName(first.mid(blank + 1).trimmed());
    if (words.first().isEmpty())
        return std::nullopt;
    *script = whole.bytes;
    return words;
}

// What a process of the app runs: its program and the arguments that name the app (those
// that are no option), in that order among the process's own.
struct Signature {
    QString program;
    QString resolved;
    QStringList naming;
};
using Signatures = QList<Signature>;

QStringList nonOptions(const QStringList& arguments)
{
    QStringList out;
    for (const QString& a : arguments) {
        if (!a.startsWith(QLatin1Char('-')))
            out << a;
    }
    return out;
}

constexpr int kWrapperDepth = 3;

void addSignatures(const QStringList& command, int depth, Signatures& out);

// A shell script's `exec` lines, given `passed` as its arguments.
void addHandOvers(const QByteArray& script, const QStringList& passed, int depth, Signatures& out)
{
    for (QStringList exec : DesktopCommand::execLines(script)) {
        const qsizetype at = exec.indexOf(DesktopCommand::passedArguments);
        if (at >= 0) {
            exec.removeAt(at);
            exec << passed;
        }
        addSignatures(exec, depth - 1, out);
    }
}

// The signatures of a command that starts the app.
void addSignatures(const QStringList& command, int depth, Signatures& out)
{
    const std::optional<QStringList> words = withoutEnv(command);
    if (!words || words->isEmpty() || !QFileInfo(words->first()).isAbsolute() || depth < 0)
        return;
    const QString& program = words->first();
    const QStringList arguments = words->mid(1);
    if (isShell(program)) {
        // A shell is no app: it runs its script, whose own hand-over says what runs. Told what
        // to run otherwise (`-c`, options), it says nothing sure.
        if (!arguments.isEmpty() && !arguments.first().startsWith(QLatin1Char('-'))) {
            const BoundedFile::Result script =
                BoundedFile::read(arguments.first(), BoundedFile::Limit::config);
            if (script.ok())
                addHandOvers(script.bytes, arguments.mid(1), depth, out);
        }
        return;
    }
    QByteArray script;
    if (const std::optional<QStringList> interpreter = shebang(program, &script)) {
        const std::optional<QStringList> runs = withoutEnv(*interpreter);
        if (isShell(interpreter->first()) || (runs && isShell(runs->first()))) {
            addHandOvers(script, arguments, depth, out);
            return;
        }
        // The system runs the interpreter with the script as its argument.
        addSignatures(*interpreter + QStringList{program} + arguments, depth - 1, out);
        return;
    }
    out.append({program, canonical(program), nonOptions(arguments)});
}

Signatures signaturesOf(const DesktopAppSpec& app)
{
    Signatures out;
    for (const QString& exe : app.executablePaths)
        addSignatures({exe}, kWrapperDepth, out);
    for (const QString& file : entryFiles(app)) {
        if (const std::optional<QStringList> command = entryCommand(file))
            addSignatures(*command, kWrapperDepth, out);
    }
    return out;
}

// `first`: argv[0], null when the command line is empty.
bool runsProgram(const Signature& s, const QString& exe, const QString* first)
{
    if (!exe.isEmpty() && (exe == s.resolved || exe == s.program))
        return true;
    return first && (*first == s.program || *first == s.resolved);
}

bool runsProgramOfAny(const Signatures& signatures, const QString& exe, const QString* first)
{
    return std::any_of(signatures.cbegin(), signatures.cend(),
                       [&](const Signature& s) { return runsProgram(s, exe, first); });
}

bool sameWord(const QString& named, const QString& given)
{
    if (named == given)
        return true;
    // A script named through a link is the same script.
    return named.startsWith(QLatin1Char('/')) && given.startsWith(QLatin1Char('/')) &&
           canonical(named) == canonical(given);
}

bool matchesApp(const Signatures& signatures, const QString& exe, const QString* first,
                const QStringList& arguments)
{
    const QStringList given = nonOptions(arguments);
    return std::any_of(signatures.cbegin(), signatures.cend(), [&](const Signature& s) {
        if (!runsProgram(s, exe, first) || given.size() < s.naming.size())
            return false;
        for (qsizetype i = 0; i < s.naming.size(); ++i) {
            if (!sameWord(s.naming.at(i), given.at(i)))
                return false;
        }
        return true;
    });
}

QStringList argumentsOf(const QByteArray& raw)
{
    QStringList args;
    const qsizetype nul = raw.indexOf('\0');
    if (nul >= 0) {
        for (const QByteArray& part : raw.mid(nul + 1).split('\0'))
            args << QString::fromLocal8Bit(part);
    }
    return args;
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
    // The entry itself: opening the app runs its whole command.
    for (const QString& file : entryFiles(app)) {
        const std::optional<QStringList> command = entryCommand(file);
        if (!command)
            continue;
        if (const std::optional<QString> program = programOf(*command);
            program && QFileInfo(*program).isExecutable())
            return file;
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
    const Signatures signatures = signaturesOf(app);
    if (signatures.isEmpty())
        return out;
    const std::shared_ptr<const ProcessList> processes = processesFor(app);
    for (const ProcessEntry& process : *processes) {
        // The rest of the command line is decoded only for processes of the app's programs.
        const QString& first = process.first;
        const QString& exe = process.exe;
        if (!runsProgramOfAny(signatures, exe, &first))
            continue;
        const QStringList args = argumentsOf(process.commandLine);
        const bool helper = std::any_of(args.cbegin(), args.cend(), [](const QString& a) {
            return a.startsWith(QStringLiteral("--type="));
        });
        if (helper || !matchesApp(signatures, exe, &first, args))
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
        !matchesApp(signaturesOf(app), exeOf(pid), &argv.first(), argv.mid(1)))
        return false;
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

std::optional<qint64> LinuxDesktopApps::open(const DesktopAppSpec& app, const QStringList& arguments)
{
    const auto installed = installedExecutable(app);
    if (!installed)
        return std::nullopt;
    QStringList command{*installed};
    if (!app.executablePaths.contains(*installed)) {
        const std::optional<QStringList> fromEntry = entryCommand(*installed);
        if (!fromEntry)
            return std::nullopt;
        command = *fromEntry;
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(command.first(), command.mid(1) + arguments, QString(), &pid))
        return std::nullopt;
    return pid;
}

DesktopAppSpec DesktopAppSpec::only(const QString& bundleId, const QString& installed)
{
    if (installed.endsWith(QStringLiteral(".desktop")) && !QFileInfo(installed).isExecutable())
        return DesktopAppSpec{bundleId, {}, {installed}};
    return DesktopAppSpec{bundleId, {installed}, {}};
}

} // namespace vondrel
