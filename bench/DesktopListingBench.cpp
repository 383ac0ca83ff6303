// The cost of listing the running desktop app and of a switch's wait for it to quit, over a
// folder laid out as /proc (and one laid out as the cgroup tree) holding the processes of a
// busy desktop; prints one JSON object:
//   desktop-listing-bench [--processes N] [--listings N] [--wait-ms N]
// The app runs with its helpers in a unit of its own, among N processes of the user spread
// over other units. Pids lie above any system's pid_max, so nothing can be signalled. One
// listing: this process's CPU, the first and the median of --listings, and beside it the median
// of as many readings of every process's program and command line alone. The quit's wait: an app
// that does not quit, watched at the app's poll interval for --wait-ms; CPU over wall time.

#include "BenchSupport.h"
#include "FakeProcFolder.h"

#include "claude/SystemClaudeDesktop.h"
#include "platform/DesktopApps.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace vondrel;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kFirstPid = 9000001; // above pid_max (4194304 at most)

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// The process, its cgroup as /proc/PID/cgroup names it, and its unit's list of processes.
void addProcess(test::FakeProcFolder& proc, const QString& cgroups, const test::FakeProcFolder::Process& p,
                const QString& unit)
{
    proc.add(p);
    writeFile(proc.path() + QStringLiteral("/%1/cgroup").arg(p.pid),
              "0::/user.slice/user-1000.slice/user@1000.service/app.slice/" + unit.toUtf8() + '\n');
    test::FakeProcFolder::addToUnit(cgroups, unit, p.pid);
}

// The floor of a listing: every process's program link and command line read once, in the
// plainest loop; what a listing must read of each process whatever it makes of them.
qsizetype readEveryProgramAndCommandLine(const QString& procRoot)
{
    qsizetype bytes = 0;
    const int procFd = ::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = procFd >= 0 ? ::fdopendir(::dup(procFd)) : nullptr;
    char path[64];
    char buffer[4096];
    while (dir) {
        const dirent* e = ::readdir(dir);
        if (!e)
            break;
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "%s/exe", e->d_name);
        const ssize_t link = ::readlinkat(procFd, path, buffer, sizeof buffer);
        bytes += link > 0 ? link : 0;
        std::snprintf(path, sizeof path, "%s/cmdline", e->d_name);
        const int fd = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes += n;
        ::close(fd);
    }
    if (dir)
        ::closedir(dir);
    if (procFd >= 0)
        ::close(procFd);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const int count = bench::intOption(args, QStringLiteral("--processes"), 3000);
    const int listings = bench::intOption(args, QStringLiteral("--listings"), 20);
    const int waitMs = bench::intOption(args, QStringLiteral("--wait-ms"), 5000);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    test::FakeProcFolder proc(dir.filePath(QStringLiteral("proc")));
    const QString cgroups = dir.filePath(QStringLiteral("cgroup"));
    const QString app = dir.filePath(QStringLiteral("opt/Claude/claude"));
    const QString entry = dir.filePath(QStringLiteral("claude-desktop.desktop"));
    writeFile(entry,
              "[Desktop Entry]\nType=Application\nName=Claude\nExec=" + QFile::encodeName(app) + " %U\n");
    const DesktopAppSpec spec{QStringLiteral("com.anthropic.claudefordesktop"), {app}, {entry}};

    // An environment of a desktop session's size.
    QByteArray environment;
    for (int i = 0; i < 40; ++i)
        environment += "VARIABLE_" + QByteArray::number(i) + '=' + QByteArray(40, 'x') + '\0';
    const QStringList programs{"/usr/bin/bash",    "/usr/lib/firefox/firefox",
                               "/usr/bin/python3", "/usr/libexec/tracker",
                               "/usr/bin/node",    "/usr/lib/code/code"};

    // The app in its unit, with helpers; everything else in other units.
    const qint64 main = kFirstPid;
    const QString appUnit = QStringLiteral("app-gnome-claude\\x2ddesktop-%1.scope").arg(main);
    addProcess(proc, cgroups,
               {main, 1, 1000, app, QFile::encodeName(app) + "\0--user-data-dir=/x"_ba, environment, 0, {}},
               appUnit);
    for (int i = 1; i <= 15; ++i) {
        addProcess(
            proc, cgroups,
            {main + i, main, 1001, app, QFile::encodeName(app) + "\0--type=renderer"_ba, environment, 0, {}},
            appUnit);
    }
    for (qint64 pid = main + 16; pid < kFirstPid + count; ++pid) {
        const QString program = programs.at(int(pid % programs.size()));
        // Sixty units, each named after its first process.
        const qint64 first = main + 16 + (pid - main - 16) % 60;
        const QString unit = QStringLiteral("app-gnome-other%1-%2.scope").arg(first - main).arg(first);
        addProcess(proc, cgroups,
                   {pid,
                    1,
                    quint64(2000 + pid % 1000),
                    program,
                    QFile::encodeName(program) + "\0--some-option\0/home/user/some/file"_ba,
                    environment,
                    0,
                    {}},
                   unit);
    }

    LinuxDesktopApps apps(proc.path(), cgroups);
    std::vector<double> listingCpu;
    qsizetype found = 0;
    // The floor is taken in turns with the listings, so both see the same load.
    std::vector<double> floorCpu;
    for (int i = 0; i < listings; ++i) {
        double before = bench::cpuMs(RUSAGE_SELF);
        found = apps.listing(spec).sure.size();
        listingCpu.push_back(bench::cpuMs(RUSAGE_SELF) - before);
        before = bench::cpuMs(RUSAGE_SELF);
        readEveryProgramAndCommandLine(proc.path());
        floorCpu.push_back(bench::cpuMs(RUSAGE_SELF) - before);
    }

    SystemClaudeDesktop desktop(apps, spec);
    const double before = bench::cpuMs(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    const bool quit = QCoro::waitFor(
        desktop.quit({qint32(main), app, QStringLiteral("Claude")}, std::chrono::milliseconds(waitMs)));
    const double waitCpu = bench::cpuMs(RUSAGE_SELF) - before;
    const double waitWall = double(wall.elapsed());

    QJsonObject out;
    out[QStringLiteral("processes")] = count;
    out[QStringLiteral("instances_found")] = qint64(found);
    out[QStringLiteral("listing_first_cpu_ms")] = listingCpu.front();
    out[QStringLiteral("listing_median_cpu_ms")] = bench::median(listingCpu);
    out[QStringLiteral("floor_median_cpu_ms")] = bench::median(floorCpu);
    out[QStringLiteral("listing_over_floor")] =
        bench::median(floorCpu) > 0 ? bench::median(listingCpu) / bench::median(floorCpu) : 0.0;
    out[QStringLiteral("quit_wait_ended")] = quit;
    out[QStringLiteral("quit_wait_wall_ms")] = waitWall;
    out[QStringLiteral("quit_wait_cpu_ms")] = waitCpu;
    out[QStringLiteral("quit_wait_core_percent")] = waitWall > 0 ? 100.0 * waitCpu / waitWall : 0.0;
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Indented).constData());
    return 0;
}
