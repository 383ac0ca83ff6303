/*
 * Tests the start-up pass that clears what a dead process left behind: temporary files carrying
 * the marker and a uuid in the home and widget folders, unfinished Claude and Codex sign-in
 * folders, and pending switch journals per tool. Each test builds a ServiceFixture with its own
 * home, plants the leftovers, runs the recovery on a private thread pool, waits for its task, and
 * then checks the disk and the log. A start with nothing left behind must log no [recover] line.
 */
#include "HostileFile.h"
#include "ServiceFixture.h"

#include "claude/ClaudeService.h"
#include "claude/KeychainService.h"
#include "codex/CodexService.h"
#include "platform/Paths.h"
#include "platform/SwitchJournal.h"
#include "state/CrashRecovery.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>
#include <sys/stat.h>

namespace vondrel {

using namespace test;

namespace {
// One uuid serves as the suffix of leftover temporary names and as both ids of every switch
// journal entry below.
const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
} // namespace

class TestLeftoversAtStart : public QObject {
    Q_OBJECT

private slots:
    void temporaryFilesOfADeadProcessGo()
    {
        ServiceFixture f;
        const QString inHome = f.home.writeFile(QStringLiteral(".claude.json.kestrovane-") + uuid, "half");
        const QString inWidget =
            f.home.writeFile(QStringLiteral("widget/.snapshot.json.kestrovane-") + uuid, "half");
        // This name lacks the marker suffix, so it must survive with its content intact, as
        // checked below.
        const QString kept = f.home.writeFile(QStringLiteral("widget/snapshot.json"), "whole");
        // Folders the recovery does not look after keep even what is named like a leftover.
        const QString elsewhere = f.home.writeFile(QStringLiteral("other/.x.kestrovane-") + uuid, "other");

        QThreadPool jobs;
        // Only the widget folder is handed over besides the home, which is why the file under
        // other stays.
        const CrashRecovery recovery(f.keychainService, f.home.filePath(QStringLiteral("widget")), jobs);
        QCoro::waitFor(recovery.run());

        QVERIFY(!QFile::exists(inHome));
        QVERIFY(!QFile::exists(inWidget));
        QCOMPARE(f.home.readFile(QStringLiteral("widget/snapshot.json")), QByteArray("whole"));
        QVERIFY(QFile::exists(kept));
        QVERIFY(QFile::exists(elsewhere));
        // The count 2 is the home leftover plus the widget leftover; the one under other is
        // neither removed nor counted.
        QVERIFY(f.home.logText().contains(
            "[WARN] [AppState] [recover] Removed 2 temporary files left by a crash"));
    }

    // A sign-in's folder holds a login nobody stored: it goes at start, and a link in its place
    // goes without what it points to.
    void signInFoldersOfADeadProcessGo_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("link");
        QTest::newRow("claude") << "Claude" << false;
        QTest::newRow("claude, a link") << "Claude" << true;
        QTest::newRow("codex") << "Codex" << false;
    }
    void signInFoldersOfADeadProcessGo()
    {
        QFETCH(QString, tool);
        QFETCH(bool, link);
        ServiceFixture f;
        const QString folder = tool == "Claude" ? ClaudeService::signInFolder() : CodexService::signInHome();
        const QString kept = f.home.writeFile(QStringLiteral("elsewhere/.credentials.json"), "other");
        // The sign-in path becomes a symlink to the folder holding the kept file; recovery must
        // drop the link and leave the target's file unread and untouched.
        if (link) {
            QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
            QVERIFY(QFile::link(QFileInfo(kept).absolutePath(), folder));
        } else {
            QVERIFY(QDir().mkpath(folder));
            QFile login(folder + QStringLiteral("/.credentials.json"));
            // Opening write-only creates an empty file, enough to leave a login in the folder.
            QVERIFY(login.open(QIODevice::WriteOnly));
        }

        QThreadPool jobs;
        const CrashRecovery recovery(f.keychainService, f.home.filePath(QStringLiteral("widget")), jobs);
        QCoro::waitFor(recovery.run());

        // exists() follows links, so isSymLink() is checked too, to catch a dangling link left in
        // place.
        QVERIFY(!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink());
        QCOMPARE(f.home.readFile(QStringLiteral("elsewhere/.credentials.json")), QByteArray("other"));
        QVERIFY(f.home.logText().contains(
            QStringLiteral("[recover] Removed the folder of a %1 sign-in that did not end")
                .arg(tool)
                .toUtf8()));
    }

