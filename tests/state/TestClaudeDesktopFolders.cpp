/*
 * Tests how desktop app data folders are tied to accounts and how the app is opened on an
 * account's folder. Helper functions do three jobs: write a folder whose config.json names the
 * account that last used it, store a captured login carrying an account UUID, and read an
 * account's folder from either the in-memory state or the saved list. Fake desktop apps can hold a
 * launch or an installation lookup, polling a 10 ms timer until the test flips a flag, or refuse
 * every quit. Each test seeds accounts in an AppStateFixture, then builds either the state, whose
 * constructor maps folders, or a standalone ClaudeDesktopFolders over an AccountStore. It then
 * checks stored folders, launches, banners and the switching flag.
 */
#include "AppStateFixture.h"

#include "core/JsonCoding.h"
#include "platform/Paths.h"
#include "state/AccountStore.h"
#include "state/ClaudeDesktopFolders.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace vondrel {

using namespace test;

namespace {
// A data folder of the desktop app, last signed in with `accountUuid`.
void makeFolder(const QString& name, const std::optional<QString>& accountUuid)
{
    // Folders are created under the application support directory, while accounts hold only the
    // bare name such as "Claude-work", which is what the checks below compare against.
    const QString dir = Paths::applicationSupportDir() + "/" + name;
    QDir().mkpath(dir);
    QFile config(dir + "/config.json");
    // QVERIFY returns from this void helper on failure, so the calling test keeps running and
    // fails later on the missing folder.
    QVERIFY(config.open(QIODevice::WriteOnly));
    QJsonObject object{{"theme", "dark"}};
    // Without a UUID the config holds only the theme key, so no account can ever claim the folder.
    if (accountUuid)
        object.insert("lastKnownAccountUuid", *accountUuid);
    config.write(QJsonDocument(object).toJson());
}

// A captured login whose account UUID is `uuid`.
void storeLogin(AppStateFixture& f, const Account& account, const QString& uuid)
{
    // The login's token is "tok-" plus the email, its profile carries the accountUuid that folder
    // mapping compares against, and it is stored under the text of the account's id.
    f.keychainService.saveAccountBackup(AppStateFixture::credential("tok-" + account.email),
                                        QJsonObject{{"emailAddress", account.email}, {"accountUuid", uuid}},
                                        json::uuidText(account.id));
}

// Reads the in-memory list, returning nullopt both for an unknown id and for an account with no
// folder decided, so callers cannot tell these two cases apart.
std::optional<QString> folderOf(const AppState& state, const QUuid& id)
{
    for (const Account& account : state.accounts()) {
        if (account.id == id)
            return account.claudeDesktopDataDir;
    }
    return std::nullopt;
}

// Decodes what was persisted under accountsKey rather than the live copy; an undecodable value
// counts as an empty list and gives nullopt.
std::optional<QString> savedFolderOf(const AppStateFixture& f, const QUuid& id)
{
    for (const Account& account :
         decodeAccounts(f.defaults->value(AppState::accountsKey)).value_or(QList<Account>{})) {
        if (account.id == id)
            return account.claudeDesktopDataDir;
    }
    return std::nullopt;
}

// A desktop app whose start waits until the test lets it go.
class GatedDesktop : public FakeClaudeDesktop {
public:
    bool started = false;
    bool open = false;
    // Sets started first so the test can see the launch has begun, then waits until open before
    // delegating, so the fake records no launch until the test releases it.
    QCoro::Task<void> launch(QString appURL, QStringList arguments) override
    {
        started = true;
        while (!open) {
            // A fresh single-shot timer on each pass; awaiting it yields to the event loop so
            // QTRY_VERIFY and f.run in the test can make progress.
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(10);
            co_await tick;
        }
        co_await FakeClaudeDesktop::launch(appURL, arguments);
    }
};

// A desktop app whose installation lookups wait, while `holdLookups` is set as they start, until
// the test lets them go.
class SlowLookupDesktop : public FakeClaudeDesktop {
public:
    bool holdLookups = false;
    bool released = false;
    // Counts lookups that began while holdLookups was set.
    int heldLookups = 0;
    QCoro::Task<std::optional<QString>> installedAppURL() override
    {
        // Read once at the start, so clearing holdLookups later does not free a lookup already
        // held (only released does), while a lookup begun after clearing returns at once.
        const bool held = holdLookups;
        heldLookups += held ? 1 : 0;
        while (held && !released) {
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(10);
            co_await tick;
        }
        co_return installed;
    }
};

class StubbornDesktop : public FakeClaudeDesktop {
public:
    // Reports failure at once, without waiting, for every quit; the "quit timed out" refusal row
    // uses this.
    QCoro::Task<bool> quit(ClaudeDesktopInstance, std::chrono::milliseconds) override { co_return false; }
};
} // namespace

