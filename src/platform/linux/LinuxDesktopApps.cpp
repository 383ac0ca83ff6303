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
    QString exe = QFile::decodeName(QByteArray(target, qsizetype(n)));
    // The kernel's links are clean already; a folder laid out as /proc may hold any.
    if (exe.contains(QLatin1String("/.")) || exe.contains(QLatin1String("//")))
        exe = QDir::cleanPath(exe);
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

// A process of this user (not this one) with a readable command line: what every process is
// read for. The rest is read only for the processes that may decide (ProcessDetails).
struct ProcessEntry {
    qint64 pid = 0;
    QByteArray commandLine; // NUL-separated, argv[0] first
    QString first;          // argv[0]
    QString exe;
};
using ProcessList = std::vector<ProcessEntry>;

struct ProcessStat {
    bool read = false;
    char state = 0;
    qint64 parent = 0;
    qint64 session = 0;
    quint64 startTime = 0; // clock ticks after boot
};

// Fields 3, 4, 6 and 22 of "pid (comm) state ppid pgrp session ...", counted from the last ')'
// as comm may hold blanks and parentheses.
ProcessStat parseStat(const QByteArray& stat)
{
    ProcessStat out;
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return out;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() > 19 && !fields.at(0).isEmpty()) {
        out.read = true;
        out.state = fields.at(0).at(0);
        out.parent = fields.at(1).toLongLong();
        out.session = fields.at(3).toLongLong();
        out.startTime = fields.at(19).toULongLong();
    }
    return out;
}

