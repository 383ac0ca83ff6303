/*
 * Checks how AppState starts from a seeded defaults file and a fake home folder: which accounts
 * and profiles load, which account of each kind becomes active, and what the log says about it.
 * Each test builds an AppStateFixture and seeds values, then calls makeState (or makeStateOver a
 * chosen path), so seeding must come before the state exists. Further tests trace how save and
 * read failures reach errorMessage and what clears them, and how undecodable profiles are set
 * aside under unreadableKey. They also check that notify signals fire only on real changes, that
 * changed is coalesced per event-loop turn, and that start removes temporary files a crash left
 * behind.
 */
#include "AppStateFixture.h"
#include "FailingSaves.h"
#include "HostileFile.h"

#include "core/JsonCoding.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace vondrel {

using namespace test;

// QTest runs each private slot as its own test case, and every slot builds a fresh fixture, so no
// state carries from one case to the next.
class TestAppStateLoad : public QObject {
    Q_OBJECT

private slots:
    // Two claudeAccount entries are both flagged active. The test expects the first in list order
    // to become activeAccount, while the second keeps isActive in the stored list, so the flag
    // alone does not pick the live account. The codex account is tracked in its own slot, and
    // antigravity has none.
    void firstActiveClaudeAccountIsLive()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com", true);
        Account c = AppStateFixture::codexAccount("c@example.com", true);
        f.seedAccounts({a, b, c});
        AppState& state = f.makeState();

