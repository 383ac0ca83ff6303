/*
 * Tests Codex process detection on Linux. It covers counting terminal codex sessions in ps-style
 * listings, reading the app-server daemon's pid file, treating zombies as gone, and spotting the
 * embedded app server. It also checks how SystemCodexDesktop lists, quits, reopens and separates
 * out lookalikes. The process-table tests read listings from a FakeProcFolder inside a TempHome.
 * The desktop tests start real processes from FakeAppInstall copies and wait for them with QTRY
 * macros, because starts and exits happen asynchronously.
 */
#include "CodexAppFixtures.h"
#include "FakeProcFolder.h"
#include "TempHome.h"
#include "codex/CodexProcesses.h"
#include "codex/SystemCodexDesktop.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/ProcessExists.h"
#include "platform/UserDefaults.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <qcoro/qcorotask.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vondrel;
using vondrel::test::FakeAppInstall;
using vondrel::test::FakeTool;
using vondrel::test::TempHome;

class TestCodexApps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsSessions_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<int>("count");
        QTest::newRow("terminal session") << "4242  ttys003  /opt/homebrew/bin/codex --model x" << 1;
        QTest::newRow("procps layout") << "   4242 pts/3    /home/u/.local/bin/codex" << 1;
        QTest::newRow("bare name") << "4242 pts/3 codex resume" << 1;
        QTest::newRow("command begins with blanks") << "4242 pts/3    codex" << 1;
        QTest::newRow("no terminal, macOS") << "4242  ??  /opt/homebrew/bin/codex --model x" << 0;
        QTest::newRow("no terminal, Linux") << "4242 ? /usr/local/bin/codex" << 0;
        // The app server is not a session, and neither are copies under a codex-cli folder,
        // programs run through an interpreter, or names that only begin with codex.
        QTest::newRow("app-server") << "4242 pts/3 codex app-server --listen" << 0;
        QTest::newRow("embedded copy, macOS")
            << "4242 pts/3 /Applications/Codex.app/Contents/Resources/codex-cli/codex exec" << 0;
        QTest::newRow("embedded copy, Linux") << "4242 pts/3 /opt/Codex/resources/codex-cli/codex exec" << 0;
        QTest::newRow("through an interpreter")
            << "4242 pts/3 node /usr/lib/node_modules/codex/bin/codex" << 0;
        QTest::newRow("this application's word") << "4242 pts/3 codex --profile KesTroVane" << 0;
        QTest::newRow("other switcher") << "4242 pts/3 codex --wrapped-by codex-switcher" << 0;
        QTest::newRow("other switcher, blank") << "4242 pts/3 /usr/bin/codex run Codex Switcher" << 0;
        // 777 is passed below as this process's pid, so this row is this process and is excluded.
        QTest::newRow("own process") << "777 pts/3 codex" << 0;
        QTest::newRow("two fields") << "4242 pts/3" << 0;
        QTest::newRow("non-numeric pid") << "abc pts/3 codex" << 0;
        QTest::newRow("similar name") << "4242 pts/3 /usr/bin/codexx" << 0;
        // The blank line is skipped. Only 4242 and 4243 have a terminal and a plain codex command,
        // giving 2.
        QTest::newRow("mixed listing") << "1 ? /sbin/init\n"
                                          "4242 pts/3 codex\n"
                                          "\n"
                                          "4243 pts/4 /usr/local/bin/codex --full-auto\n"
                                          "4244 ? codex app-server daemon\n"
                                       << 2;
    }
    void countsSessions()
    {
        QFETCH(QString, listing);
        QFETCH(int, count);
        // The second argument is the pid treated as this process.
        QCOMPARE(CodexProcesses::countSessions(listing, 777), count);
    }

    void sessionCountReadsTheProcessTable()
    {
        TempHome home;
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        proc.setListing(
            "  100 pts/1    codex\n  101 ?        codex app-server\n  102 pts/2    /usr/bin/codex --yolo\n");
        QCOMPARE(QCoro::waitFor(CodexProcesses::runningSessionCount(proc.path())), 2);

        proc.setListing("    1 ?        /sbin/init\n  200 pts/0    -bash\n");
        QCOMPARE(QCoro::waitFor(CodexProcesses::runningSessionCount(proc.path())), 0);
        // A successful read logs nothing under this tag.
        QVERIFY(!home.logText().contains("[processCount]"));
    }

    void sessionCountWithoutProcessTable()
    {
        TempHome home;
        QCOMPARE(
            QCoro::waitFor(CodexProcesses::runningSessionCount(home.filePath(QStringLiteral("no/proc")))), 0);
        QVERIFY(home.logText().contains("WARN") &&
                home.logText().contains("[processCount] the process listing could not be read"));
    }

    void pidFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("pid");
        QTest::newRow("number") << QByteArray(R"({"pid": 4242, "version": "1"})") << 4242;
        // A fractional pid is cut, so 4242.9 becomes 4242.
        QTest::newRow("fraction is cut") << QByteArray(R"({"pid": 4242.9})") << 4242;
        // Pids of 1 or below, text, values beyond 32 bits, a missing key and non-object JSON all
        // give no pid.
        QTest::newRow("pid 1") << QByteArray(R"({"pid": 1})") << 0;
        QTest::newRow("pid 0") << QByteArray(R"({"pid": 0})") << 0;
        QTest::newRow("negative") << QByteArray(R"({"pid": -7})") << 0;
        QTest::newRow("digits as text") << QByteArray(R"({"pid": "4242"})") << 0;
        QTest::newRow("beyond 32 bits") << QByteArray(R"({"pid": 1e12})") << 0;
        QTest::newRow("no pid") << QByteArray(R"({"port": 8080})") << 0;
        QTest::newRow("array") << QByteArray("[4242]") << 0;
        QTest::newRow("not JSON") << QByteArray("4242\n") << 0;
    }
    void pidFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, pid);
        QCOMPARE(CodexProcesses::pidFromPidFile(content).value_or(0), pid);
    }

    void daemonPidNeedsLiveAppServer()
    {
        TempHome home;
        FakeAppInstall daemon(home.filePath(QStringLiteral("opt/codex/codex")));
        FakeAppInstall other(home.filePath(QStringLiteral("opt/other/other")));
        const QString codexHome = home.filePath(QStringLiteral(".codex"));
        auto writePid = [&](qint64 pid) {
            home.writeFile(QStringLiteral(".codex/app-server-daemon/daemon.pid"),
                           QByteArrayLiteral("{\"pid\":") + QByteArray::number(pid) + '}');
        };
        // Before any pid file exists there is no daemon.
        QCOMPARE(CodexProcesses::appServerDaemonPid(codexHome), std::nullopt);

        // Started with the daemon's arguments, so the pid file's process looks like the app
        // server.
        const qint64 pid = daemon.start({QStringLiteral("app-server"), QStringLiteral("daemon")});
        QVERIFY(pid > 0);
        writePid(pid);
        QCOMPARE(CodexProcesses::appServerDaemonPid(codexHome), std::optional<qint32>(qint32(pid)));

        // A reused pid: a live process that is not the daemon.
        const qint64 otherPid = other.start({QStringLiteral("--window")});
        QVERIFY(otherPid > 0);
        writePid(otherPid);
        QCOMPARE(CodexProcesses::appServerDaemonPid(codexHome), std::nullopt);

        // Pointing the file back at the daemon and killing it checks that a stale pid is rejected
        // once the process is gone.
        writePid(pid);
        daemon.killAll();
        // SIGKILL takes effect asynchronously, so the test waits until the process is gone before
        // checking.
        QTRY_VERIFY(!processExists(pid));
        QCOMPARE(CodexProcesses::appServerDaemonPid(codexHome), std::nullopt);
    }

    void zombieCountsAsGone()
    {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        QVERIFY(pid > 0);
        // Exited but not reaped: kill() still finds it.
        QTRY_VERIFY(!processExists(pid));
        // kill with signal 0 still succeeds on the zombie, while processExists already reports it
        // gone.
        QCOMPARE(::kill(pid, 0), 0);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(!processExists(pid));
        QVERIFY(processExists(::getpid()));
    }

    void embeddedServer_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<bool>("running");
        // Needs both the codex-cli folder in the command's path and the app-server argument.
        QTest::newRow("Linux app's server")
            << QByteArray("/sbin/init\n/opt/Codex/resources/codex-cli/codex app-server --stdio\n") << true;
        QTest::newRow("macOS app's server")
            << QByteArray("/Applications/Codex.app/Contents/Resources/codex-cli/codex app-server\n") << true;
        QTest::newRow("marker without app-server")
            << QByteArray("/opt/Codex/resources/codex-cli/codex exec\n") << false;
        QTest::newRow("app-server without marker")
            << QByteArray("/usr/bin/codex app-server daemon\n") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void embeddedServer()
    {
        QFETCH(QByteArray, listing);
        QFETCH(bool, running);
        TempHome home;
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        proc.setListing(listing);
        LinuxDesktopApps apps;
        SystemCodexDesktop desktop(apps, DesktopAppSpec{}, proc.path());
        QCOMPARE(QCoro::waitFor(desktop.embeddedServerRunning()), running);
    }

    void embeddedServerWithoutProcessTable()
    {
        TempHome home;
        LinuxDesktopApps apps;
        SystemCodexDesktop desktop(apps, DesktopAppSpec{}, home.filePath(QStringLiteral("no/proc")));
        // A missing process folder means no embedded server, not a failure.
        QCOMPARE(QCoro::waitFor(desktop.embeddedServerRunning()), false);
    }

    void listsQuitsAndReopens()
    {
        TempHome home;
        FakeAppInstall app(home.filePath(QStringLiteral("opt/Codex/Codex")));
        LinuxDesktopApps apps;
        SystemCodexDesktop desktop(apps,
                                   DesktopAppSpec{QStringLiteral("com.openai.codex"), {app.path()}, {}});
        // Nothing is running before the first start.
        QCOMPARE(QCoro::waitFor(desktop.runningApps()), QList<CodexDesktopApp>{});

        const qint64 pid = app.start();
        QVERIFY(pid > 0);
        const QList<CodexDesktopApp> running = QCoro::waitFor(desktop.runningApps());
        // Each entry pairs the pid with the executable path it runs from.
        QCOMPARE(running, (QList<CodexDesktopApp>{{qint32(pid), app.path()}}));

        QCoro::waitFor(desktop.quit(running));
        // quit only asks, so the test waits until the process has gone.
        QTRY_VERIFY(!processExists(pid));
        QCOMPARE(QCoro::waitFor(desktop.runningApps()), QList<CodexDesktopApp>{});

        // nullopt means success. A failure returns the localized message checked in
        // reopenOfMissingApp.
        QCOMPARE(QCoro::waitFor(desktop.reopen(running.first())), std::nullopt);
        QTRY_COMPARE(app.running().size(), 1);
        // The reopened app is a new process, with a pid different from the one that quit.
        QVERIFY(app.running().first() != pid);
    }

    // Another program started under the name of the app's executable only looks like the
    // app: it is named apart, never among the apps a switch quits.
    void namesLookalikesApart()
    {
        TempHome home;
        FakeAppInstall other(home.filePath(QStringLiteral("opt/other/other")));
        const QString alias = home.filePath(QStringLiteral("opt/Codex/Codex")); // never a file
        LinuxDesktopApps apps;
        SystemCodexDesktop desktop(apps, DesktopAppSpec{QStringLiteral("com.openai.codex"), {alias}, {}});
        QProcess renamed;
        renamed.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" \"$1\""), alias, other.path()});
        QVERIFY(renamed.waitForStarted());
        // Kills the renamed process however the test ends.
        const auto cleanup = qScopeGuard([&] {
            renamed.kill();
            renamed.waitForFinished(5000);
        });

        // Once bash has become the program.
        QTRY_COMPARE(QCoro::waitFor(desktop.lookalikes()),
                     (QList<CodexDesktopApp>{{qint32(renamed.processId()), other.path()}}));
        QCOMPARE(QCoro::waitFor(desktop.runningApps()), QList<CodexDesktopApp>{});
    }

    void quitSparesReusedPid()
    {
        TempHome home;
        FakeAppInstall app(home.filePath(QStringLiteral("opt/Codex/Codex")));
        FakeAppInstall other(home.filePath(QStringLiteral("opt/other/other")));
        LinuxDesktopApps apps;
        SystemCodexDesktop desktop(apps,
                                   DesktopAppSpec{QStringLiteral("com.openai.codex"), {app.path()}, {}});
        const qint64 otherPid = other.start();
        QVERIFY(otherPid > 0);
        // The listed pid now belongs to another program.
        QCoro::waitFor(desktop.quit({{qint32(otherPid), app.path()}}));
        QTest::qWait(100);
        QVERIFY(processExists(otherPid));
    }

    void findsAppThroughDesktopEntry()
    {
        TempHome home;
        FakeAppInstall app(home.filePath(QStringLiteral("apps/codex-desktop/codex-desktop")));
        home.writeFile(QStringLiteral(".local/share/applications/codex-desktop.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Codex\nExec=" + app.path().toUtf8() +
                           " %U\n");
        LinuxDesktopApps apps;
        // The configured path leads nowhere, so the app can only be found through the desktop
        // entry's Exec line, where the " %U" part is not part of the path.
        SystemCodexDesktop desktop(apps, DesktopAppSpec{QStringLiteral("com.openai.codex"),
                                                        {home.filePath(QStringLiteral("nowhere/Codex"))},
                                                        {QStringLiteral("codex-desktop.desktop")}});
        const qint64 pid = app.start();
        QVERIFY(pid > 0);
        QCOMPARE(QCoro::waitFor(desktop.runningApps()), (QList<CodexDesktopApp>{{qint32(pid), app.path()}}));
    }

    // What the app left in its unit once it had ended is not the app, nor like it, whether the
    // unit's name gives the start's pid or only a random id.
    void leftoverOfAnEndedUnitIsNoApp_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("scope named after its pid") << "app-gnome-codex\\x2ddesktop-7000001.scope";
        QTest::newRow("scope with a random id")
            << "app-codex\\x2ddesktop-4b1a6c0f2e3d4c5b8a9f0e1d2c3b4a59.scope";
        QTest::newRow("service with a random id")
            << "app-codex\\x2ddesktop@4b1a6c0f2e3d4c5b8a9f0e1d2c3b4a59.service";
        QTest::newRow("autostart service") << "app-codex\\x2ddesktop@autostart.service";
    }
    void leftoverOfAnEndedUnitIsNoApp()
    {
        QFETCH(QString, unit);
        TempHome home;
        FakeAppInstall app(home.filePath(QStringLiteral("apps/codex-desktop/codex-desktop")));
        home.writeFile(QStringLiteral(".local/share/applications/codex-desktop.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Codex\nExec=" + app.path().toUtf8() +
                           " %U\n");
        test::FakeProcFolder proc(home.filePath(QStringLiteral("proc")));
        const QString cgroups = home.filePath(QStringLiteral("cgroup"));
        // The explicit length keeps the NUL between the two arguments. Without it the array would
        // end at the first NUL.
        proc.add({7000004,
                  1,
                  130,
                  QStringLiteral("/usr/bin/browser"),
                  QByteArray("browser\0https://x", 17),
                  {},
                  0,
                  {}});
        // Places the unrelated process in the app's unit, as if the app had left it behind there.
        test::FakeProcFolder::addToUnit(cgroups, unit, 7000004);
        // Reads processes and units from the test folders instead of the real system.
        LinuxDesktopApps apps(proc.path(), cgroups);
        SystemCodexDesktop desktop(apps, DesktopAppSpec{QStringLiteral("com.openai.codex"),
                                                        {},
                                                        {QStringLiteral("codex-desktop.desktop")}});
        // Neither an app nor a lookalike, whatever form the unit's name takes.
        QCOMPARE(QCoro::waitFor(desktop.runningApps()), QList<CodexDesktopApp>{});
        QCOMPARE(QCoro::waitFor(desktop.lookalikes()), QList<CodexDesktopApp>{});
    }

    void reopenOfMissingApp_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << "en"
                                 << "%1 could not be started.";
        QTest::newRow("German") << "de"
                                << "%1 konnte nicht gestartet werden.";
        QTest::newRow("Japanese") << "ja"
                                  << "%1 を起動できませんでした。";
    }
    void reopenOfMissingApp()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        TempHome home;
        UserDefaults defaults(Paths::defaultsFile());
        // Makes L10n read the language from these defaults.
        L10n::setDefaults(&defaults);
        defaults.setValue(pref::appLanguage.key, language);
        LinuxDesktopApps apps;
        SystemCodexDesktop desktop(apps, DesktopAppSpec{QStringLiteral("com.openai.codex"), {}, {}});
        const QString gone = home.filePath(QStringLiteral("opt/Codex/Codex"));
        // The path does not exist, so reopen returns the message in the chosen language.
        const auto error = QCoro::waitFor(desktop.reopen({4242, gone}));
        // Cleared before QCOMPARE, which returns on failure and would otherwise leave L10n
        // pointing at a local that is about to be destroyed.
        L10n::setDefaults(nullptr);
        QCOMPARE(error, text.arg(gone));
    }
};

// Only the Qt core event loop is needed to run the coroutine waits.
QTEST_GUILESS_MAIN(TestCodexApps)
#include "TestCodexApps.moc"
