#include "platform/CapturedProcess.h"

#include "FakeTool.h"
#include "TempHome.h"

#include <QFile>
#include <QTest>
#include <csignal>
#include <qcoro/qcorotask.h>

using namespace vondrel;
using vondrel::test::FakeTool;
using vondrel::test::TempHome;

namespace {

std::optional<CapturedProcess::Result> runOnce(const QString& exe, const QStringList& args, double timeout,
                                               bool discard = false)
{
    CapturedProcess p;
    return QCoro::waitFor(p.run(exe, args, timeout, discard));
}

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

        const auto result = runOnce(tool.path(), {}, 20);

        QVERIFY(result.has_value());
        QCOMPARE(result->status, status);
        QCOMPARE(result->output.size(), output.size());
        QCOMPARE(result->output, output);
    }

    void argumentsPassedAsGiven()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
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
        tool.setBody(
            QStringLiteral("trap 'echo term > \"%1\"; exit 0' TERM\necho started\nsleep 30 &\nwait\n")
                .arg(mark));

        const auto result = runOnce(tool.path(), {}, 0.5);

        QVERIFY(!result.has_value());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 10000);
    }

    // The time-out ends the child's whole process group, not the child alone.
    void timeOutEndsWhatTheChildStarted()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        const QString pidFile = home.filePath(QStringLiteral("grandchild"));
        tool.setBody(
            QStringLiteral("sleep 30 </dev/null >/dev/null 2>&1 &\necho $! > \"%1\"\nwait\n").arg(pidFile));

        QVERIFY(!runOnce(tool.path(), {}, 0.5).has_value());
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const pid_t grandchild = pid_t(f.readAll().trimmed().toLongLong());
        QVERIFY(grandchild > 0);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(grandchild, 0) != 0, 10000);
    }

    void outputHeldOpenByBackgroundChildTimesOut()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        // The script exits at once, but its background child keeps the output open.
        tool.setBody(QStringLiteral("sleep 3 &\necho hi\nexit 0"));

        QVERIFY(!runOnce(tool.path(), {}, 0.5).has_value());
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
        QVERIFY(result->output.isEmpty());
    }

    void launchFailureReturnsNothing_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/vondrel-tool");
        QTest::newRow("bare name is never searched") << QStringLiteral("sh");
        QTest::newRow("not executable") << QStringLiteral("plain");
    }
    void launchFailureReturnsNothing()
    {
        QFETCH(QString, executable);
        TempHome home;
        if (executable == QStringLiteral("plain"))
            executable = home.writeFile(QStringLiteral("plain"), "#!/bin/sh\necho hi\n");

        QVERIFY(!runOnce(executable, {}, 30).has_value());

        QVERIFY(home.logText().contains("[CodexService] [process] launch of " + executable.toUtf8() +
                                        " failed: "));
    }

    void runnerServesOneRun()
    {
        TempHome home;
        FakeTool tool(home.filePath(QStringLiteral("bin")), QStringLiteral("tool"));
        tool.respond("x");
        CapturedProcess p;
        QVERIFY(QCoro::waitFor(p.run(tool.path(), {}, 20)).has_value());
        QVERIFY(!QCoro::waitFor(p.run(tool.path(), {}, 20)).has_value());
        QCOMPARE(tool.callCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCapturedProcess)
#include "TestCapturedProcess.moc"
