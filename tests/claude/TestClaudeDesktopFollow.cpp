/*
 * Drives ClaudeDesktopService::follow end to end through LinuxDesktopApps and SystemClaudeDesktop,
 * using real processes of the test program VONDREL_FAKE_APP. Before each slot, init installs a
 * copy of that program under a temporary home, builds the app spec and sets VONDREL_FAKE_APP_MARK.
 * Processes the follow starts inherit that variable and append their arguments to the launch log,
 * while startInstance strips it, so launches() shows only what the follow started. Each slot
 * checks the Outcome, the pids still listed, the launch log and the log text. cleanup kills every
 * process and waits until none is listed before the home is removed.
 */
#include "claude/ClaudeDesktopService.h"
#include "claude/SystemClaudeDesktop.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/DesktopApps.h"
#include "platform/Paths.h"
#include "platform/ProcessExists.h"
#include "platform/UserDefaults.h"

#include "FakeProcFolder.h"
#include "TempHome.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPromise>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <memory>
#include <vector>

using namespace vondrel;
using namespace std::chrono_literals;

namespace {

using Outcome = ClaudeDesktopService::Outcome;

// Used only to print an Outcome in failure messages. The final return covers a value that matches
// no enumerator.
const char* kindName(Outcome::Kind kind)
{
    switch (kind) {
    case Outcome::Kind::failed:
        return "failed";
    case Outcome::Kind::notInstalled:
        return "notInstalled";
    case Outcome::Kind::notRunning:
        return "notRunning";
    case Outcome::Kind::alreadyOnFolder:
        return "alreadyOnFolder";
    case Outcome::Kind::relaunched:
        return "relaunched";
    case Outcome::Kind::quitTimedOut:
        return "quitTimedOut";
    case Outcome::Kind::notSure:
        return "notSure";
    }
    return "?";
}

// A clock whose sleeps last until the test lets them end.
class HeldClock final : public Clock {
public:
    // The promise is started but not finished, so every sleep waits on its future until release()
    // calls finish().
    HeldClock() { m_gate->start(); }
    QDateTime now() const override { return m_now; }
    // waiting counts suspended sleeps, so a test can see that a follow has reached its wait. After
    // release() the promise stays finished, so later sleeps also return at once. Each sleep then
    // moves now() forward by the duration it was given.
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override
    {
        ++waiting;
        QFuture<void> ended = m_gate->future();
        co_await ended;
        --waiting;
        m_now = m_now.addMSecs(duration.count());
    }
    void release() { m_gate->finish(); }
    int waiting = 0;

private:
    QDateTime m_now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    std::shared_ptr<QPromise<void>> m_gate = std::make_shared<QPromise<void>>();
};

} // namespace

namespace QTest {
// Lets QCOMPARE print an Outcome as its kind and failure text. qstrdup is used because QTest frees
// the returned buffer with delete[].
template <> char* toString(const Outcome& outcome)
{
    return qstrdup(QByteArray(kindName(outcome.kind)) + " " + outcome.failure.toUtf8());
}
} // namespace QTest

