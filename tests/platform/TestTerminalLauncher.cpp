/*
 * Checks how SystemTerminalLauncher picks a terminal from PATH and `$TERMINAL`, and which
 * arguments go before the script. Each case puts fake terminals into a private bin folder and sets
 * PATH to it alone. init() and cleanup() save and restore PATH and TERMINAL around every test
 * function, so one case cannot leak its settings into the next.
 */
#include "FakeTool.h"
#include "TempHome.h"
#include "platform/TerminalLauncher.h"

#include <QDir>
#include <QTest>

using namespace vondrel;
using vondrel::test::FakeTool;
using vondrel::test::TempHome;

class TestTerminalLauncher : public QObject {
    Q_OBJECT

    QByteArray m_savedPath;
    // Kept beside m_hadTerminal because qgetenv gives an empty value both for an unset variable
    // and for one set to empty.
    QByteArray m_savedTerminal;
    bool m_hadTerminal = false;

private slots:
    void init()
    {
        m_savedPath = qgetenv("PATH");
        m_hadTerminal = qEnvironmentVariableIsSet("TERMINAL");
        m_savedTerminal = qgetenv("TERMINAL");
        // Each test starts with TERMINAL unset. Only rows that name one set it again.
        qunsetenv("TERMINAL");
    }

    void cleanup()
    {
        qputenv("PATH", m_savedPath);
        if (m_hadTerminal)
            qputenv("TERMINAL", m_savedTerminal);
        else
            qunsetenv("TERMINAL");
    }

    void picksTerminalInOrder_data()
    {
        QTest::addColumn<QStringList>("onPath");
        QTest::addColumn<QString>("terminalVar");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QStringList>("expectedLead");

        // The first row shows x-terminal-emulator winning even when TERMINAL names another program
        // that is on PATH.
        const QStringList all{"x-terminal-emulator", "gnome-terminal", "xterm", "myterm"};
        // expectedLead is the argument list before the script. `-e` is the default form,
        // gnome-terminal takes `--`, xfce4-terminal `-x`, and kitty nothing.
        QTest::newRow("debian alternative first") << all << "myterm"
                                                  << "x-terminal-emulator" << QStringList{"-e"};
        QTest::newRow("then $TERMINAL") << QStringList{"gnome-terminal", "myterm"} << "myterm"
                                        << "myterm" << QStringList{"-e"};
        QTest::newRow("$TERMINAL naming a known terminal gets its form")
            << QStringList{"xfce4-terminal", "xterm"} << "xfce4-terminal"
            << "xfce4-terminal" << QStringList{"-x"};
        QTest::newRow("$TERMINAL gnome-terminal takes --")
            << QStringList{"gnome-terminal"} << "gnome-terminal"
            << "gnome-terminal" << QStringList{"--"};
        QTest::newRow("gnome-terminal takes --") << QStringList{"gnome-terminal", "xterm"} << ""
                                                 << "gnome-terminal" << QStringList{"--"};
        // A TERMINAL value not found on PATH is passed over, and the search goes on to the known
        // terminals.
        QTest::newRow("$TERMINAL not found falls through") << QStringList{"xterm"} << "no-such-terminal"
                                                           << "xterm" << QStringList{"-e"};
        QTest::newRow("xfce takes -x") << QStringList{"xfce4-terminal"} << ""
                                       << "xfce4-terminal" << QStringList{"-x"};
        QTest::newRow("kitty takes the command as is") << QStringList{"kitty"} << ""
                                                       << "kitty" << QStringList{};
    }

    void picksTerminalInOrder()
    {
        QFETCH(QStringList, onPath);
        QFETCH(QString, terminalVar);
        QFETCH(QString, expectedName);
        QFETCH(QStringList, expectedLead);

        TempHome home;
        const QString bin = home.filePath("bin");
        for (const QString& name : onPath)
            FakeTool(bin, name);
        // PATH holds only the fake bin folder, so no real terminal on the machine can be chosen.
        qputenv("PATH", bin.toUtf8());
        if (!terminalVar.isEmpty())
            qputenv("TERMINAL", terminalVar.toUtf8());

        // A space and an apostrophe in the path check that the script is passed as one argument,
        // unquoted.
        const QString script = home.filePath("tmp dir/it's a script.command");
        const auto cmd = SystemTerminalLauncher::commandFor(script);
        QVERIFY(cmd);
        // The program is the full path found on PATH, not the bare name.
        QCOMPARE(cmd->program, bin + "/" + expectedName);
        QCOMPARE(cmd->arguments, expectedLead + QStringList{script});
    }

    void noTerminalFound()
    {
        TempHome home;
        QDir().mkpath(home.filePath("empty"));
        qputenv("PATH", home.filePath("empty").toUtf8());
        // With nothing on PATH, commandFor gives no command, and open() fails instead of starting
        // anything.
        QVERIFY(!SystemTerminalLauncher::commandFor("/tmp/x.command"));
        SystemTerminalLauncher launcher;
        QVERIFY(!launcher.open("/tmp/x.command"));
    }

    void openRunsTheTerminalWithTheScript()
    {
        TempHome home;
        const QString bin = home.filePath("bin");
        FakeTool terminal(bin, "x-terminal-emulator");
        // The first choice sits first on PATH; the rest is there for the fake's own commands.
        qputenv("PATH", (bin + ":/usr/bin:/bin").toUtf8());

        SystemTerminalLauncher launcher;
        const QString script = home.filePath("a b.command");
        QVERIFY(launcher.open(script));
        // The terminal starts asynchronously, so the count is polled until it reaches 1 or
        // QTRY_COMPARE's timeout passes.
        QTRY_COMPARE(terminal.callCount(), 1);
        QCOMPARE(terminal.invocations().first(), (QStringList{"-e", script}));
    }
};

QTEST_GUILESS_MAIN(TestTerminalLauncher)
#include "TestTerminalLauncher.moc"
