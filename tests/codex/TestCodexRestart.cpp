/*
 * Drives CodexService::switchAccountRestartingAppServer around running copies of the desktop app
 * and an app-server daemon. Each test builds a Restart fixture, starts the processes its case
 * needs, and runs the switch to completion with QCoro::waitFor. It then checks the returned
 * outcome or error, the live auth file, the codex tool's recorded invocations, the log, and the
 * order file. The tool's daemon commands append to that order file whether any app copy was
 * running and which login the auth file held, which proves the apps were quit before the stop and
 * the login rewritten before the start.
 */
#include "CodexAppFixtures.h"
#include "CodexFixtures.h"
#include "LimitGate.h"
#include "codex/CodexProcesses.h"
#include "platform/ProcessExists.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace vondrel;
using namespace vondrel::test;

Q_DECLARE_METATYPE(CodexServiceError)
Q_DECLARE_METATYPE(CodexSwitchOutcome)

namespace {

// The process that ran `path` under that id has ended: on a busy machine the id alone may
// already name another process.
bool ended(qint64 pid, const QString& path)
{
    // True when the pid no longer exists, or when its /proc exe link no longer points into the
    // folder holding `path`, so a reused pid running another program counts as ended; this relies
    // on Linux /proc.
    return !processExists(pid) ||
           !QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).startsWith(QFileInfo(path).path());
}

QJsonObject loginOf(const QString& name)
{
    return chatgptLogin(name + QStringLiteral("@example.com"), QStringLiteral("acct-") + name,
                        QStringLiteral("user-") + name, QStringLiteral("access-") + name);
}

// Argument lists the codex tool is expected to have received, compared against invocations().
const QStringList kStop{QStringLiteral("app-server"), QStringLiteral("daemon"), QStringLiteral("stop")};
const QStringList kStart{QStringLiteral("app-server"), QStringLiteral("daemon"), QStringLiteral("start")};

// Two stored accounts A (live) and B, two installed copies of the desktop app, a daemon
// stand-in, and a fake `codex` whose daemon commands note what they saw when they ran.
struct Restart {
    CodexAppsEnv env;
    // The second path holds a space, which is why writeCodex quotes each path it puts in the
    // script's loop.
    FakeAppInstall app{env.home.filePath(QStringLiteral("opt/Codex/Codex"))};
    FakeAppInstall app2{env.home.filePath(QStringLiteral("opt/Codex Beta/Codex"))};
    // Started with the daemon's arguments by startDaemon, and its pid goes into daemon.pid for the
    // service to find.
    FakeAppInstall daemonExe{env.home.filePath(QStringLiteral("lib/codex/codex"))};
    QUuid a;
    QUuid b;
    // Stays 0 until startDaemon; writeCodex bakes it into the script as DAEMON_PID, so startDaemon
    // must run before service().
    qint64 daemonPid = 0;
    // By default the stop kills the daemon and succeeds; tests swap in bodies that fail, leave the
    // daemon alive or hang.
    QString stopBody = QStringLiteral("kill $DAEMON_PID\nexit 0");
    QString startBody = QStringLiteral("exit 0");

    Restart()
    {
        a = env.storeAccount(loginOf(QStringLiteral("A")));
        b = env.storeAccount(loginOf(QStringLiteral("B")));
        // Login A is live, so it is the one the switch must capture before writing B.
        env.writeLive(pretty(loginOf(QStringLiteral("A"))));
        // These are the copies the service looks for among running processes and reopens after the
        // switch.
        env.appPaths = {app.path(), app2.path()};
    }

    // The script is rewritten on every call so that it carries the current daemonPid, stopBody and
    // startBody; withTool is passed through to makeService.
    CodexService& service(bool withTool = true)
    {
        writeCodex();
        return env.makeService(withTool);
    }

