#include "TempHome.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <pwd.h>
#include <unistd.h>

using namespace vondrel;

class TestPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheEnvironment()
    {
        test::TempHome home;
        QCOMPARE(Paths::home(), home.path());
        QCOMPARE(Paths::logsDir(), home.path() + QStringLiteral("/.local/state/Kestrovane"));
        QCOMPARE(Paths::appDataDir(), home.path() + QStringLiteral("/.local/share/Kestrovane"));
        QCOMPARE(Paths::defaultsFile(), home.path() + QStringLiteral("/.config/Kestrovane/defaults.json"));
        QCOMPARE(Paths::appGroupDir(), home.path() + QStringLiteral("/.local/share/group.com.kestrovane.vondrel"));
        QCOMPARE(Paths::applicationSupportDir(), home.path() + QStringLiteral("/.config"));
    }

    void unsetOrRelativeValuesFallBack()
    {
        test::TempHome home;
        // Relative XDG values are invalid and must be ignored, not resolved against the cwd.
        qputenv("XDG_CONFIG_HOME", "relative/config");
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(Paths::xdgConfigHome(), home.path() + QStringLiteral("/.config"));
        QCOMPARE(Paths::xdgDataHome(), home.path() + QStringLiteral("/.local/share"));

        qunsetenv("HOME");
        const passwd* pw = getpwuid(getuid());
        QVERIFY(pw);
        QCOMPARE(Paths::home(), QString::fromLocal8Bit(pw->pw_dir));
    }

    void privateDirIsOwnerOnly()
    {
        test::TempHome home;
        const QString dir = home.filePath(QStringLiteral("a/b/c"));
        QVERIFY(Paths::ensurePrivateDir(dir));
        QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(Paths::ensurePrivateDir(dir)); // an existing folder is fine
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "TestPaths.moc"
