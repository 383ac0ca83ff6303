#include "HostileFile.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>

using namespace vondrel;

namespace {

constexpr char kTempHomeChild[] = "VONDREL_TEMPHOME_CHILD";

} // namespace

// Every test runs over a HOME of its own: a fixture that cannot make one stops the test, with a
// message that says why, before anything reaches the machine's own folders.
class TestTempHome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stopsWithoutAFolderOfItsOwn_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("temporary folder is a file") << "TMPDIR"
                                                    << "file"
                                                    << "TempHome: cannot make a temporary folder in %1";
        QTest::newRow("temporary folder is read-only") << "TMPDIR"
                                                       << "read-only"
                                                       << "TempHome: cannot make a temporary folder in %1";
        QTest::newRow("temporary folder is missing") << "TMPDIR"
                                                     << "missing"
                                                     << "TempHome: no temporary folder at %1";
        QTest::newRow("given root is a file") << "VONDREL_TEST_ROOT"
                                              << "file"
                                              << "TempHome: cannot make the folder %1/home";
    }
    // Each row runs again in a child, whose end is the check.
    void stopsWithoutAFolderOfItsOwn()
    {
        QFETCH(QString, variable);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        if (qEnvironmentVariableIsSet(kTempHomeChild)) {
            // Root would write into the read-only folder all the same.
            test::WithoutPermissionOverride asAUser;
            test::TempHome home;
            // Reached only by a fixture that went on: the parent reads where HOME went.
            std::printf("went on with HOME=%s\n", qgetenv("HOME").constData());
            std::fflush(stdout);
            return;
        }

        test::TempHome own;
        QString where;
        if (kind == QLatin1String("file")) {
            where = own.writeFile(QStringLiteral("not-a-folder"), "x");
        } else if (kind == QLatin1String("read-only")) {
            where = own.filePath(QStringLiteral("locked"));
            QVERIFY(QDir().mkpath(where));
            QVERIFY(QFile::setPermissions(where, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            where = own.filePath(QStringLiteral("nowhere"));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kTempHomeChild), QStringLiteral("1"));
        environment.insert(variable, where);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The stop is an abort: its core, if any, stays in the test's own folder.
        child.setWorkingDirectory(own.path());
        child.setChildProcessModifier([] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-nocrashhandler"), QStringLiteral("stopsWithoutAFolderOfItsOwn:") +
                                                            QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(!output.contains("went on with HOME="), output.constData());
        QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0, output.constData());
        QVERIFY2(output.contains(message.arg(where).toUtf8()), output.constData());
    }
};

QTEST_GUILESS_MAIN(TestTempHome)
#include "TestTempHome.moc"
