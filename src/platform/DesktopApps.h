#pragma once

#include "platform/DesktopCommand.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace vondrel {

// What identifies one outside desktop app on this machine.
struct DesktopAppSpec {
    QString bundleId;            // the app's identity on macOS; a stable key here
    QStringList executablePaths; // absolute paths of the main executable (or a script starting it)
    // "*.desktop" names looked up in the XDG application folders, or absolute paths of entries
    QStringList desktopEntryNames;

    // Exactly the app installedExecutable() named, nothing a new search would find.
    static DesktopAppSpec only(const QString& bundleId, const QString& installed);
    // A desktop entry, executable or not, rather than a program.
    static bool isEntryFile(const QString& path);
};

struct AppInstance {
    qint64 pid = 0;
    QString executable;    // the resolved main executable
    QStringList arguments; // argv without argv[0]
    quint64 startTime = 0; // clock ticks after boot: with the pid, names this very process
};

// The running instances of one app: those known for sure, which may be asked to quit, and
// processes that look like the app but may as well be another program; those are never
// signalled, only named to the user.
struct AppListing {
    QList<AppInstance> sure;
    QList<AppInstance> unsure;
};

// Find, list, quit and open outside desktop apps. The Linux form scans /proc for main
// processes of the current user (Electron helpers, whose arguments hold "--type=", are
// skipped); a test points a DesktopAppSpec at a stand-in executable.
//
// A process is known for sure as the app when it belongs to a start of the app: one of open()'s
// own (each marks its processes with the pid and start time of the process it started), or one
// the desktop made from the app's entry (the systemd user unit named after the entry), each
// while the process it was made for still runs. Within such a start, the app is its first
// process, or, where that only waits for what it started (a shell or sandbox launcher that
// stays as the parent, a self-mounting image run from its extracted files), its child: of a
// shell's several, those running the app's program, and never a logger the shell pipes the app
// into. A unit whose name gives no pid (a random id, an autostart) names no process: in it,
// only what runs the app's program is the app. A process left behind as the mount keeper of a
// self-mounting image is never the app, nor is the image's own process. Outside a start, a
// process is sure only when its executable is the app's own program (a program serving many
// commands by its link name: also started under that name).
// What else runs the app's program with the arguments that name the app (an interpreter's
// script, a name given as argv[0]) only looks like the app: it is listed as unsure.
class DesktopApps {
public:
    virtual ~DesktopApps() = default;

    // Where the app is installed, when it is: its executable, or the desktop entry that starts
    // it when only an entry says where it is.
    virtual std::optional<QString> installedExecutable(const DesktopAppSpec& app) const = 0;
    bool isInstalled(const DesktopAppSpec& app) const { return installedExecutable(app).has_value(); }

    // When nothing is installed because an entry names a program that is not there: the entry
    // and the program as the entry names it.
    struct MissingProgram {
        QString entry;
        QString program;
    };
    virtual std::optional<MissingProgram> missingProgram(const DesktopAppSpec& app) const
    {
        Q_UNUSED(app);
        return std::nullopt;
    }

    // Why a start of the installed app that is not its own (open()'s, or the desktop's from
    // one of its entries) may run without being listed at all: a script or shell whose
    // hand-over is not sure, a sandbox launcher, a self-mounting image. `form` names the
    // program or script.
    struct UnseenStart {
        enum class Why { handOver, sandbox, image };
        Why why = Why::handOver;
        QString form;

        bool operator==(const UnseenStart&) const = default;
    };
    // None when every start of the installed app is seen, or nothing is installed.
    virtual std::optional<UnseenStart> unseenStart(const DesktopAppSpec& app) const
    {
        Q_UNUSED(app);
        return std::nullopt;
    }

