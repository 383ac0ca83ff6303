#include "platform/DesktopApps.h"
#include "platform/DesktopCommand.h"
#include "platform/Paths.h"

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

} // namespace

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

    // An entry whose command runs an interpreter, a launcher or a shell: a process is the
    // app's only when it runs the same program with the arguments that name the app. Whatever
    // is not the app is never signalled. Programs are private copies of the stand-in.
    void appRunThroughAnInterpreterOrLauncher_data()
    {
        QTest::addColumn<QString>("exec"); // {python}, {script}, {sh}, {real}
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("interpreter and script") << "{python} {script} %u" << QStringList{"app"};
        QTest::newRow("interpreter with options first")
            << "{python} -u {script} --no-sandbox %U" << QStringList{"app"};
        QTest::newRow("env with assignments")
            << "env LANG=C.UTF-8 {python} {script} %U" << QStringList{"app"};
        QTest::newRow("env told more: not sure") << "env -i {python} {script}" << QStringList{};
        QTest::newRow("shell told what to run: not sure")
            << "{sh} -c \"exec {python} {script} \\\"\\$@\\\"\" sh %u" << QStringList{};
        QTest::newRow("program of its own, options name nothing")
            << "{real} --no-sandbox %U" << QStringList{"real"};
    }
    void appRunThroughAnInterpreterOrLauncher()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, listed);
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

        // The app, the user's other programs run by the same interpreter, and the app's own
        // program started alone.
        const QList<std::pair<QString, QStringList>> commands{
            {QStringLiteral("app"), {python, script, QStringLiteral("--user-data-dir=/x")}},
            {QStringLiteral("tool"), {python, tool, QStringLiteral("--user-data-dir=/x")}},
            {QStringLiteral("bare"), {python}},
            {QStringLiteral("real"), {real, QStringLiteral("--user-data-dir=/x")}},
        };
        std::map<QString, std::unique_ptr<QProcess>> processes;
        for (const auto& [name, command] : commands) {
            auto p = std::make_unique<QProcess>();
            p->start(command.first(), command.mid(1));
            QVERIFY(p->waitForStarted());
            QVERIFY(test::waitUntilListed(p->processId(), command.first()));
            processes[name] = std::move(p);
        }
        const auto cleanup = qScopeGuard([&] {
            for (auto& [name, p] : processes) {
                p->kill();
                p->waitForFinished(5000);
            }
        });

        LinuxDesktopApps apps;
        QList<qint64> expected;
        for (const QString& name : listed)
            expected << processes[name]->processId();
        std::sort(expected.begin(), expected.end());
        QList<qint64> seen;
        for (const AppInstance& i : apps.runningInstances(spec))
            seen << i.pid;
        QCOMPARE(seen, expected);

        // Not the app: never signalled. The app: asked to quit.
        for (auto& [name, p] : processes) {
            if (!listed.contains(name))
                QVERIFY2(!apps.terminate(spec, p->processId()), qPrintable(name));
        }
        for (auto& [name, p] : processes) {
            if (listed.contains(name)) {
                QVERIFY(apps.terminate(spec, p->processId()));
                QVERIFY(p->waitForFinished(5000));
            }
        }
        for (auto& [name, p] : processes)
            QCOMPARE(p->state() == QProcess::Running, !listed.contains(name));
    }

    // A script installed where the app is (`#!/bin/sh` ... `exec /opt/.../real "$@"`): the app
    // started through it is known by the program it hands itself over to. A hand-over that
    // names its program through a variable, or does more than hand over, says nothing sure.
    void appStartedThroughAWrapperScript_data()
    {
        QTest::addColumn<QString>("handOver"); // {real}: the app's program
        QTest::addColumn<bool>("listed");
        QTest::newRow("exec with the arguments") << "exec \"{real}\" --no-sandbox \"$@\"" << true;
        QTest::newRow("exec through env, continued line")
            << "exec env ELECTRON_OZONE=1 \\\n    '{real}' \"$@\" # the app" << true;
        QTest::newRow("through a variable") << "exec \"$HERE/real\" \"$@\"" << false;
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
        QTRY_COMPARE(apps.runningInstances(DesktopAppSpec{QString(), {real}, {}}).size(), 2);

        QList<qint64> seen;
        for (const AppInstance& i : apps.runningInstances(spec))
            seen << i.pid;
        QList<qint64> expected;
        if (listed)
            expected = {byUser.processId(), *opened};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(seen, expected);
        if (listed) {
            QCOMPARE(apps.runningInstances(spec).first().executable, real);
            QVERIFY(apps.terminate(spec, byUser.processId()));
            QVERIFY(byUser.waitForFinished(5000));
        } else {
            QVERIFY(!apps.terminate(spec, byUser.processId()));
        }
    }

    // A main process is known by its program or by its argv[0]; its arguments come back as
    // given, empty ones included; a helper (an argument "--type=...") is no instance.
    void instancesAreMatchedByProgramOrFirstArgument()
    {
        test::TempHome home;
        const auto install = [&](const QString& name) { return installFakeApp(home, name); };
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

        LinuxDesktopApps apps;
        QTRY_COMPARE(apps.runningInstances(spec).size(), 2); // once bash has become the program
        const QList<AppInstance> instances = apps.runningInstances(spec);
        QList<AppInstance> expected{
            {main.processId(),
             app,
             {QStringLiteral("--user-data-dir=/x"), QString(), QStringLiteral("two words")}},
            {renamed.processId(), other, {QStringLiteral("--flag")}}};
        std::sort(expected.begin(), expected.end(),
                  [](const AppInstance& a, const AppInstance& b) { return a.pid < b.pid; });
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(instances[i].pid, expected[i].pid);
            QCOMPARE(instances[i].executable, expected[i].executable);
            QCOMPARE(instances[i].arguments, expected[i].arguments);
        }
        QCOMPARE(LinuxDesktopApps::commandLine(renamed.processId()),
                 (QStringList{alias, QStringLiteral("--flag")}));

        for (QProcess* p : {&main, &helper, &renamed, &unrelated}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // While a listing is shared, each app is answered once from the latest reading of the
    // processes: what started since shows at its next ask. Closed, every ask reads anew.
    void sharedListingAnswersEachAppOnceFromTheLatestReading()
    {
        test::TempHome home;
        const auto install = [&](const QString& name) { return installFakeApp(home, name); };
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