// Drives the follow through the real platform layer against stand-in app processes.
class TestClaudeDesktopFollow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // The same process lister backs both the controllers the tests build and the test's own
    // listings.
    LinuxDesktopApps m_apps;
    // Decides what counts as the app. init sets it, and several slots replace it before building a
    // service.
    DesktopAppSpec m_spec;
    QString m_appPath;
    QString m_launchLog;
    // Kept so that cleanup can kill and reap every process the test started itself.
    std::vector<std::unique_ptr<QProcess>> m_started;

    // The installed app: a copy of the stand-in at a place only this test uses.
    QString installApp(const QString& relative)
    {
        // Copies the test program to a private path and gives only the owner read, write and
        // execute rights. An empty return on a failed copy is caught by init's QVERIFY.
        const QString path = m_home->filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!QFile::copy(QStringLiteral(VONDREL_FAKE_APP), path))
            return {};
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    std::shared_ptr<SystemClaudeDesktop> controller(Clock* clock = nullptr)
    {
        // Each call builds a new controller from the current m_spec, so a spec changed by a slot
        // applies to every service made after the change. Polling every 20 ms keeps waits short.
        return std::make_shared<SystemClaudeDesktop>(m_apps, m_spec, 20ms, clock);
    }

    ClaudeDesktopService service(std::chrono::milliseconds quitTimeout = 5s, Clock* clock = nullptr)
    {
        return ClaudeDesktopService(controller(clock), Paths::applicationSupportDir(), quitTimeout);
    }

    // The app installed as its desktop entry alone, whose command is `exec`.
    void installEntry(const QString& exec)
    {
        // Writes the entry into the user's application folder under the temporary home. The new
        // spec keeps the bundle id and the entry's file name but no executable paths, so the app
        // can be found only through the entry.
        m_home->writeFile(QStringLiteral(".local/share/applications/claude-desktop.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Claude\nExec=" + exec.toUtf8() + "\n");
        m_spec = DesktopAppSpec{m_spec.bundleId, {}, {QStringLiteral("claude-desktop.desktop")}};
    }

    // Processes of `program` (any arguments) that run.
    QList<qint64> runningFrom(const QString& program) const
    {
        QList<qint64> pids;
        // A spec made of just one program path matches any process of that program, whatever
        // m_spec says.
        for (const AppInstance& i : m_apps.runningInstances(DesktopAppSpec{QString(), {program}, {}}))
            pids << i.pid;
        return pids;
    }

    QString folderArg(const QString& name) const
    {
        // Builds the same argument that launchArguments produces, so it can be compared directly
        // with launch-log lines and listed arguments.
        return QStringLiteral("--user-data-dir=") + Paths::applicationSupportDir() + QLatin1Char('/') + name;
    }

    // An instance the user started; not logged to the launch log. "{root}" in an argument
    // stands for the support root.
    qint64 startInstance(QStringList arguments, bool ignoreTerm = false, QString program = {})
    {
        if (program.isEmpty())
            program = m_appPath;
        // Placeholders are replaced here because _data rows are built without knowing the support
        // root.
        arguments.replaceInStrings(QStringLiteral("{root}"), Paths::applicationSupportDir());
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing the mark keeps user-started instances out of the launch log, so launches()
        // reports only the follow's own starts.
        env.remove(QStringLiteral("VONDREL_FAKE_APP_MARK"));
        if (ignoreTerm)
            env.insert(QStringLiteral("VONDREL_FAKE_APP_IGNORE_TERM"), QStringLiteral("1"));
        // Started is not yet listed: the start is reported while the exec is under way, and
        // /proc may not show the new command line yet. The stand-in says when it runs, its
        // SIGTERM handler set.
        const QString ready =
            m_home->filePath(QStringLiteral("ready-") + QUuid::createUuid().toString(QUuid::Id128));
        env.insert(QStringLiteral("VONDREL_FAKE_APP_READY"), ready);
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        if (!process->waitForStarted())
            return 0;
        const qint64 pid = process->processId();
        // Stored before the readiness wait, so cleanup still kills the process if readiness times
        // out.
        m_started.push_back(std::move(process));
        // Waits up to 60 s for the readiness file. A pid of 0 means failure, which callers reject
        // with their pid > 0 checks.
        if (!QTest::qWaitFor([&ready] { return QFile::exists(ready); }, 60000))
            return 0;
        return pid;
    }

    QList<qint64> runningPids() const
    {
        QList<qint64> pids;
        // Listed through m_spec, so only processes the current spec counts as the app appear;
        // cleanup relies on this too.
        for (const AppInstance& i : m_apps.runningInstances(m_spec))
            pids << i.pid;
        return pids;
    }

    QStringList launches() const
    {
        QFile f(m_launchLog);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Each launch writes one line ending in '\n', so splitting leaves a trailing empty string,
        // which removeLast drops. An empty log therefore gives no lines, and a missing log returns
        // early.
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        m_appPath = installApp(QStringLiteral("opt/Claude/claude"));
        QVERIFY(!m_appPath.isEmpty());
        m_spec = DesktopAppSpec{QStringLiteral("com.anthropic.claudefordesktop"), {m_appPath}, {}};
        // Instances the follow starts inherit this and note their arguments there.
        m_launchLog = m_home->filePath(QStringLiteral("launches.log"));
        // Set in this process's environment so that processes the follow starts inherit it.
        qputenv("VONDREL_FAKE_APP_MARK", QFile::encodeName(m_launchLog));
    }

    void cleanup()
    {
        // The variables are unset first so nothing started later picks them up. QProcess children
        // are killed and reaped, then instances the follow launched are SIGKILLed through the
        // listing. The home is removed only once no instance is listed.
        qunsetenv("VONDREL_FAKE_APP_MARK");
        qunsetenv("VONDREL_FAKE_APP_NEEDS_SCRIPT");
        for (const auto& process : m_started) {
            process->kill();
            process->waitForFinished();
        }
        for (const AppInstance& i : m_apps.runningInstances(m_spec))
            ::kill(pid_t(i.pid), SIGKILL);
        m_started.clear();
        QTRY_VERIFY(runningPids().isEmpty());
        m_home.reset();
    }

    void defaults()
    {
        // The quit timeout defaults to 15 s when the constructor is given none, and the poll
        // interval to 250 ms.
        QCOMPARE(ClaudeDesktopService(nullptr, {}).quitTimeout(), 15s);
        QCOMPARE(SystemClaudeDesktop::defaultPollInterval, 250ms);
    }

    void invalidNameTouchesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("installed");
        // The not-installed rows still expect "invalid folder name", so name validation comes
        // before the install check.
        QTest::newRow("empty, installed") << "" << true;
        QTest::newRow("empty, not installed") << "" << false;
        QTest::newRow("dot") << "." << true;
        QTest::newRow("dot dot") << ".." << true;
        QTest::newRow("slash") << "Claude-a/../../x" << true;
        QTest::newRow("slash, not installed") << "x/y" << false;
    }
    void invalidNameTouchesNothing()
    {
        QFETCH(QString, name);
        QFETCH(bool, installed);
        const qint64 pid = startInstance({folderArg("Claude-other")});
        QVERIFY(pid > 0);
        if (!installed)
            QVERIFY(QFile::remove(m_appPath));

        // The second argument is true where a closed app should be opened; closedAppStaysClosed
        // shows that false leaves it closed.
        const Outcome outcome = QCoro::waitFor(service().follow(name, true));
        QCOMPARE(outcome, Outcome::failed(QStringLiteral("invalid folder name")));
        if (installed)
            QCOMPARE(runningPids(), QList<qint64>{pid});
        QVERIFY(launches().isEmpty());
        // No "[follow]" line is logged at all, so the rejection happens before any follow step.
        QVERIFY(!m_home->logText().contains("[follow]"));
    }

    void notInstalled()
    {
        // The only executable path points at a file that does not exist, so the app counts as not
        // installed and nothing is launched.
        m_spec.executablePaths = {m_home->filePath(QStringLiteral("nowhere/claude"))};
        const ClaudeDesktopService s = service();
        QVERIFY(!QCoro::waitFor(s.isInstalled()));
        QCOMPARE(QCoro::waitFor(s.follow(QStringLiteral("Claude-a"), true)), Outcome::notInstalled());
        QVERIFY(launches().isEmpty());
    }

    // An entry whose program, named without a path, is not on PATH: not installed, and the
    // outcome names the program.
    void entryProgramNotOnPathSaysWhich()
    {
        installEntry(QStringLiteral("desk-runtime-nowhere %U"));
        const QByteArray path = qgetenv("PATH");
        // PATH is narrowed to an empty folder in the temporary home. The scope guard restores it
        // even when a failing QVERIFY or QCOMPARE returns early.
        qputenv("PATH", QFile::encodeName(m_home->filePath(QStringLiteral("bin"))));
        const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
        const ClaudeDesktopService s = service();
        QVERIFY(!QCoro::waitFor(s.isInstalled()));
        const QString entry =
            m_home->filePath(QStringLiteral(".local/share/applications/claude-desktop.desktop"));
        const QString why =
            entry + QStringLiteral(" names the program desk-runtime-nowhere, which is not found.");
        // The same reason text appears both in doubt() and in the notInstalled outcome.
        QCOMPARE(QCoro::waitFor(s.doubt()),
                 (ClaudeDesktopService::Doubt{QString(), QString(), why, std::nullopt, {}}));
        QCOMPARE(QCoro::waitFor(s.follow(QStringLiteral("Claude-a"), true)),
                 (Outcome{Outcome::Kind::notInstalled, why, false, std::nullopt}));
        QVERIFY(launches().isEmpty());
    }

    void closedAppStaysClosed()
    {
        const ClaudeDesktopService s = service();
        QVERIFY(QCoro::waitFor(s.isInstalled()));
        QCOMPARE(QCoro::waitFor(s.follow(QStringLiteral("Claude-a"), false)), Outcome::notRunning());
        QVERIFY(runningPids().isEmpty());
        QVERIFY(launches().isEmpty());
    }

    void launchFromClosed_data()
    {
        QTest::addColumn<QString>("configHome"); // below HOME
        QTest::addColumn<QString>("folder");
        QTest::newRow("default folder") << ".config"
                                        << "Claude";
        QTest::newRow("own folder") << ".config"
                                    << "Claude-work";
        QTest::newRow("blanks in path and name") << "App Support"
                                                 << "Claude-Work Laptop";
    }
    void launchFromClosed()
    {
        QFETCH(QString, configHome);
        QFETCH(QString, folder);
        // Moving XDG_CONFIG_HOME moves the support root that folderArg and the follow use, so the
        // third row puts a blank into that path.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(configHome)));

        QCOMPARE(QCoro::waitFor(service().follow(folder, true)), Outcome::relaunched());

        // The default folder is launched with no arguments at all.
        const QStringList expectedArgs = folder == "Claude" ? QStringList{} : QStringList{folderArg(folder)};
        QTRY_COMPARE(launches().size(), 1);
        // One argv element however many blanks the path holds.
        const QList<AppInstance> running = m_apps.runningInstances(m_spec);
        // Exactly one process runs, and its argv matches, so the folder argument stayed one
        // element despite the blanks.
        QCOMPARE(running.size(), 1);
        QCOMPARE(running.first().arguments, expectedArgs);
        const QList<ClaudeDesktopInstance> seen = QCoro::waitFor(controller()->runningInstances());
        QCOMPARE(seen.size(), 1);
        // Read back from the running process, the data folder is the bare name, because it sits
        // directly in the support root.
        QCOMPARE(seen.first().dataDir, folder);
        QVERIFY(m_home->logText().contains(
            "[INFO] [ClaudeDesktop] [follow] Relaunched desktop app on folder " + folder.toUtf8() + "\n"));

        // Following again finds it there.
        QCOMPARE(QCoro::waitFor(service().follow(folder, false)), Outcome::alreadyOnFolder());
        // The count is still one, so the second follow found the instance and started nothing.
        QCOMPARE(launches().size(), 1);
    }

    // An instance already on the target leaves every instance running. No folder argument counts
    // as the default folder, and a trailing slash is ignored when matching.
    void instanceOnTargetLeavesAllAlone_data()
    {
        QTest::addColumn<QStringList>("firstArgs");
        QTest::addColumn<QStringList>("secondArgs");
        QTest::addColumn<QString>("target");
        QTest::newRow("second on target") << QStringList{"--user-data-dir={root}/Claude-a"}
                                          << QStringList{"--user-data-dir={root}/Claude-b"} << "Claude-b";
        QTest::newRow("no folder argument is the default")
            << QStringList{"--no-sandbox"} << QStringList{"--user-data-dir={root}/Claude-a"} << "Claude";
        QTest::newRow("folder given with a trailing slash")
            << QStringList{"--user-data-dir={root}/Claude-a/"} << QStringList{} << "Claude-a";
    }
    void instanceOnTargetLeavesAllAlone()
    {
        QFETCH(QStringList, firstArgs);
        QFETCH(QStringList, secondArgs);
        QFETCH(QString, target);
        const qint64 first = startInstance(firstArgs);
        const qint64 second = startInstance(secondArgs);
        QVERIFY(first > 0 && second > 0);

        QCOMPARE(QCoro::waitFor(service().follow(target, true)), Outcome::alreadyOnFolder());
        QList<qint64> expected{first, second};
        // runningPids() lists in pid order, so the expected list is sorted to match.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(runningPids(), expected);
        QVERIFY(launches().isEmpty());
        QVERIFY(!m_home->logText().contains("Quitting"));
    }

    void othersQuitOneByOneThenOneLaunch()
    {
        const qint64 onA = startInstance({folderArg("Claude-a"), "--flag"});
        const qint64 onDefault = startInstance({});
        QVERIFY(onA > 0 && onDefault > 0);

        // Both instances sit on other folders, so each must quit before the single launch on
        // folder c.
        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-c"), false)), Outcome::relaunched());

        QTRY_COMPARE(launches(), QStringList{folderArg("Claude-c")});
        const QList<AppInstance> running = m_apps.runningInstances(m_spec);
        QCOMPARE(running.size(), 1);
        QVERIFY(running.first().pid != onA && running.first().pid != onDefault);

        // In list (pid) order, each quit before the next is asked, the launch last.
        const QByteArray log = m_home->logText();
        const QByteArray quitA = "[INFO] [ClaudeDesktop] [follow] Quitting desktop app pid " +
                                 QByteArray::number(onA) + " (folder Claude-a)\n";
        const QByteArray quitDefault = "[INFO] [ClaudeDesktop] [follow] Quitting desktop app pid " +
                                       QByteArray::number(onDefault) + " (folder Claude)\n";
        const QByteArray relaunched = "[follow] Relaunched desktop app on folder Claude-c\n";
        QVERIFY2(log.contains(quitA) && log.contains(quitDefault) && log.contains(relaunched),
                 log.constData());
        // Whichever pid is lower must be quit first, and the second quit must be logged before the
        // relaunch.
        const qsizetype firstQuit = std::min(log.indexOf(quitA), log.indexOf(quitDefault));
        const qsizetype secondQuit = std::max(log.indexOf(quitA), log.indexOf(quitDefault));
        QCOMPARE(firstQuit, onA < onDefault ? log.indexOf(quitA) : log.indexOf(quitDefault));
        QVERIFY(secondQuit < log.indexOf(relaunched));
    }

    void quitTimeoutStopsTheFollow()
    {
        const qint64 quits = startInstance({folderArg("Claude-a")});
        // This instance ignores SIGTERM, so it never quits within the timeout.
        const qint64 stays = startInstance({folderArg("Claude-b")}, true);
        QVERIFY(quits > 0 && stays > 0);
        QVERIFY(quits < stays); // pids are handed out in order

        QElapsedTimer waited;
        waited.start();
        // With a 1 s timeout, the follow waits at least that long, then gives up without
        // launching.
        const Outcome outcome = QCoro::waitFor(service(1s).follow(QStringLiteral("Claude-c"), true));
        QCOMPARE(outcome, Outcome::quitTimedOut());
        QVERIFY(waited.elapsed() >= 1000);

        QCOMPARE(runningPids(), QList<qint64>{stays}); // the one that quit stays closed
        QVERIFY(launches().isEmpty());
        const QByteArray log = m_home->logText();
        QVERIFY(
            log.contains("[WARN] [ClaudeDesktop] [follow] Desktop app did not quit within 1s; skipped\n"));
        QVERIFY(!log.contains("Relaunched"));
    }

    void launchFailureAfterQuitReportsIt_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en"
                            << "The system refused to run %1.";
        QTest::newRow("de") << "de"
                            << "Das System hat sich geweigert, %1 auszuführen.";
    }
    void launchFailureAfterQuitReportsIt()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        // The language is set through UserDefaults, so the failure text comes out translated. The
        // scope guard clears L10n's defaults after the slot.
        UserDefaults defaults(Paths::defaultsFile());
        defaults.setValue(pref::appLanguage.key, language);
        L10n::setDefaults(&defaults);
        const auto restore = qScopeGuard([] { L10n::setDefaults(nullptr); });

        // Installed (an executable file) but not a program the system can run.
        const QString broken = m_home->writeFile(QStringLiteral("opt/broken/claude"), "not a program\n",
                                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Put first among the executable paths; the failure text names this file, so it is the one
        // the relaunch tried. The instance started below, from the working copy, is still
        // recognised and quit.
        m_spec.executablePaths.prepend(broken);
        const qint64 pid = startInstance({folderArg("Claude-a")});
        QVERIFY(pid > 0);

        const Outcome outcome = QCoro::waitFor(service().follow(QStringLiteral("Claude-b"), false));
        // The cause alone, once; the app was open, so the banner can say it was not reopened.
        QCOMPARE(outcome, Outcome::failedAfterQuit(text.arg(broken)));
        QVERIFY(runningPids().isEmpty());
        QVERIFY(m_home->logText().contains(
            "[ERROR] [ClaudeDesktop] [follow] Relaunch failed: " + outcome.failure.toUtf8() + "\n"));
    }

    // The entry runs an interpreter with the app's script (a private copy of the stand-in
    // plays the interpreter). Started by the user, the app only looks like the app: nothing is
    // quit or started beside it, and the follow says so. Started by the app itself, it follows;
    // the user's other program run by the same interpreter is never taken for the app.
    void appRunByAnInterpreter()
    {
        const QString python = installApp(QStringLiteral("bin/python3"));
        const QString script = m_home->writeFile(QStringLiteral("opt/claude/app.py"), "# the app\n");
        const QString tool = m_home->writeFile(QStringLiteral("work/tool.py"), "# the user's own\n");
        installEntry(python + QLatin1Char(' ') + script + QStringLiteral(" %u"));
        // Both processes run the interpreter copy, one with the user's own script and one with the
        // app's script. Neither was started by the follow, so runningPids() lists neither.
        const qint64 unrelated = startInstance({tool, folderArg("Claude-a")}, false, python);
        const qint64 byUser = startInstance({script, folderArg("Claude-a")}, false, python);
        QVERIFY(unrelated > 0 && byUser > 0);
        QVERIFY(runningPids().isEmpty());

        // The outcome names the pid and the interpreter path. It is the same whether or not the
        // app is to be opened, and the user's process survives both calls.
        const Outcome notSure = Outcome::notSure(QStringLiteral("pid %1, %2").arg(byUser).arg(python));
        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-b"), false)), notSure);
        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-b"), true)), notSure);
        QVERIFY(processExists(byUser));
        QVERIFY(launches().isEmpty());
        QVERIFY(m_home->logText().contains("may be the desktop app but is not known for sure"));

        ::kill(pid_t(byUser), SIGKILL);
        QTRY_VERIFY(!processExists(byUser));
        // Once the user's process is gone, the follow launches through the entry, and the process
        // it started is then listed as the app.
        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-a"), true)), Outcome::relaunched());
        QTRY_COMPARE(runningPids().size(), 1);
        const qint64 app = runningPids().first();
        // Switching quits only that listed app; the unrelated process run by the same interpreter
        // survives.
        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-b"), false)), Outcome::relaunched());

        QVERIFY(processExists(unrelated));
        QVERIFY(!processExists(app));
        // Each launch line starts with the script path, because the interpreter receives the
        // script as its first argument.
        QTRY_COMPARE(launches(), (QStringList{script + QLatin1Char(' ') + folderArg("Claude-a"),
                                              script + QLatin1Char(' ') + folderArg("Claude-b")}));
        const QList<ClaudeDesktopInstance> seen = QCoro::waitFor(controller()->runningInstances());
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().dataDir, QStringLiteral("Claude-b"));
        const QByteArray log = m_home->logText();
        QVERIFY(!log.contains("Quitting desktop app pid " + QByteArray::number(unrelated)));
        QVERIFY(log.contains("Quitting desktop app pid " + QByteArray::number(app)));
    }

    // The usual packaged wrapper: variables name the runtime and the app's archive. Opened by
    // the app, the instance is its own start: a switch moves it, and no second one starts.
    void appOpenedThroughAWrapperWithVariables()
    {
        const QString runtime = installApp(QStringLiteral("usr/lib/claude-desktop/electron"));
        const QString archive =
            m_home->writeFile(QStringLiteral("usr/lib/claude-desktop/app.asar"), "archive");
        const QString wrapper = m_home->writeFile(QStringLiteral("bin/claude-desktop"),
                                                  "#!/bin/sh\nELECTRON=\"" + QFile::encodeName(runtime) +
                                                      "\"\nAPP_ASAR=\"" + QFile::encodeName(archive) +
                                                      "\"\nexec \"$ELECTRON\" \"$APP_ASAR\" \"$@\"\n",
                                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The wrapper is the only executable path. It execs the runtime with the archive in front
        // of the passed arguments.
        m_spec = DesktopAppSpec{m_spec.bundleId, {wrapper}, {}};

        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-a"), true)), Outcome::relaunched());
        QTRY_COMPARE(runningPids().size(), 1);
        const qint64 first = runningPids().first();
        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-b"), false)), Outcome::relaunched());
        // QTRY is used because the old process may still be ending when follow returns.
        QTRY_VERIFY(!processExists(first));
        QTRY_COMPARE(launches(), (QStringList{archive + QLatin1Char(' ') + folderArg("Claude-a"),
                                              archive + QLatin1Char(' ') + folderArg("Claude-b")}));
        const QList<ClaudeDesktopInstance> seen = QCoro::waitFor(controller()->runningInstances());
        QCOMPARE(seen.size(), 1);
        // The listed instance is the runtime the wrapper execs into, not the wrapper script.
        QCOMPARE(seen.first().bundleURL, runtime);
        QCOMPARE(seen.first().dataDir, QStringLiteral("Claude-b"));
        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-b"), true)),
                 Outcome::alreadyOnFolder());
    }

    // A start whose process is gone at once started nothing: the follow says it failed, and
    // no "Relaunched" is written.
    void aLaunchGoneAtOnceIsNotStarted_data()
    {
        QTest::addColumn<bool>("scriptThere");
        QTest::newRow("the entry's script is gone") << false;
        QTest::newRow("the entry's script is there") << true;
    }
    void aLaunchGoneAtOnceIsNotStarted()
    {
        QFETCH(bool, scriptThere);
        const QString python = installApp(QStringLiteral("bin/python3"));
        const QString script = m_home->filePath(QStringLiteral("opt/claude/app.py"));
        if (scriptThere)
            m_home->writeFile(QStringLiteral("opt/claude/app.py"), "# the app\n");
        installEntry(python + QLatin1Char(' ') + script + QStringLiteral(" %u"));
        // The stand-in ends at once without its script, as an interpreter does.
        qputenv("VONDREL_FAKE_APP_NEEDS_SCRIPT", "1");
        HeldClock clock;

        // HeldClock holds the follow in its post-launch sleep, so the test can check the state
        // before the follow decides.
        auto following = service(5s, &clock).follow(QStringLiteral("Claude-b"), true);
        // One waiting sleep means the follow has launched and is waiting before it checks.
        QTRY_COMPARE(clock.waiting, 1);
        // The launch has run; its process has gone, or runs, before the check is let go.
        QTRY_COMPARE(launches(), QStringList{script + QLatin1Char(' ') + folderArg("Claude-b")});
        QTRY_COMPARE(runningFrom(python).size(), scriptThere ? 1 : 0);
        clock.release();
        // After release, the check finds the process gone in the first row and running in the
        // second.
        const Outcome outcome = QCoro::waitFor(std::move(following));

        const QByteArray log = m_home->logText();
        if (scriptThere) {
            QCOMPARE(outcome, Outcome::relaunched());
            QVERIFY(log.contains("[follow] Relaunched desktop app on folder Claude-b"));
            return;
        }
        const QString entry =
            m_home->filePath(QStringLiteral(".local/share/applications/claude-desktop.desktop"));
        // The failure names the desktop entry that was launched.
        QCOMPARE(outcome, Outcome::failed(entry + " ended right after its start."));
        QVERIFY(
            log.contains("[ERROR] [ClaudeDesktop] [follow] Relaunch failed: " + outcome.failure.toUtf8()));
        QVERIFY(!log.contains("Relaunched"));
    }

    // Installed as a script that hands itself over to the real program: an instance the user
    // started through it is recognised, moved to the folder, and started again through it.
    void appStartedThroughItsWrapper()
    {
        const QString real = installApp(QStringLiteral("opt/claude-desktop/claude-desktop"));
        // The shell running the script is a private copy of the system's.
        const QString sh = m_home->filePath(QStringLiteral("bin/sh"));
        QVERIFY(QDir().mkpath(QFileInfo(sh).absolutePath()));
        // canonicalFilePath resolves a symlinked /bin/sh, so the copy is the shell binary itself.
        QVERIFY(QFile::copy(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), sh));
        QFile::setPermissions(sh, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString wrapper =
            m_home->writeFile(QStringLiteral("bin/claude-desktop"),
                              "#!" + QFile::encodeName(sh) + "\nexport ELECTRON_IS_DEV=0\nexec \"" +
                                  QFile::encodeName(real) + "\" \"$@\"\n",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_spec = DesktopAppSpec{m_spec.bundleId, {wrapper}, {}};
        const qint64 byUser = startInstance({folderArg("Claude-a")}, false, wrapper);
        QVERIFY(byUser > 0);
        // The wrapper's exec replaces the shell with the real program under the same pid, so the
        // user's start is listed as the app.
        QCOMPARE(runningPids(), QList<qint64>{byUser});

        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-b"), false)), Outcome::relaunched());

        // Checked without QTRY, since follow returns only after the quit has completed.
        QVERIFY(!processExists(byUser));
        QTRY_COMPARE(launches(), QStringList{folderArg("Claude-b")});
        const QList<ClaudeDesktopInstance> seen = QCoro::waitFor(controller()->runningInstances());
        QCOMPARE(seen.size(), 1);
        // The instance is reported at the real program, not at the wrapper.
        QCOMPARE(seen.first().bundleURL, real);
        QCOMPARE(seen.first().dataDir, QStringLiteral("Claude-b"));
        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-b"), true)),
                 Outcome::alreadyOnFolder());
    }

    // "Open … as" with an entry that runs the app through `sh -c`: the folder reaches the
    // app, or nothing starts and the outcome says why.
    void shellCommandEntryOpensOnTheFolder_data()
    {
        QTest::addColumn<QString>("script"); // {app}
        QTest::addColumn<bool>("passes");
        // Under desktop-entry quoting, \" and \$ inside the quoted argument become " and $, so the
        // shell runs exec with "$@".
        QTest::newRow("passes its arguments on") << "exec {app} \\\"\\$@\\\"" << true;
        QTest::newRow("passes nothing on") << "exec {app}" << false;
    }
    void shellCommandEntryOpensOnTheFolder()
    {
        QFETCH(QString, script);
        QFETCH(bool, passes);
        const QString sh = m_home->filePath(QStringLiteral("bin/sh"));
        QVERIFY(QDir().mkpath(QFileInfo(sh).absolutePath()));
        QVERIFY(QFile::copy(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), sh));
        QFile::setPermissions(sh, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        installEntry(sh + QStringLiteral(" -c \"") + script.replace(QStringLiteral("{app}"), m_appPath) +
                     QStringLiteral("\""));
        // Where the shell is not followed the app is not known: the test ends its start itself.
        const auto reap = qScopeGuard([&] {
            for (const qint64 pid : runningFrom(m_appPath))
                ::kill(pid_t(pid), SIGKILL);
        });

        const Outcome outcome = QCoro::waitFor(service().follow(QStringLiteral("Claude-b"), true));
        if (passes) {
            QCOMPARE(outcome, Outcome::relaunched());
            QTRY_COMPARE(launches(), QStringList{folderArg("Claude-b")});
            return;
        }
        const QString entry =
            m_home->filePath(QStringLiteral(".local/share/applications/claude-desktop.desktop"));
        // In this row nothing is started, and the outcome explains why.
        QCOMPARE(outcome, Outcome::failed(entry + " does not pass the account's folder on to the app, so it "
                                                  "was not started."));
        QVERIFY(launches().isEmpty());
    }

    // A start script that goes to a folder not known before it hands over: what the user
    // started of it cannot be seen. The switch leaves it and says a start of the app may run
    // unseen; "Open … as" starts one and says the same of an earlier one; what it started is
    // its own and followed from then on.
    void appThatMayRunUnseenIsTold()
    {
        const QString sh = m_home->filePath(QStringLiteral("bin/sh"));
        QVERIFY(QDir().mkpath(QFileInfo(sh).absolutePath()));
        QVERIFY(QFile::copy(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), sh));
        QFile::setPermissions(sh, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script changes into $CLAUDE_HOME and execs a relatively named program, so a start
        // the user made through it cannot be matched to the app.
        const QString script =
            m_home->writeFile(QStringLiteral("opt/Claude/start.sh"),
                              "#!" + QFile::encodeName(sh) + "\ncd \"$CLAUDE_HOME\"\nexec ./claude \"$@\"\n",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_spec = DesktopAppSpec{m_spec.bundleId, {script}, {}};
        qputenv("CLAUDE_HOME", QFile::encodeName(QFileInfo(m_appPath).absolutePath()));
        const auto unset = qScopeGuard([] { qunsetenv("CLAUDE_HOME"); });
        const DesktopApps::UnseenStart unseen{DesktopApps::UnseenStart::Why::handOver, script};

        const qint64 byUser = startInstance({folderArg("Claude-a")}, false, script);
        QVERIFY(byUser > 0);
        // The user's start is not listed as the app.
        QVERIFY(runningPids().isEmpty());
        const ClaudeDesktopService s = service();
        QCOMPARE(QCoro::waitFor(s.doubt()),
                 (ClaudeDesktopService::Doubt{script, QString(), QString(), unseen, {}}));
        // With nothing visible and no opening asked for, the outcome is notRunning with the unseen
        // start attached.
        QCOMPARE(QCoro::waitFor(s.follow(QStringLiteral("Claude-b"), false)), Outcome::notRunning(unseen));
        QVERIFY(launches().isEmpty());

        QCOMPARE(QCoro::waitFor(s.follow(QStringLiteral("Claude-b"), true)), Outcome::relaunched(unseen));
        QTRY_COMPARE(launches(), QStringList{folderArg("Claude-b")});
        // Opening leaves the user's unseen instance running.
        QVERIFY(processExists(byUser));
        QTRY_COMPARE(runningPids().size(), 1);
        const qint64 opened = runningPids().first();
        // Afterwards doubt() reports the pid it opened and no longer reports an unseen start.
        QCOMPARE(QCoro::waitFor(s.doubt()),
                 (ClaudeDesktopService::Doubt{script, QString(), QString(), std::nullopt, {qint32(opened)}}));
        QCOMPARE(QCoro::waitFor(s.follow(QStringLiteral("Claude-b"), false)), Outcome::alreadyOnFolder());
    }

    // A downloaded entry made executable, as users are told to: the follow starts the app.
    void executableEntryStartsTheApp()
    {
        installEntry(m_appPath + QStringLiteral(" %U"));
        // Giving the entry execute rights does not stop the follow from launching it.
        QVERIFY(QFile::setPermissions(
            m_home->filePath(QStringLiteral(".local/share/applications/claude-desktop.desktop")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QCOMPARE(QCoro::waitFor(service().follow(QStringLiteral("Claude-b"), true)), Outcome::relaunched());
        QTRY_COMPARE(launches(), QStringList{folderArg("Claude-b")});
        QCOMPARE(runningPids().size(), 1);
    }

    void quitOfGoneAndStubbornInstances()
    {
        const auto system = controller();
        const qint64 stubborn = startInstance({}, true);
        QVERIFY(stubborn > 0);
        const ClaudeDesktopInstance instance{qint32(stubborn), m_appPath, QStringLiteral("Claude")};

        // A time-out of 0 returns right after the request.
        QVERIFY(!QCoro::waitFor(system->quit(instance, 0ms)));
        QCOMPARE(runningPids(), QList<qint64>{stubborn});

        ::kill(pid_t(stubborn), SIGKILL);
        QTRY_VERIFY(runningPids().isEmpty());
        QElapsedTimer t;
        t.start();
        // Quitting an instance that is already gone returns true well within the 10 s timeout.
        QVERIFY(QCoro::waitFor(system->quit(instance, 10s)));
        QVERIFY(t.elapsed() < 5000);
    }

    // An image run from its extracted files only waits for the app, its child. Started by the
    // user, the child is named (not the image) and left, and no second one starts; started by
    // "Open … as", the child follows and a switch leaves one app running.
    void imageRunFromItsExtractedFiles()
    {
        const QString image = installApp(QStringLiteral("Applications/Claude.image"));
        {
            // The image's magic sits in the padding of the program's header.
            QFile f(image);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(8));
            QCOMPARE(f.write(QByteArray("AI\x02", 3)), 3);
        }
        const QString inner = installApp(QStringLiteral("extracted/claude"));
        m_spec = DesktopAppSpec{m_spec.bundleId, {image}, {}};
        // With this set, the image copy runs the inner program as its child. The guard unsets the
        // variable and kills any inner process still left.
        qputenv("VONDREL_FAKE_APP_RUN_EXTRACTED", QFile::encodeName(inner));
        const auto reap = qScopeGuard([&] {
            qunsetenv("VONDREL_FAKE_APP_RUN_EXTRACTED");
            for (const AppInstance& i : m_apps.listing(DesktopAppSpec{QString(), {inner}, {}}).sure)
                ::kill(pid_t(i.pid), SIGKILL);
        });
        const auto apps = [&] {
            return runningFrom(inner);
        };

        const qint64 byUser = startInstance({folderArg("Claude-a")}, false, image);
        QVERIFY(byUser > 0);
        QTRY_COMPARE(apps().size(), 1);
        const qint64 app = apps().first();
        const QString process = QStringLiteral("pid %1, %2").arg(app).arg(inner);
        const ClaudeDesktopService s = service();
        // The user's image and its child are not the follow's own, so the outcome names the
        // child's pid and path.
        QCOMPARE(QCoro::waitFor(s.follow(QStringLiteral("Claude-b"), false)), Outcome::notSure(process));
        QCOMPARE(QCoro::waitFor(s.doubt()),
                 (ClaudeDesktopService::Doubt{image, process, QString(), std::nullopt, {}}));
        // The image process and its child both survive, and nothing is launched.
        QVERIFY(processExists(byUser));
        QCOMPARE(apps(), QList<qint64>{app});
        QVERIFY(launches().isEmpty());
        ::kill(pid_t(app), SIGKILL);
        // Killing the child also ends the image process that was waiting for it.
        QTRY_VERIFY(!processExists(byUser));

        // An image started by the user and mounted would not be seen: that is said.
        const DesktopApps::UnseenStart unseen{DesktopApps::UnseenStart::Why::image, image};
        // Opening says that a user-started image could have run unseen.
        QCOMPARE(QCoro::waitFor(s.follow(QStringLiteral("Claude-b"), true)), Outcome::relaunched(unseen));
        QTRY_COMPARE(launches(), QStringList{folderArg("Claude-b")});
        QTRY_COMPARE(runningPids().size(), 1);
        const qint64 opened = runningPids().first();
        // The listed app is the inner program the launched image started.
        QCOMPARE(apps(), QList<qint64>{opened});
        QCOMPARE(QCoro::waitFor(s.doubt()),
                 (ClaudeDesktopService::Doubt{image, QString(), QString(), std::nullopt, {qint32(opened)}}));

        QCOMPARE(QCoro::waitFor(s.follow(QStringLiteral("Claude-c"), false)), Outcome::relaunched());
        QTRY_VERIFY(!processExists(opened));
        QTRY_COMPARE(launches(), (QStringList{folderArg("Claude-b"), folderArg("Claude-c")}));
        QTRY_COMPARE(runningPids().size(), 1);
        // After the switch, exactly one app runs, and it is the inner program.
        QCOMPARE(apps(), runningPids());
    }

    // What the app left in its unit once it had ended (a browser it opened a link in) is not
    // the app, whether the unit's name gives the start's pid or only a random id: nothing is
    // quit, and the app the user had closed is not started.
    void leftoverOfAnEndedUnitIsNotFollowed_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("scope named after its pid") << "app-gnome-claude\\x2ddesktop-7000001.scope";
        QTest::newRow("scope with a random id")
            << "app-claude\\x2ddesktop-4b1a6c0f2e3d4c5b8a9f0e1d2c3b4a59.scope";
        QTest::newRow("service with a random id")
            << "app-claude\\x2ddesktop@4b1a6c0f2e3d4c5b8a9f0e1d2c3b4a59.service";
        QTest::newRow("autostart service") << "app-claude\\x2ddesktop@autostart.service";
    }
    void leftoverOfAnEndedUnitIsNotFollowed()
    {
        QFETCH(QString, unit);
        installEntry(m_appPath + QStringLiteral(" %U"));
        test::FakeProcFolder proc(m_home->filePath(QStringLiteral("proc")));
        const QString cgroups = m_home->filePath(QStringLiteral("cgroup"));
        // Adds a browser process to the fake proc folder with the field values given here.
        proc.add({7000004,
                  1,
                  130,
                  QStringLiteral("/usr/bin/browser"),
                  QByteArray("browser\0https://x", 17),
                  {},
                  0,
                  {}});
        // Puts that browser into a unit whose name carries the app's entry, as the row gives it.
        test::FakeProcFolder::addToUnit(cgroups, unit, 7000004);
        // This lister reads the fake proc and cgroup folders instead of the system's.
        LinuxDesktopApps apps(proc.path(), cgroups);
        const ClaudeDesktopService followed(std::make_shared<SystemClaudeDesktop>(apps, m_spec, 20ms),
                                            Paths::applicationSupportDir(), 0ms);

        // The browser is not taken for the app, so nothing is quit or started.
        QCOMPARE(QCoro::waitFor(followed.follow(QStringLiteral("Claude-b"), false)), Outcome::notRunning());
        QVERIFY(launches().isEmpty());
    }

    void instanceFoldersFromCommandLines()
    {
        const qint64 own = startInstance({folderArg("Claude-x")});
        // The space form with an absolute path outside the root is reported as that path, with its
        // trailing slash removed.
        const qint64 outside = startInstance({"--user-data-dir", m_home->filePath("elsewhere/Claude-y/")});
        const qint64 plain = startInstance({"--enable-features=X"});
        // Electron helpers of the app are not instances.
        startInstance({"--type=renderer", folderArg("Claude-x")});

        QHash<qint64, QString> folders;
        for (const ClaudeDesktopInstance& i : QCoro::waitFor(controller()->runningInstances())) {
            QCOMPARE(i.bundleURL, m_appPath);
            folders.insert(i.pid, i.dataDir);
        }
        // The helper started with --type=renderer is absent, leaving just the three instances.
        const QHash<qint64, QString> expected{
            {own, "Claude-x"}, {outside, m_home->filePath("elsewhere/Claude-y")}, {plain, "Claude"}};
        QCOMPARE(folders, expected);
    }
};

QTEST_GUILESS_MAIN(TestClaudeDesktopFollow)
#include "TestClaudeDesktopFollow.moc"
