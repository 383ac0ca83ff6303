/*
 * Checks where the path helpers put the app's folders and how they make, tighten and remove them.
 * Each case makes a fresh TempHome, and the location checks compare against its path. Folders the
 * app makes or owns must end at mode 0700, checked with stat. A folder that belongs to a tool, or
 * is reached through a link, keeps its mode, and a file sitting where a folder should be is
 * refused.
 */
#include "HostileFile.h"
#include "TempHome.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vondrel;

class TestPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheEnvironment()
    {
        test::TempHome home;
        // With no XDG variables set, every location comes from the temporary home plus the XDG
        // default parts.
        QCOMPARE(Paths::home(), home.path());
        QCOMPARE(Paths::logsDir(), home.path() + QStringLiteral("/.local/state/Kestrovane"));
        QCOMPARE(Paths::appDataDir(), home.path() + QStringLiteral("/.local/share/Kestrovane"));
        QCOMPARE(Paths::defaultsFile(), home.path() + QStringLiteral("/.config/Kestrovane/defaults.json"));
        QCOMPARE(Paths::appGroupDir(),
                 home.path() + QStringLiteral("/.local/share/group.com.kestrovane.vondrel"));
        QCOMPARE(Paths::applicationSupportDir(), home.path() + QStringLiteral("/.config"));
    }

    void unsetOrRelativeValuesFallBack()
    {
        test::TempHome home;
        // Relative XDG values are invalid and must be ignored, not resolved against the cwd.
        qputenv("XDG_CONFIG_HOME", "relative/config");
        // An unset XDG_DATA_HOME falls back to .local/share under the home, the same as the
        // relative value above.
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(Paths::xdgConfigHome(), home.path() + QStringLiteral("/.config"));
        QCOMPARE(Paths::xdgDataHome(), home.path() + QStringLiteral("/.local/share"));

        // With no HOME set, the home comes from the password database entry for the current user.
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
        // Only group read and other read/execute are checked, and all must be clear.
        QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(Paths::ensurePrivateDir(dir)); // an existing folder is fine
    }

    // A folder that exists with access for others (made by hand or an older version) is
    // closed, whatever opened it; anything but a folder is refused.
    void existingFolderIsTightened_data()
    {
        // Modes are octal. The 0700 row shows that a folder which is already private is accepted
        // as it is.
        QTest::addColumn<int>("mode");
        QTest::newRow("0755") << 0755;
        QTest::newRow("0777") << 0777;
        QTest::newRow("0750") << 0750;
        QTest::newRow("0701") << 0701;
        QTest::newRow("already 0700") << 0700;
    }
    void existingFolderIsTightened()
    {
        QFETCH(int, mode);
        test::TempHome home;
        const QString dir = home.filePath(QStringLiteral("private"));
        QVERIFY(QDir().mkpath(dir));
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), mode_t(mode)), 0);
        // A file inside shows the folder is tightened in place, not removed and made again.
        QFile(dir + QStringLiteral("/kept")).open(QIODevice::WriteOnly);
        QVERIFY(Paths::ensurePrivateDir(dir));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        // Only the permission bits (mask 07777) are compared, and every starting mode must end at
        // exactly 0700.
        QCOMPARE(int(st.st_mode & 07777), 0700);
        QVERIFY(QFile::exists(dir + QStringLiteral("/kept")));
    }

    // A tool's folder that exists keeps its mode, and so does the target of a link in the
    // place of the app's own; missing ones are made owner-only as before.
    void foldersThatAreNotTheAppsOwnKeepTheirMode_data()
    {
        QTest::addColumn<bool>("toolFolder"); // ensureDir; else ensurePrivateDir
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("tool folder") << true << false;
        QTest::newRow("tool folder through a link") << true << true;
        QTest::newRow("app folder through a link") << false << true;
    }
    void foldersThatAreNotTheAppsOwnKeepTheirMode()
    {
        QFETCH(bool, toolFolder);
        QFETCH(bool, throughLink);
        test::TempHome home;
        const QString target = home.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(target));
        // The target starts at 0755, which the call must leave as it is.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0755), 0);
        const QString path = throughLink ? home.filePath(QStringLiteral("link")) : target;
        if (throughLink)
            QVERIFY(QFile::link(target, path));

        QVERIFY(toolFolder ? Paths::ensureDir(path) : Paths::ensurePrivateDir(path));

        struct stat st {};
        // stat follows links, so this reads the mode of the target, not of the link.
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0755);
        // A link stays a link and is not replaced by a real folder.
        QVERIFY(QFileInfo(path).isSymLink() == throughLink);

        // A path that does not exist yet is made with mode 0700 by either call.
        const QString fresh = home.filePath(QStringLiteral("new/tool"));
        QVERIFY(toolFolder ? Paths::ensureDir(fresh) : Paths::ensurePrivateDir(fresh));
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
        const QString file = home.writeFile(QStringLiteral("file"), "x");
        // A regular file in the folder's place makes either call return false.
        QVERIFY(!(toolFolder ? Paths::ensureDir(file) : Paths::ensurePrivateDir(file)));
    }

    // A sign-in's folder goes with all in it, a link in its place without what it points to;
    // what cannot go is said (which entry, why), and the rest goes all the same.
    void signInFolderRemovalSaysWhatHappened()
    {
        test::TempHome home;
        const QString folder = home.filePath(QStringLiteral("sign-in"));
        // Removing a folder that is not there is reported as nothingThere, not as a failure.
        QCOMPARE(Paths::removeSignInFolder(folder), Paths::Removal::nothingThere);
        QVERIFY(Paths::makeSignInFolder(folder));
        home.writeFile(QStringLiteral("sign-in/auth.json"), "login");
        home.writeFile(QStringLiteral("sign-in/log/codex-login.log"), "lines");
        const QString log = folder + QStringLiteral("/log");
        // Mode 0500 takes away write from the log folder, so its file cannot be unlinked while
        // permission checks apply.
        QCOMPARE(::chmod(QFile::encodeName(log).constData(), 0500), 0);
        {
            const test::WithoutPermissionOverride asUser;
            QString problem;
            QCOMPARE(Paths::removeSignInFolder(folder, &problem), Paths::Removal::failed);
            // The problem names the entry that could not go, followed by the system's error text.
            QCOMPARE(problem, log + QStringLiteral("/codex-login.log: Permission denied"));
        }
        // The removal went on past the failure: auth.json is gone even though the result is
        // failed.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/auth.json")));
        // With write back, a second removal clears the rest and reports no problem.
        QCOMPARE(::chmod(QFile::encodeName(log).constData(), 0700), 0);
        QString problem;
        QCOMPARE(Paths::removeSignInFolder(folder, &problem), Paths::Removal::removed);
        QVERIFY(problem.isEmpty());
        QVERIFY(!QFileInfo::exists(folder));

        const QString kept = home.writeFile(QStringLiteral("elsewhere/auth.json"), "other");
        // The folder's place is now a link to another folder that holds a file.
        QVERIFY(QFile::link(QFileInfo(kept).absolutePath(), folder));
        QCOMPARE(Paths::removeSignInFolder(folder), Paths::Removal::removed);
        QVERIFY(!QFileInfo(folder).isSymLink());
        // Only the link went. The folder it pointed to and its file are unchanged.
        QCOMPARE(home.readFile(QStringLiteral("elsewhere/auth.json")), QByteArray("other"));
    }

    void fileInThePlaceOfTheFolderIsRefused()
    {
        test::TempHome home;
        // The file is readable by others, so the check below can see whether the refused call
        // changed its mode.
        const QString path = home.writeFile(QStringLiteral("taken"), "x",
                                            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QVERIFY(!Paths::ensurePrivateDir(path));
        QVERIFY(QFileInfo(path).permissions() & QFile::ReadOther); // not touched
        // A path below a regular file is refused as well.
        QVERIFY(!Paths::ensurePrivateDir(path + QStringLiteral("/below")));
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "TestPaths.moc"
