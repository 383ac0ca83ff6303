#include "platform/DesktopApps.h"
#include "platform/DesktopCommand.h"
#include "platform/Paths.h"
#include "platform/ProcessExists.h"

#include "FakeProcFolder.h"
#include "ProcessListed.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <map>
#include <memory>

using namespace vondrel;
using namespace Qt::Literals::StringLiterals;

namespace {

// A copy of the fake app below `home`'s "apps" folder, so its path is the test's own.
QString installFakeApp(const test::TempHome& home, const QString& name)
{
    const QString path = home.filePath(QStringLiteral("apps/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::copy(QStringLiteral(VONDREL_FAKE_APP), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// The processes whose program is `program`, read from /proc.
QList<qint64> processesOf(const QString& program)
{
    QList<qint64> out;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok && QFile::symLinkTarget(QStringLiteral("/proc/") + name + QStringLiteral("/exe")) == program)
            out << pid;
    }
    return out;
}

// A private copy of the system's shell, to run the test's scripts.
QString installShell(const test::TempHome& home, const QString& relative)
{
    const QString sh = home.filePath(relative);
    QDir().mkpath(QFileInfo(sh).absolutePath());
    QFile::copy(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), sh);
    QFile::setPermissions(sh, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return sh;
}

// PATH as the test sets it, the one before back when the object goes.
class ScopedPath {
public:
    explicit ScopedPath(const QString& path) : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~ScopedPath() { qputenv("PATH", m_saved); }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    QByteArray m_saved;
};

// The app of the unit tests: an entry the desktop names units after, and one of a snap.
DesktopAppSpec unitSpec(test::TempHome& home)
{
    home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Desk\nExec=/usr/bin/python3 app.py\n");
    home.writeFile(QStringLiteral(".local/share/applications/desk_app.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Desk\nExec=/snap/bin/desk.app\n");
    return DesktopAppSpec{QStringLiteral("com.example.desk"),
                          {},
                          {QStringLiteral("desk-app.desktop"), QStringLiteral("desk_app.desktop")}};
}

// A process in the folder laid out as /proc, and in `unit` of the one laid out as the cgroup tree.
void addToUnit(test::FakeProcFolder& proc, const QString& cgroups, const QString& unit,
               const test::FakeProcFolder::Process& process)
{
    proc.add(process);
    test::FakeProcFolder::addToUnit(cgroups, unit, process.pid);
}

// Gives a copy of a program the magic of a self-mounting image, which sits in the padding of
// the program's header: it still runs.
bool makeImage(const QString& program)
{
    QFile f(program);
    return f.open(QIODevice::ReadWrite) && f.seek(8) && f.write(QByteArray("AI\x02", 3)) == 3;
}

QList<qint64> pidsOf(const QList<AppInstance>& instances)
{
    QList<qint64> pids;
    for (const AppInstance& i : instances)
        pids << i.pid;
    return pids;
}

} // namespace

using Doubt = DesktopCommand::Doubt;
Q_DECLARE_METATYPE(Doubt)
Q_DECLARE_METATYPE(DesktopCommand::HandOver::Folder)

class TestDesktopApps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appFoundThroughDesktopEntryIsRecognisedRunning_data()
    {
        QTest::addColumn<QString>("execLine"); // "{app}" is the installed program
        QTest::newRow("quoted, field code") << "Exec=\"{app}\" %U";
        QTest::newRow("plain, option") << "Exec={app} --no-sandbox";
    }
    void appFoundThroughDesktopEntryIsRecognisedRunning()
    {
        QFETCH(QString, execLine);
        test::TempHome home;
        // Installed at a place no spec lists: only the entry tells where.
        const QString app = home.filePath(QStringLiteral("apps/desk-app"));
        QDir().mkpath(QFileInfo(app).absolutePath());
        QVERIFY(QFile::copy(QStringLiteral(VONDREL_FAKE_APP), app));
        QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Desk\n" +
                           execLine.replace(QStringLiteral("{app}"), app).toUtf8() + "\n");
        const DesktopAppSpec spec{
            QStringLiteral("com.example.desk"), {}, {QStringLiteral("desk-app.desktop")}};
        LinuxDesktopApps apps;
        // Opening the app runs the entry's whole command: the entry is what is installed.
        const QString entry = home.filePath(QStringLiteral(".local/share/applications/desk-app.desktop"));
        QCOMPARE(apps.installedExecutable(spec), std::optional<QString>(entry));

        QProcess running;
        running.start(app, {QStringLiteral("--user-data-dir=/x")});
        QVERIFY(running.waitForStarted());
        QVERIFY(test::waitUntilListed(running.processId(), app));
        const QList<AppInstance> instances = apps.runningInstances(spec);
        QCOMPARE(instances.size(), 1);
        QCOMPARE(instances.first().pid, running.processId());
        QCOMPARE(instances.first().arguments, QStringList{QStringLiteral("--user-data-dir=/x")});

        QVERIFY(apps.terminate(spec, running.processId()));
        QVERIFY(running.waitForFinished(5000));
        QCOMPARE(running.exitStatus(), QProcess::CrashExit); // ended by the signal
    }