    // A sign-in folder that cannot be removed whole is logged as such, never as removed.
    void aSignInFolderThatStaysIsSaid()
    {
        ServiceFixture f;
        const QString folder = CodexService::signInHome();
        QVERIFY(Paths::makeSignInFolder(folder));
        const QString left =
            f.home.writeFile(QStringLiteral(".local/share/Kestrovane/codex-sign-in/log/x.log"), "x");
        const QString log = QFileInfo(left).absolutePath();
        // Mode 0500 on the log subfolder forbids deleting entries in it, so removing the sign-in
        // folder fails at x.log.
        QCOMPARE(::chmod(QFile::encodeName(log).constData(), 0500), 0);

        QThreadPool jobs;
        const CrashRecovery recovery(f.keychainService, f.home.filePath(QStringLiteral("widget")), jobs);
        {
            // Root ignores file modes; the guard drops that override only for the run, so the
            // denial takes effect.
            const WithoutPermissionOverride asUser;
            QCoro::waitFor(recovery.run());
        }
        // Write permission is restored so the fixture can delete its home afterwards.
        QCOMPARE(::chmod(QFile::encodeName(log).constData(), 0700), 0);

        QVERIFY(QFile::exists(left));
        const QByteArray text = f.home.logText();
        QVERIFY2(text.contains(("[ERROR] [AppState] [recover] Could not remove the folder of a Codex sign-in "
                                "that did not end: " +
                                left + ": Permission denied")
                                   .toUtf8()),
                 text.constData());
        // A failed removal must not also be reported as done.
        QVERIFY(!text.contains("Removed the folder of a Codex sign-in"));
    }

    // A Claude switch that cannot be settled yet (its store is locked) holds up no other tool.
    void eachToolsSwitchIsSettledOnItsOwn()
    {
        ServiceFixture f;
        // One pending switch per tool; Claude's entry uses the keychain service's provider name.
        QVERIFY(SwitchJournal::begin({KeychainService::journalProvider, uuid, uuid}));
        QVERIFY(SwitchJournal::begin({QStringLiteral("codex"), uuid, uuid}));
        QVERIFY(SwitchJournal::begin({QStringLiteral("antigravity"), uuid, uuid}));
        // With the keychain unavailable, only the Claude switch cannot be settled; the others must
        // still be cleared.
        f.keychain.setUnavailable(true);

        QThreadPool jobs;
        const CrashRecovery recovery(f.keychainService, f.home.filePath(QStringLiteral("widget")), jobs);
        QCoro::waitFor(recovery.run());

        QVERIFY(SwitchJournal::pending(KeychainService::journalProvider));
        QVERIFY(!SwitchJournal::pending(QStringLiteral("codex")));
        QVERIFY(!SwitchJournal::pending(QStringLiteral("antigravity")));
        QVERIFY(f.home.logText().contains("[recover] An interrupted switch could not be settled yet"));
    }

    void aCleanStartSaysNothing()
    {
        ServiceFixture f;
        QThreadPool jobs;
        const CrashRecovery recovery(f.keychainService, f.home.filePath(QStringLiteral("widget")), jobs);
        QCoro::waitFor(recovery.run());
        // Any [recover] line at all counts as a failure here.
        QVERIFY(!f.home.logText().contains("[recover]"));
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestLeftoversAtStart)
#include "TestLeftoversAtStart.moc"