class TestClaudeDesktopFolders : public QObject {
    Q_OBJECT

private slots:
    void autoMapGivesTheFolderOfTheSameAccount()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        Account twin = AppStateFixture::claudeAccount("twin@example.com");
        Account other = AppStateFixture::claudeAccount("other@example.com");
        f.seedAccounts({a, twin, other});
        storeLogin(f, a, "uuid-aaaa");
        storeLogin(f, twin, "uuid-aaaa");
        storeLogin(f, other, "uuid-none");
        makeFolder("Claude-work", QString("UUID-AAAA")); // letter case ignored
        makeFolder("Claude-blank", std::nullopt);

        // A and twin both carry "uuid-aaaa", other carries "uuid-none", which matches no folder,
        // and Claude-blank names no account.
        AppState& state = f.makeState(); // the constructor maps

        const std::optional<QString> first = folderOf(state, a.id);
        const std::optional<QString> second = folderOf(state, twin.id);
        // One of the two gets the folder (by id order), the other nothing.
        QVERIFY((first == QString("Claude-work")) != (second == QString("Claude-work")));
        QVERIFY(!first || !second);
        QCOMPARE(folderOf(state, other.id), std::nullopt);
        // The mapping is persisted as well, not only applied to the live copy.
        QCOMPARE(savedFolderOf(f, first ? a.id : twin.id), std::optional<QString>("Claude-work"));
        QVERIFY(f.home.logText().contains("[claudeDesktop] Auto-mapped 1 account(s) to desktop folders"));
    }

    void autoMapLeavesClaimedAndDecidedFoldersAlone()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com");
        Account none = AppStateFixture::claudeAccount("none@example.com");
        none.claudeDesktopDataDir = "";
        Account codex = AppStateFixture::codexAccount("c@example.com");
        // A folder held by any account is out of reach, so a is left unmapped even though its UUID
        // matches.
        codex.claudeDesktopDataDir = "Claude-work"; // held, even by another tool's account
        Account fresh = AppStateFixture::claudeAccount("fresh@example.com");
        f.seedAccounts({a, none, codex, fresh});
        storeLogin(f, a, "uuid-aaaa");
        storeLogin(f, none, "uuid-nnnn");
        storeLogin(f, fresh, "uuid-ffff");
        makeFolder("Claude-work", QString("uuid-aaaa"));
        makeFolder("Claude", QString("uuid-nnnn"));
        makeFolder("Claude-fresh-3p", QString("uuid-ffff"));

        AppState& state = f.makeState();
        QCOMPARE(folderOf(state, a.id), std::nullopt);
        // An empty string is a stored decision of no folder, and mapping leaves it as it is.
        QCOMPARE(folderOf(state, none.id), std::optional<QString>(""));
        // fresh's UUID matches Claude-fresh-3p, yet it stays unmapped.
        QCOMPARE(folderOf(state, fresh.id), std::nullopt);
        QVERIFY(!f.home.logText().contains("[claudeDesktop] Auto-mapped"));

        // The default folder is mapped like any other once an unmapped account names it.
        state.setClaudeDesktopDataDir(none, std::nullopt, false);
        QCOMPARE(folderOf(state, none.id), std::nullopt); // the automatic choice
        f.run(state.autoMapClaudeDesktopFolders());
        QCOMPARE(folderOf(state, none.id), std::optional<QString>("Claude"));
    }

    void autoMapWithAnUnreadableStoreMapsNothing()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com");
        f.seedAccounts({a});
        storeLogin(f, a, "uuid-aaaa");
        makeFolder("Claude-work", QString("uuid-aaaa"));
        // With the keychain unavailable at construction no login can be read, so nothing is mapped
        // and no refusal is remembered.
        f.keychain.setUnavailable(true);
        AppState& state = f.makeState();
        QCOMPARE(folderOf(state, a.id), std::nullopt);
        f.keychain.setUnavailable(false);
        f.run(state.autoMapClaudeDesktopFolders()); // the next run tries again
        QCOMPARE(folderOf(state, a.id), std::optional<QString>("Claude-work"));
    }

    void newFolderNamesAvoidEveryNameInUse()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("work@example.com");
        Account b = AppStateFixture::claudeAccount("b@example.com");
        b.claudeDesktopDataDir = "Claude-work";
        Account labelled = AppStateFixture::claudeAccount("x@example.com");
        labelled.customLabel = "Home Office";
        f.seedAccounts({a, b, labelled});
        makeFolder("Claude-work-2", std::nullopt);
        AppState& state = f.makeState();

        // Traced: the email's local part "work" gives "Claude-work", which b holds, and
        // "Claude-work-2" exists on disk, so the first free name is "Claude-work-3".
        const QString name = state.newClaudeDesktopFolderName(a);
        QCOMPARE(name, QString("Claude-work-3"));
        QCOMPARE(folderOf(state, a.id), std::nullopt); // nothing stored by the query
        // A custom label takes precedence over the email, with its space turned into a hyphen.
        QVERIFY(state.newClaudeDesktopFolderName(labelled).startsWith("Claude-Home-Office"));

        // Nullopt with true stores a newly chosen name, the same one the query returned; a name
        // with false, two lines on, stores that name as given.
        state.setClaudeDesktopDataDir(a, std::nullopt, true);
        QCOMPARE(folderOf(state, a.id), std::optional(name));
        QCOMPARE(savedFolderOf(f, a.id), std::optional(name));
        state.setClaudeDesktopDataDir(a, QString("Claude-other"), false);
        QCOMPARE(savedFolderOf(f, a.id), std::optional<QString>("Claude-other"));
    }

    void folderForAnAccount()
    {
        AppStateFixture f;
        Account absent = AppStateFixture::claudeAccount("absent@example.com", true);
        Account empty = AppStateFixture::claudeAccount("empty@example.com");
        empty.claudeDesktopDataDir = "";
        // Built standalone: the publish callback records each list it is handed and writes it back
        // to the store, as an owner would.
        AccountStore store(f.ServiceFixture::defaults);
        store.setAccounts({absent, empty});
        QList<QList<Account>> published;
        ClaudeDesktopFolders folders(ClaudeDesktopService(f.claudeDesktop, Paths::applicationSupportDir()),
                                     f.claudeBackups, store, [&](QList<Account> list) {
                                         published.append(list);
                                         store.setAccounts(std::move(list));
                                     });
        // An account with no decision gets a fresh folder named from its email, published once;
        // the next call returns the same name without publishing again.
        const std::optional<QString> assigned = folders.folderOf(absent);
        QVERIFY(assigned && assigned->startsWith("Claude-absent"));
        QCOMPARE(published.size(), 1);
        QCOMPARE(published.first().first().claudeDesktopDataDir, assigned);
        QCOMPARE(folders.folderOf(absent), assigned); // decided once
        // An empty folder answers nullopt here, and so does an account missing from the store;
        // neither publishes anything.
        QCOMPARE(folders.folderOf(empty), std::nullopt);
        QCOMPARE(folders.folderOf(AppStateFixture::claudeAccount("gone@example.com")), std::nullopt);
        QCOMPARE(published.size(), 1);
    }

    // The follow's wait on the app's quit can outlast the folders' owner (the state goes at
    // quit): resumed, it never calls into what is gone, and starts the app on the folder it
    // was asked for.
    void aFollowOutlivesItsOwner()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        a.claudeDesktopDataDir = "Claude-a";
        AccountStore store(f.ServiceFixture::defaults);
        store.setAccounts({a});
        f.claudeDesktop->installed = "/opt/Claude/claude";
        // A running instance on another folder (pid 7, "Claude-old") must be quit before the
        // launch, and holdQuits keeps that quit pending.
        f.claudeDesktop->running = {ClaudeDesktopInstance{7, "/opt/Claude/claude", "Claude-old"}};
        f.claudeDesktop->holdQuits();
        auto folders = std::make_unique<ClaudeDesktopFolders>(
            ClaudeDesktopService(f.claudeDesktop, Paths::applicationSupportDir()), f.claudeBackups, store,
            [&](QList<Account> list) { store.setAccounts(std::move(list)); });

        // The task is created before the owner goes away, so whatever it reads afterwards must not
        // depend on the owner.
        auto following = folders->follow(a);
        QTRY_VERIFY(f.claudeDesktop->quitHeld);
        folders.reset();
        // What the gone owner would have read now: the account no longer managed.
        Account unmanaged = a;
        unmanaged.claudeDesktopDataDir = "";
        // The store now says the account is unmanaged; the launch is still expected on "Claude-a",
        // the folder the follow was asked for.
        store.setAccounts({unmanaged});
        f.claudeDesktop->releaseQuits();

        const ClaudeDesktopFolders::TextRender text = f.run(std::move(following));
        // An empty TextRender: no banner comes out of the follow.
        QVERIFY(!text);
        QCOMPARE(f.claudeDesktop->launches.size(), 1);
        QVERIFY(f.claudeDesktop->launches.first().join(' ').endsWith("/Claude-a"));
    }

    void aNewFolderIsSavedAndTheLiveCopyFollows()
    {
        AppStateFixture f;
        const Account a = AppStateFixture::claudeAccount("absent@example.com", true);
        f.seedAccounts({a});
        AppState& state = f.makeState();
        // With true on the active account, both the saved list and the state's active copy receive
        // the new folder.
        state.setClaudeDesktopDataDir(a, std::nullopt, true);
        const std::optional<QString> assigned = savedFolderOf(f, a.id);
        QVERIFY(assigned && assigned->startsWith("Claude-absent"));
        QCOMPARE(state.activeAccount()->claudeDesktopDataDir, assigned);
    }

    void openStartsTheAppOnTheAccountsFolder()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com");
        a.claudeDesktopDataDir = "Claude-a";
        f.seedAccounts({a});
        f.claudeDesktop->installed = "/opt/Claude/claude";
        AppState& state = f.makeState();
        f.run(state.openClaudeDesktop(a));
        QCOMPARE(f.claudeDesktop->launches.size(), 1);
        QVERIFY(f.claudeDesktop->launches.first().join(' ').contains("Claude-a"));
        QCOMPARE(state.errorMessage(), std::nullopt);
        // The switching flag raised for the opening is down again once it ends.
        QVERIFY(!state.isSwitching());
    }

    // Nothing of the app is seen, but a start of it the user made may run unseen: it is opened
    // on the account's folder, and the user is told to quit an earlier one, not left with two
    // in silence.
    void openBesideAStartThatMayRunUnseenSaysSo()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com");
        a.claudeDesktopDataDir = "Claude-a";
        f.seedAccounts({a});
        // The installed path equals the unseen start's path, and the banner below names it as what
        // runs the app in a sandbox.
        f.claudeDesktop->installed = "/usr/bin/flatpak";
        f.claudeDesktop->unseen =
            DesktopApps::UnseenStart{DesktopApps::UnseenStart::Why::sandbox, "/usr/bin/flatpak"};
        AppState& state = f.makeState();
        f.run(state.openClaudeDesktop(a));
        QCOMPARE(f.claudeDesktop->launches.size(), 1);
        QVERIFY(f.claudeDesktop->launches.first().join(' ').contains("Claude-a"));
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("If the Claude desktop app was already open, quit that one: it was "
                                        "opened again on the account's folder, and the earlier one keeps its "
                                        "previous account and cannot be seen running, since /usr/bin/flatpak "
                                        "runs it in a sandbox."));
        QVERIFY(!state.isSwitching());
    }

    void openWithAnEmptyFolderAssignsOne()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com");
        a.claudeDesktopDataDir = "";
        f.seedAccounts({a});
        f.claudeDesktop->installed = "/opt/Claude/claude";
        AppState& state = f.makeState();
        // Unlike ClaudeDesktopFolders::folderOf, which answers nullopt for an empty folder,
        // opening assigns a new one and launches on it.
        f.run(state.openClaudeDesktop(a));
        const std::optional<QString> folder = folderOf(state, a.id);
        QVERIFY(folder && folder->startsWith("Claude-a"));
        QVERIFY(f.claudeDesktop->launches.first().join(' ').contains(*folder));
    }

    void openRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<std::optional<QString>>("banner");
        QTest::newRow("not installed")
            << "not installed" << std::optional<QString>("Claude desktop app is not installed.");
        QTest::newRow("a switch runs") << "switching" << std::optional<QString>();
        QTest::newRow("not a Claude account") << "codex" << std::optional<QString>();
        QTest::newRow("quit timed out")
            << "stubborn"
            << std::optional<QString>(
                   "The Claude desktop app did not quit in time and still uses its previous "
                   "login.");
        // Something that may be the app runs: nothing is quit, and no second one starts.
        QTest::newRow("not known for sure")
            << "not sure"
            << std::optional<QString>(
                   "Quit the Claude desktop app yourself, then open it with \"Open Claude desktop as this "
                   "account\": a process that may be it is running (pid 7, /usr/bin/python3), but it cannot "
                   "be told apart from other programs started the same way, so it was left as it is and no "
                   "second one was started.");
    }

    void openRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(std::optional<QString>, banner);
        AppStateFixture f;
        Account a = situation == "codex" ? AppStateFixture::codexAccount("a@example.com")
                                         : AppStateFixture::claudeAccount("a@example.com");
        a.claudeDesktopDataDir = "Claude-a";
        // This row seeds a live account and a stored login for a, so a held switch to a can be
        // started.
        if (situation == "switching") {
            // A switch from the live account to `a` runs meanwhile.
            Account live = AppStateFixture::claudeAccount("live@example.com", true);
            f.seedAccounts({live, a});
            f.setLiveClaudeLogin(live.email, "tok-L");
            f.storeBackup(a, "tok-a");
        } else {
            f.seedAccounts({a});
        }
        if (situation == "stubborn") {
            // Swapped in before makeState, as every fake in these tests is, so that the state
            // works with it.
            auto stubborn = std::make_shared<StubbornDesktop>();
            stubborn->running = {ClaudeDesktopInstance{7, "/opt/Claude/claude", "Claude"}};
            f.claudeDesktop = stubborn;
        }
        if (situation == "not sure") {
            ClaudeDesktopInstance lookalike{7, "/usr/bin/python3", "Claude"};
            // sure = false marks a process that may or may not be the app.
            lookalike.sure = false;
            f.claudeDesktop->running = {lookalike};
        }
        if (situation != "not installed")
            f.claudeDesktop->installed = "/opt/Claude/claude";
        AppState& state = f.makeState();
        if (situation == "switching")
            QVERIFY(f.startHeldSwitch(a));
        // Created after any held switch has started, so it counts only the changes the opening
        // makes.
        QSignalSpy switching(&state, &AppState::isSwitchingChanged);
        f.run(state.openClaudeDesktop(a));
        QCOMPARE(state.errorMessage(), banner);
        QVERIFY(f.claudeDesktop->launches.isEmpty());
        // Up while the app is looked up and run, never raised while a switch runs.
        QCOMPARE(switching.size(),
                 situation == "stubborn" || situation == "not installed" || situation == "not sure" ? 2 : 0);
        // Only the stubborn row reaches a quit; the unsure row must quit nothing.
        QVERIFY(f.claudeDesktop->quitsAsked.isEmpty() || situation == "stubborn");
        // Ends the held switch in the switching row; it must also succeed when none was started.
        QVERIFY(f.endHeld());
    }

    void openingHoldsTheSwitchFlag()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account a = AppStateFixture::claudeAccount("a@example.com");
        a.claudeDesktopDataDir = "Claude-a";
        f.seedAccounts({live, a});
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.storeBackup(a, "tok-a");
        auto gated = std::make_shared<GatedDesktop>();
        gated->installed = "/opt/Claude/claude";
        f.claudeDesktop = gated;
        AppState& state = f.makeState();
        auto opening = state.openClaudeDesktop(a);
        QTRY_VERIFY(gated->started);
        QVERIFY(state.isSwitching());
        QVERIFY(state.isCredentialActionBusy());
        // The opening holds the switch flag, so a switch is refused and a second opening does
        // nothing, while a refresh cycle still runs.
        QVERIFY(!f.run(state.switchClaude(a, true)));
        f.run(state.openClaudeDesktop(a));   // a second opening does nothing
        QVERIFY(f.run(state.refreshData())); // a cycle still runs
        QVERIFY(f.home.logText().contains("[switchTo] Skipped: another switch or a login is in progress"));
        // Releases the gate so the first opening can launch; exactly one launch must follow.
        gated->open = true;
        f.run(std::move(opening));
        QVERIFY(f.waitForFlows());
        QVERIFY(!state.isSwitching());
        QCOMPARE(gated->launches.size(), 1);
    }

    // The flag is up before the app is looked up: a second opening whose lookup would end
    // first does nothing, and the first one opens its account.
    void theFlagIsUpWhileTheAppIsLookedUp()
    {
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com");
        a.claudeDesktopDataDir = "Claude-a";
        b.claudeDesktopDataDir = "Claude-b";
        f.seedAccounts({a, b});
        auto slow = std::make_shared<SlowLookupDesktop>();
        slow->installed = "/opt/Claude/claude";
        f.claudeDesktop = slow;
        AppState& state = f.makeState();
        // Lets flows started by construction finish first, so none of their lookups is held.
        QVERIFY(f.waitForFlows());

        slow->holdLookups = true;
        auto first = state.openClaudeDesktop(a);
        // The first opening's lookup is held and the flag is already up, so the flag is raised
        // before the lookup.
        QCOMPARE(slow->heldLookups, 1);
        QVERIFY(state.isSwitching());
        // Cleared so b's lookup would return at once, ahead of a's, yet b must launch nothing
        // because the flag is up.
        slow->holdLookups = false;
        f.run(state.openClaudeDesktop(b));
        QVERIFY(slow->launches.isEmpty());

        // Lets a's lookup finish; only a's folder is launched.
        slow->released = true;
        f.run(std::move(first));
        QCOMPARE(slow->launches.size(), 1);
        QVERIFY(slow->launches.first().join(' ').contains("Claude-a"));
        QVERIFY(!state.isSwitching());
    }
};

} // namespace vondrel

// Runs the tests without a GUI application; the moc include is required because Q_OBJECT appears
// in this .cpp file.
QTEST_GUILESS_MAIN(vondrel::TestClaudeDesktopFolders)
#include "TestClaudeDesktopFolders.moc"