        QCOMPARE(state.accounts(), (QList<Account>{a, b, c}));
        QCOMPARE(state.activeAccount(), a);
        QVERIFY(state.accounts().at(1).isActive); // the second keeps its flag
        QCOMPARE(state.activeCodexAccount(), c);
        QCOMPARE(state.activeAntigravityAccount(), std::nullopt);
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[init] Loading accounts from UserDefaults..."));
        QVERIFY(log.contains("[loadAccounts] Loaded 3 accounts"));
        // The init line names the active account by json::uuidText of its id, so the expected
        // bytes are built the same way and then converted to UTF-8.
        QVERIFY(log.contains("[init] Loaded 3 accounts, active: " + json::uuidText(a.id).toUtf8()));
    }

    // With no claude account the claude slot stays empty and is logged as none. For codex, the
    // active flag on c2, not list order, decides which account is live.
    void onlyCodexAccounts()
    {
        AppStateFixture f;
        Account c1 = AppStateFixture::codexAccount("c1@example.com", false);
        Account c2 = AppStateFixture::codexAccount("c2@example.com", true);
        f.seedAccounts({c1, c2});
        AppState& state = f.makeState();

        QCOMPARE(state.activeAccount(), std::nullopt);
        QCOMPARE(state.activeCodexAccount(), c2);
        QVERIFY(f.home.logText().contains("[init] Loaded 2 accounts, active: none"));
    }

    // The accounts live only in the defaults file: a save that fails is logged and shown, a
    // refresh does not hide it, and the next save that works clears it.
    void aFailedSaveIsShownUntilASaveWorks()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        f.seedAccounts({a});
        const QString path = f.defaults->path();
        AppState& state = f.makeState();
        // waitForFlows lets the startup work settle before the baseline check that no error is
        // shown yet.
        QVERIFY(f.waitForFlows());
        QCOMPARE(state.errorMessage(), std::nullopt);
        // The file goes behind a link into a folder taken away, so saves fail.
        FailingSaves saves(path);
        // ok() confirms the failing setup is in place; without it the assertions below would not
        // be testing a failed save.
        QVERIFY(saves.ok());

        // Changing a label triggers a save. The expected message starts with a fixed prefix, then
        // the defaults path, then the reason the path cannot be written.
        state.updateAccountLabel(a, QStringLiteral("Work"));
        QVERIFY(state.errorMessage());
        QVERIFY2(
            state.errorMessage()->startsWith(QStringLiteral("The settings or accounts could not be saved: ") +
                                             path + QStringLiteral(" is a link to ")),
            qPrintable(*state.errorMessage()));
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[ERROR] [UserDefaults] [save] Could not save "));
        QVERIFY(log.contains("[saveAccounts] 1 accounts kept in memory only; the save failed"));
        // The absence of any Saved line shows the accounts were never reported as written.
        QVERIFY(!log.contains("[saveAccounts] Saved"));

        QVERIFY(saves.restore());
        // Nothing new to save: written all the same, as the last save failed.
        state.updateAccountLabel(a, QStringLiteral("Work"));
        // lastSaveSucceeded shows the repeated, unchanged label was written anyway.
        QVERIFY(f.defaults->lastSaveSucceeded());
        QVERIFY(f.home.logText().contains("[saveAccounts] Saved 1 accounts"));
        // A new UserDefaults on the same path reads what is on disk, so an equal value shows the
        // write really reached the file.
        QCOMPARE(UserDefaults(path).value(AppState::accountsKey), f.defaults->value(AppState::accountsKey));
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.errorMessage(), std::nullopt);
    }

    // A defaults file that cannot be read keeps its place and its content; the banner says
    // why for as long as the app runs.
    void anUnreadableDefaultsFileIsShown()
    {
        AppStateFixture f;
        const QString path = f.home.filePath(QStringLiteral("hostile/defaults.json"));
        // makeHostile puts a fifo at the path: an entry that exists but is no regular file.
        QVERIFY(makeHostile(path, QStringLiteral("fifo")));
        AppState& state = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QVERIFY(state.errorMessage());
        QVERIFY(state.errorMessage()->startsWith(QStringLiteral("The settings could not be read (")));
        QVERIFY(state.errorMessage()->contains(path));
        // A refresh leaves the read error in place.
        QVERIFY(f.run(state.refreshData()));
        QVERIFY(state.errorMessage());
        QVERIFY(state.errorMessage()->startsWith(QStringLiteral("The settings could not be read (")));
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    }

    // Settings that do not decode are moved aside and the app starts without them: the banner
    // says so and names where the file went. The refreshes keep it until it is dismissed; a
    // failed save shows beside it; the next start, over settings that read, is quiet.
    void aDefaultsFileMovedAsideIsShownUntilDismissed()
    {
        AppStateFixture f;
        // A truncated JSON document, so the file can be read but does not decode.
        const QString path = f.home.writeFile(QStringLiteral("cut/defaults.json"), "{\"com.kestrovane.acc");
        AppState& state = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QVERIFY(state.accounts().isEmpty());
        const QDir folder = QFileInfo(path).absoluteDir();
        // The moved file's name carries a suffix not known in advance, so the test finds it by the
        // defaults.json.corrupt- pattern and expects exactly one match.
        const QStringList aside = folder.entryList({QStringLiteral("defaults.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        const QString told = QStringLiteral("The settings could not be read, so the app started without your "
                                            "accounts and preferences. The unreadable file was moved to %1.")
                                 .arg(folder.filePath(aside.first()));
        QCOMPARE(state.errorMessage(), told);
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.errorMessage(), told);

        // A save that fails comes first; the file moved aside is still named.
        QVERIFY(QFile::remove(path) || !QFile::exists(path));
        QVERIFY(QFile::link(f.home.filePath(QStringLiteral("nowhere/defaults.json")), path));
        // appendProfile triggers a save, and here that save fails.
        state.appendProfile(Profile{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {}, {}});
        QVERIFY(state.errorMessage());
        QVERIFY2(
            state.errorMessage()->startsWith(QStringLiteral("The settings or accounts could not be saved: ")),
            qPrintable(*state.errorMessage()));
        // Both problems are shown at once: the save error first, then a newline and the earlier
        // moved-aside message.
        QVERIFY(state.errorMessage()->endsWith(QLatin1Char('\n') + told));
        // Removing the link lets saveProfiles write again, which drops the save error and leaves
        // only the moved-aside message.
        QVERIFY(QFile::remove(path));
        state.saveProfiles();
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.errorMessage(), told);

        // After dismissError, the next refresh does not bring the message back.
        state.dismissError();
        QCOMPARE(state.errorMessage(), std::nullopt);
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.errorMessage(), std::nullopt);

        // A second state over the same path now reads the settings the good save wrote, so it
        // starts with no banner.
        AppState& next = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QCOMPARE(next.errorMessage(), std::nullopt);
    }

    void undecodableProfilesAreKeptAside()
    {
        AppStateFixture f;
        // The stored profile has no id, so it cannot decode, and profiles load empty.
        const QJsonValue stored(QJsonArray{QJsonObject{{"name", "no id"}}});
        f.defaults->setValue(AppState::profilesKey, stored);
        AppState& state = f.makeState();
        QVERIFY(state.profiles().isEmpty());

        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {}, {}};
        state.appendProfile(work);
        // The first save keeps the undecodable value under unreadableKey(profilesKey) instead of
        // dropping it, while profilesKey holds only the new profile.
        QCOMPARE(f.defaults->value(AppState::unreadableKey(AppState::profilesKey)), stored);
        QCOMPARE(decodeProfiles(f.defaults->value(AppState::profilesKey)), QList<Profile>{work});
    }

    void staleActiveProfileId()
    {
        AppStateFixture f;
        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {}, {}};
        const QUuid deleted = QUuid::createUuid();
        // The stored active id names a profile that is not in the list.
        f.seedProfiles({work}, deleted);
        AppState& state = f.makeState();

        // An id that matches no loaded profile loads as none.
        QCOMPARE(state.activeProfileId(), std::nullopt);
        QVERIFY(f.home.logText().contains("[loadProfiles] Loaded 1 profiles, active: none"));
        QVERIFY(f.defaults->contains(AppState::activeProfileIdKey)); // until the next save
        // The save writes the in-memory none, which removes the key from the file.
        state.saveProfiles();
        QVERIFY(!f.defaults->contains(AppState::activeProfileIdKey));
    }

    // When the stored active id matches a profile, it loads as is, and activeProfile resolves it
    // to that profile.
    void activeProfileIdLoaded()
    {
        AppStateFixture f;
        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {}, {}};
        f.seedProfiles({work}, work.id);
        AppState& state = f.makeState();
        QCOMPARE(state.activeProfileId(), work.id);
        QCOMPARE(state.activeProfile(), work);
        QVERIFY(f.home.logText().contains("[loadProfiles] Loaded 1 profiles, active: " +
                                          json::uuidText(work.id).toUtf8()));
    }

    void notifiesOnlyRealChanges()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com");
        f.seedAccounts({live, b});
        // The live login carries tok-L and b's backup holds tok-b, so switchClaude has a stored
        // login to put in place.
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.storeBackup(b, "tok-b");
        AppState& state = f.makeState();
        QSignalSpy loading(&state, &AppState::isLoadingChanged);
        QSignalSpy error(&state, &AppState::errorMessageChanged);

        // The switch raises the flag and the cycle after it raises it again: one signal up.
        QVERIFY(f.run(state.switchClaude(b, true)));
        QCOMPARE(state.activeAccount()->id, b.id);
        QCOMPARE(loading.count(), 2); // up once, down once
        QVERIFY(!state.isLoading());

        // The desktop app is not installed: the same banner twice.
        f.run(state.openClaudeDesktop(b));
        // The second open sets the same message and the second dismiss finds nothing to clear.
        // Neither adds a signal, so the count is two: one set and one clear.
        f.run(state.openClaudeDesktop(b));
        QCOMPARE(state.errorMessage(), QStringLiteral("Claude desktop app is not installed."));
        state.dismissError();
        state.dismissError();
        QCOMPARE(error.count(), 2);
        QCOMPARE(state.errorMessage(), std::nullopt);

        QSignalSpy busy(&state, &AppState::isCredentialActionBusyChanged);

        QCOMPARE(busy.count(), 0);
        // startHeldSwitch begins a switch back to live and holds it partway, so the busy flag is
        // seen raised exactly once. endHeld then lets it finish.
        QVERIFY(f.startHeldSwitch(live)); // back to the first account
        QCOMPARE(busy.count(), 1);
        QVERIFY(state.isCredentialActionBusy());
        QVERIFY(f.endHeld());
    }

    // Ten label edits emit accountsChanged ten times, but changed is queued, so it fires once,
    // after control returns to the event loop.
    void oneChangedPerTurn()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        f.seedAccounts({a});
        AppState& state = f.makeState();
        QSignalSpy changed(&state, &AppState::changed);
        QSignalSpy accountsChanged(&state, &AppState::accountsChanged);
        for (int i = 1; i <= 10; ++i)
            state.updateAccountLabel(a, QString::number(i));
        QCOMPARE(accountsChanged.count(), 10);
        QCOMPARE(changed.count(), 0); // queued
        QTRY_COMPARE(changed.count(), 1);
        // A further wait shows no late second changed arriving.
        QTest::qWait(20);
        QCOMPARE(changed.count(), 1);

        state.updateAccountLabel(a, QStringLiteral("10")); // equal: no change, no signal
        QTest::qWait(20);
        QCOMPARE(changed.count(), 1);
    }

    // A crash leaves whole logins in temporary files; the next start deletes them in every
    // folder the app writes, and nothing else.
    void startRemovesTemporaryFilesACrashLeft()
    {
        AppStateFixture f;
        const QString uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
        // Each name has a leading dot and a kestrovane- suffix with the uuid, one per folder the
        // app writes.
        const QStringList leftovers{
            ".claude/..credentials.json.kestrovane-" + uuid, "..claude.json.kestrovane-" + uuid,
            ".codex/.auth.json.kestrovane-" + uuid, ".config/Kestrovane/.defaults.json.kestrovane-" + uuid,
            ".local/share/Kestrovane/.switch-journal.json.kestrovane-" + uuid};
        for (const QString& name : leftovers)
            f.home.writeFile(name, "login");
        // A temporary file of another pattern must be left alone.
        f.home.writeFile(".claude/.credentials.json.tmp-abc123", "not ours");
        const QString victim = f.home.writeFile("victim/file", "victim");
        // A symlink carrying the app's temporary-name pattern points at a file outside. Start must
        // leave both the link and the target's content untouched.
        QVERIFY(QFile::link(victim, f.home.filePath(".codex/.config.toml.kestrovane-" + uuid)));

        // Constructing the state is enough to run the recovery.
        f.makeState();
        for (const QString& name : leftovers)
            QVERIFY2(!QFileInfo::exists(f.home.filePath(name)), qPrintable(name));
        QVERIFY(QFileInfo::exists(f.home.filePath(".claude/.credentials.json.tmp-abc123")));
        QVERIFY(QFileInfo(f.home.filePath(".codex/.config.toml.kestrovane-" + uuid)).isSymLink());
        QCOMPARE(f.home.readFile("victim/file"), QByteArray("victim"));
        // The logged count is 5: only the listed leftovers, not the link and not the other
        // temporary file.
        QVERIFY(f.home.logText().contains("[recover] Removed 5 temporary files left by a crash"));
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestAppStateLoad)
#include "TestAppStateLoad.moc"