    void startDaemon()
    {
        daemonPid = daemonExe.start({QStringLiteral("app-server"), QStringLiteral("daemon")});
        QVERIFY(daemonPid > 0);
        // The pid file is JSON: a pid of 4242 is written as {"pid":4242}.
        env.home.writeFile(QStringLiteral(".codex/app-server-daemon/daemon.pid"),
                           QByteArrayLiteral("{\"pid\":") + QByteArray::number(daemonPid) + '}');
    }

    void writeCodex()
    {
        QString apps;
        for (const QString& path : env.appPaths)
            apps += QStringLiteral(" \"") + QFileInfo(path).canonicalFilePath() + QLatin1Char('"');
        // state() sets apps=running if any /proc exe link matches an app path, sets login from the
        // access token found in the auth file, and appends a line such as "stop apps=gone login=A"
        // to the order file. Any argument list other than daemon stop or start exits 64.
        env.codex.setBody(QStringLiteral(R"(DAEMON_PID=%1
state() {
  apps=gone
  for a in %2; do
    find /proc/[0-9]*/exe -maxdepth 0 -lname "$a" 2>/dev/null | grep -q . && apps=running
  done
  login=none
  grep -q access-A "%3" 2>/dev/null && login=A
  grep -q access-B "%3" 2>/dev/null && login=B
  echo "$1 apps=$apps login=$login" >> "$FAKE_DIR/order"
}
case "$1 $2 $3" in
"app-server daemon stop") state stop
%4 ;;
"app-server daemon start") state start
%5 ;;
*) exit 64 ;;
esac
)")
                              .arg(daemonPid)
                              .arg(apps, env.authPath(), stopBody, startBody));
    }

    QStringList order() const
    {
        QFile f(env.codex.stateDir() + QStringLiteral("/order"));
        // A missing file means no daemon command ran, giving an empty list.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // These are the exact bytes written at setup, so comparing against them shows the live file
    // was left untouched.
    QByteArray liveA() const { return pretty(loginOf(QStringLiteral("A"))); }
    // The canonical form of B is what a successful switch to B writes into the live file.
    QByteArray storedB() const { return canonical(loginOf(QStringLiteral("B"))).toUtf8(); }

    // Started again after `pid` was quit: a new instance runs from the same copy.
    static bool reopened(const FakeAppInstall& install, qint64 pid)
    {
        const QList<qint64> running = install.running();
        // Exactly one copy runs from this install and it is not the quit one, e.g. the quit pid
        // 500 with running() returning {612}.
        return running.size() == 1 && running.first() != pid;
    }
};

} // namespace

