/*
 * Runs CapturedProcess against fake tools, which are shell scripts written into a temporary home,
 * and checks what a run settles with. A run gives the exit status and the whole standard output,
 * or an empty optional when the launch fails, the time-out passes or the output goes past its
 * limit; failure() says which of these happened. Each run is awaited synchronously through
 * QCoro::waitFor. For time-outs, the scripts write a ready file for the LimitGate and save the
 * process ids they start. The tests then poll those ids to prove that the child's whole group has
 * ended, including members that ignore SIGTERM.
 */
#include "platform/CapturedProcess.h"
#include "platform/ProcessExists.h"

#include "FakeTool.h"
#include "LimitGate.h"
#include "TempHome.h"

#include <QFile>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <qcoro/qcorotask.h>

using namespace vondrel;
using vondrel::test::FakeTool;
using vondrel::test::LimitGate;
using vondrel::test::TempHome;

// Lets whole expected results sit in a data column of setupOfTheChild_data.
Q_DECLARE_METATYPE(vondrel::CapturedProcess::Result)

namespace {

// The limit of the runs that time out: held by a LimitGate until the fake is ready, and no
// other timer's interval.
constexpr std::chrono::milliseconds kLimit(470);
// Must stay equal to kLimit expressed in seconds (470 ms is 0.47 s), since run() takes its
// time-out as a number of seconds.
constexpr double kLimitSeconds = 0.47;

// Runs the tool once on a fresh runner and blocks until the coroutine settles. An empty optional
// means the run gave nothing.
std::optional<CapturedProcess::Result> runOnce(const QString& exe, const QStringList& args, double timeout,
                                               bool discard = false)
{
    CapturedProcess p;
    return QCoro::waitFor(p.run(exe, args, timeout, discard));
}

// Returns 0 when the pid file cannot be opened, so callers check for a value greater than 0 before
// using it.
pid_t readPid(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toLongLong()) : pid_t(0);
}

// A run that times out, started by a child whose own child ignores SIGTERM (the child
// itself too when asked).
struct StubbornRun {
    TempHome home;
    pid_t child = 0;
    pid_t grandchild = 0;
    // True when the run settled with no value, which is what a time-out gives.
    bool settledWithNothing = false;

    // The script can trap TERM itself, then saves its own pid. It starts a TERM-ignoring sleep
    // with all three streams detached and saves that pid too. It then creates the ready file and
    // waits forever, so only the time-out can end it. Both pids are read only after the run has
    // settled.
    explicit StubbornRun(bool childIgnoresTerm)
    {
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        const QString childFile = home.filePath(QStringLiteral("child"));
        const QString grandchildFile = home.filePath(QStringLiteral("grandchild"));
        const QString ready = home.filePath(QStringLiteral("ready"));
        tool.setBody(QStringLiteral("%1echo $$ > \"%2\"\n"
                                    "(trap '' TERM; exec sleep 30) </dev/null >/dev/null 2>&1 &\n"
                                    "echo $! > \"%3\"\n: > \"%4\"\nwhile :; do wait; done\n")
                         .arg(childIgnoresTerm ? QStringLiteral("trap '' TERM\n") : QString(), childFile,
                              grandchildFile, ready));
        // The gate is created before the run and lives until the constructor returns, so it covers
        // the whole runOnce call.
        const LimitGate gate(kLimit, ready);
        settledWithNothing = !runOnce(tool.path(), {}, kLimitSeconds).has_value();
        child = readPid(childFile);
        grandchild = readPid(grandchildFile);
    }
};

} // namespace

class TestCapturedProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void returnsStatusAndWholeOutput_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("prints and exits at once") << "printf 'a\\nb'; exit 0" << 0 << QByteArray("a\nb");
        QTest::newRow("non-zero status keeps output") << "echo failed; exit 1" << 1 << QByteArray("failed\n");
        QTest::newRow("no output") << "exit 7" << 7 << QByteArray();
        QTest::newRow("stderr is not captured") << "echo out; echo err >&2" << 0 << QByteArray("out\n");
        // With an inherited terminal, cat would wait for input; the null device ends it.
        QTest::newRow("stdin is the null device") << "cat; echo done" << 0 << QByteArray("done\n");
        // Far more than a pipe buffer, written in one go before the exit.
        QTest::newRow("larger than a pipe buffer")
            << "head -c 600000 /dev/zero | tr '\\0' x" << 0 << QByteArray(600000, 'x');
        QTest::newRow("many small chunks")
            << "i=0; while [ $i -lt 300 ]; do echo \"line $i\"; i=$((i+1)); done" << 0 << [] {
                   QByteArray b;
                   for (int i = 0; i < 300; ++i)
                       b += "line " + QByteArray::number(i) + "\n";
                   return b;
               }();
    }
    void returnsStatusAndWholeOutput()
    {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QByteArray, output);
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        tool.setBody(body);

        CapturedProcess p;
        // The 600000-byte row can pass only if processListingLimit is at least 600000 bytes; the
        // 20-second time-out leaves ample room for every row.
        const auto result =
            QCoro::waitFor(p.run(tool.path(), {}, 20, false, CapturedProcess::processListingLimit));

        QVERIFY(result.has_value());
        QCOMPARE(p.failure(), CapturedProcess::Failure::none);
        QCOMPARE(result->status, status);
        // Comparing the sizes first gives a short failure message before the full comparison of up
        // to 600000 bytes.
        QCOMPARE(result->output.size(), output.size());
        QCOMPARE(result->output, output);
    }

    void argumentsPassedAsGiven()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        // Shell syntax and an empty string are included, and the fake must record all four
        // arguments exactly as given.
        const QStringList args{QStringLiteral("-axo"), QStringLiteral("pid=,tty=,command="),
                               QStringLiteral("two words; $(touch x) `id`"), QString()};

        QVERIFY(runOnce(tool.path(), args, 20).has_value());

        QCOMPARE(tool.invocations(), QList<QStringList>{args});
    }

    void timeOutTerminatesAndReturnsNothing()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        const QString mark = home.filePath(QStringLiteral("terminated"));
        const QString ready = home.filePath(QStringLiteral("ready"));
        // On TERM, the script writes the mark and exits 0. The background sleep and wait keep it
        // running far past the 0.47-second limit. The mark proves that SIGTERM was sent first.
        tool.setBody(QStringLiteral("trap 'echo term > \"%1\"; exit 0' TERM\necho started\n: > \"%2\"\n"
                                    "sleep 30 &\nwait\n")
                         .arg(mark, ready));

        const LimitGate gate(kLimit, ready);
        const auto result = runOnce(tool.path(), {}, kLimitSeconds);

        QVERIFY(!result.has_value());
        // The mark can appear after the run has settled, so the check polls for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 10000);
    }

    // The time-out ends the child's whole process group, not the child alone.
    void timeOutEndsWhatTheChildStarted()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        const QString pidFile = home.filePath(QStringLiteral("grandchild"));
        // The pid is written to a .part file and then renamed, so the gate, which watches pidFile,
        // never sees a half-written pid.
        tool.setBody(QStringLiteral("sleep 30 </dev/null >/dev/null 2>&1 &\necho $! > \"%1.part\"\n"
                                    "mv \"%1.part\" \"%1\"\nwait\n")
                         .arg(pidFile));

        const LimitGate gate(kLimit, pidFile);
        QVERIFY(!runOnce(tool.path(), {}, kLimitSeconds).has_value());
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const pid_t grandchild = pid_t(f.readAll().trimmed().toLongLong());
        QVERIFY(grandchild > 0);
        // Signal 0 only probes the process, so a non-zero return means the grandchild can no
        // longer be signalled.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(grandchild, 0) != 0, 10000);
    }

    // Whatever part of a timed-out group ignores SIGTERM is killed: with the leader when it
    // ends, after the grace period when the leader ignores it too.
    void timedOutGroupIgnoringTermIsKilled_data()
    {
        QTest::addColumn<bool>("childIgnoresTerm");
        QTest::newRow("child and grandchild ignore it") << true;
        QTest::newRow("only the grandchild ignores it") << false;
    }
    void timedOutGroupIgnoringTermIsKilled()
    {
        QFETCH(bool, childIgnoresTerm);
        StubbornRun run(childIgnoresTerm);

        QVERIFY(run.settledWithNothing);
        QVERIFY(run.child > 0 && run.grandchild > 0);
        if (childIgnoresTerm) {
            // The 300 ms pause must stay shorter than the grace period; otherwise the child would
            // already be killed when the next line checks for it.
            QTest::qWait(300);
            QVERIFY(processExists(run.child)); // SIGTERM alone does not end it
        }
        // In both rows, child and grandchild must end within 10 seconds. When only the grandchild
        // ignores TERM, it ends when the leader ends; when both ignore it, they end after the
        // grace period.
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(run.child) && !processExists(run.grandchild), 10000);
    }

    // The application's end does not wait for the grace period nor leave the group behind.
    void abandonedTimedOutRunEndsWithTheApplication()
    {
        StubbornRun run(true);
        QVERIFY(run.settledWithNothing);
        QVERIFY(run.child > 0 && run.grandchild > 0);
        QVERIFY(processExists(run.child));

        // Called statically: runOnce's runner has already been destroyed, yet its timed-out group
        // is still reached.
        CapturedProcess::endAbandonedRuns();

        // No polling here. kill(pid, 0) still succeeds on an unreaped zombie, so a failure right
        // away shows the child was killed and reaped within the call.
        QVERIFY(::kill(run.child, 0) != 0); // killed and reaped at once
        // The grandchild is not this process's child and cannot be reaped here, so its end is
        // polled for.
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(run.grandchild), 10000);
    }

    void outputHeldOpenByBackgroundChildTimesOut()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        // The script exits at once, but its background child keeps the output open.
        tool.setBody(QStringLiteral("sleep 30 &\necho hi\nexit 0"));

        // By default the run waits for the output to close and not just for the exit. The
        // background sleep holds the output open for 30 seconds, well past the 0.47-second
        // time-out.
        QVERIFY(!runOnce(tool.path(), {}, kLimitSeconds).has_value());
    }

    // Set up to end with the child, a run settles at its exit with what it wrote, though
    // something it left running still holds the output open.
    void endsWithTheChildDespiteHeldOutput()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        const QString pidFile = home.filePath(QStringLiteral("helper"));
        // The helper's pid is saved so that the test can kill the lingering sleep after the run.
        tool.setBody(QStringLiteral("sleep 30 &\necho $! > \"%1\"\necho hi\nexit 4").arg(pidFile));

        CapturedProcess p;
        CapturedProcess::Setup setup;
        setup.endsWithTheChild = true;
        // The 25-second time-out would fail the test only if settling waited for the output to
        // close; settling must come at the script's exit.
        const auto result = QCoro::waitFor(p.run(tool.path(), {}, 25, setup));
        if (const pid_t helper = readPid(pidFile); helper > 0)
            ::kill(helper, SIGKILL);

        QVERIFY(result.has_value());
        QCOMPARE(p.failure(), CapturedProcess::Failure::none);
        QCOMPARE(result->status, 4);
        QCOMPARE(result->output, QByteArray("hi\n"));
    }

    // What the setup gives the child: its own environment, standard error beside standard
    // output; and how a signal's end is told from an exit status.
    void setupOfTheChild_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("ownEnvironment");
        QTest::addColumn<bool>("mergeStandardError");
        QTest::addColumn<CapturedProcess::Result>("expected");
        QTest::newRow("inherited environment")
            << "echo \"${VONDREL_PROBE-unset}\"" << false << false
            << CapturedProcess::Result{0, "inherited\n", false};
        QTest::newRow("own environment")
            << "echo \"${VONDREL_PROBE-unset} $VONDREL_OWN\"" << true << false
            << CapturedProcess::Result{0, "unset own\n", false};
        QTest::newRow("standard error merged")
            << "echo out; echo err >&2; exit 2" << false << true << CapturedProcess::Result{2, "out\nerr\n", false};
        // With kill -TERM $$, status carries SIGTERM's number (15) and signaled is true. The next
        // row exits with 15 and has signaled false, so only the flag tells the two apart.
        QTest::newRow("ended by a signal")
            << "echo before; kill -TERM $$" << false << false << CapturedProcess::Result{SIGTERM, "before\n", true};
        QTest::newRow("status of a signal's number")
            << "exit 15" << false << false << CapturedProcess::Result{15, {}, false};
    }
    void setupOfTheChild()
    {
        QFETCH(QString, body);
        QFETCH(bool, ownEnvironment);
        QFETCH(bool, mergeStandardError);
        QFETCH(CapturedProcess::Result, expected);
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        tool.setBody(body);
        // Set in this process before the run so that a child with the inherited environment sees
        // it, and unset once the run has settled.
        qputenv("VONDREL_PROBE", "inherited");
        CapturedProcess::Setup setup;
        if (ownEnvironment) {
            // The own environment starts as a copy of the current one, minus the probe and plus
            // VONDREL_OWN, so the script prints "unset own".
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("VONDREL_PROBE"));
            env.insert(QStringLiteral("VONDREL_OWN"), QStringLiteral("own"));
            setup.environment = env;
        }
        setup.mergeStandardError = mergeStandardError;

        CapturedProcess p;
        const auto result = QCoro::waitFor(p.run(tool.path(), {}, 20, setup));
        qunsetenv("VONDREL_PROBE");

        QVERIFY(result.has_value());
        QCOMPARE(result->output, expected.output);
        QCOMPARE(result->status, expected.status);
        QCOMPARE(result->signaled, expected.signaled);
    }

    void discardedOutputSettlesOnExit()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        tool.setBody(QStringLiteral("sleep 30 &\necho ignored\nexit 3"));

        // Waiting for the background child would run into the time-out and give nothing.
        const auto result = runOnce(tool.path(), {}, 15, true);

        QVERIFY(result.has_value());
        QCOMPARE(result->status, 3);
        // With discard set, no output is kept, although the script echoes a line.
        QVERIFY(result->output.isEmpty());
    }

    // Output past the limit ends the run and its group at once, long before the time-out;
    // output up to the limit is kept whole.
    void outputPastItsLimit_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("kept");
        // yes writes without end; only the 4096-byte limit can end it before the 30-second
        // time-out.
        QTest::newRow("endless") << "exec yes flood" << false;
        // The 4097th byte alone has to end the run, because the sleep of 600 seconds would
        // otherwise outlast the time-out.
        QTest::newRow("one byte over, then waits")
            << "head -c 4097 /dev/zero | tr '\\0' x; sleep 600" << false;
        QTest::newRow("exactly the limit") << "head -c 4096 /dev/zero | tr '\\0' x" << true;
    }
    void outputPastItsLimit()
    {
        QFETCH(QString, body);
        QFETCH(bool, kept);
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        const QString pidFile = home.filePath(QStringLiteral("pid"));
        // The script saves its own pid first, so the end of the group can be checked after the
        // run.
        tool.setBody(QStringLiteral("echo $$ > \"%1\"\n%2").arg(pidFile, body));

        CapturedProcess p;
        // The last two arguments turn discard off and cap the output at 4096 bytes.
        const auto result = QCoro::waitFor(p.run(tool.path(), {}, 30, false, 4096));

        if (kept) {
            QVERIFY(result.has_value());
            QCOMPARE(result->output, QByteArray(4096, 'x'));
            QCOMPARE(p.failure(), CapturedProcess::Failure::none);
            return;
        }
        QVERIFY(!result.has_value());
        QCOMPARE(p.failure(), CapturedProcess::Failure::outputLimit);
        QVERIFY(home.logText().contains("[process] " + tool.path().toUtf8() +
                                        " wrote more than 4096 bytes; ended it"));
        const pid_t pid = readPid(pidFile);
        QVERIFY(pid > 0);
        // The script may still be alive as the run settles, so its end is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 10000);
    }

    void launchFailureReturnsNothing_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/vondrel-tool");
        // A bare name fails to launch because run never searches PATH for it.
        QTest::newRow("bare name is never searched") << QStringLiteral("sh");
        QTest::newRow("not executable") << QStringLiteral("plain");
    }
    void launchFailureReturnsNothing()
    {
        QFETCH(QString, executable);
        TempHome home;
        if (executable == QStringLiteral("plain"))
            executable = home.writeFile(QStringLiteral("plain"), "#!/bin/sh\necho hi\n");

        CapturedProcess p;
        QVERIFY(!QCoro::waitFor(p.run(executable, {}, 30)).has_value());
        QCOMPARE(p.failure(), CapturedProcess::Failure::launch);

        // Without quiet, a launch failure is logged with the executable and a reason after
        // "failed: ".
        QVERIFY(home.logText().contains("[CodexService] [process] launch of " + executable.toUtf8() +
                                        " failed: "));
    }

    // A quiet run leaves the report to its caller, who gets the reason.
    void quietLaunchFailureIsNotLogged()
    {
        TempHome home;
        CapturedProcess p;
        CapturedProcess::Setup setup;
        setup.quiet = true;
        QVERIFY(!QCoro::waitFor(p.run(QStringLiteral("/nonexistent/vondrel-tool"), {}, 30, setup)).has_value());
        QCOMPARE(p.failure(), CapturedProcess::Failure::launch);
        // The reason given for a missing path is the system's text for ENOENT.
        QCOMPARE(p.launchError(), QString::fromLocal8Bit(std::strerror(ENOENT)));
        QVERIFY(!home.logText().contains("[process]"));
    }

    void runnerServesOneRun()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        // The fake answers "x" and counts its calls.
        tool.respond("x");
        CapturedProcess p;
        QVERIFY(QCoro::waitFor(p.run(tool.path(), {}, 20)).has_value());
        // A second run on the same runner gives nothing, and callCount shows the tool was not
        // started again.
        QVERIFY(!QCoro::waitFor(p.run(tool.path(), {}, 20)).has_value());
        QCOMPARE(tool.callCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCapturedProcess)
#include "TestCapturedProcess.moc"
