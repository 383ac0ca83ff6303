#include "platform/BoundedFile.h"
#include "platform/DesktopApps.h"
#include "platform/DesktopCommand.h"

#include "platform/Paths.h"
#include "platform/ProcessTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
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

QString baseName(const QString& program);
std::optional<QStringList> withoutEnv(QStringList words);

// A self-mounting single-file image: a program whose header carries the image's magic.
bool isSelfMountingImage(const QString& file)
{
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(11);
    return head.startsWith("\177ELF") && head.mid(8) == QByteArray("AI\x02", 3);
}

// The program an entry's command starts, as written (none for one that cannot be read), kept
// while the entry's file is unchanged: every entry of the folders is looked at on a listing.
std::optional<QString> programOfEntry(const QString& file, const QFileInfo& info)
{
    struct Known {
        QDateTime modified;
        qint64 size = -1;
        std::optional<QString> program;
    };
    static std::mutex mutex;
    static QHash<QString, Known> known;
    const std::lock_guard lock(mutex);
    Known& k = known[file];
    if (k.size == info.size() && k.modified == info.lastModified())
        return k.program;
    k = {info.lastModified(), info.size(), std::nullopt};
    const std::optional<DesktopCommand::Entry> entry = DesktopCommand::readEntry(file);
    const std::optional<QStringList> words =
        entry ? DesktopCommand::commandWords(*entry, file) : std::nullopt;
    const std::optional<QStringList> command = words ? withoutEnv(*words) : std::nullopt;
    if (command && !command->isEmpty() && command->first().startsWith(QLatin1Char('/')))
        k.program = QDir::cleanPath(command->first());
    return k.program;
}

// Entries the app's entry names do not find, by what they start: one that starts a program of
// the app's own, and one an image integrator made from the app's entry (named after it, with a
// prefix of its own) that starts a self-mounting image.
QStringList entriesByWhatTheyStart(const DesktopAppSpec& app)
{
    QStringList programs;
    for (const QString& exe : app.executablePaths) {
        if (QFileInfo(exe).isFile())
            programs << exe;
    }
    // A link named otherwise than its target serves many commands: only that name is the app.
    const auto startsTheApp = [&programs](const QString& program) {
        return std::any_of(programs.cbegin(), programs.cend(), [&](const QString& exe) {
            if (program == exe)
                return true;
            const QString target = QFileInfo(exe).canonicalFilePath();
            return target == QFileInfo(program).canonicalFilePath() &&
                   (baseName(exe) == baseName(target) || baseName(program) == baseName(exe));
        });
    };
    QStringList files;
    for (const QString& dir : Paths::xdgApplicationDirs()) {
        const QStringList names =
            QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Unsorted);
        for (const QString& name : names) {
            if (app.desktopEntryNames.contains(name))
                continue;
            const bool namedAfterIt = std::any_of(
                app.desktopEntryNames.cbegin(), app.desktopEntryNames.cend(), [&name](const QString& entry) {
                    return !QFileInfo(entry).isAbsolute() && !entry.contains(QLatin1Char('/')) &&
                           name.endsWith(QLatin1Char('-') + entry);
                });
            if (programs.isEmpty() && !namedAfterIt)
                continue;
            const QString file = dir + QLatin1Char('/') + name;
            const std::optional<QString> program = programOfEntry(file, QFileInfo(file));
            if (program && (startsTheApp(*program) || (namedAfterIt && isSelfMountingImage(*program))))
                files << file;
        }
    }
    return files;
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
    files << entriesByWhatTheyStart(app);
    return files;
}

// An entry's command and the folder it runs in: the entry's Path, else the home folder, where
// the desktops start what names none.
struct EntryLaunch {
    QStringList command;
    QString folder;
    bool hasPath = false;
};

