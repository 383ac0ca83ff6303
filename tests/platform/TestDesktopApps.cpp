#include "platform/DesktopApps.h"
#include "platform/Paths.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace vondrel;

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
        const QList<AppInstance> instances = apps.runningInstances(spec);
        QCOMPARE(instances.size(), 1);
        QCOMPARE(instances.first().pid, running.processId());
        QCOMPARE(instances.first().arguments, QStringList{QStringLiteral("--user-data-dir=/x")});

        QVERIFY(apps.terminate(spec, running.processId()));
        QVERIFY(running.waitForFinished(5000));
        QCOMPARE(running.exitStatus(), QProcess::CrashExit); // ended by the signal
    }
};

QTEST_GUILESS_MAIN(TestDesktopApps)
#include "TestDesktopApps.moc"
