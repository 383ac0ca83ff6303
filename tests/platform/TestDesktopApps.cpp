#include "platform/DesktopApps.h"
#include "platform/Paths.h"

#include "ProcessListed.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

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
        QCOMPARE(apps.installedExecutable(spec), std::optional<QString>(app));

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