std::optional<EntryLaunch> entryLaunch(const QString& file)
{
    const std::optional<DesktopCommand::Entry> entry = DesktopCommand::readEntry(file);
    if (!entry)
        return std::nullopt;
    const std::optional<QStringList> words = DesktopCommand::commandWords(*entry, file);
    if (!words)
        return std::nullopt;
    if (entry->path.isEmpty())
        return EntryLaunch{*words, Paths::home(), false};
    if (!QFileInfo(entry->path).isAbsolute())
        return std::nullopt;
    return EntryLaunch{*words, QDir::cleanPath(entry->path), true};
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

// The program a command starts, found as the shell finds it from `folder`.
std::optional<QString> programOf(const QStringList& command, const QString& folder)
{
    const std::optional<QStringList> words = withoutEnv(command);
    if (!words)
        return std::nullopt;
    return DesktopCommand::findProgram(words->first(), folder);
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
    // Reached through a link named otherwise than its target: a program serving many commands
    // by the name it is started under.
    bool multiCall = false;
    // A sandbox launcher: its words name the app to the launcher, not files of its folder.
    QStringList words;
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

bool staysAsParent(const QString& exe);

// The signatures of a command and the number of commands looked at: a script hands over once
// at most, so that stays within the depth whatever the script holds.
struct SignatureSearch {
    Signatures found;
    int commandsRead = 0;
    QList<std::pair<QString, DesktopCommand::Doubt>> unsure; // what was not followed, and why
};

// `folder`: where the command runs, empty when not known (a relative word then names nothing
// sure). `source`: the script or shell whose hand-over the command is, named when a relative
// word cannot be followed.
void addSignatures(const QStringList& command, const QString& folder, int depth, SignatureSearch& out,
                   const QString& source = QString());

// A shell script's hand-over, given `passed` as its arguments. `file`: the script, as it was
// started (its $0); `label`: what names it to the user (the shell, for `sh -c`).
void addHandOver(const QString& label, const QString& file, const QByteArray& script,
                 const QStringList& passed, const QString& folder, int depth, SignatureSearch& out)
{
    const DesktopCommand::HandOver handOver = DesktopCommand::handOver(script);
    if (!handOver.words) {
        out.unsure.append({label, handOver.doubt});
        return;
    }
    QStringList exec = *handOver.words;
    if (exec.last() == DesktopCommand::passedArguments) {
        exec.removeLast();
        exec << passed;
    }
    QString from = folder;
    switch (handOver.folder) {
    case DesktopCommand::HandOver::Folder::unchanged:
        break;
    case DesktopCommand::HandOver::Folder::script:
        from = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
        break;
    case DesktopCommand::HandOver::Folder::resolvedScript:
        from = file.isEmpty() ? QString() : QFileInfo(canonical(file)).absolutePath();
        break;
    case DesktopCommand::HandOver::Folder::unknown:
        from.clear();
        break;
    }
    addSignatures(exec, from, depth - 1, out, label);
}

// A word of a command as a path, relative ones taken from `folder`; empty when not known.
QString absoluteIn(const QString& word, const QString& folder)
{
    if (word.startsWith(QLatin1Char('/')))
        return word;
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder + QLatin1Char('/') + word);
}

void addSignatures(const QStringList& command, const QString& folder, int depth, SignatureSearch& out,
                   const QString& source)
{
    ++out.commandsRead;
    const std::optional<QStringList> words = withoutEnv(command);
    if (!words || words->isEmpty() || depth < 0)
        return;
    // Relative to a folder not known: what it names cannot be found, and the user is told.
    const auto unknownFolder = [&] {
        out.unsure.append({source.isEmpty() ? words->first() : source, DesktopCommand::Doubt::unknownFolder});
    };
    if (folder.isEmpty() && words->first().contains(QLatin1Char('/')) &&
        !words->first().startsWith(QLatin1Char('/'))) {
        unknownFolder();
        return;
    }
    // A path need not be there: a process may still run from a program since removed.
    const std::optional<QString> found = words->first().startsWith(QLatin1Char('/'))
                                             ? std::optional(words->first())
                                             : DesktopCommand::findProgram(words->first(), folder);
    if (!found)
        return;
    const QString program = *found;
    const QStringList arguments = words->mid(1);
    if (isShell(program)) {
        // A shell is no app: it runs its script, whose own hand-over says what runs. Given its
        // commands with `-c` alone, they are read as a script's, the word after them its $0.
        // Told what to run otherwise (other options), it says nothing sure.
        if (!arguments.isEmpty() && !arguments.first().startsWith(QLatin1Char('-'))) {
            const QString file = absoluteIn(arguments.first(), folder);
            if (file.isEmpty()) {
                unknownFolder();
                return;
            }
            const BoundedFile::Result script = BoundedFile::read(file, BoundedFile::Limit::config);
            if (script.ok())
                addHandOver(file, file, script.bytes, arguments.mid(1), folder, depth, out);
        } else if (arguments.size() >= 2 && arguments.first() == QStringLiteral("-c")) {
            addHandOver(program, QString(), arguments.at(1).toUtf8(), arguments.mid(3), folder, depth, out);
        } else {
            out.unsure.append({program, DesktopCommand::Doubt::toldWhatToRun});
        }
        return;
    }
    QByteArray script;
    if (const std::optional<QStringList> interpreter = shebang(program, &script)) {
        const std::optional<QStringList> runs = withoutEnv(*interpreter);
        if (isShell(interpreter->first()) || (runs && isShell(runs->first()))) {
            addHandOver(program, program, script, arguments, folder, depth, out);
            return;
        }
        // The system runs the interpreter with the script as its argument.
        addSignatures(*interpreter + QStringList{program} + arguments, folder, depth - 1, out);
        return;
    }
    // Words that name the app by a relative path name it from where it runs: the same words
    // run elsewhere are another program's.
    // A sandbox launcher's words are the launcher's to read: they name the app wherever it runs.
    QStringList naming;
    const bool launcher = staysAsParent(program);
    for (const QString& word : nonOptions(arguments)) {
        naming << absoluteIn(word, folder);
        if (naming.last().isEmpty() && !launcher) {
            unknownFolder();
            return;
        }
    }
    const QString resolved = canonical(program);
    out.found.append({program, resolved, naming, baseName(program) != baseName(resolved),
                      launcher ? nonOptions(arguments) : QStringList()});
}

SignatureSearch searchSignatures(const DesktopAppSpec& app)
{
    SignatureSearch out;
    for (const QString& exe : app.executablePaths)
        addSignatures({exe}, QString(), kWrapperDepth, out);
    for (const QString& file : entryFiles(app)) {
        if (const std::optional<EntryLaunch> launch = entryLaunch(file))
            addSignatures(launch->command, launch->folder, kWrapperDepth, out);
    }
    return out;
}

Signatures signaturesOf(const DesktopAppSpec& app)
{
    return searchSignatures(app).found;
}

// `first`: argv[0], null when the command line is empty.
bool runsProgram(const Signature& s, const QString& exe, const QString* first)
{
    // Every command of a multi-call program runs the same executable: only its name tells it.
    if (s.multiCall && (!first || baseName(*first) != baseName(s.program)))
        return false;
    if (!exe.isEmpty() && (exe == s.resolved || exe == s.program))
        return true;
    return first && (*first == s.program || *first == s.resolved);
}

bool runsProgramOfAny(const Signatures& signatures, const QString& exe, const QString* first)
{
    return std::any_of(signatures.cbegin(), signatures.cend(),
                       [&](const Signature& s) { return runsProgram(s, exe, first); });
}

// `folder`: the process's working folder, read when first needed.
bool sameWord(const QString& named, QString given, const std::function<QString()>& folder)
{
    // A relative path names a file in the folder the process runs in.
    if (!given.startsWith(QLatin1Char('/'))) {
        const QString from = folder();
        if (from.isEmpty())
            return false;
        given = QDir::cleanPath(from + QLatin1Char('/') + given);
    }
    if (named == given)
        return true;
    // A script named through a link is the same script.
    return canonical(named) == canonical(given);
}

// `procRoot`: where the process's folder is read.
bool matchesApp(const Signatures& signatures, const QString& procRoot, qint64 pid, const QString& exe,
                const QString* first, const QStringList& arguments)
{
    const QStringList given = nonOptions(arguments);
    std::optional<QString> cwd;
    const std::function<QString()> folder = [&] {
        if (!cwd) {
            const QByteArray link = QFile::encodeName(procRoot + QLatin1Char('/') + QString::number(pid) +
                                                      QStringLiteral("/cwd"));
            cwd = exeAt(AT_FDCWD, link.constData());
        }
        return *cwd;
    };
    return std::any_of(signatures.cbegin(), signatures.cend(), [&](const Signature& s) {
        if (!runsProgram(s, exe, first) || given.size() < s.naming.size())
            return false;
        for (qsizetype i = 0; i < s.naming.size(); ++i) {
            const bool launcherWord = i < s.words.size() && s.words.at(i) == given.at(i);
            if (!launcherWord && !sameWord(s.naming.at(i), given.at(i), folder))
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
    qint64 parent = 0;
    quint64 startTime = 0; // clock ticks after boot
    QString unit;          // the systemd user unit of an app start ("app-….scope"), if any
    QByteArray mark;       // the launch mark's value, if any
};
using ProcessList = std::vector<ProcessEntry>;

// The parent and the start time: fields 4 and 22 of "pid (comm) state ppid ...", counted from
// the last ')' as comm may hold blanks and parentheses.
void readStat(const QByteArray& stat, ProcessEntry& entry)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() > 19) {
        entry.parent = fields.at(1).toLongLong();
        entry.startTime = fields.at(19).toULongLong();
    }
}

bool isAppUnit(QByteArrayView name)
{
    return (name.startsWith("app-") || name.startsWith("snap.")) &&
           (name.endsWith(".scope") || name.endsWith(".service"));
}

// The unit the desktop started an app in, from the lines of /proc/PID/cgroup.
QString appUnitOf(const QByteArray& cgroup)
{
    for (const QByteArray& line : cgroup.split('\n')) {
        const qsizetype colon = line.indexOf(':', line.indexOf(':') + 1);
        if (colon < 0)
            continue;
        const QList<QByteArray> parts = line.mid(colon + 1).split('/');
        for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
            if (isAppUnit(*it))
                return QString::fromUtf8(*it);
        }
    }
    return {};
}

QByteArray launchMarkOf(const QByteArray& environment)
{
    const QByteArray key = QByteArray(LinuxDesktopApps::launchMark) + '=';
    qsizetype begin = -1;
    if (environment.startsWith(key)) {
        begin = key.size();
    } else if (const qsizetype at = environment.indexOf('\0' + key); at >= 0) {
        begin = at + 1 + key.size();
    }
    if (begin < 0)
        return {};
    const qsizetype end = environment.indexOf('\0', begin);
    return environment.mid(begin, end < 0 ? -1 : end - begin);
}

// Every process of the user is looked at on each listing: its names are taken relative to
// one handle on the process folder, which spares each look-up the walk from the root.
ProcessList readProcesses(const QString& procRoot)
{
    ProcessList out;
    const int procFd = ::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return out;
    const qint64 self = getpid();
    const uid_t uid = getuid();
    char name[64];
    QByteArray extra;
    for (const qint64 pid : processIds(procFd)) {
        if (pid == self)
            continue;
        // The folder's owner is the process's own even where its files say root (a process
        // that is not dumpable).
        const int digits = std::snprintf(name, sizeof name, "%lld", static_cast<long long>(pid));
        struct stat st {};
        if (::fstatat(procFd, name, &st, 0) != 0 || st.st_uid != uid)
            continue;
        const auto leaf = [&](const char* file) {
            std::snprintf(name + digits, sizeof name - size_t(digits), "/%s", file);
            return name;
        };
        QByteArray raw;
        if (!ProcessTable::readAt(procFd, leaf("cmdline"), raw))
            continue;
        if (raw.endsWith('\0'))
            raw.chop(1);
        if (raw.isEmpty())
            continue;
        const qsizetype nul = raw.indexOf('\0');
        ProcessEntry entry;
        entry.pid = pid;
        entry.first = QString::fromLocal8Bit(nul < 0 ? raw : raw.left(nul));
        entry.commandLine = std::move(raw);
        entry.exe = exeAt(procFd, leaf("exe"));
        if (ProcessTable::readAt(procFd, leaf("stat"), extra))
            readStat(extra, entry);
        if (ProcessTable::readAt(procFd, leaf("cgroup"), extra))
            entry.unit = appUnitOf(extra);
        if (ProcessTable::readAt(procFd, leaf("environ"), extra))
            entry.mark = launchMarkOf(extra);
        out.push_back(std::move(entry));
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

std::shared_ptr<const ProcessList> processesFor(const DesktopAppSpec& app, const QString& procRoot)
{
    if (procRoot != QLatin1String("/proc"))
        return std::make_shared<const ProcessList>(readProcesses(procRoot));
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
    auto fresh = std::make_shared<const ProcessList>(readProcesses(procRoot));
    const std::lock_guard lock(s.mutex);
    // A reading begun earlier on another thread does not replace a later one.
    if (s.open > 0 && (!s.latest || readAt >= s.readAt)) {
        s.latest = fresh;
        s.readAt = readAt;
        s.answered = {app.bundleId};
    }
    return fresh;
}

bool isHelperProcess(const ProcessEntry& process)
{
    // Electron's helpers carry their kind as an option; the main process never does.
    static const QByteArray option("\0--type=", 8);
    return process.commandLine.contains(option);
}

// A program that stays as the parent of what it starts: a shell running a script that does not
// hand itself over, or a sandbox launcher.
bool staysAsParent(const QString& exe)
{
    static const QSet<QString> launchers{QStringLiteral("flatpak"), QStringLiteral("firejail"),
                                         QStringLiteral("bwrap")};
    return isShell(exe) || launchers.contains(baseName(exe));
}

// Undoes the \xNN escapes of a unit name.
QString unescapeUnitName(const QString& text)
{
    QByteArray out;
    const QByteArray bytes = text.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bool ok = false;
        if (bytes.at(i) == '\\' && i + 3 < bytes.size() && bytes.at(i + 1) == 'x') {
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(bytes.at(i));
    }
    return QString::fromUtf8(out);
}

// The id of the entry the desktop started a unit from: "app-[LAUNCHER-]ID-RANDOM.scope",
// "app-[LAUNCHER-]ID[@RANDOM].service" (the dashes of ID escaped), or "snap.SNAP.APP-UUID.scope"
// for the entry "SNAP_APP".
QString entryIdOfUnit(const QString& unit)
{
    QString name = unit;
    const bool scope = name.endsWith(QLatin1String(".scope"));
    name.chop(scope ? 6 : 8);
    if (name.startsWith(QLatin1String("snap."))) {
        constexpr qsizetype uuidPart = 37; // "-" and the UUID
        const QStringList parts = name.mid(5).split(QLatin1Char('.'));
        if (!scope || parts.size() != 2 || parts.at(1).size() <= uuidPart)
            return {};
        return parts.at(0) + QLatin1Char('_') + parts.at(1).chopped(uuidPart);
    }
    if (scope) {
        const qsizetype random = name.lastIndexOf(QLatin1Char('-'));
        name.truncate(random);
    } else if (const qsizetype random = name.indexOf(QLatin1Char('@')); random >= 0) {
        name.truncate(random);
    }
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash < 3) // "app" and no id
        return {};
    return unescapeUnitName(name.mid(dash + 1));
}

// The ids of the app's installed entries, as the desktop names the units it starts them in.
QSet<QString> entryIdsOf(const DesktopAppSpec& app)
{
    QSet<QString> ids;
    const auto add = [&ids](QString id) {
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (!id.isEmpty())
            ids.insert(id);
    };
    for (const QString& entry : app.desktopEntryNames) {
        if (QFileInfo(entry).isAbsolute()) {
            if (QFileInfo(entry).isFile())
                add(baseName(entry));
            continue;
        }
        for (const QString& dir : Paths::xdgApplicationDirs()) {
            if (QFileInfo(dir + QLatin1Char('/') + entry).isFile()) {
                add(QString(entry).replace(QLatin1Char('/'), QLatin1Char('-')));
                break;
            }
        }
    }
    for (const QString& file : entriesByWhatTheyStart(app))
        add(baseName(file));
    return ids;
}

struct ProcessTree {
    QHash<qint64, const ProcessEntry*> byPid;
    QMultiHash<qint64, const ProcessEntry*> children;

    explicit ProcessTree(const ProcessList& processes)
    {
        for (const ProcessEntry& p : processes) {
            byPid.insert(p.pid, &p);
            children.insert(p.parent, &p);
        }
    }

    // What a started program leaves behind when it forks and then becomes another program (the
    // mount keeper of a self-mounting image): the same argv[0] as its parent, not the same
    // executable.
    bool isLeftBehind(const ProcessEntry& p) const
    {
        const ProcessEntry* parent = byPid.value(p.parent);
        return parent && !p.exe.isEmpty() && parent->first == p.first && parent->exe != p.exe;
    }

    void addDescendants(const ProcessEntry& p, QSet<qint64>& out) const
    {
        QList<const ProcessEntry*> pending{&p};
        while (!pending.isEmpty()) {
            const ProcessEntry* next = pending.takeLast();
            if (out.contains(next->pid))
                continue;
            out.insert(next->pid);
            pending << children.values(next->pid);
        }
    }
};

constexpr int kLauncherDepth = 4;

// The app within a start whose first process is `p`: that process, or, where it stays as the
// parent of what it started, what it started.
void appsOfStart(const ProcessEntry& p, const ProcessTree& tree, int depth, QList<const ProcessEntry*>& out)
{
    if (isHelperProcess(p) || tree.isLeftBehind(p) || depth < 0)
        return;
    if (!staysAsParent(p.exe)) {
        out << &p;
        return;
    }
    for (const ProcessEntry* child : tree.children.values(p.pid))
        appsOfStart(*child, tree, depth - 1, out);
}

struct Identified {
    QList<const ProcessEntry*> sure;
    QList<const ProcessEntry*> unsure;
};

Identified identify(const DesktopAppSpec& app, const ProcessList& processes, const QString& procRoot)
{
    Identified out;
    const ProcessTree tree(processes);
    QSet<qint64> judged; // processes of a start: what the start says of them stands

    // The starts: open()'s own, and those the desktop made from the app's entries.
    QList<const ProcessEntry*> starts;
    // Marked by a start of this app from one of its installs.
    QSet<QByteArray> ownMarks;
    for (const QString& installed : app.executablePaths + entryFiles(app))
        ownMarks.insert(app.bundleId.toUtf8() + ':' + QFile::encodeName(installed) + ':');
    const QSet<QString> entryIds = entryIdsOf(app);
    QHash<QString, QList<const ProcessEntry*>> units;
    for (const ProcessEntry& p : processes) {
        const qsizetype pidAt = p.mark.lastIndexOf(':') + 1;
        if (pidAt > 0 && p.mark.mid(pidAt) == QByteArray::number(p.pid) &&
            ownMarks.contains(p.mark.left(pidAt)))
            starts << &p;
        if (!p.unit.isEmpty() && entryIds.contains(entryIdOfUnit(p.unit)))
            units[p.unit] << &p;
    }
    for (const QList<const ProcessEntry*>& members : std::as_const(units)) {
        // The first process the desktop started; later ones outside its tree are what the app
        // left running on its own.
        const ProcessEntry* first = nullptr;
        for (const ProcessEntry* p : members) {
            judged.insert(p->pid);
            const ProcessEntry* parent = tree.byPid.value(p->parent);
            if (parent && parent->unit == p->unit)
                continue;
            if (!first || std::pair(p->startTime, p->pid) < std::pair(first->startTime, first->pid))
                first = p;
        }
        if (first && !starts.contains(first))
            starts << first;
    }
    for (const ProcessEntry* start : std::as_const(starts)) {
        tree.addDescendants(*start, judged);
        QList<const ProcessEntry*> apps;
        appsOfStart(*start, tree, kLauncherDepth, apps);
        if (!apps.isEmpty())
            out.sure << apps;
        else if (!isHelperProcess(*start))
            out.unsure << start; // a launcher whose app cannot be found
    }

    // Any other process: sure by its executable alone, or only like the app.
    const Signatures signatures = signaturesOf(app);
    for (const ProcessEntry& p : processes) {
        if (judged.contains(p.pid) || !runsProgramOfAny(signatures, p.exe, &p.first) || isHelperProcess(p))
            continue;
        const bool own = !tree.isLeftBehind(p) &&
                         std::any_of(signatures.cbegin(), signatures.cend(), [&](const Signature& s) {
                             return s.naming.isEmpty() && !p.exe.isEmpty() && p.exe == s.resolved &&
                                    !staysAsParent(s.resolved) &&
                                    (!s.multiCall || baseName(p.first) == baseName(s.program));
                         });
        if (own)
            out.sure << &p;
        else if (matchesApp(signatures, procRoot, p.pid, p.exe, &p.first, argumentsOf(p.commandLine)))
            out.unsure << &p;
    }
    return out;
}

QList<AppInstance> instancesOf(QList<const ProcessEntry*> processes)
{
    std::sort(processes.begin(), processes.end(),
              [](const ProcessEntry* a, const ProcessEntry* b) { return a->pid < b->pid; });
    processes.erase(std::unique(processes.begin(), processes.end()), processes.end());
    QList<AppInstance> out;
    for (const ProcessEntry* p : processes)
        out.append({p->pid, p->exe.isEmpty() ? p->first : p->exe, argumentsOf(p->commandLine)});
    return out;
}

// Starts `command` so that each of its processes carries the launch mark: the app, the install
// started and the started process's id, which stays the same through every hand-over by exec.
// `folder`: where it runs, empty for this process's own.
bool startMarked(const QString& bundleId, const QString& installed, const QStringList& command,
                 const QString& folder, qint64* pid)
{
    const QString program = QFileInfo(command.first()).isAbsolute()
                                ? command.first()
                                : QStandardPaths::findExecutable(command.first());
    if (program.isEmpty() || !QFileInfo(program).isExecutable() || QFileInfo(program).isDir())
        return false;
    // The shell's exec runs a file the system refuses as a script of its own: only a program or
    // a script with its interpreter line is handed to it.
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray magic = file.read(4);
    if (magic != "\177ELF" && !magic.startsWith("#!"))
        return false;
    const QString script = QStringLiteral("%1=\"$0:$$\"; export %1; exec \"$@\"")
                               .arg(QLatin1String(LinuxDesktopApps::launchMark));
    return QProcess::startDetached(
        QStringLiteral("/bin/sh"),
        QStringList{QStringLiteral("-c"), script, bundleId + QLatin1Char(':') + installed, program} +
            command.mid(1),
        folder, pid);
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

LinuxDesktopApps::LinuxDesktopApps(QString procRoot) : m_procRoot(std::move(procRoot)) {}

std::optional<QString> LinuxDesktopApps::installedExecutable(const DesktopAppSpec& app) const
{
    for (const QString& candidate : app.executablePaths) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    // The entry itself: opening the app runs its whole command.
    for (const QString& file : entryFiles(app)) {
        const std::optional<EntryLaunch> launch = entryLaunch(file);
        if (launch && programOf(launch->command, launch->folder))
            return file;
    }
    return std::nullopt;
}

std::optional<DesktopApps::MissingProgram> LinuxDesktopApps::missingProgram(const DesktopAppSpec& app) const
{
    if (installedExecutable(app))
        return std::nullopt;
    for (const QString& file : entryFiles(app)) {
        const std::optional<EntryLaunch> launch = entryLaunch(file);
        if (!launch)
            continue;
        if (const std::optional<QStringList> words = withoutEnv(launch->command))
            return MissingProgram{file, words->first()};
    }
    return std::nullopt;
}

std::optional<DesktopApps::UnseenStart> LinuxDesktopApps::unseenStart(const DesktopAppSpec& app) const
{
    if (!installedExecutable(app))
        return std::nullopt;
    const SignatureSearch search = searchSignatures(app);
    if (!search.unsure.isEmpty())
        return UnseenStart{UnseenStart::Why::handOver, search.unsure.first().first};
    for (const Signature& s : search.found) {
        // What runs is the sandbox's or the image's, known only through a start.
        if (staysAsParent(s.resolved))
            return UnseenStart{UnseenStart::Why::sandbox, s.program};
        if (isSelfMountingImage(s.resolved))
            return UnseenStart{UnseenStart::Why::image, s.program};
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

AppListing LinuxDesktopApps::listing(const DesktopAppSpec& app) const
{
    const std::shared_ptr<const ProcessList> processes = processesFor(app, m_procRoot);
    const Identified found = identify(app, *processes, m_procRoot);
    return {instancesOf(found.sure), instancesOf(found.unsure)};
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
    // The pid may have been reused since the listing: only signal the same app, known for sure.
    const ProcessList processes = readProcesses(m_procRoot);
    const Identified found = identify(app, processes, m_procRoot);
    const bool sure = std::any_of(found.sure.cbegin(), found.sure.cend(),
                                  [pid](const ProcessEntry* p) { return p->pid == pid; });
    if (!sure || !ownedByUs(pid))
        return false;
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

namespace {

// With `sh -c SCRIPT`, the first word after the script is the script's $0 and only the words
// after it its arguments: a command that names no $0 gets one, so added arguments reach "$@".
// False when the script does not pass its arguments on: what is added would reach nothing.
bool shellPassesArguments(QStringList& command, const QString& program, bool adding)
{
    qsizetype i = 1;
    bool commandMode = false;
    while (i < command.size()) {
        const QString& w = command.at(i);
        if (w == QStringLiteral("--") || w == QStringLiteral("-")) {
            ++i;
            break;
        }
        if (!w.startsWith(QLatin1Char('-')) && !w.startsWith(QLatin1Char('+')))
            break;
        if (w == QStringLiteral("-o") || w == QStringLiteral("+o")) {
            i += 2;
            continue;
        }
        if (!w.startsWith(QStringLiteral("--")) && w.startsWith(QLatin1Char('-')) &&
            w.contains(QLatin1Char('c')))
            commandMode = true;
        ++i;
    }
    if (!commandMode || i >= command.size())
        return true;
    if (i + 1 == command.size())
        command << baseName(program);
    const QString& script = command.at(i);
    return !adding || script.contains(QStringLiteral("$@")) || script.contains(QStringLiteral("${@}"));
}

} // namespace

std::optional<qint64> LinuxDesktopApps::open(const DesktopAppSpec& app, const QStringList& arguments,
                                             OpenFailure* why)
{
    const auto fail = [why](OpenFailure failure) -> std::optional<qint64> {
        if (why)
            *why = failure;
        return std::nullopt;
    };
    const auto installed = installedExecutable(app);
    if (!installed)
        return fail(OpenFailure::notInstalled);
    QStringList command{*installed};
    QString folder;
    if (!app.executablePaths.contains(*installed)) {
        const std::optional<EntryLaunch> launch = entryLaunch(*installed);
        if (!launch)
            return fail(OpenFailure::unreadableEntry);
        command = launch->command;
        // Run as the desktops run it: from its folder, the program found from there.
        folder = launch->folder;
        const std::optional<QString> program = DesktopCommand::findProgram(command.first(), folder);
        if (!program)
            return fail(OpenFailure::notInstalled);
        command.first() = *program;
        if (isShell(*program) && !shellPassesArguments(command, *program, !arguments.isEmpty()))
            return fail(OpenFailure::argumentsNotPassed);
    }
    qint64 pid = 0;
    if (!startMarked(app.bundleId, *installed, command + arguments, folder, &pid))
        return fail(OpenFailure::startFailed);
    return pid;
}

bool DesktopAppSpec::isEntryFile(const QString& path)
{
    // Users are told to make a downloaded entry executable: the bit says nothing.
    return path.endsWith(QStringLiteral(".desktop")) && DesktopCommand::readEntry(path).has_value();
}

DesktopAppSpec DesktopAppSpec::only(const QString& bundleId, const QString& installed)
{
    if (isEntryFile(installed))
        return DesktopAppSpec{bundleId, {}, {installed}};
    return DesktopAppSpec{bundleId, {installed}, {}};
}

LinuxDesktopApps::Recognition LinuxDesktopApps::recognitionOf(const DesktopAppSpec& app)
{
    const SignatureSearch search = searchSignatures(app);
    Recognition out;
    out.commandsRead = search.commandsRead;
    out.unsure = search.unsure;
    for (const Signature& s : search.found)
        out.commands << (QStringList{s.program} + s.naming);
    return out;
}

} // namespace vondrel