bool isAppUnit(QByteArrayView name)
{
    return (name.startsWith("app-") || name.startsWith("snap.")) &&
           (name.endsWith(".scope") || name.endsWith(".service"));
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

int openProcFolder(const QString& procRoot)
{
    return ::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Every process of the user is looked at on each listing: its names are taken relative to
// one handle on the process folder, which spares each look-up the walk from the root.
ProcessList readProcesses(const QString& procRoot)
{
    ProcessList out;
    const int procFd = openProcFolder(procRoot);
    if (procFd < 0)
        return out;
    const qint64 self = getpid();
    const uid_t uid = getuid();
    // Only a process of this user's lets its program be read, where this is not root: the
    // owner is looked up only for those that do not.
    const bool root = geteuid() == 0;
    char name[64];
    QByteArray raw;
    for (const qint64 pid : processIds(procFd)) {
        if (pid == self)
            continue;
        const int digits = std::snprintf(name, sizeof name, "%lld", static_cast<long long>(pid));
        const auto leaf = [&](const char* file) {
            std::snprintf(name + digits, sizeof name - size_t(digits), "/%s", file);
            return name;
        };
        QString exe = exeAt(procFd, leaf("exe"));
        if (exe.isEmpty() || root) {
            // The folder's owner is the process's own even where its files say root (a
            // process that is not dumpable).
            name[digits] = '\0';
            struct stat st {};
            if (::fstatat(procFd, name, &st, 0) != 0 || st.st_uid != uid)
                continue;
        }
        if (!ProcessTable::readAt(procFd, leaf("cmdline"), raw, true))
            continue;
        if (raw.endsWith('\0'))
            raw.chop(1);
        if (raw.isEmpty())
            continue;
        const qsizetype nul = raw.indexOf('\0');
        ProcessEntry entry;
        entry.pid = pid;
        entry.first = QString::fromLocal8Bit(nul < 0 ? raw : raw.left(nul));
        entry.commandLine = raw;
        entry.exe = std::move(exe);
        out.push_back(std::move(entry));
    }
    ::close(procFd);
    return out;
}

// What a listing reads of a few processes only, each once.
class ProcessDetails {
public:
    explicit ProcessDetails(const QString& procRoot) : m_fd(openProcFolder(procRoot)) {}
    ~ProcessDetails()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ProcessDetails(const ProcessDetails&) = delete;
    ProcessDetails& operator=(const ProcessDetails&) = delete;

    const ProcessStat& stat(qint64 pid)
    {
        const auto found = m_stats.constFind(pid);
        if (found != m_stats.cend())
            return *found;
        QByteArray bytes;
        ProcessStat read;
        if (m_fd >= 0 && ProcessTable::readAt(m_fd, path(pid, "stat").constData(), bytes))
            read = parseStat(bytes);
        return *m_stats.insert(pid, read);
    }

    const QByteArray& mark(qint64 pid)
    {
        const auto found = m_marks.constFind(pid);
        if (found != m_marks.cend())
            return *found;
        QByteArray bytes;
        if (m_fd >= 0 && ProcessTable::readAt(m_fd, path(pid, "environ").constData(), bytes))
            bytes = launchMarkOf(bytes);
        else
            bytes.clear();
        return *m_marks.insert(pid, bytes);
    }

    // Whether the process holds the device a mount is served through: the keeper of a
    // self-mounting image, whatever its argv[0] says.
    bool servesMount(qint64 pid)
    {
        const auto found = m_servers.constFind(pid);
        if (found != m_servers.cend())
            return *found;
        bool serves = false;
        const int fds =
            m_fd >= 0 ? ::openat(m_fd, path(pid, "fd").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        DIR* dir = fds >= 0 ? ::fdopendir(fds) : nullptr;
        if (!dir && fds >= 0)
            ::close(fds);
        while (dir && !serves) {
            const dirent* e = ::readdir(dir);
            if (!e)
                break;
            if (e->d_name[0] != '.')
                serves = exeAt(::dirfd(dir), e->d_name) == QLatin1String("/dev/fuse");
        }
        if (dir)
            ::closedir(dir);
        m_servers.insert(pid, serves);
        return serves;
    }

    // What the process's standard input names ("pipe:[N]" for a pipe), empty when unreadable.
    QString input(qint64 pid)
    {
        const auto found = m_inputs.constFind(pid);
        if (found != m_inputs.cend())
            return *found;
        return *m_inputs.insert(pid, m_fd >= 0 ? exeAt(m_fd, path(pid, "fd/0").constData()) : QString());
    }

    // Whether a program is a self-mounting image: what runs it only waits for the app, or keeps
    // its mount.
    bool isImage(const QString& exe)
    {
        if (exe.isEmpty())
            return false;
        const auto found = m_images.constFind(exe);
        if (found != m_images.cend())
            return *found;
        return *m_images.insert(exe, isSelfMountingImage(exe));
    }

private:
    static QByteArray path(qint64 pid, const char* leaf) { return QByteArray::number(pid) + '/' + leaf; }

    int m_fd;
    QHash<qint64, ProcessStat> m_stats;
    QHash<qint64, QByteArray> m_marks;
    QHash<qint64, bool> m_servers;
    QHash<QString, bool> m_images;
    QHash<qint64, QString> m_inputs;
};

// The starts open() made in this run: their marks are read whatever they have become.
struct OpenedStarts {
    std::mutex mutex;
    QSet<qint64> pids;
};

OpenedStarts& openedStarts()
{
    static OpenedStarts s;
    return s;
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
        if (s.open > 0 && s.latest && !s.answered.contains(app.bundleId) &&
            std::chrono::steady_clock::now() - s.readAt < s.lifetime) {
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

// The pid a desktop names in a scope it started an app in ("app-gnome-ID-PID.scope"): the
// process the unit was made for.
std::optional<qint64> launchedPidOf(const QString& unit)
{
    if (!unit.startsWith(QLatin1String("app-")) || !unit.endsWith(QLatin1String(".scope")))
        return std::nullopt;
    const QString name = unit.chopped(6);
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('-')) + 1);
    if (last.isEmpty() || last.size() > 10 ||
        !std::all_of(last.cbegin(), last.cend(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    return last.toLongLong();
}

// A unit the desktop started one of the app's entries in, and its processes.
struct AppUnit {
    QString name;
    QSet<qint64> members;
};

// The pids of a unit's cgroup and of the cgroups below it.
void addMembers(const QString& folder, int depth, QSet<qint64>& out)
{
    QByteArray procs;
    if (ProcessTable::readAt(
            AT_FDCWD, QFile::encodeName(folder + QStringLiteral("/cgroup.procs")).constData(), procs)) {
        for (const QByteArray& line : procs.split('\n')) {
            bool ok = false;
            const qint64 pid = line.trimmed().toLongLong(&ok);
            if (ok)
                out.insert(pid);
        }
    }
    if (depth <= 0)
        return;
    for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        addMembers(folder + QLatin1Char('/') + sub, depth - 1, out);
}

void findUnits(const QString& folder, int depth, const QSet<QString>& entryIds, QList<AppUnit>& out)
{
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (isAppUnit(name.toUtf8())) {
            if (entryIds.contains(entryIdOfUnit(name))) {
                AppUnit unit{name, {}};
                addMembers(path, 2, unit.members);
                out << unit;
            }
        } else if (depth > 0 && name.endsWith(QLatin1String(".slice"))) {
            findUnits(path, depth - 1, entryIds, out);
        }
    }
}

// The units of the app's entries, each with its own list of processes, read from the user's
// service manager's part of the cgroup tree (also where systemd keeps it beside other
// hierarchies).
QList<AppUnit> appUnits(const QString& cgroupRoot, const QSet<QString>& entryIds)
{
    QList<AppUnit> out;
    if (cgroupRoot.isEmpty() || entryIds.isEmpty())
        return out;
    const QString uid = QString::number(getuid());
    const QString manager = QStringLiteral("/user.slice/user-%1.slice/user@%1.service").arg(uid);
    for (const QString& hierarchy : {QString(), QStringLiteral("/unified"), QStringLiteral("/systemd")}) {
        const QString folder = cgroupRoot + hierarchy + manager;
        if (QFileInfo(folder).isDir()) {
            findUnits(folder, 3, entryIds, out);
            break;
        }
    }
    return out;
}

struct ProcessTree {
    QHash<qint64, const ProcessEntry*> byPid;
    ProcessDetails* details;
    const ProcessList* all;

    ProcessTree(const ProcessList& processes, ProcessDetails& d) : details(&d), all(&processes)
    {
        for (const ProcessEntry& p : processes)
            byPid.insert(p.pid, &p);
    }

    const ProcessEntry* parentOf(const ProcessEntry& p) const
    {
        return byPid.value(details->stat(p.pid).parent);
    }

    // What a started program leaves behind when it forks and then becomes another program (the
    // mount keeper of a self-mounting image): the same argv[0] as its parent and not the same
    // executable, or the device of a mount held open.
    bool isLeftBehind(const ProcessEntry& p) const
    {
        const ProcessEntry* parent = parentOf(p);
        // An image run without mounting (extracted to a folder) forks the app from itself: the
        // child with its argv[0] is the app, the image only waits for it.
        if (parent && !p.exe.isEmpty() && parent->first == p.first && parent->exe != p.exe &&
            !details->isImage(parent->exe))
            return true;
        return details->servesMount(p.pid);
    }

    // A later stage of a pipeline its shell runs (a logger the app's output is piped into): it
    // reads a pipe the shell made, not the shell's own input.
    bool readsPipeOf(const ProcessEntry& p, const ProcessEntry& shell) const
    {
        const QString input = details->input(p.pid);
        return input.startsWith(QLatin1String("pipe:")) && input != details->input(shell.pid);
    }

    // A process that runs a self-mounting image and is not its mount's keeper: it either waits
    // for the app it started from the extracted image, or is about to become the app.
    bool waitsForApp(const ProcessEntry& p) const { return details->isImage(p.exe) && !isLeftBehind(p); }

    // Reads the parent of every process: only a launcher that stays as the parent asks.
    QList<const ProcessEntry*> childrenOf(qint64 pid)
    {
        if (!m_children) {
            m_children.emplace();
            for (const ProcessEntry& p : *all)
                m_children->insert(details->stat(p.pid).parent, &p);
        }
        return m_children->values(pid);
    }

    bool descendsFrom(const ProcessEntry& p, const QSet<qint64>& ancestors) const
    {
        qint64 pid = p.pid;
        for (int i = 0; i < 64 && pid > 1; ++i) {
            if (ancestors.contains(pid))
                return true;
            pid = details->stat(pid).parent;
        }
        return false;
    }

private:
    std::optional<QMultiHash<qint64, const ProcessEntry*>> m_children;
};

// The process a unit was made for, while it still runs: the pid the scope's name gives, or
// the one started first. What the app left in a unit once that has ended is no start.
const ProcessEntry* unitStart(const AppUnit& unit, const ProcessTree& tree)
{
    ProcessDetails& details = *tree.details;
    const auto startedFirst = [&](qint64 pid) {
        const ProcessStat& own = details.stat(pid);
        return own.read && std::none_of(unit.members.cbegin(), unit.members.cend(), [&](qint64 other) {
                   const ProcessStat& s = details.stat(other);
                   return s.read && std::pair(s.startTime, other) < std::pair(own.startTime, pid);
               });
    };
    qint64 start = 0;
    if (const std::optional<qint64> named = launchedPidOf(unit.name)) {
        start = *named;
    } else {
        for (const qint64 pid : unit.members) {
            if (startedFirst(pid))
                start = pid;
        }
    }
    const ProcessEntry* p = tree.byPid.value(start);
    if (!p || !unit.members.contains(start) || !startedFirst(start))
        return nullptr;
    const ProcessStat& s = details.stat(start);
    if (s.state == 'Z' || unit.members.contains(s.parent))
        return nullptr;
    // The service manager starts each service in a session of its own, which what the app
    // starts shares.
    if (unit.name.endsWith(QLatin1String(".service")) && s.session != start)
        return nullptr;
    return p;
}

constexpr int kLauncherDepth = 4;

struct Identified {
    QList<const ProcessEntry*> sure;
    QList<const ProcessEntry*> unsure;
};

// What a start says of its processes. `named`: a record names its first process (open()'s
// mark, a scope named after the pid it was made for). `place`: a unit whose name names no
// process; it only says where to look, as what the app left in it runs on once the app quit.
enum class Ground { named, place };

// Whether a process runs the app's program with the words that name the app.
using RunsApp = std::function<bool(const ProcessEntry&)>;

// The app within a start whose first process is `p`: that process, or, where it only waits for
// what it started (a shell, a sandbox launcher, an image run from its extracted files), what it
// started. A wrapper's shell may run more than the app: a logger it pipes the app into is never
// the app (alone once the app has quit, it leaves the start with no app); of several others,
// only those running the app's program are the app, and where none does, none is sure. In a
// `place`, only what runs the app's program is sure. True where the start is seen to have no app
// left: a shell running only what the app's output was piped into.
bool appsOfStart(const ProcessEntry& p, ProcessTree& tree, const Signatures& signatures,
                 const RunsApp& runsApp, Ground ground, int depth, bool doubt, Identified& out)
{
    if (isHelperProcess(p) || tree.isLeftBehind(p) || depth < 0)
        return false;
    if (!staysAsParent(p.exe) && !tree.waitsForApp(p)) {
        if (doubt)
            out.unsure << &p;
        else if (ground == Ground::named || runsApp(p))
            out.sure << &p;
        else if (depth < kLauncherDepth)
            out.unsure << &p; // started by a launcher in the place: may be the app
        // The place's first process runs another program: what the app left, never the app.
        return false;
    }
    QList<const ProcessEntry*> children = tree.childrenOf(p.pid);
    children.removeIf([&](const ProcessEntry* c) { return isHelperProcess(*c) || tree.isLeftBehind(*c); });
    if (isShell(p.exe)) {
        const bool ran = !children.isEmpty();
        children.removeIf([&](const ProcessEntry* c) { return tree.readsPipeOf(*c, p); });
        if (ran && children.isEmpty())
            return true;
        if (children.size() > 1) {
            QList<const ProcessEntry*> apps = children;
            apps.removeIf(
                [&](const ProcessEntry* c) { return !runsProgramOfAny(signatures, c->exe, &c->first); });
            if (apps.isEmpty())
                doubt = true;
            else
                children = apps;
        }
    }
    bool ended = !children.isEmpty();
    for (const ProcessEntry* child : std::as_const(children)) {
        if (!appsOfStart(*child, tree, signatures, runsApp, ground, depth - 1, doubt, out))
            ended = false;
    }
    return ended;
}

// What open() started for the app, run at first: the installs and the entries' programs.
QSet<QString> startedPrograms(const DesktopAppSpec& app)
{
    QSet<QString> out;
    for (const QString& exe : app.executablePaths)
        out.insert(canonical(exe));
    for (const QString& file : entryFiles(app)) {
        if (const std::optional<EntryLaunch> launch = entryLaunch(file)) {
            if (const std::optional<QString> program = programOf(launch->command, launch->folder))
                out.insert(canonical(*program));
        }
    }
    return out;
}

// A start of open()'s: the mark names this process, by pid and start time. A mark of an older
// version names the pid alone, which a descendant may have been given since: it counts only
// for a process that runs the app's program. A descendant inherits the mark; the start's
// parent never carries it.
bool isMarkedStart(const ProcessEntry& p, const QSet<QByteArray>& ownMarks, const Signatures& signatures,
                   ProcessDetails& details)
{
    const QByteArray mark = details.mark(p.pid);
    const qsizetype last = mark.lastIndexOf(':');
    if (last <= 0)
        return false;
    const qsizetype before = mark.lastIndexOf(':', last - 1);
    bool named = false;
    if (before > 0 && ownMarks.contains(mark.left(before + 1))) {
        const ProcessStat& s = details.stat(p.pid);
        named = s.read && mark.mid(before + 1, last - before - 1) == QByteArray::number(p.pid) &&
                mark.mid(last + 1) == QByteArray::number(s.startTime);
    } else if (ownMarks.contains(mark.left(last + 1))) {
        named =
            mark.mid(last + 1) == QByteArray::number(p.pid) && runsProgramOfAny(signatures, p.exe, &p.first);
    }
    if (!named)
        return false;
    const qint64 parent = details.stat(p.pid).parent;
    return parent <= 0 || details.mark(parent) != mark;
}

Identified identify(const DesktopAppSpec& app, const ProcessList& processes, const QString& procRoot,
                    const QString& cgroupRoot, QHash<qint64, quint64>* startTimes)
{
    Identified out;
    ProcessDetails details(procRoot);
    ProcessTree tree(processes, details);
    const Signatures signatures = signaturesOf(app);

    // Only what may be the app is read further: what runs its programs, what open() started.
    const QSet<QString> started = startedPrograms(app);
    QSet<qint64> opened;
    {
        OpenedStarts& s = openedStarts();
        const std::lock_guard lock(s.mutex);
        opened = s.pids;
    }
    QList<const ProcessEntry*> candidates;
    for (const ProcessEntry& p : processes) {
        if (runsProgramOfAny(signatures, p.exe, &p.first) || started.contains(p.exe) ||
            opened.contains(p.pid))
            candidates << &p;
    }

    // The starts: open()'s own, and those the desktop made from the app's entries.
    QList<std::pair<const ProcessEntry*, Ground>> starts;
    // Marked by a start of this app from one of its installs.
    QSet<QByteArray> ownMarks;
    for (const QString& installed : app.executablePaths + entryFiles(app))
        ownMarks.insert(app.bundleId.toUtf8() + ':' + QFile::encodeName(installed) + ':');
    for (const ProcessEntry* p : std::as_const(candidates)) {
        if (isMarkedStart(*p, ownMarks, signatures, details))
            starts.append({p, Ground::named});
    }
    const auto isStart = [&starts](const ProcessEntry* p) {
        return std::any_of(starts.cbegin(), starts.cend(), [p](const auto& s) { return s.first == p; });
    };
    QHash<const ProcessEntry*, QSet<qint64>> unitOf; // what each unit's start speaks for
    for (const AppUnit& unit : appUnits(cgroupRoot, entryIdsOf(app))) {
        const ProcessEntry* start = unitStart(unit, tree);
        if (!start)
            continue; // what the app left running once its start had ended is no start
        unitOf[start].unite(unit.members);
        if (!isStart(start))
            starts.append({start, launchedPidOf(unit.name) ? Ground::named : Ground::place});
    }
    const RunsApp runsApp = [&](const ProcessEntry& p) {
        return matchesApp(signatures, procRoot, p.pid, p.exe, &p.first, argumentsOf(p.commandLine));
    };
    QSet<qint64> judged; // processes of a start: what the start says of them stands
    QSet<qint64> startPids;
    for (const auto& [start, ground] : std::as_const(starts)) {
        const qsizetype before = out.sure.size() + out.unsure.size();
        const bool ended = appsOfStart(*start, tree, signatures, runsApp, ground, kLauncherDepth, false, out);
        const bool found = out.sure.size() + out.unsure.size() > before;
        // A place whose first process is none of the app's says nothing of what else runs in it.
        if (ground == Ground::place && !found)
            continue;
        startPids.insert(start->pid);
        judged.unite(unitOf.value(start));
        if (!found && !ended && !isHelperProcess(*start))
            out.unsure << start; // a launcher whose app cannot be found
    }

    // Any other process: sure by its executable alone, or only like the app.
    for (const ProcessEntry* candidate : std::as_const(candidates)) {
        const ProcessEntry& p = *candidate;
        if (judged.contains(p.pid) || !runsProgramOfAny(signatures, p.exe, &p.first) || isHelperProcess(p) ||
            tree.descendsFrom(p, startPids) || tree.isLeftBehind(p))
            continue;
        // An image run from its extracted files, started by the user: it only waits for the app
        // it started, which may be told but is known by no record.
        if (tree.waitsForApp(p)) {
            QList<const ProcessEntry*> started = tree.childrenOf(p.pid);
            started.removeIf(
                [&](const ProcessEntry* c) { return isHelperProcess(*c) || tree.isLeftBehind(*c); });
            if (started.isEmpty())
                out.unsure << &p;
            out.unsure << started;
            continue;
        }
        const bool own = std::any_of(signatures.cbegin(), signatures.cend(), [&](const Signature& s) {
            return s.naming.isEmpty() && !p.exe.isEmpty() && p.exe == s.resolved &&
                   !staysAsParent(s.resolved) && (!s.multiCall || baseName(p.first) == baseName(s.program));
        });
        if (own)
            out.sure << &p;
        else if (matchesApp(signatures, procRoot, p.pid, p.exe, &p.first, argumentsOf(p.commandLine)))
            out.unsure << &p;
    }
    if (startTimes) {
        for (const QList<const ProcessEntry*>* list : {&out.sure, &out.unsure}) {
            for (const ProcessEntry* p : *list)
                startTimes->insert(p->pid, details.stat(p->pid).startTime);
        }
    }
    return out;
}

QList<AppInstance> instancesOf(QList<const ProcessEntry*> processes, const QHash<qint64, quint64>& startTimes)
{
    std::sort(processes.begin(), processes.end(),
              [](const ProcessEntry* a, const ProcessEntry* b) { return a->pid < b->pid; });
    processes.erase(std::unique(processes.begin(), processes.end()), processes.end());
    QList<AppInstance> out;
    for (const ProcessEntry* p : processes)
        out.append({p->pid, p->exe.isEmpty() ? p->first : p->exe, argumentsOf(p->commandLine),
                    startTimes.value(p->pid)});
    return out;
}

// Starts `command` so that each of its processes carries the launch mark: the app, the install
// started, and the started process's id and start time, which stay the same through every
// hand-over by exec. `folder`: where it runs, empty for this process's own.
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
    // The shell reads its own start time; a function has positional parameters of its own, so
    // "$@" stays the command.
    const QString script = QStringLiteral("m() { %1=\"$0:$$:${20}\"; }; read -r s </proc/$$/stat; "
                                          "m ${s##*) }; export %1; exec \"$@\"")
                               .arg(QLatin1String(LinuxDesktopApps::launchMark));
    const bool ok = QProcess::startDetached(
        QStringLiteral("/bin/sh"),
        QStringList{QStringLiteral("-c"), script, bundleId + QLatin1Char(':') + installed, program} +
            command.mid(1),
        folder, pid);
    if (ok) {
        OpenedStarts& s = openedStarts();
        const std::lock_guard lock(s.mutex);
        s.pids.insert(*pid);
    }
    return ok;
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

LinuxDesktopApps::LinuxDesktopApps(QString procRoot, std::optional<QString> cgroupRoot)
    : m_procRoot(std::move(procRoot))
{
    m_cgroupRoot = cgroupRoot                             ? *cgroupRoot
                   : m_procRoot == QLatin1String("/proc") ? QStringLiteral("/sys/fs/cgroup")
                                                          : QString();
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
    QHash<qint64, quint64> startTimes;
    const Identified found = identify(app, *processes, m_procRoot, m_cgroupRoot, &startTimes);
    return {instancesOf(found.sure, startTimes), instancesOf(found.unsure, startTimes)};
}

bool LinuxDesktopApps::isProcessAlive(qint64 pid) const
{
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

bool LinuxDesktopApps::stillRuns(qint64 pid, quint64 startTime) const
{
    QByteArray bytes;
    const QByteArray path = QFile::encodeName(m_procRoot) + '/' + QByteArray::number(pid) + "/stat";
    if (pid <= 0 || !ProcessTable::readAt(AT_FDCWD, path.constData(), bytes))
        return false;
    const ProcessStat s = parseStat(bytes);
    return s.read && s.state != 'Z' && s.state != 'X' && s.startTime == startTime;
}

bool LinuxDesktopApps::terminate(const DesktopAppSpec& app, qint64 pid)
{
    // The pid may have been reused since the listing: only signal the same app, known for sure.
    const ProcessList processes = readProcesses(m_procRoot);
    const Identified found = identify(app, processes, m_procRoot, m_cgroupRoot, nullptr);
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