    // The words of an entry's command: quoting undone, the arguments that stand for files or
    // URLs gone (nothing is opened), the entry's own codes filled in.
    void entryCommandWords_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<std::optional<QStringList>>("words");
        using Words = std::optional<QStringList>;
        QTest::newRow("quoted program, URL list")
            << "\"/opt/My App/app\" --flag %U" << Words(QStringList{"/opt/My App/app", "--flag"});
        QTest::newRow("escapes inside quotes")
            << "/opt/app/app \"say \\\"hi\\\" \\$HOME \\\\\\\\ \\`x\\`\" %f"
            << Words(QStringList{"/opt/app/app", "say \"hi\" $HOME \\ `x`"});
        QTest::newRow("interpreter and script") << "/usr/bin/python3 /opt/app/app.py %u"
                                                << Words(QStringList{"/usr/bin/python3", "/opt/app/app.py"});
        QTest::newRow("a file code inside an argument takes it along")
            << "/opt/app/app --open=%f --keep" << Words(QStringList{"/opt/app/app", "--keep"});
        QTest::newRow("icon, name, entry, percent")
            << "/opt/app/app %i --title=%c %k 100%%"
            << Words(
                   QStringList{"/opt/app/app", "--icon", "desk-icon", "--title=Desk App", "{entry}", "100%"});
        QTest::newRow("deprecated codes")
            << "/opt/app/app %d %D %n %N %v %m" << Words(QStringList{"/opt/app/app"});
        QTest::newRow("unclosed quote") << "\"/opt/app/app --flag" << Words();
        QTest::newRow("nothing but a code") << "%U" << Words();
    }
    void entryCommandWords()
    {
        QFETCH(QString, exec);
        QFETCH(std::optional<QStringList>, words);
        test::TempHome home;
        const QString file =
            home.writeFile(QStringLiteral("desk.desktop"),
                           "[Desktop Entry]\nName=Desk App\nIcon=desk-icon\nExec=" + exec.toUtf8() +
                               "\n[Desktop Action x]\nExec=/other\n");
        const std::optional<DesktopCommand::Entry> entry = DesktopCommand::readEntry(file);
        QVERIFY(entry);
        if (words)
            words->replaceInStrings(QStringLiteral("{entry}"), file);
        QCOMPARE(DesktopCommand::commandWords(*entry, file), words);
    }

    // An entry whose command runs an interpreter, a launcher or a shell. What the app itself
    // started (opened) is the app for sure; of what the user started, only a program of the
    // app's own is: the same interpreter running the app's script only looks like the app, and
    // is never signalled. Programs are private copies of the stand-in.
    void appRunThroughAnInterpreterOrLauncher_data()
    {
        QTest::addColumn<QString>("exec"); // {python}, {script}, {sh}, {real}
        QTest::addColumn<QStringList>("sure");
        QTest::addColumn<QStringList>("unsure");
        QTest::newRow("interpreter and script")
            << "{python} {script} %u" << QStringList{"opened"} << QStringList{"app"};
        QTest::newRow("interpreter with options first")
            << "{python} -u {script} --no-sandbox %U" << QStringList{"opened"} << QStringList{"app"};
        QTest::newRow("env with assignments")
            << "env LANG=C.UTF-8 {python} {script} %U" << QStringList{"opened"} << QStringList{"app"};
        QTest::newRow("env told more: not sure")
            << "env -i {python} {script}" << QStringList{} << QStringList{};
        // Its commands are read as a script's: what they hand over to looks like the app. The
        // stand-in shell runs nothing, so the opened start's app cannot be found.
        QTest::newRow("shell given its commands") << "{sh} -c \"exec {python} {script} \\\"\\$@\\\"\" sh %u"
                                                  << QStringList{} << QStringList{"opened", "app"};
        QTest::newRow("program of its own, options name nothing")
            << "{real} --no-sandbox %U" << QStringList{"opened", "real"} << QStringList{};
    }
    void appRunThroughAnInterpreterOrLauncher()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, sure);
        QFETCH(QStringList, unsure);
        test::TempHome home;
        const QString python = installFakeApp(home, QStringLiteral("python3"));
        const QString real = installFakeApp(home, QStringLiteral("real"));
        const QString sh = installFakeApp(home, QStringLiteral("sh"));
        const QString script = home.writeFile(QStringLiteral("opt/app/app.py"), "# the app\n");
        const QString tool = home.writeFile(QStringLiteral("work/tool.py"), "# the user's own\n");
        exec.replace(QStringLiteral("{python}"), python)
            .replace(QStringLiteral("{script}"), script)
            .replace(QStringLiteral("{sh}"), sh)
            .replace(QStringLiteral("{real}"), real);
        home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Desk\nExec=" + exec.toUtf8() + "\n");
        const DesktopAppSpec spec{
            QStringLiteral("com.example.desk"), {}, {QStringLiteral("desk-app.desktop")}};
        LinuxDesktopApps apps;

        // The app as the user started it, the user's other programs run by the same
        // interpreter, the app's own program started alone, and the app opened as it opens it.
        const QList<std::pair<QString, QStringList>> commands{
            {QStringLiteral("app"), {python, script, QStringLiteral("--user-data-dir=/x")}},
            {QStringLiteral("tool"), {python, tool, QStringLiteral("--user-data-dir=/x")}},
            {QStringLiteral("bare"), {python}},
            {QStringLiteral("real"), {real, QStringLiteral("--user-data-dir=/x")}},
        };
        std::map<QString, std::unique_ptr<QProcess>> processes;
        std::map<QString, qint64> pids;
        for (const auto& [name, command] : commands) {
            auto p = std::make_unique<QProcess>();
            p->start(command.first(), command.mid(1));
            QVERIFY(p->waitForStarted());
            QVERIFY(test::waitUntilListed(p->processId(), command.first()));
            pids[name] = p->processId();
            processes[name] = std::move(p);
        }
        // An entry whose command says nothing sure is not taken for an installed app.
        const std::optional<qint64> opened = apps.open(spec, {QStringLiteral("--user-data-dir=/y")});
        QCOMPARE(opened.has_value(), sure.contains("opened") || unsure.contains("opened"));
        const auto cleanup = qScopeGuard([&] {
            for (auto& [name, p] : processes) {
                p->kill();
                p->waitForFinished(5000);
            }
            if (opened)
                ::kill(pid_t(*opened), SIGKILL);
        });
        if (opened) {
            pids[QStringLiteral("opened")] = *opened;
            // Once the start has handed over to what it runs.
            QVERIFY(QTest::qWaitFor([&] {
                // `env` may be run by its bare name, and a process mid-exec reads empty.
                const QString first = LinuxDesktopApps::commandLine(*opened).value(0);
                return !first.isEmpty() && first != QLatin1String("/bin/sh") &&
                       QFileInfo(first).fileName() != QLatin1String("env");
            }));
        }

        const auto pidsOf = [&](const QStringList& names) {
            QList<qint64> out;
            for (const QString& name : names)
                out << pids[name];
            std::sort(out.begin(), out.end());
            return out;
        };
        const auto seen = [](const QList<AppInstance>& instances) {
            QList<qint64> out;
            for (const AppInstance& i : instances)
                out << i.pid;
            return out;
        };
        const AppListing listing = apps.listing(spec);
        QCOMPARE(seen(listing.sure), pidsOf(sure));
        QCOMPARE(seen(listing.unsure), pidsOf(unsure));

        // Not known for sure: never signalled. Known: asked to quit.
        for (const auto& [name, pid] : pids) {
            if (!sure.contains(name))
                QVERIFY2(!apps.terminate(spec, pid), qPrintable(name));
        }
        for (const QString& name : sure)
            QVERIFY2(apps.terminate(spec, pids[name]), qPrintable(name));
        for (auto& [name, p] : processes) {
            if (sure.contains(name))
                QVERIFY(p->waitForFinished(5000));
        }
        for (auto& [name, p] : processes)
            QCOMPARE(p->state() == QProcess::Running, !sure.contains(name));
    }

    // A script installed where the app is (`#!/bin/sh` ... `exec /opt/.../real "$@"`): the app
    // started through it by the user is known by the program it hands itself over to; a
    // hand-over that names its program through a variable, or does more than hand over, says
    // nothing sure. Opened by the app, it is the app's own start, known whatever it does.
    void appStartedThroughAWrapperScript_data()
    {
        QTest::addColumn<QString>("handOver"); // {real}: the app's program
        QTest::addColumn<bool>("listed");
        QTest::newRow("exec with the arguments") << "exec \"{real}\" --no-sandbox \"$@\"" << true;
        QTest::newRow("exec through env, continued line")
            << "exec env ELECTRON_OZONE=1 \\\n    '{real}' \"$@\" # the app" << true;
        QTest::newRow("through a variable the script sets") << "exec \"$HERE/real\" \"$@\"" << true;
        QTest::newRow("packaged: runtime and archive in variables")
            << "RUNTIME=\"{real}\"\nARCHIVE=/opt/desk/app.asar\nexport ELECTRON_IS_DEV=0\n"
               "exec \"$RUNTIME\" \"$ARCHIVE\" \"$@\""
            << false; // the runtime with the archive: another app may run the same way
        QTest::newRow("runtime named without a path, found on PATH") << "exec real \"$@\"" << true;
        QTest::newRow("an error branch first, then the hand-over")
            << "if [ ! -x \"{real}\" ]; then\n    exec /nowhere/dialog --error\nfi\nexec \"{real}\" \"$@\""
            << true;
        QTest::newRow("through a value the script does not set plainly")
            << "exec \"${HERE:-/nowhere}/real\" \"$@\"" << false;
        QTest::newRow("with a redirection") << "exec \"{real}\" \"$@\" 2>/dev/null" << false;
        QTest::newRow("no hand-over") << "\"{real}\" \"$@\"" << false;
    }
    void appStartedThroughAWrapperScript()
    {
        QFETCH(QString, handOver);
        QFETCH(bool, listed);
        test::TempHome home;
        const QString real = installFakeApp(home, QStringLiteral("opt/desk/real"));
        // The shell running the script is a private copy of the system's.
        const QString sh = home.filePath(QStringLiteral("apps/bin/sh"));
        QDir().mkpath(QFileInfo(sh).absolutePath());
        QVERIFY(QFile::copy(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), sh));
        QFile::setPermissions(sh, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        handOver.replace(QStringLiteral("{real}"), real);
        const ScopedPath path(QFileInfo(real).absolutePath() + QStringLiteral(":/usr/bin:/bin"));
        const QString wrapper = home.writeFile(QStringLiteral("apps/bin/desk-app"),
                                               "#!" + QFile::encodeName(sh) + "\n# starts the app\nHERE=" +
                                                   QFile::encodeName(QFileInfo(real).absolutePath()) +
                                                   "\nexport HERE\n" + handOver.toUtf8() + "\n",
                                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const DesktopAppSpec spec{QStringLiteral("com.example.desk"), {wrapper}, {}};
        LinuxDesktopApps apps;
        QCOMPARE(apps.installedExecutable(spec), std::optional<QString>(wrapper));

        // Started the way the user starts it, and the way opening the app does.
        QProcess byUser;
        byUser.start(wrapper, {QStringLiteral("--user-data-dir=/x")});
        QVERIFY(byUser.waitForStarted());
        const std::optional<qint64> opened = apps.open(spec, {QStringLiteral("--user-data-dir=/y")});
        QVERIFY(opened);
        const auto cleanup = qScopeGuard([&] {
            byUser.kill();
            byUser.waitForFinished(5000);
            ::kill(pid_t(*opened), SIGKILL);
            for (const AppInstance& i : apps.runningInstances(DesktopAppSpec{QString(), {real}, {}}))
                ::kill(pid_t(i.pid), SIGKILL);
        });
        // Once the shell has handed over (or, without a hand-over, runs the program as its child).
        const DesktopAppSpec program{QString(), {real}, {}};
        QTRY_COMPARE(apps.runningInstances(program).size(), 2);
        // What the app opened is its own start, known for sure whatever the script does.
        qint64 openedApp = 0;
        for (const AppInstance& i : apps.runningInstances(program)) {
            if (i.pid == *opened || parentOf(i.pid) == *opened)
                openedApp = i.pid;
        }
        QVERIFY(openedApp != 0);

        QList<qint64> seen;
        for (const AppInstance& i : apps.runningInstances(spec))
            seen << i.pid;
        QList<qint64> expected{openedApp};
        if (listed)
            expected << byUser.processId();
        std::sort(expected.begin(), expected.end());
        QCOMPARE(seen, expected);
        QCOMPARE(apps.runningInstances(spec).first().executable, real);
        QCOMPARE(apps.terminate(spec, byUser.processId()), listed);
        if (listed)
            QVERIFY(byUser.waitForFinished(5000));
        QVERIFY(apps.terminate(spec, openedApp));
        QTRY_VERIFY(!processExists(openedApp));
    }

    // A main process is known for sure by its program; argv[0] naming the app only makes it look
    // like the app. Its arguments come back as given, empty ones included; a helper (an
    // argument "--type=...") is no instance.
    // What a wrapper hands itself over to: the first `exec` its normal path reaches, the
    // variables it set plainly filled in. Whatever is less sure says why.
    void wrapperHandOver_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("words"); // empty: none
        QTest::addColumn<Doubt>("doubt");
        const QStringList real{"/opt/desk/real", DesktopCommand::passedArguments};
        QTest::newRow("plain") << "#!/bin/sh\nexec /opt/desk/real \"$@\"\n" << real << Doubt::none;
        QTest::newRow("packaged, variables")
            << "#!/bin/bash\nset "
               "-e\nELECTRON=/usr/lib/electron/electron\nAPP_ASAR=\"/usr/lib/desk/app.asar\"\n"
               "export ELECTRON_IS_DEV=0 NAME='the app'\nFLAGS=\nexec \"$ELECTRON\" ${APP_ASAR} $FLAGS "
               "\"$@\"\n"
            << QStringList{"/usr/lib/electron/electron", "/usr/lib/desk/app.asar",
                           DesktopCommand::passedArguments}
            << Doubt::none;
        QTest::newRow("a variable from another, home and tilde")
            << "D=$HOME/desk\nexec \"$D/real\" ~/x --a=\"${D}\""
            << QStringList{"{home}/desk/real", "{home}/x", "--a={home}/desk"} << Doubt::none;
        QTest::newRow("runtime without a path")
            << "exec electron /usr/lib/desk/app.asar \"$@\""
            << QStringList{"electron", "/usr/lib/desk/app.asar", DesktopCommand::passedArguments}
            << Doubt::none;
        QTest::newRow("error branch, then the normal path")
            << "if [ ! -x /opt/desk/real ]; then\n  exec zenity --error --text=\"missing\"\nfi\nexec "
               "/opt/desk/real \"$@\""
            << real << Doubt::none;
        QTest::newRow("|| exec, then the normal path")
            << "test -x /opt/desk/real ||\n    exec zenity --error\nexec /opt/desk/real \"$@\"" << real
            << Doubt::none;
        QTest::newRow("here-document, then the normal path")
            << "cat >&2 <<'EOF'\nexec zenity --error\nEOF\ncat <<-END\n\texec zenity\n\tEND\nexec "
               "/opt/desk/real \"$@\""
            << real << Doubt::none;
        QTest::newRow("function never called, then the normal path")
            << "fail() {\n  exec zenity --error \"$1\"\n}\nfunction other { exec zenity; }\nexec "
               "/opt/desk/real \"$@\""
            << real << Doubt::none;
        QTest::newRow("the script's own redirections first")
            << "exec 2>>/tmp/desk.log\nexec /opt/desk/real \"$@\" # run it" << real << Doubt::none;
        QTest::newRow("case and loop, then the normal path")
            << "for a in \"$@\"; do\n case $a in\n  (-h) exec zenity;;\n  *) : ;;\n esac\ndone\n"
               "while false; do exec zenity; done\n( exec zenity )\n{ exec zenity; }\nexec /opt/desk/real "
               "\"$@\""
            << real << Doubt::none;

        QTest::newRow("only in a branch") << "if [ -x /opt/desk/real ]; then exec /opt/desk/real \"$@\"; fi"
                                          << QStringList{} << Doubt::conditional;
        QTest::newRow("only after ||")
            << "true || exec /opt/desk/real \"$@\"" << QStringList{} << Doubt::conditional;
        QTest::newRow("only in a here-document") << "cat <<EOF\nexec /opt/desk/real \"$@\"\nEOF\n"
                                                 << QStringList{} << Doubt::noHandOver;
        QTest::newRow("only in a function never called") << "run() { exec /opt/desk/real \"$@\"; }\n"
                                                         << QStringList{} << Doubt::noHandOver;
        QTest::newRow("a function called first")
            << "setup() { ELECTRON=/x; }\nELECTRON=/usr/bin/electron\nsetup\nexec \"$ELECTRON\" \"$@\""
            << QStringList{} << Doubt::readsOtherCode;
        QTest::newRow("another file read first")
            << ". /etc/desk.conf\nexec /opt/desk/real \"$@\"" << QStringList{} << Doubt::readsOtherCode;
        QTest::newRow("exit first") << "exit 1\nexec /opt/desk/real \"$@\"" << QStringList{}
                                    << Doubt::noHandOver;
        QTest::newRow("variable from a command")
            << "E=$(command -v electron)\nexec \"$E\" \"$@\"" << QStringList{} << Doubt::unknownValue;
        QTest::newRow("variable set in a branch")
            << "E=/usr/bin/electron\n[ -x /opt/e ] && E=/opt/e\nexec \"$E\" \"$@\"" << QStringList{}
            << Doubt::unknownValue;
        QTest::newRow("variable of the environment")
            << "exec \"$APPDIR/real\" \"$@\"" << QStringList{} << Doubt::unknownValue;
        QTest::newRow("a substitution")
            << "exec \"$(dirname \"$0\")/real\" \"$@\"" << QStringList{} << Doubt::substitution;
        QTest::newRow("arguments replaced")
            << "set -- --x\nexec /opt/desk/real \"$@\"" << QStringList{} << Doubt::unknownValue;
        QTest::newRow("split value") << "F=\"--a --b\"\nexec /opt/desk/real $F" << QStringList{}
                                     << Doubt::notPlain;
        QTest::newRow("option of exec") << "exec -a desk /opt/desk/real" << QStringList{} << Doubt::notPlain;
        QTest::newRow("redirected") << "exec /opt/desk/real \"$@\" 2>/dev/null" << QStringList{}
                                    << Doubt::notPlain;
        QTest::newRow("pattern") << "exec /opt/desk/rea? \"$@\"" << QStringList{} << Doubt::notPlain;
        QTest::newRow("arguments not last")
            << "exec /opt/desk/real \"$@\" --x" << QStringList{} << Doubt::notPlain;
        QTest::newRow("unclosed quote") << "exec \"/opt/desk/real" << QStringList{} << Doubt::unbalanced;
        QTest::newRow("unended here-document") << "cat <<EOF\nexec x\n" << QStringList{} << Doubt::unbalanced;
        QTest::newRow("unclosed branch") << "if true; then\nexec /opt/desk/real\n"
                                         << QStringList{} << Doubt::unbalanced;
        QTest::newRow("nothing") << "#!/bin/sh\n\"/opt/desk/real\" \"$@\"\n"
                                 << QStringList{} << Doubt::noHandOver;
    }
    void wrapperHandOver()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, words);
        QFETCH(Doubt, doubt);
        test::TempHome home;
        words.replaceInStrings(QStringLiteral("{home}"), home.path());
        const DesktopCommand::HandOver found = DesktopCommand::handOver(script.toUtf8());
        QCOMPARE(found.words, words.isEmpty() ? std::nullopt : std::optional(words));
        QCOMPARE(found.doubt, doubt);
    }

    // A wrapper that hands over to itself on every line: the search stays within its depth.
    void selfHandingWrapperStaysBounded()
    {
        test::TempHome home;
        const QString sh = installShell(home, QStringLiteral("bin/sh"));
        const QString wrapper = home.filePath(QStringLiteral("bin/desk-app"));
        QByteArray script = "#!" + QFile::encodeName(sh) + "\n";
        for (int i = 0; i < 40; ++i)
            script +=
                "exec \"" + QFile::encodeName(wrapper) + "\" --line" + QByteArray::number(i) + " \"$@\"\n";
        home.writeFile(QStringLiteral("bin/desk-app"), script,
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Desk\nExec=" + QFile::encodeName(sh) + " " +
                           QFile::encodeName(wrapper) + " %U\n");
        const DesktopAppSpec spec{
            QStringLiteral("com.example.desk"), {wrapper}, {QStringLiteral("desk-app.desktop")}};

        const LinuxDesktopApps::Recognition recognition = LinuxDesktopApps::recognitionOf(spec);
        QVERIFY(recognition.commands.isEmpty()); // it never reaches a program
        // Each start (the program, the entry) follows one hand-over per level.
        QVERIFY2(recognition.commandsRead <= 12, qPrintable(QString::number(recognition.commandsRead)));
    }

    // What cannot be followed is named with its reason, for the user to be told.
    void unsureHandOversAreNamed_data()
    {
        QTest::addColumn<QString>("script");    // the wrapper's body, or the options and commands of `sh`
        QTest::addColumn<bool>("shellInEntry"); // an entry running `sh OPTIONS "SCRIPT" sh %U`
        QTest::addColumn<QList<QStringList>>("commands"); // {real}
        QTest::addColumn<Doubt>("doubt");                 // none: nothing unsure
        QTest::newRow("plain wrapper")
            << "exec \"{real}\" \"$@\"" << false << QList<QStringList>{{"{real}"}} << Doubt::none;
        QTest::newRow("hand-over in a branch") << "if [ -x \"{real}\" ]; then exec \"{real}\" \"$@\"; fi"
                                               << false << QList<QStringList>{} << Doubt::conditional;
        QTest::newRow("a relative program after a cd to a folder not known")
            << "cd \"$DESK_HOME\"\nexec ./real \"$@\"" << false << QList<QStringList>{}
            << Doubt::unknownFolder;
        QTest::newRow("a relative argument after a cd to a folder not known")
            << "cd \"$DESK_HOME\"\nexec \"{real}\" app.js" << false << QList<QStringList>{}
            << Doubt::unknownFolder;
        QTest::newRow("sh -c entry, read as a script")
            << "-c \"exec {real} \\\"\\$@\\\"\"" << true << QList<QStringList>{{"{real}"}} << Doubt::none;
        QTest::newRow("sh -c entry, hand-over in a branch")
            << "-c \"if true; then exec {real}; fi\"" << true << QList<QStringList>{} << Doubt::conditional;
        QTest::newRow("sh with other options")
            << "-lc \"exec {real}\"" << true << QList<QStringList>{} << Doubt::toldWhatToRun;
    }
    void unsureHandOversAreNamed()
    {
        QFETCH(QString, script);
        QFETCH(bool, shellInEntry);
        QFETCH(QList<QStringList>, commands);
        QFETCH(Doubt, doubt);
        test::TempHome home;
        const QString real = installFakeApp(home, QStringLiteral("opt/desk/real"));
        const QString sh = installShell(home, QStringLiteral("apps/bin/sh"));
        for (QStringList& c : commands)
            c.replaceInStrings(QStringLiteral("{real}"), real);
        DesktopAppSpec spec{QStringLiteral("com.example.desk"), {}, {}};
        QString unsure = sh;
        if (shellInEntry) {
            home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                           "[Desktop Entry]\nName=Desk\nExec=" + QFile::encodeName(sh) + " " +
                               script.replace(QStringLiteral("{real}"), real).toUtf8() + " sh %U\n");
            spec.desktopEntryNames = {QStringLiteral("desk-app.desktop")};
        } else {
            unsure = home.writeFile(QStringLiteral("apps/bin/desk-app"),
                                    "#!" + QFile::encodeName(sh) + "\n" +
                                        script.replace(QStringLiteral("{real}"), real).toUtf8() + "\n",
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            spec.executablePaths = {unsure};
        }
        const LinuxDesktopApps::Recognition recognition = LinuxDesktopApps::recognitionOf(spec);
        QCOMPARE(recognition.commands, commands);
        using Unsure = QList<std::pair<QString, Doubt>>;
        const Unsure expected = doubt == Doubt::none ? Unsure() : Unsure{{unsure, doubt}};
        QCOMPARE(recognition.unsure, expected);
        // What is not followed is what the user is told a start of the app may run unseen for.
        using Unseen = std::optional<DesktopApps::UnseenStart>;
        const Unseen unseen =
            doubt == Doubt::none
                ? Unseen()
                : Unseen(DesktopApps::UnseenStart{DesktopApps::UnseenStart::Why::handOver, unsure});
        QCOMPARE(LinuxDesktopApps().unseenStart(spec), unseen);
    }

    // Where a script goes with `cd` before it hands over: its own folder, named the ways
    // scripts name it, is sure; anything else is not.
    void handOverFolder_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<DesktopCommand::HandOver::Folder>("folder");
        using Folder = DesktopCommand::HandOver::Folder;
        QTest::newRow("no cd") << "exec ./real \"$@\"" << Folder::unchanged;
        QTest::newRow("its own folder") << "cd \"$(dirname \"$0\")\"\nexec ./real \"$@\"" << Folder::script;
        QTest::newRow("its own folder, backquotes") << "cd `dirname \"$0\"`; exec ./real" << Folder::script;
        QTest::newRow("its own folder, by parameter")
            << "set -e\ncd \"${0%/*}\"\nexec ./real \"$@\"" << Folder::script;
        QTest::newRow("the folder of the file it links to")
            << "cd \"$(dirname \"$(readlink -f \"$0\")\")\"\nexec ./real \"$@\"" << Folder::resolvedScript;
        QTest::newRow("a variable") << "cd \"$DESK_HOME\"\nexec ./real" << Folder::unknown;
        QTest::newRow("a second cd") << "cd \"$(dirname \"$0\")\"\ncd lib\nexec ./real" << Folder::unknown;
        QTest::newRow("in a branch") << "if true; then cd /opt; fi\nexec ./real" << Folder::unknown;
        QTest::newRow("in a list") << "cd \"$(dirname \"$0\")\" || exit 1\nexec ./real" << Folder::unknown;
        QTest::newRow("pushd") << "pushd /opt\nexec ./real" << Folder::unknown;
    }
    void handOverFolder()
    {
        QFETCH(QString, script);
        QFETCH(DesktopCommand::HandOver::Folder, folder);
        const DesktopCommand::HandOver found = DesktopCommand::handOver(script.toUtf8());
        QCOMPARE(found.doubt, Doubt::none);
        QVERIFY(found.words && found.words->first() == QStringLiteral("./real"));
        QCOMPARE(found.folder, folder);
    }

    // The start script of a tarball: it goes to its own folder and hands over to the program
    // beside it. Started by the user, the app is followed; through a folder that is not known,
    // nothing names it, and that is told.
    void startScriptThatChangesFolder_data()
    {
        QTest::addColumn<QString>("cd");
        QTest::addColumn<bool>("throughLink"); // installed and started through a link to it
        QTest::addColumn<bool>("followed");
        QTest::newRow("its own folder") << "cd \"$(dirname \"$0\")\"" << false << true;
        QTest::newRow("through a link, the folder of its file")
            << "cd \"$(dirname \"$(readlink -f \"$0\")\")\"" << true << true;
        QTest::newRow("a folder not known") << "cd \"$DESK_HOME\"" << false << false;
    }
    void startScriptThatChangesFolder()
    {
        QFETCH(QString, cd);
        QFETCH(bool, throughLink);
        QFETCH(bool, followed);
        test::TempHome home;
        const QString real = installFakeApp(home, QStringLiteral("opt/desk/desk"));
        const QString sh = installShell(home, QStringLiteral("apps/bin/sh"));
        const QString script =
            home.writeFile(QStringLiteral("apps/opt/desk/start.sh"),
                           "#!" + QFile::encodeName(sh) + "\n" + cd.toUtf8() + "\nexec ./desk \"$@\"\n",
                           QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A link in another folder, as a tarball's script is often installed.
        const QString link = home.filePath(QStringLiteral("bin/desk"));
        QDir().mkpath(QFileInfo(link).absolutePath());
        QVERIFY(QFile::link(script, link));
        const QString installed = throughLink ? link : script;
        const DesktopAppSpec spec{QStringLiteral("com.example.desk"), {installed}, {}};
        const ScopedPath path(QStringLiteral("/usr/bin:/bin"));
        LinuxDesktopApps apps;

        QProcess byUser;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESK_HOME"), QFileInfo(real).absolutePath());
        byUser.setProcessEnvironment(env);
        byUser.start(installed, {QStringLiteral("--user-data-dir=/x")});
        QVERIFY(byUser.waitForStarted());
        const auto cleanup = qScopeGuard([&] {
            byUser.kill();
            byUser.waitForFinished(5000);
        });
        // Once the script has handed over: argv[0] is then the relative word.
        const QString exe = QStringLiteral("/proc/%1/exe").arg(byUser.processId());
        QTRY_COMPARE(QFileInfo(exe).symLinkTarget(), real);

        const AppListing listing = apps.listing(spec);
        QCOMPARE(pidsOf(listing.sure), followed ? QList<qint64>{byUser.processId()} : QList<qint64>{});
        QVERIFY(listing.unsure.isEmpty());
        using Unseen = std::optional<DesktopApps::UnseenStart>;
        QCOMPARE(apps.unseenStart(spec),
                 followed
                     ? Unseen()
                     : Unseen(DesktopApps::UnseenStart{DesktopApps::UnseenStart::Why::handOver, installed}));
        QCOMPARE(apps.terminate(spec, byUser.processId()), followed);
        if (followed)
            QVERIFY(byUser.waitForFinished(5000));
        else
            QCOMPARE(byUser.state(), QProcess::Running);
    }

    // An entry whose command names the app by a relative path, run from the entry's Path: only
    // that command run from there looks like the app; the same command run from another folder
    // is the user's own. Opening the app runs it from there, as its own start. The program is
    // found on PATH.
    void relativeWordsNameTheAppFromTheEntrysFolder_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("arguments"); // as a process of the app shows them
        QTest::newRow("interpreter and script") << "python3 app.py %U" << QStringList{"app.py"};
        QTest::newRow("runtime and its folder")
            << "desk-runtime . --no-sandbox" << QStringList{".", "--no-sandbox"};
        QTest::newRow("relative program, then its script")
            << "./runtime/desk-runtime app.py" << QStringList{"app.py"};
    }
    void relativeWordsNameTheAppFromTheEntrysFolder()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, arguments);
        test::TempHome home;
        const QString python = installFakeApp(home, QStringLiteral("bin/python3"));
        const QString runtime = installFakeApp(home, QStringLiteral("bin/desk-runtime"));
        const QString folder = home.filePath(QStringLiteral("apps/opt/desk"));
        const QString own = installFakeApp(home, QStringLiteral("opt/desk/runtime/desk-runtime"));
        home.writeFile(QStringLiteral("apps/opt/desk/app.py"), "# the app\n");
        const QString elsewhere = home.filePath(QStringLiteral("work"));
        home.writeFile(QStringLiteral("work/app.py"), "# the user's own\n");
        const ScopedPath path(home.filePath(QStringLiteral("apps/bin")));
        home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Desk\nPath=" + QFile::encodeName(folder) +
                           "\nExec=" + exec.toUtf8() + "\n");
        const DesktopAppSpec spec{
            QStringLiteral("com.example.desk"), {}, {QStringLiteral("desk-app.desktop")}};
        const QString program = exec.startsWith(QStringLiteral("python3")) ? python
                                : exec.startsWith(QStringLiteral("./"))    ? own
                                                                           : runtime;
        LinuxDesktopApps apps;
        QVERIFY(apps.installedExecutable(spec));

        std::map<QString, std::unique_ptr<QProcess>> processes;
        for (const QString& where : {folder, elsewhere}) {
            auto p = std::make_unique<QProcess>();
            p->setWorkingDirectory(where);
            p->start(program, arguments);
            QVERIFY(p->waitForStarted());
            QVERIFY(test::waitUntilListed(p->processId(), program));
            processes[where] = std::move(p);
        }
        // The stand-in ends at once without a readable first argument, as an interpreter does:
        // started from anywhere else it would be gone.
        qputenv("VONDREL_FAKE_APP_NEEDS_SCRIPT", "1");
        const std::optional<qint64> opened = apps.open(spec, {QStringLiteral("--user-data-dir=/y")});
        qunsetenv("VONDREL_FAKE_APP_NEEDS_SCRIPT");
        const auto cleanup = qScopeGuard([&] {
            for (auto& [where, p] : processes) {
                p->kill();
                p->waitForFinished(5000);
            }
            if (opened)
                ::kill(pid_t(*opened), SIGKILL);
        });
        QVERIFY(opened);
        QVERIFY(test::waitUntilListed(*opened, program));

        // Started by the user from the entry's folder, it only looks like the app; from elsewhere
        // it is not even that.
        const AppListing listing = apps.listing(spec);
        QCOMPARE(pidsOf(listing.sure), QList<qint64>{*opened});
        QCOMPARE(pidsOf(listing.unsure), QList<qint64>{processes[folder]->processId()});
        QVERIFY(!apps.terminate(spec, processes[elsewhere]->processId()));
        QVERIFY(!apps.terminate(spec, processes[folder]->processId()));
        QVERIFY(apps.terminate(spec, *opened));
        QTRY_VERIFY(!processExists(*opened));
        QCOMPARE(processes[folder]->state(), QProcess::Running);
        QCOMPARE(processes[elsewhere]->state(), QProcess::Running);
    }

    // A program named without a path that PATH does not hold: nothing is installed.
    void bareProgramNotOnPathIsNotInstalled()
    {
        test::TempHome home;
        installFakeApp(home, QStringLiteral("bin/desk-runtime"));
        home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Desk\nExec=desk-runtime %U\n");
        const DesktopAppSpec spec{
            QStringLiteral("com.example.desk"), {}, {QStringLiteral("desk-app.desktop")}};
        LinuxDesktopApps apps;
        {
            const ScopedPath path(home.filePath(QStringLiteral("elsewhere")));
            QCOMPARE(apps.installedExecutable(spec), std::nullopt);
            DesktopApps::OpenFailure why = DesktopApps::OpenFailure::startFailed;
            QVERIFY(!apps.open(spec, {}, &why));
            QCOMPARE(why, DesktopApps::OpenFailure::notInstalled);
        }
        const ScopedPath path(home.filePath(QStringLiteral("apps/bin")));
        QVERIFY(apps.installedExecutable(spec));
    }

    // A wrapper's other programs (an error dialog in a branch, after ||, in a here-document or
    // a function never called) are not the app: never listed, never signalled.
    void aWrappersOtherProgramsAreNotTheApp_data()
    {
        QTest::addColumn<QString>("before"); // {dialog}: the other program
        QTest::newRow("error branch") << "if [ ! -x \"{real}\" ]; then\n    exec \"{dialog}\" --error\nfi";
        QTest::newRow("after ||") << "test -x \"{real}\" ||\n    exec \"{dialog}\" --error";
        QTest::newRow("here-document") << "cat >/dev/null <<EOF\nexec \"{dialog}\" --error\nEOF";
        QTest::newRow("function never called") << "fail() {\n    exec \"{dialog}\" --error\n}";
    }
    void aWrappersOtherProgramsAreNotTheApp()
    {
        QFETCH(QString, before);
        test::TempHome home;
        const QString real = installFakeApp(home, QStringLiteral("opt/desk/real"));
        const QString dialog = installFakeApp(home, QStringLiteral("apps/dialog"));
        const QString sh = installShell(home, QStringLiteral("apps/bin/sh"));
        before.replace(QStringLiteral("{real}"), real).replace(QStringLiteral("{dialog}"), dialog);
        const QString wrapper = home.writeFile(QStringLiteral("apps/bin/desk-app"),
                                               "#!" + QFile::encodeName(sh) + "\n" + before.toUtf8() +
                                                   "\nexec \"" + QFile::encodeName(real) + "\" \"$@\"\n",
                                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const DesktopAppSpec spec{QStringLiteral("com.example.desk"), {wrapper}, {}};

        QProcess app;
        app.start(wrapper, {QStringLiteral("--user-data-dir=/x")});
        QProcess other;
        other.start(dialog, {QStringLiteral("--error")});
        QVERIFY(app.waitForStarted() && other.waitForStarted());
        const auto cleanup = qScopeGuard([&] {
            for (QProcess* p : {&app, &other}) {
                p->kill();
                p->waitForFinished(5000);
            }
        });
        QVERIFY(test::waitUntilListed(app.processId(), real));
        QVERIFY(test::waitUntilListed(other.processId(), dialog));

        LinuxDesktopApps apps;
        QCOMPARE(pidsOf(apps.runningInstances(spec)), QList<qint64>{app.processId()});
        QVERIFY(!apps.terminate(spec, other.processId()));
        QCOMPARE(other.state(), QProcess::Running);
    }

    // An entry that runs `sh -c`: the arguments added at a start reach the script's "$@" (the
    // word after the script is its $0), or nothing is started.
    void shellCommandEntryGetsTheArguments_data()
    {
        QTest::addColumn<QString>("exec"); // {sh}, {app}
        QTest::addColumn<bool>("started");
        QTest::newRow("no $0 named") << "{sh} -c \"exec {app} \\\"\\$@\\\"\"" << true;
        QTest::newRow("$0 named, file code") << "{sh} -ec \"exec {app} --x \\\"\\$@\\\"\" desk %U" << true;
        QTest::newRow("script passes nothing on") << "{sh} -c \"exec {app}\"" << false;
    }
    void shellCommandEntryGetsTheArguments()
    {
        QFETCH(QString, exec);
        QFETCH(bool, started);
        test::TempHome home;
        const QString app = installFakeApp(home, QStringLiteral("opt/desk/desk"));
        const QString sh = installShell(home, QStringLiteral("apps/bin/sh"));
        exec.replace(QStringLiteral("{sh}"), sh).replace(QStringLiteral("{app}"), app);
        const QString entry =
            home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                           "[Desktop Entry]\nType=Application\nName=Desk\nExec=" + exec.toUtf8() + "\n");
        const QString marks = home.filePath(QStringLiteral("marks"));
        qputenv("VONDREL_FAKE_APP_MARK", QFile::encodeName(marks));
        const auto unmark = qScopeGuard([] { qunsetenv("VONDREL_FAKE_APP_MARK"); });
        LinuxDesktopApps apps;
        const DesktopAppSpec spec = DesktopAppSpec::only(QStringLiteral("com.example.desk"), entry);

        DesktopApps::OpenFailure why = DesktopApps::OpenFailure::startFailed;
        const std::optional<qint64> opened = apps.open(spec, {QStringLiteral("--user-data-dir=/y")}, &why);
        const auto cleanup = qScopeGuard([&] {
            if (opened)
                ::kill(pid_t(*opened), SIGKILL);
        });
        QCOMPARE(opened.has_value(), started);
        if (!started) {
            QCOMPARE(why, DesktopApps::OpenFailure::argumentsNotPassed);
            return;
        }
        QVERIFY(test::waitUntilListed(*opened, app));
        // The file is there before the stand-in has written its line.
        const auto marked = [&marks] {
            QFile f(marks);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTRY_VERIFY(marked().endsWith('\n'));
        QVERIFY(marked().endsWith("--user-data-dir=/y\n"));
    }

    // A downloaded entry made executable, as users are told to: still an entry, whose command
    // opening the app runs.
    void executableEntryFileIsAnEntry()
    {
        test::TempHome home;
        const QString app = installFakeApp(home, QStringLiteral("opt/desk/desk"));
        const QString entry = home.writeFile(
            QStringLiteral("Downloads/desk.desktop"),
            "[Desktop Entry]\nType=Application\nName=Desk\nExec=" + QFile::encodeName(app) + " %U\n",
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const DesktopAppSpec spec = DesktopAppSpec::only(QStringLiteral("com.example.desk"), entry);
        QCOMPARE(spec.desktopEntryNames, QStringList{entry});
        QVERIFY(spec.executablePaths.isEmpty());
        LinuxDesktopApps apps;
        const std::optional<qint64> opened = apps.open(spec, {QStringLiteral("--user-data-dir=/y")});
        QVERIFY(opened);
        const auto cleanup = qScopeGuard([&] { ::kill(pid_t(*opened), SIGKILL); });
        QVERIFY(test::waitUntilListed(*opened, app));
        QCOMPARE(pidsOf(apps.runningInstances(spec)), QList<qint64>{*opened});
    }

    // A main process is known by its program or by its argv[0]; its arguments come back as
    // given, empty ones included; a helper (an argument "--type=...") is no instance.
    void instancesAreMatchedByProgramOrFirstArgument()
    {
        test::TempHome home;
        const auto install = [&](const QString& name) {
            return installFakeApp(home, name);
        };
        const QString app = install(QStringLiteral("desk-app"));
        const QString other = install(QStringLiteral("other-program"));
        const QString alias = home.filePath(QStringLiteral("apps/desk-alias")); // never a file
        const DesktopAppSpec spec{QStringLiteral("com.example.desk"), {app, alias}, {}};

        QProcess main;
        main.start(app, {QStringLiteral("--user-data-dir=/x"), QString(), QStringLiteral("two words")});
        QProcess helper;
        helper.start(app, {QStringLiteral("--type=renderer")});
        QProcess renamed; // another program started under the alias's name
        renamed.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" \"$1\" --flag"), alias, other});
        QProcess unrelated;
        unrelated.start(other, {QStringLiteral("--user-data-dir=/x")});
        for (QProcess* p : {&main, &helper, &renamed, &unrelated})
            QVERIFY(p->waitForStarted());
        const auto cleanup = qScopeGuard([&] {
            for (QProcess* p : {&main, &helper, &renamed, &unrelated}) {
                p->kill();
                p->waitForFinished(5000);
            }
        });

        LinuxDesktopApps apps;
        QTRY_COMPARE(apps.listing(spec).unsure.size(), 1); // once bash has become the program
        const AppListing listing = apps.listing(spec);
        QCOMPARE(listing.sure.size(), 1);
        QCOMPARE(listing.sure.first().pid, main.processId());
        QCOMPARE(listing.sure.first().executable, app);
        QCOMPARE(listing.sure.first().arguments,
                 (QStringList{QStringLiteral("--user-data-dir=/x"), QString(), QStringLiteral("two words")}));
        QCOMPARE(listing.unsure.first().pid, renamed.processId());
        QCOMPARE(listing.unsure.first().executable, other);
        QCOMPARE(listing.unsure.first().arguments, QStringList{QStringLiteral("--flag")});
        QCOMPARE(LinuxDesktopApps::commandLine(renamed.processId()),
                 (QStringList{alias, QStringLiteral("--flag")}));
        QVERIFY(!apps.terminate(spec, renamed.processId()));
        QVERIFY(!apps.terminate(spec, unrelated.processId()));
    }

    // A program serving many commands by the name it is started under, installed as the app
    // through a link of its own: its other commands are other programs, never listed, never
    // signalled. Started under the app's name, by the user or by the app, it is the app.
    void multiCallProgramIsTheAppOnlyUnderTheAppsName()
    {
        test::TempHome home;
        const QString multi = installFakeApp(home, QStringLiteral("lib/multi"));
        const QString link = home.filePath(QStringLiteral("bin/desk-app"));
        const QString otherLink = home.filePath(QStringLiteral("bin/other-command"));
        QDir().mkpath(QFileInfo(link).absolutePath());
        QVERIFY(QFile::link(multi, link));
        QVERIFY(QFile::link(multi, otherLink));
        const DesktopAppSpec spec{QStringLiteral("com.example.desk"), {link}, {}};
        LinuxDesktopApps apps;

        QProcess daemon; // another command of the same program
        daemon.start(otherLink, {QStringLiteral("--user-data-dir=/x")});
        QProcess direct; // the program under its own name
        direct.start(multi, {});
        QProcess byUser;
        byUser.start(link, {QStringLiteral("--user-data-dir=/x")});
        for (QProcess* p : {&daemon, &direct, &byUser})
            QVERIFY(p->waitForStarted());
        const std::optional<qint64> opened = apps.open(spec, {QStringLiteral("--user-data-dir=/y")});
        QVERIFY(opened);
        const auto cleanup = qScopeGuard([&] {
            for (QProcess* p : {&daemon, &direct, &byUser}) {
                p->kill();
                p->waitForFinished(5000);
            }
            ::kill(pid_t(*opened), SIGKILL);
        });
        QVERIFY(test::waitUntilListed(*opened, link));
        QVERIFY(test::waitUntilListed(byUser.processId(), link));

        const AppListing listing = apps.listing(spec);
        QList<qint64> sure;
        for (const AppInstance& i : listing.sure)
            sure << i.pid;
        QList<qint64> expected{byUser.processId(), *opened};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(sure, expected);
        QVERIFY(listing.unsure.isEmpty());
        QVERIFY(!apps.terminate(spec, daemon.processId()));
        QVERIFY(!apps.terminate(spec, direct.processId()));
        QVERIFY(apps.terminate(spec, byUser.processId()));
        QVERIFY(byUser.waitForFinished(5000));
        QVERIFY(daemon.state() == QProcess::Running && direct.state() == QProcess::Running);
    }

    // An argument naming the app by a relative path names a file of whatever folder the
    // process runs in: the same command run in another folder is another program.
    void relativeArgumentInAnotherFolderIsNotTheApp()
    {
        test::TempHome home;
        const QString python = installFakeApp(home, QStringLiteral("python3"));
        home.writeFile(QStringLiteral("opt/app/app.py"), "# the app\n");
        home.writeFile(QStringLiteral("work/app.py"), "# the user's own\n");
        home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Desk\nPath=" +
                           QFile::encodeName(home.filePath(QStringLiteral("opt/app"))) +
                           "\nExec=" + QFile::encodeName(python) + " app.py %U\n");
        const DesktopAppSpec spec{
            QStringLiteral("com.example.desk"), {}, {QStringLiteral("desk-app.desktop")}};
        LinuxDesktopApps apps;

        QProcess other;
        other.setWorkingDirectory(home.filePath(QStringLiteral("work")));
        other.start(python, {QStringLiteral("app.py")});
        QVERIFY(other.waitForStarted());
        QVERIFY(test::waitUntilListed(other.processId(), python));
        const std::optional<qint64> opened = apps.open(spec, {});
        QVERIFY(opened);
        const auto cleanup = qScopeGuard([&] {
            other.kill();
            other.waitForFinished(5000);
            ::kill(pid_t(*opened), SIGKILL);
        });
        QVERIFY(test::waitUntilListed(*opened, python));

        const AppListing listing = apps.listing(spec);
        QCOMPARE(listing.sure.size(), 1);
        QCOMPARE(listing.sure.first().pid, *opened);
        QVERIFY(listing.unsure.isEmpty());
        QVERIFY(!apps.terminate(spec, other.processId()));
        QCOMPARE(other.state(), QProcess::Running);
    }

    // A self-mounting single-file image leaves a copy of itself behind as the mount keeper (the
    // same executable and command line) and becomes the app. Only the app is the instance: the
    // keeper is never signalled, and it goes once the app has ended. Started by the user, the
    // image leaves nothing known for sure: the keeper only looks like the app.
    void selfMountingImageEndsAppNotItsKeeper()
    {
        test::TempHome home;
        const QString image = installFakeApp(home, QStringLiteral("Desk.image"));
        const QString inner = installFakeApp(home, QStringLiteral("mount/desk"));
        const DesktopAppSpec spec{QStringLiteral("com.example.desk"), {image}, {}};
        LinuxDesktopApps apps;
        qputenv("VONDREL_FAKE_APP_KEEP_AND_EXEC", QFile::encodeName(inner));
        const auto unset = qScopeGuard([] { qunsetenv("VONDREL_FAKE_APP_KEEP_AND_EXEC"); });
        const DesktopAppSpec innerProgram{QString(), {inner}, {}};
        // Forked by the image once it runs, they stay as the image while it becomes the app.
        const auto keepers = [&] {
            QList<qint64> out = processesOf(image);
            out.removeIf([&](qint64 pid) {
                return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(parentOf(pid))) != inner;
            });
            return out;
        };
        const auto cleanup = qScopeGuard([&] {
            for (const AppInstance& i : apps.runningInstances(innerProgram))
                ::kill(pid_t(i.pid), SIGKILL);
        });

        const std::optional<qint64> opened = apps.open(spec, {QStringLiteral("--user-data-dir=/y")});
        QVERIFY(opened);
        QTRY_COMPARE(keepers().size(), 1);
        QVERIFY(test::waitUntilListed(*opened, image));
        QTRY_COMPARE(LinuxDesktopApps::commandLine(*opened).size(), 2);
        const qint64 keeper = keepers().first();
        const AppListing listing = apps.listing(spec);
        QCOMPARE(listing.sure.size(), 1);
        QCOMPARE(listing.sure.first().pid, *opened);
        QCOMPARE(listing.sure.first().executable, inner);
        QVERIFY(listing.unsure.isEmpty());
        QVERIFY(!apps.terminate(spec, keeper));
        QVERIFY(apps.terminate(spec, *opened));
        QTRY_VERIFY(!processExists(*opened));
        // The keeper was not signalled: it ends on its own, after the app.
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(keeper), 10000);

        QProcess byUser;
        byUser.start(image, {});
        QVERIFY(byUser.waitForStarted());
        const auto stop = qScopeGuard([&] {
            byUser.kill();
            byUser.waitForFinished(5000);
        });
        QTRY_COMPARE(keepers().size(), 1);
        const AppListing byUserListing = apps.listing(spec);
        QVERIFY(byUserListing.sure.isEmpty());
        QVERIFY(!byUserListing.unsure.isEmpty());
        for (const AppInstance& i : byUserListing.unsure)
            QVERIFY(!apps.terminate(spec, i.pid));
    }

    // An image run from its extracted files only waits for the app, its child: through
    // open(), the child is the app and only it is asked to quit; started by the user, the child
    // is told and nothing is signalled.
    void imageRunFromItsExtractedFilesEndsItsApp()
    {
        test::TempHome home;
        const QString image = installFakeApp(home, QStringLiteral("Desk.image"));
        QVERIFY(makeImage(image));
        const QString inner = installFakeApp(home, QStringLiteral("extracted/desk"));
        const DesktopAppSpec spec{QStringLiteral("com.example.desk"), {image}, {}};
        LinuxDesktopApps apps;
        qputenv("VONDREL_FAKE_APP_RUN_EXTRACTED", QFile::encodeName(inner));
        const auto unset = qScopeGuard([] { qunsetenv("VONDREL_FAKE_APP_RUN_EXTRACTED"); });
        const auto cleanup = qScopeGuard([&] {
            for (const qint64 pid : processesOf(inner))
                ::kill(pid_t(pid), SIGKILL);
        });

        const std::optional<qint64> opened = apps.open(spec, {QStringLiteral("--user-data-dir=/y")});
        QVERIFY(opened);
        QTRY_COMPARE(processesOf(inner).size(), 1);
        const qint64 app = processesOf(inner).first();
        QCOMPARE(parentOf(app), *opened);
        const AppListing listing = apps.listing(spec);
        QCOMPARE(pidsOf(listing.sure), QList<qint64>{app});
        QCOMPARE(listing.sure.first().executable, inner);
        QVERIFY(listing.unsure.isEmpty());
        QVERIFY(!apps.terminate(spec, *opened));
        QVERIFY(apps.terminate(spec, app));
        QTRY_VERIFY(!processExists(app));
        QTRY_VERIFY(!processExists(*opened));

        QProcess byUser;
        byUser.start(image, {});
        QVERIFY(byUser.waitForStarted());
        const auto stop = qScopeGuard([&] {
            byUser.kill();
            byUser.waitForFinished(5000);
        });
        QTRY_COMPARE(processesOf(inner).size(), 1);
        const qint64 byUserApp = processesOf(inner).first();
        QCOMPARE(parentOf(byUserApp), byUser.processId());
        const AppListing byUserListing = apps.listing(spec);
        QVERIFY(byUserListing.sure.isEmpty());
        QCOMPARE(pidsOf(byUserListing.unsure), QList<qint64>{byUserApp});
        QVERIFY(!apps.terminate(spec, byUser.processId()));
        QVERIFY(!apps.terminate(spec, byUserApp));
        QVERIFY(processExists(byUserApp));
    }

    // A sandbox launcher that stays as the parent of the app it starts: the app is its child,
    // and only the app is asked to quit; the launcher goes with it.
    void launcherThatStaysAsParentEndsWithItsApp()
    {
        test::TempHome home;
        const QString launcher = installFakeApp(home, QStringLiteral("bin/flatpak"));
        const QString app = installFakeApp(home, QStringLiteral("sandbox/desk"));
        home.writeFile(QStringLiteral(".local/share/applications/com.example.Desk.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Desk\nExec=" + QFile::encodeName(launcher) +
                           " run --command=desk com.example.Desk %U\n");
        const DesktopAppSpec spec{
            QStringLiteral("com.example.desk"), {}, {QStringLiteral("com.example.Desk.desktop")}};
        LinuxDesktopApps apps;
        qputenv("VONDREL_FAKE_APP_STAY_PARENT_OF", QFile::encodeName(app));
        const auto unset = qScopeGuard([] { qunsetenv("VONDREL_FAKE_APP_STAY_PARENT_OF"); });
        const DesktopAppSpec appProgram{QString(), {app}, {}};
        const auto cleanup = qScopeGuard([&] {
            for (const AppInstance& i : apps.runningInstances(appProgram))
                ::kill(pid_t(i.pid), SIGKILL);
        });

        const std::optional<qint64> opened = apps.open(spec, {});
        QVERIFY(opened);
        QTRY_COMPARE(apps.runningInstances(appProgram).size(), 1);
        const qint64 child = apps.runningInstances(appProgram).first().pid;
        QCOMPARE(parentOf(child), *opened);
        const AppListing listing = apps.listing(spec);
        QCOMPARE(listing.sure.size(), 1);
        QCOMPARE(listing.sure.first().pid, child);
        QVERIFY(!apps.terminate(spec, *opened));
        QVERIFY(apps.terminate(spec, child));
        QTRY_VERIFY(!processExists(child));
        QTRY_VERIFY(!processExists(*opened));
    }

    // The sandbox launcher the user started from a folder of their own: its words name the app
    // to the launcher wherever it runs, so it looks like the app and is told, never signalled.
    // Once a sandbox's own processes are all that runs, nothing names the app: that is told too.
    void sandboxStartedByTheUserIsTold()
    {
        test::TempHome home;
        const QString launcher = installFakeApp(home, QStringLiteral("bin/flatpak"));
        const QString app = installFakeApp(home, QStringLiteral("sandbox/desk"));
        home.writeFile(QStringLiteral(".local/share/applications/com.example.Desk.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Desk\nExec=" + QFile::encodeName(launcher) +
                           " run --command=desk com.example.Desk %U\n");
        const DesktopAppSpec spec{
            QStringLiteral("com.example.desk"), {}, {QStringLiteral("com.example.Desk.desktop")}};
        const DesktopApps::UnseenStart sandbox{DesktopApps::UnseenStart::Why::sandbox, launcher};
        LinuxDesktopApps apps;
        QCOMPARE(apps.unseenStart(spec), std::optional(sandbox));

        QProcess byUser;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VONDREL_FAKE_APP_STAY_PARENT_OF"), app);
        byUser.setProcessEnvironment(env);
        byUser.setWorkingDirectory(QFileInfo(app).absolutePath());
        byUser.start(launcher, {QStringLiteral("run"), QStringLiteral("--command=desk"),
                                QStringLiteral("com.example.Desk")});
        QVERIFY2(byUser.waitForStarted(), qPrintable(byUser.errorString()));
        const DesktopAppSpec appProgram{QString(), {app}, {}};
        const auto cleanup = qScopeGuard([&] {
            for (const AppInstance& i : apps.runningInstances(appProgram))
                ::kill(pid_t(i.pid), SIGKILL);
            byUser.kill();
            byUser.waitForFinished(5000);
        });
        QTRY_COMPARE(apps.runningInstances(appProgram).size(), 1);
        const qint64 child = apps.runningInstances(appProgram).first().pid;
        const AppListing listing = apps.listing(spec);
        QVERIFY(listing.sure.isEmpty());
        QCOMPARE(pidsOf(listing.unsure), QList<qint64>{byUser.processId()});
        QVERIFY(!apps.terminate(spec, byUser.processId()));
        QVERIFY(!apps.terminate(spec, child));

        // A sandbox of its own processes, read from a folder laid out as /proc: the launcher
        // has become the sandbox's, the app runs under a path inside it.
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        proc.add({7200001, 1, 100, "/usr/bin/bwrap", "bwrap\0--die-with-parent\0desk"_ba});
        proc.add({7200002, 7200001, 101, "/usr/bin/bwrap", "bwrap\0--die-with-parent\0desk"_ba});
        proc.add({7200003, 7200002, 102, "/app/bin/desk", "/app/bin/desk\0--user-data-dir=/x"_ba});
        const AppListing sandboxed = LinuxDesktopApps(proc.path()).listing(spec);
        QVERIFY(sandboxed.sure.isEmpty() && sandboxed.unsure.isEmpty());
        QCOMPARE(LinuxDesktopApps(proc.path()).unseenStart(spec), std::optional(sandbox));
    }

    // Entries the app's entry names do not find, found by what they start: one the user made
    // that starts the app's own program, and one an image integrator made from the app's entry
    // that starts a self-mounting image. What the desktop started from them is the app; an
    // entry only named like the app's that starts another program is not the app's.
    void entriesFoundByWhatTheyStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program"); // "real", "image" or "other"
        QTest::addColumn<bool>("found");
        QTest::newRow("the user's entry for the app's program") << "my-desk.desktop"
                                                                << "real" << true;
        QTest::newRow("an integrator's entry for an image") << "appimagekit_0f3a9c-desk-app.desktop"
                                                            << "image" << true;
        QTest::newRow("named after the app, starting another program")
            << "appimagekit_0f3a9c-desk-app.desktop"
            << "other" << false;
        QTest::newRow("an image under another name") << "my-desk.desktop"
                                                     << "image" << false;
    }
    void entriesFoundByWhatTheyStart()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(bool, found);
        test::TempHome home;
        const QString real = installFakeApp(home, QStringLiteral("opt/desk/real"));
        const QString other = installFakeApp(home, QStringLiteral("bin/other"));
        const QString image = installFakeApp(home, QStringLiteral("Applications/Desk.image"));
        QVERIFY(makeImage(image));
        const QString started = program == "real" ? real : program == "image" ? image : other;
        const QString entry = home.writeFile(QStringLiteral(".local/share/applications/") + name,
                                             "[Desktop Entry]\nType=Application\nName=Desk\nExec=" +
                                                 QFile::encodeName(started) + " --no-sandbox %U\n");
        // The app's own program is known only in the row that starts it.
        const DesktopAppSpec spec{QStringLiteral("com.example.desk"),
                                  program == "real" ? QStringList{real} : QStringList{},
                                  {QStringLiteral("desk-app.desktop")}};
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        const QString cgroups = home.filePath(QStringLiteral("cgroup"));
        QString id = name.chopped(8);
        id.replace(QLatin1Char('-'), QStringLiteral("\\x2d"));
        addToUnit(proc, cgroups, QStringLiteral("app-gnome-") + id + QStringLiteral("-7300001.scope"),
                  {7300001, 1, 100, "/tmp/.mount_Desk/desk", "/tmp/.mount_Desk/desk"_ba});
        LinuxDesktopApps apps(proc.path(), cgroups);
        const AppListing listing = apps.listing(spec);
        QCOMPARE(pidsOf(listing.sure), found ? QList<qint64>{7300001} : QList<qint64>{});
        QVERIFY(listing.unsure.isEmpty());
        if (program == "real")
            return; // installed as its program
        QCOMPARE(apps.installedExecutable(spec), found ? std::optional(entry) : std::nullopt);
        using Unseen = std::optional<DesktopApps::UnseenStart>;
        QCOMPARE(apps.unseenStart(spec),
                 found ? Unseen(DesktopApps::UnseenStart{DesktopApps::UnseenStart::Why::image, image})
                       : Unseen());
    }

    // What the desktop started from the app's entry runs in a systemd user unit named after the
    // entry's id: its first process is the app, whatever it runs where the unit's name gives its
    // pid, and where it runs the app's program otherwise. Read from folders laid out as
    // /proc and as the cgroup tree (pids no system has, so nothing could be signalled).
    void desktopStartedUnitIsTheApp_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("app");
        QTest::newRow("scope, launcher named") << "app-gnome-desk\\x2dapp-7000001.scope" << true;
        QTest::newRow("scope") << "app-desk\\x2dapp-7000001.scope" << true;
        QTest::newRow("service") << "app-desk\\x2dapp@0b1c.service" << true;
        QTest::newRow("service, launcher named") << "app-kde-desk\\x2dapp@0b1c.service" << true;
        QTest::newRow("scope, a random id")
            << "app-desk\\x2dapp-4b1a6c0f2e3d4c5b8a9f0e1d2c3b4a59.scope" << true;
        QTest::newRow("service, autostart") << "app-desk\\x2dapp@autostart.service" << true;
        QTest::newRow("snap") << "snap.desk.app-3f0a66a2-5f7e-4c8f-9d3e-1b2c3d4e5f60.scope" << true;
        QTest::newRow("another entry") << "app-gnome-desk-7000001.scope" << false;
        QTest::newRow("another entry's id ending the same")
            << "app-gnome-my\\x2ddesk\\x2dapp-7000001.scope" << false;
        QTest::newRow("not an app unit") << "desk\\x2dapp-7000001.scope" << false;
    }
    void desktopStartedUnitIsTheApp()
    {
        QFETCH(QString, unit);
        QFETCH(bool, app);
        test::TempHome home;
        const DesktopAppSpec spec = unitSpec(home);
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        const QString cgroups = home.filePath(QStringLiteral("cgroup"));
        // The desktop's start, a server it started, and the same command run elsewhere.
        addToUnit(proc, cgroups, unit, {7000001, 1, 100, "/usr/bin/python3", "python3\0app.py"_ba});
        proc.setFolder(7000001, Paths::home());
        addToUnit(proc, cgroups, unit, {7000002, 7000001, 120, "/usr/bin/node", "node\0server.js"_ba});
        proc.add({7000003, 1, 90, "/usr/bin/python3", "python3\0app.py"_ba});
        proc.setFolder(7000003, home.filePath(QStringLiteral("elsewhere")));
        // Left running by the app on its own: not the start.
        addToUnit(proc, cgroups, unit, {7000004, 1, 130, "/usr/bin/python3", "python3\0-m\0http.server"_ba});

        const AppListing listing = LinuxDesktopApps(proc.path(), cgroups).listing(spec);
        QCOMPARE(pidsOf(listing.sure), app ? QList<qint64>{7000001} : QList<qint64>{});
        // Outside the app's units, the app's command in the app's folder only looks like it.
        QCOMPARE(pidsOf(listing.unsure), app ? QList<qint64>{} : QList<qint64>{7000001});
    }

    // A unit counts while the process it was made for runs: what the app left in it (a browser
    // it opened a link in, a server) is not the app once the app has ended, alone or beside the
    // app started again in a unit of its own, nor is a later process given the start's pid.
    void unitTheAppHasLeftIsNoStart_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("reusedPid");
        QTest::addColumn<bool>("startedAgain");
        const QString scope = QStringLiteral("app-gnome-desk\\x2dapp-7000001.scope");
        QTest::newRow("scope, alone") << scope << false << false;
        QTest::newRow("scope, beside a newer unit") << scope << false << true;
        QTest::newRow("scope, the start's pid given to a later process") << scope << true << false;
        QTest::newRow("service, alone") << "app-desk\\x2dapp@0b1c.service" << false << false;
        QTest::newRow("service, beside a newer unit") << "app-desk\\x2dapp@0b1c.service" << false << true;
    }
    void unitTheAppHasLeftIsNoStart()
    {
        QFETCH(QString, unit);
        QFETCH(bool, reusedPid);
        QFETCH(bool, startedAgain);
        test::TempHome home;
        const DesktopAppSpec spec = unitSpec(home);
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        const QString cgroups = home.filePath(QStringLiteral("cgroup"));
        // The start (7000001) has ended; the browser it started lives on, in its session.
        test::FakeProcFolder::Process browser{7000004, 1, 130, "/usr/bin/browser", "browser\0https://x"_ba};
        browser.session = 7000001;
        addToUnit(proc, cgroups, unit, browser);
        if (reusedPid) {
            test::FakeProcFolder::Process later{7000001, 1, 900, "/usr/bin/helper", "helper"_ba};
            later.session = 7000001;
            addToUnit(proc, cgroups, unit, later);
        }
        if (startedAgain) {
            addToUnit(proc, cgroups, QStringLiteral("app-gnome-desk\\x2dapp-7000010.scope"),
                      {7000010, 1, 200, "/usr/bin/python3", "python3\0app.py"_ba});
        }

        const AppListing listing = LinuxDesktopApps(proc.path(), cgroups).listing(spec);
        QCOMPARE(pidsOf(listing.sure), startedAgain ? QList<qint64>{7000010} : QList<qint64>{});
        QVERIFY(listing.unsure.isEmpty());
    }

    // A unit whose name gives no pid (the desktop's random id, an autostart) only says where to
    // look: once the app quit, what it left there (a browser in a session of its own, a server
    // on the app's interpreter) is not the app, nor like it, alone or beside the app started
    // again in a unit of its own.
    void unitNamingNoPidIsOnlyWhereToLook_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("leftover");
        QTest::addColumn<bool>("startedAgain");
        for (const char* unit : {"app-desk\\x2dapp-4b1a6c0f2e3d4c5b8a9f0e1d2c3b4a59.scope",
                                 "app-desk\\x2dapp@4b1a6c0f2e3d4c5b8a9f0e1d2c3b4a59.service",
                                 "app-desk\\x2dapp@autostart.service"}) {
            for (const char* leftover : {"browser", "server"}) {
                for (const bool again : {false, true})
                    QTest::addRow("%s, %s%s", unit, leftover, again ? ", started again" : "")
                        << QString::fromLatin1(unit) << QString::fromLatin1(leftover) << again;
            }
        }
    }
    void unitNamingNoPidIsOnlyWhereToLook()
    {
        QFETCH(QString, unit);
        QFETCH(QString, leftover);
        QFETCH(bool, startedAgain);
        test::TempHome home;
        const DesktopAppSpec spec = unitSpec(home);
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        const QString cgroups = home.filePath(QStringLiteral("cgroup"));
        // The start has ended; what it left runs on in the unit, first of what is left.
        if (leftover == "browser")
            addToUnit(proc, cgroups, unit, {7000004, 1, 130, "/usr/bin/browser", "browser\0https://x"_ba});
        else
            addToUnit(proc, cgroups, unit,
                      {7000004, 1, 130, "/usr/bin/python3", "python3\0-m\0http.server"_ba});
        proc.setFolder(7000004, Paths::home());
        if (startedAgain) {
            addToUnit(proc, cgroups,
                      QStringLiteral("app-desk\\x2dapp-9f0e1d2c3b4a594b1a6c0f2e3d4c5b8a.scope"),
                      {7000010, 1, 200, "/usr/bin/python3", "python3\0app.py"_ba});
            proc.setFolder(7000010, Paths::home());
        }

        const AppListing listing = LinuxDesktopApps(proc.path(), cgroups).listing(spec);
        QCOMPARE(pidsOf(listing.sure), startedAgain ? QList<qint64>{7000010} : QList<qint64>{});
        QVERIFY(listing.unsure.isEmpty());
    }

    // The launch mark passes to every descendant of the app: it names the start only at the
    // pid and start time it recorded, and never a process whose parent carries it too. A mark
    // of an older version, without the start time, still names a start that runs the app and
    // whose parent is not marked.
    void markNamesItsOwnStartOnly_data()
    {
        QTest::addColumn<QByteArray>("mark"); // {install}: the entry the start was made from
        QTest::addColumn<qint64>("parent");   // 7100002: a terminal opened from the app, marked
        QTest::addColumn<bool>("sure");
        QTest::newRow("the start") << "{install}:7100001:500"_ba << qint64(1) << true;
        QTest::newRow("a descendant given the start's pid")
            << "{install}:7100001:400"_ba << qint64(7100002) << false;
        QTest::newRow("a descendant given the start's pid, its parent gone")
            << "{install}:7100001:400"_ba << qint64(1) << false;
        QTest::newRow("the start's time, its parent marked the same")
            << "{install}:7100001:500"_ba << qint64(7100002) << false;
        QTest::newRow("older mark, the start") << "{install}:7100001"_ba << qint64(1) << true;
        QTest::newRow("older mark, a descendant given the start's pid")
            << "{install}:7100001"_ba << qint64(7100002) << false;
        QTest::newRow("another install's mark")
            << "com.example.desk:/elsewhere:7100001:500"_ba << qint64(1) << false;
    }
    void markNamesItsOwnStartOnly()
    {
        QFETCH(QByteArray, mark);
        QFETCH(qint64, parent);
        QFETCH(bool, sure);
        test::TempHome home;
        const QString entry = home.writeFile(
            QStringLiteral(".local/share/applications/desk-app.desktop"),
            "[Desktop Entry]\nType=Application\nName=Desk\nExec=/usr/bin/python3 /opt/desk/app.py\n");
        const DesktopAppSpec spec{
            QStringLiteral("com.example.desk"), {}, {QStringLiteral("desk-app.desktop")}};
        mark.replace("{install}", "com.example.desk:" + QFile::encodeName(entry));
        const QByteArray environment = "HOME=/x\0"_ba + LinuxDesktopApps::launchMark + '=' + mark + '\0';
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        test::FakeProcFolder::Process terminal{7100002,       1,          300, "/usr/bin/terminal",
                                               "terminal"_ba, environment};
        proc.add(terminal);
        proc.add({7100001, parent, 500, "/usr/bin/python3", "python3\0/opt/desk/app.py"_ba, environment});

        const AppListing listing = LinuxDesktopApps(proc.path()).listing(spec);
        QCOMPARE(pidsOf(listing.sure), sure ? QList<qint64>{7100001} : QList<qint64>{});
        // Not the start: the same command run by the user only looks like the app.
        QCOMPARE(pidsOf(listing.unsure), sure ? QList<qint64>{} : QList<qint64>{7100001});
    }

    // A self-mounting image started by the user becomes its app, which runs from the mount; a
    // forked copy stays behind serving the mount. The keeper is never the app, whatever argv[0]
    // the app and the keeper show.
    void imageKeeperIsNeverTheApp_data()
    {
        QTest::addColumn<QByteArray>("appFirst");
        QTest::addColumn<QByteArray>("keeperFirst");
        QTest::newRow("app named from the mount") << "/tmp/.mount_Desk/desk"_ba
                                                  << "{image}"_ba;
        QTest::newRow("app keeps the image's path") << "{image}"_ba
                                                    << "{image}"_ba;
        QTest::newRow("keeper named otherwise") << "/tmp/.mount_Desk/desk"_ba
                                                << "Desk.image"_ba;
    }
    void imageKeeperIsNeverTheApp()
    {
        QFETCH(QByteArray, appFirst);
        QFETCH(QByteArray, keeperFirst);
        test::TempHome home;
        const QString image = installFakeApp(home, QStringLiteral("Desk.image"));
        appFirst.replace("{image}", QFile::encodeName(image));
        keeperFirst.replace("{image}", QFile::encodeName(image));
        const DesktopAppSpec spec{QStringLiteral("com.example.desk"), {image}, {}};
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        proc.add({7200001, 1, 100, "/usr/bin/bash", "bash"_ba});
        proc.add({7200002, 7200001, 200, "/tmp/.mount_Desk/desk", appFirst});
        test::FakeProcFolder::Process keeper{7200003, 7200002, 201, image, keeperFirst};
        keeper.openFiles = {QStringLiteral("/dev/fuse")};
        proc.add(keeper);

        const AppListing listing = LinuxDesktopApps(proc.path()).listing(spec);
        QVERIFY(!pidsOf(listing.sure).contains(7200003));
        QVERIFY(listing.sure.isEmpty());
    }

    // An image run from its extracted files (where FUSE is missing) forks the app from itself,
    // argv[0] unchanged, and only waits for it: the app is the child, never the image's own
    // process. What a record names (open()'s mark, a unit) makes the child sure; started by the
    // user, it is only told, and the pid told is the app's.
    void imageRunFromItsExtractedFiles_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("sure");
        QTest::newRow("by the user") << "user" << false;
        QTest::newRow("through open()") << "mark" << true;
        QTest::newRow("in a unit named after its pid") << "app-gnome-desk\\x2dapp-7400001.scope" << true;
        QTest::newRow("in a unit with a random id")
            << "app-desk\\x2dapp-4b1a6c0f2e3d4c5b8a9f0e1d2c3b4a59.scope" << true;
    }
    void imageRunFromItsExtractedFiles()
    {
        QFETCH(QString, start);
        QFETCH(bool, sure);
        test::TempHome home;
        const QString image = installFakeApp(home, QStringLiteral("Applications/Desk.image"));
        QVERIFY(makeImage(image));
        home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Desk\nExec=" + QFile::encodeName(image) +
                           "\n");
        const DesktopAppSpec spec{
            QStringLiteral("com.example.desk"), {image}, {QStringLiteral("desk-app.desktop")}};
        QByteArray environment = "HOME=/x\0"_ba;
        if (start == "mark")
            environment += LinuxDesktopApps::launchMark + "=com.example.desk:"_ba + QFile::encodeName(image) +
                           ":7400001:100\0"_ba;
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        const QString cgroups = home.filePath(QStringLiteral("cgroup"));
        const QByteArray first = QFile::encodeName(image);
        const QString extracted = QStringLiteral("/tmp/appimage_extracted_0a1b2c/desk");
        const QList<test::FakeProcFolder::Process> processes{
            {7400001, 1, 100, image, first, environment},
            {7400002, 7400001, 101, extracted, first + "\0--no-sandbox"_ba, environment},
            {7400003, 7400002, 102, extracted, first + "\0--type=renderer"_ba, environment},
        };
        for (const test::FakeProcFolder::Process& p : processes) {
            if (start.endsWith(QStringLiteral(".scope")))
                addToUnit(proc, cgroups, start, p);
            else
                proc.add(p);
        }

        const AppListing listing = LinuxDesktopApps(proc.path(), cgroups).listing(spec);
        QCOMPARE(pidsOf(listing.sure), sure ? QList<qint64>{7400002} : QList<qint64>{});
        QCOMPARE(pidsOf(listing.unsure), sure ? QList<qint64>{} : QList<qint64>{7400002});
    }

    // A wrapper's shell that stays as the parent in a unit and pipes the app into a logger:
    // the logger is not the app, known by the pipe it reads or by what the app runs; where
    // neither tells, neither child is sure. Once the app has quit while a server it started
    // holds the pipe, the logger is the shell's only child: the start has no app left, and
    // nothing is the app.
    void wrappersLoggerInAUnitIsNotTheApp_data()
    {
        QTest::addColumn<bool>("programKnown");
        QTest::addColumn<bool>("appRuns");
        QTest::addColumn<bool>("pipeSeen"); // the logger's input, a pipe the shell made, is read
        QTest::addColumn<QList<qint64>>("sure");
        QTest::addColumn<QList<qint64>>("unsure");
        using Pids = QList<qint64>;
        QTest::newRow("the app's program known") << true << true << false << Pids{7300002} << Pids{};
        QTest::newRow("the app's program not known")
            << false << true << false << Pids{} << Pids{7300002, 7300003};
        QTest::newRow("the app's program not known, the pipe seen")
            << false << true << true << Pids{7300002} << Pids{};
        QTest::newRow("the app quit, its program known") << true << false << true << Pids{} << Pids{};
        QTest::newRow("the app quit, its program not known") << false << false << true << Pids{} << Pids{};
    }
    void wrappersLoggerInAUnitIsNotTheApp()
    {
        QFETCH(bool, programKnown);
        QFETCH(bool, appRuns);
        QFETCH(bool, pipeSeen);
        QFETCH(QList<qint64>, sure);
        QFETCH(QList<qint64>, unsure);
        test::TempHome home;
        const QString wrapper = home.filePath(QStringLiteral("opt/desk/desk-wrapper"));
        home.writeFile(QStringLiteral(".local/share/applications/desk-app.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Desk\nExec=" + QFile::encodeName(wrapper) +
                           "\n");
        DesktopAppSpec spec{QStringLiteral("com.example.desk"), {}, {QStringLiteral("desk-app.desktop")}};
        if (programKnown)
            spec.executablePaths = {QStringLiteral("/opt/desk/real")};
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        const QString cgroups = home.filePath(QStringLiteral("cgroup"));
        const QString unit = QStringLiteral("app-gnome-desk\\x2dapp-7300001.scope");
        addToUnit(proc, cgroups, unit,
                  {7300001, 1, 100, "/usr/bin/dash", "/bin/sh\0"_ba + QFile::encodeName(wrapper)});
        if (appRuns)
            addToUnit(proc, cgroups, unit, {7300002, 7300001, 101, "/opt/desk/real", "/opt/desk/real"_ba});
        else // what the app started, holding the pipe's other end
            addToUnit(proc, cgroups, unit, {7300004, 1, 102, "/usr/bin/node", "node\0server.js"_ba});
        addToUnit(proc, cgroups, unit, {7300003, 7300001, 101, "/usr/bin/tee", "tee\0/tmp/desk.log"_ba});
        if (pipeSeen) {
            for (const qint64 pid : {7300001, 7300002, 7300004})
                proc.setInput(pid, QStringLiteral("/dev/null"));
            proc.setInput(7300003, QStringLiteral("pipe:[4711]"));
        }

        const AppListing listing = LinuxDesktopApps(proc.path(), cgroups).listing(spec);
        QCOMPARE(pidsOf(listing.sure), sure);
        QCOMPARE(pidsOf(listing.unsure), unsure);
    }

    // A quit's wait watches the process by its pid and start time: a zombie, a pid given to
    // another process, and a process gone have all ended.
    void stillRunsNamesTheVeryProcess()
    {
        test::TempHome home;
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        proc.add({7400001, 1, 500, "/usr/bin/app", "app"_ba});
        const LinuxDesktopApps apps(proc.path());
        QVERIFY(apps.stillRuns(7400001, 500));
        QVERIFY(!apps.stillRuns(7400001, 501));
        QVERIFY(!apps.stillRuns(7400002, 500));
        home.writeFile(QStringLiteral("proc/7400001/stat"),
                       "7400001 (a) b) Z 1 1 1 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 500 0 0\n");
        QVERIFY(!apps.stillRuns(7400001, 500));
    }

    // While a listing is shared, each app is answered once from the latest reading of the
    // processes: what started since shows at its next ask. Closed, every ask reads anew.
    void sharedListingAnswersEachAppOnceFromTheLatestReading()
    {
        test::TempHome home;
        const auto install = [&](const QString& name) {
            return installFakeApp(home, name);
        };
        const QString desk = install(QStringLiteral("desk-app"));
        const QString other = install(QStringLiteral("other-app"));
        const DesktopAppSpec deskSpec{QStringLiteral("com.example.desk"), {desk}, {}};
        const DesktopAppSpec otherSpec{QStringLiteral("com.example.other"), {other}, {}};
        LinuxDesktopApps apps;
        QProcess processes[4];
        const auto start = [&](int i, const QString& program) {
            processes[i].start(program, {});
            return processes[i].waitForStarted() && test::waitUntilListed(processes[i].processId(), program);
        };

        QVERIFY(start(0, desk));
        {
            SharedProcessListing shared(std::chrono::minutes(10)); // no reading ages out here
            QCOMPARE(apps.runningInstances(deskSpec).size(), 1);
            QVERIFY(start(1, other));
            QCOMPARE(apps.runningInstances(otherSpec).size(), 0); // the reading above
            QCOMPARE(apps.runningInstances(otherSpec).size(), 1); // asked again: read anew
            QVERIFY(start(2, desk));
            QCOMPARE(apps.runningInstances(deskSpec).size(), 1); // the reading just taken
            QCOMPARE(apps.runningInstances(deskSpec).size(), 2);
        }
        QVERIFY(start(3, other));
        QCOMPARE(apps.runningInstances(otherSpec).size(), 2);
        QCOMPARE(apps.runningInstances(deskSpec).size(), 2);
        {
            // A reading past its lifetime is not handed on, even to an app not yet answered.
            SharedProcessListing shared(std::chrono::milliseconds(0));
            QCOMPARE(apps.runningInstances(deskSpec).size(), 2);
            processes[3].kill();
            QVERIFY(processes[3].waitForFinished(5000));
            QCOMPARE(apps.runningInstances(otherSpec).size(), 1);
        }

        for (QProcess& p : processes) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(TestDesktopApps)
#include "TestDesktopApps.moc"