    virtual AppListing listing(const DesktopAppSpec& app) const = 0;
    // The instances known for sure.
    QList<AppInstance> runningInstances(const DesktopAppSpec& app) const { return listing(app).sure; }
    virtual bool isProcessAlive(qint64 pid) const = 0; // kill(pid, 0)
    // Whether the process listed with this pid and start time still runs (not a zombie, not a
    // reused pid): what a quit's wait watches instead of listing every process again.
    virtual bool stillRuns(qint64 pid, quint64 startTime) const
    {
        Q_UNUSED(startTime);
        return isProcessAlive(pid);
    }
    // Asks one instance to quit (SIGTERM) after checking the pid still is that app, known for
    // sure.
    virtual bool terminate(const DesktopAppSpec& app, qint64 pid) = 0;
    // Why open() started nothing.
    enum class OpenFailure {
        notInstalled,       // nothing installed, or the entry's program is not found
        unreadableEntry,    // the entry's command or folder cannot be read
        argumentsNotPassed, // the entry's shell command hands the arguments on to nothing
        startFailed,        // the system could not run it
    };
    // Starts a new instance without bringing it to the front, detached from this process: the
    // installed executable, or the whole command of the entry (its field codes dropped) in the
    // entry's folder, then `arguments`. The new process's id; none when it could not be started,
    // and then why in `why`.
    virtual std::optional<qint64> open(const DesktopAppSpec& app, const QStringList& arguments,
                                       OpenFailure* why = nullptr) = 0;
};

// While one is open, listings of running instances share their reading of the processes:
// each app is answered once from the latest reading, and a second ask for the same app reads
// anew. A refresh cycle's desktop-app checks so read /proc once between them, as its session
// counts read one listing. Open while any is; each closes at the latest when destroyed. A reading
// older than `lifetime` (the first opener's) is not handed on, so a caller outside the cycle,
// a switch quitting an app, gets no answer staler than a slow listing would be.
class SharedProcessListing {
public:
    explicit SharedProcessListing(std::chrono::milliseconds lifetime = std::chrono::seconds(2));
    ~SharedProcessListing();
    SharedProcessListing(const SharedProcessListing&) = delete;
    SharedProcessListing& operator=(const SharedProcessListing&) = delete;
    void close();

private:
    bool m_open = true;
};

class LinuxDesktopApps : public DesktopApps {
public:
    // The environment variable each process of open()'s starts carries: "<bundle id>:<install
    // started>:<pid>:<start time>", the pid of the process open() started and its start time
    // (field 22 of its stat), which together name that process alone.
    static inline const char* const launchMark = "VONDREL_DESKTOP_LAUNCH";

    // `procRoot`: where the processes are read (tests give a folder laid out as /proc);
    // `cgroupRoot`: where the desktops' units are read, by default /sys/fs/cgroup for /proc and
    // none for another folder.
    explicit LinuxDesktopApps(QString procRoot = QStringLiteral("/proc"),
                              std::optional<QString> cgroupRoot = std::nullopt);

    std::optional<QString> installedExecutable(const DesktopAppSpec& app) const override;
    std::optional<MissingProgram> missingProgram(const DesktopAppSpec& app) const override;
    std::optional<UnseenStart> unseenStart(const DesktopAppSpec& app) const override;
    AppListing listing(const DesktopAppSpec& app) const override;
    bool isProcessAlive(qint64 pid) const override;
    bool stillRuns(qint64 pid, quint64 startTime) const override;
    bool terminate(const DesktopAppSpec& app, qint64 pid) override;
    std::optional<qint64> open(const DesktopAppSpec& app, const QStringList& arguments,
                               OpenFailure* why = nullptr) override;

    // The command line of any process of this user (argv[0] first), empty when unreadable.
    static QStringList commandLine(qint64 pid);

    // The commands a process must run to be taken for the app (its program, then the words that
    // name the app), how many commands were looked at to find them, and the scripts and shells
    // whose hand-over was not sure, with why: what the user is to be told cannot be followed.
    struct Recognition {
        QList<QStringList> commands;
        int commandsRead = 0;
        QList<std::pair<QString, DesktopCommand::Doubt>> unsure;
    };
    static Recognition recognitionOf(const DesktopAppSpec& app);

private:
    QString m_procRoot;
    QString m_cgroupRoot;
};

} // namespace vondrel