class TestCodexRestart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void restartsAroundSwitch_data()
    {
        QTest::addColumn<bool>("appRuns");
        QTest::addColumn<bool>("daemonRuns");
        QTest::addColumn<CodexSwitchOutcome>("outcome");
        QTest::addColumn<QStringList>("order");
        // Expected whenever the daemon runs: at the stop no app is running and A is live; at the
        // start the apps are still gone, since they reopen only after it, and B is live.
        const QStringList stopThenStart{QStringLiteral("stop apps=gone login=A"),
                                        QStringLiteral("start apps=gone login=B")};
        // With no daemon, the codex tool is never run, so the order file stays empty.
        QTest::newRow("nothing runs")
            << false << false << CodexSwitchOutcome{CodexAppServerRestart::notRunning(), false, {}, {}, {}}
            << QStringList();
        QTest::newRow("desktop app only")
            << true << false << CodexSwitchOutcome{CodexAppServerRestart::notRunning(), true, {}, {}, {}}
            << QStringList();
        QTest::newRow("daemon only")
            << false << true << CodexSwitchOutcome{CodexAppServerRestart::restarted(), false, {}, {}, {}}
            << stopThenStart;
        // Apps gone before the stop; login rewritten before the start, apps back after it.
        QTest::newRow("both") << true << true
                              << CodexSwitchOutcome{CodexAppServerRestart::restarted(), true, {}, {}, {}}
                              << stopThenStart;
    }
    void restartsAroundSwitch()
    {
        QFETCH(bool, appRuns);
        QFETCH(bool, daemonRuns);
        QFETCH(CodexSwitchOutcome, outcome);
        QFETCH(QStringList, order);
        Restart r;
        if (daemonRuns)
            r.startDaemon();
        // Every start of the desktop app notes its arguments from here on.
        qputenv("VONDREL_FAKE_APP_MARK", QFile::encodeName(r.env.home.filePath(QStringLiteral("launches"))));
        const qint64 appPid = appRuns ? r.app.start({QStringLiteral("--by-test")}) : 0;
        CodexService& service = r.service();

        // Switches to b from a and waits for the whole quit, stop, write, start and reopen
        // sequence.
        const CodexSwitchOutcome result = QCoro::waitFor(service.switchAccountRestartingAppServer(r.b, r.a));
        // Unset here so that later tests' launches are not recorded.
        qunsetenv("VONDREL_FAKE_APP_MARK");
        QCOMPARE(result, outcome);
        QCOMPARE(r.env.live(), r.storedB());
        QCOMPARE(r.order(), order);
        QCOMPARE(r.env.codex.invocations(),
                 daemonRuns ? (QList<QStringList>{kStop, kStart}) : QList<QStringList>());
        const QByteArray log = r.env.home.logText();
        if (appRuns) {
            // The quit is already over when the switch returns, while the reopen is only polled
            // for with QTRY.
            QVERIFY(ended(appPid, r.app.path()));
            QTRY_VERIFY(Restart::reopened(r.app, appPid));
            // Reopened without arguments, from where it ran.
            QTRY_COMPARE(r.env.home.readFile(QStringLiteral("launches")), QByteArray("--by-test\n\n"));
            QVERIFY(log.contains("[desktop] quitting 1 Codex desktop app(s) before switching"));
            QVERIFY(log.contains("[desktop] reopened Codex"));
        }
        if (daemonRuns) {
            QVERIFY(log.contains("[appServer] stopping daemon (pid " + QByteArray::number(r.daemonPid) +
                                 ") before switching"));
            QVERIFY(log.contains("[appServer] daemon restarted"));
        }
    }

    void refusesWhileAppStays_data()
    {
        QTest::addColumn<bool>("stuckApp");
        QTest::addColumn<QByteArray>("listing");
        QTest::newRow("an app ignores the quit") << true << QByteArray();
        QTest::newRow("the embedded server stays")
            << false << QByteArray("/opt/Codex/resources/codex-cli/codex app-server --stdio\n");
    }
    void refusesWhileAppStays()
    {
        QFETCH(bool, stuckApp);
        QFETCH(QByteArray, listing);
        Restart r;
        // Shortened to 1000 ms, which is why the log line reads "after 1 s".
        r.env.options.desktopQuitTimeout = std::chrono::milliseconds(1000);
        // The second row lists an embedded app-server under an install's resources; that alone
        // keeps the switch refused even though no app copy ignores the quit.
        r.env.proc.setListing(listing);
        const qint64 quits = r.app.start();
        // The second copy is started only in the row whose name says an app ignores the quit.
        const qint64 stays = stuckApp ? r.app2.start({}, true) : 0;
        r.startDaemon();
        CodexService& service = r.service();

        QCOMPARE(errorOf(service.switchAccountRestartingAppServer(r.b, r.a)),
                 CodexServiceError::codexAppStillRunning());
        QCOMPARE(r.env.live(), r.liveA());
        // The refusal comes before any daemon stop, so the tool never runs and the daemon lives
        // on.
        QCOMPARE(r.env.codex.callCount(), 0);
        QVERIFY(processExists(r.daemonPid));
        // Nothing changed, so the app that did quit is back; the one that would not quit runs on.
        QTRY_VERIFY(Restart::reopened(r.app, quits));
        if (stuckApp)
            QCOMPARE(r.app2.running(), QList<qint64>{stays});
        const QByteArray log = r.env.home.logText();
        QVERIFY(log.contains("ERROR") && log.contains("[desktop] Codex desktop app still running after 1 s"));
    }

    void refusesWhenDaemonStays_data()
    {
        QTest::addColumn<QString>("stopBody");
        QTest::addColumn<double>("stopTimeout");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("stop fails") << "exit 1" << 30.0 << "exit status 1"
                                    << "[appServer] `daemon stop` exited 1";
        // Here the stop exits 0 without killing, so the service waits daemonExitTimeout (1000 ms)
        // and then finds the pid still alive.
        QTest::newRow("daemon survives the stop") << "exit 0" << 30.0 << "the process did not exit"
                                                  << "[appServer] daemon pid %1 still alive after stop";
        // Its limit is held until the fake has recorded the call and got to hanging.
        QTest::newRow("stop hangs") << ": > \"$FAKE_DIR/hanging\"; exec sleep 30" << 0.75 << "timed out"
                                    << "[appServer] `daemon stop` failed to run or timed out";
    }
    void refusesWhenDaemonStays()
    {
        QFETCH(QString, stopBody);
        QFETCH(double, stopTimeout);
        QFETCH(QString, reason);
        QFETCH(QString, logLine);
        Restart r;
        r.stopBody = stopBody;
        r.env.options.daemonStopTimeoutSeconds = stopTimeout;
        r.env.options.daemonExitTimeout = std::chrono::milliseconds(1000);
        const qint64 appPid = r.app.start();
        r.startDaemon();
        CodexService& service = r.service();

        // The limit is the stop timeout in ms, e.g. 0.75 gives 750 and 30.0 gives 30000, and it
        // watches the marker file the hanging body creates.
        const LimitGate gate(std::chrono::milliseconds(qRound(stopTimeout * 1000)),
                             r.env.codex.stateDir() + QStringLiteral("/hanging"));
        QCOMPARE(errorOf(service.switchAccountRestartingAppServer(r.b, r.a)),
                 CodexServiceError::appServerStopFailed(reason));
        // Only the hang row is expected to have held the limit.
        QCOMPARE(gate.heldALimit(), reason == QStringLiteral("timed out"));
        QCOMPARE(r.env.live(), r.liveA());
        // A failed stop ends the sequence: no start follows and the live login stays A.
        QCOMPARE(r.env.codex.invocations(), QList<QStringList>{kStop});
        QTRY_VERIFY(Restart::reopened(r.app, appPid));
        QVERIFY(r.env.home.logText().contains(
            QString(logLine).replace(QStringLiteral("%1"), QString::number(r.daemonPid)).toUtf8()));
    }

    void daemonWithoutTool()
    {
        Restart r;
        const qint64 appPid = r.app.start();
        r.startDaemon();
        // Without the tool the switch is refused before anything is quit: the app keeps its pid
        // and the daemon stays alive.
        CodexService& service = r.service(false);

        QCOMPARE(errorOf(service.switchAccountRestartingAppServer(r.b, r.a)),
                 CodexServiceError::notInstalled());
        QCOMPARE(r.env.live(), r.liveA());
        QCOMPARE(r.app.running(), QList<qint64>{appPid});
        QVERIFY(processExists(r.daemonPid));
    }

    void failedSwitchStartsBothAgain()
    {
        Restart r;
        const QByteArray unmanaged = pretty(loginOf(QStringLiteral("C")));
        // C belongs to no stored account, so the switch is refused, but only after the daemon was
        // stopped; hence both stop and start appear in the invocations.
        r.env.writeLive(unmanaged);
        const qint64 appPid = r.app.start();
        r.startDaemon();
        CodexService& service = r.service();

        QCOMPARE(errorOf(service.switchAccountRestartingAppServer(r.b, r.a)),
                 CodexServiceError::unmanagedLogin(QStringLiteral("C@example.com")));
        QCOMPARE(r.env.live(), unmanaged);
        QCOMPARE(r.env.codex.invocations(), (QList<QStringList>{kStop, kStart}));
        QTRY_VERIFY(Restart::reopened(r.app, appPid));
    }

    void startFailureStillSwitches_data()
    {
        QTest::addColumn<QString>("startBody");
        QTest::addColumn<double>("startTimeout");
        QTest::addColumn<QString>("reason");
        QTest::newRow("start fails") << "exit 3" << 30.0 << "exit status 3";
        QTest::newRow("start hangs") << "exec sleep 30" << 1.0 << "timed out";
    }
    void startFailureStillSwitches()
    {
        QFETCH(QString, startBody);
        QFETCH(double, startTimeout);
        QFETCH(QString, reason);
        Restart r;
        // The start runs after the live file was written, so its failure is reported in the
        // outcome while B stays live.
        r.startBody = startBody;
        // 1.0 s in the hang row, far below the 30 s sleep.
        r.env.options.daemonStartTimeoutSeconds = startTimeout;
        r.startDaemon();
        CodexService& service = r.service();

        const CodexSwitchOutcome outcome = QCoro::waitFor(service.switchAccountRestartingAppServer(r.b, r.a));
        QCOMPARE(outcome, (CodexSwitchOutcome{CodexAppServerRestart::failed(reason), false, {}, {}, {}}));
        QCOMPARE(r.env.live(), r.storedB());
    }

    void oneAppCannotBeReopened()
    {
        Restart r;
        const qint64 first = r.app.start();
        const qint64 second = r.app2.start();
        // The first copy is removed while it runs, so it cannot be started again.
        const QString gone = QFileInfo(r.app.path()).canonicalFilePath();
        QVERIFY(QFile::remove(r.app.path()));
        CodexService& service = r.service();

        const CodexSwitchOutcome outcome = QCoro::waitFor(service.switchAccountRestartingAppServer(r.b, r.a));
        QCOMPARE(outcome.appServer, CodexAppServerRestart::notRunning());
        QVERIFY(!outcome.desktopReopened);
        // The reopen error names the removed path, while the other copy still reopens.
        QVERIFY(outcome.desktopReopenError && outcome.desktopReopenError->contains(gone));
        QVERIFY(ended(first, gone));
        QTRY_VERIFY(Restart::reopened(r.app2, second));
        QCOMPARE(r.env.live(), r.storedB());
        QVERIFY(r.env.home.logText().contains("[desktop] reopen failed: "));
    }

    void reportsRunningForms()
    {
        Restart r;
        // Columns are pid, terminal and command; one row runs codex from a terminal and one lists
        // a daemon command with no terminal.
        r.env.proc.setListing(
            "  300 pts/1    codex\n  301 ?        codex app-server daemon\n  302 pts/2    vim\n");
        CodexService& service = r.service();
        // With no daemon.pid and no app started, both checks read false even though the listing
        // names a daemon command, while the count comes out as 1.
        QCOMPARE(QCoro::waitFor(service.isAppServerDaemonRunning()), false);
        QCOMPARE(QCoro::waitFor(service.isDesktopAppRunning()), false);
        QCOMPARE(QCoro::waitFor(service.runningCodexProcessCount()), 1);

        r.app.start();
        r.startDaemon();
        // Once the app and the daemon really run, both checks read true and the count is 0 with no
        // codex row in the listing, so these checks do not follow the listing.
        r.env.proc.setListing("  302 pts/2    vim\n");
        QCOMPARE(QCoro::waitFor(service.isAppServerDaemonRunning()), true);
        QCOMPARE(QCoro::waitFor(service.isDesktopAppRunning()), true);
        QCOMPARE(QCoro::waitFor(service.runningCodexProcessCount()), 0);
    }
};

QTEST_GUILESS_MAIN(TestCodexRestart)
#include "TestCodexRestart.moc"
