/*
 * Tests how AppState handles its Antigravity flows: the refresh cycle with its usage fetch and
 * saved usage cache, switching between stored logins, importing the live login, and signing in a
 * new account. Each slot builds its own AppStateFixture, seeds accounts with live and stored
 * logins, makes the state and drives each coroutine flow to the end with f.run, which returns the
 * flow's bool. Overlaps are staged by holding a tool run, a keychain write or a sign-in, acting
 * while it waits, then releasing it. Results are read from the state's accounts and usage maps,
 * the stored credentials, the defaults, the sign-in journal and the log text.
 */
#include "AppStateFixture.h"
#include "FailingSaves.h"
#include "ToolLogins.h"

#include "antigravity/AntigravityServiceError.h"
#include "core/JsonCoding.h"
#include "platform/SignInJournal.h"
#include "platform/UserDefaults.h"

#include <QDir>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;

namespace {

// A live login item that another sign-in replaces right after the first read that saw `from`.
class ChangingKeychain : public MemoryKeychain {
public:
    // The secret that triggers the swap. An empty value turns the swap off, and the value is
    // cleared after its first match.
    QByteArray from;
    // The secret written into the item when the swap fires.
    QByteArray to;
    // Delegates to MemoryKeychain::read, then swaps only after the read. The caller gets the
    // secret it asked about while the item already holds `to`, so a later read by the same flow
    // sees a different login.
    KeychainRead read(const KeychainItem& item) override
    {
        KeychainRead result = MemoryKeychain::read(item);
        if (!from.isEmpty() && result.found() && result.secret == from) {
            // Cleared first so the swap fires once. Later reads pass through unchanged.
            from.clear();
            set(item, to);
        }
        return result;
    }
};

// The ids the stored Antigravity logins are filed under.
QStringList storedAgyIds(AppStateFixture& f)
{
    // Opens the backup store over the fixture's stored keychain under AntigravityService's backup
    // names. The keys of loadAll's map are the account ids as text. Callers compare the result
    // only with one-item lists, so the order of the keys never matters.
    CodexCredentialStore backups(f.keychain, AntigravityService::BackupService,
                                 AntigravityService::BackupAccount);
    return backups.loadAll().map.keys();
}

// Ann stored and live, and the state started over her; dan's login comes with the sign-in
// (`signIn`), or is live already for the import.
bool annLiveAndDanToCome(AppStateFixture& f, const Account& ann, const QString& dan, bool signIn)
{
    // Returns false when storing ann's login fails or the startup flows do not settle, so callers
    // wrap it in QVERIFY.
    f.setClaudeAbsent();
    f.seedAccounts({ann});
    setAgyLive(f, agyLogin(ann.email));
    if (!storeAgy(f, ann, agyLogin(ann.email)))
        return false;
    // For a sign-in, dan's login goes live only when the flow opens the terminal: the lambda takes
    // f by reference and dan by value. For an import, dan replaces ann as the live login before
    // the state is made.
    if (signIn)
        f.terminal.onOpen = [&f, dan](const QString&) {
            setAgyLive(f, dan);
        };
    else
        setAgyLive(f, dan);
    // Waits for the startup flows so each test acts on a settled state.
    f.makeState();
    return f.waitForFlows();
}

} // namespace

class TestAntigravityFlows : public QObject {
    Q_OBJECT

private slots:
    // ---- Refresh step and usage cache ----

    void cycleWithoutAccountsOnlyReadsTheStatus()
    {
        // With no accounts, the cycle still reports the tool as available. It never runs the usage
        // command, even though an answer is ready for it (callCount stays 0).
        AppStateFixture f;
        setAgyLive(f, agyLogin("ann@example.com"));
        f.agy.respond(agyUsageOutput(0.5, 0.5));
        AppState& state = f.makeState();

        QVERIFY(f.run(state.refreshData()));
        QVERIFY(state.antigravityAvailable());
        QCOMPARE(state.runningAntigravitySessions(), 0);
        QVERIFY(!state.antigravityAppRunning());
        QVERIFY(state.accounts().isEmpty());
        QVERIFY(state.antigravityUsage().isEmpty());
        QCOMPARE(f.agy.callCount(), 0);
    }

    void outsideChangeIsMarkedLiveAndRead()
    {
        AppStateFixture f;
        Account ann = AppStateFixture::antigravityAccount("Ann@Example.com", true);
        Account bob = AppStateFixture::antigravityAccount("bob@example.com");
        bob.lastUsed = QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC);
        f.seedAccounts({ann, bob});
        setAgyLive(f, agyLogin("Bob@example.com"));
        // With no session figure and a weekly figure of 0.25, the assertions below expect weekly
        // usedPercent 75.0 and a session value logged as -1.0%.
        f.agy.respond(agyUsageOutput(std::nullopt, 0.25));
        AppState& state = f.makeState();

        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(liveIds(state, AIProviderType::antigravity), QList<QUuid>{bob.id});
        QCOMPARE(state.activeAntigravityAccount()->id, bob.id);
        // Marking the account live after an outside change keeps its lastUsed. A switch or an
        // import stamps the clock instead.
        QCOMPARE(accountById(state, bob.id)->lastUsed, bob.lastUsed);
        QCOMPARE(state.antigravityUsage().value(bob.id).tightestWeekly()->usedPercent, 75.0);
        // The sample time is the fixture clock's current time, not a time taken from the tool's
        // output.
        QCOMPARE(state.antigravityUsageSampledAt().value(bob.id), f.clock.now());
        const QByteArray id = json::uuidText(bob.id).toUtf8();
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[syncLive] keychain now holds stored account " + id + "; marked live"));
        QVERIFY(log.contains("[usage] " + id + ": session=-1.0%, weekly=75.0%"));
    }

    // A login made outside Vondrel: the stored account is no longer marked live and its usage
    // is not read for it; the login is published for the card.
    void unmanagedLoginIsMarkedUnstored()
    {
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        f.seedAccounts({ann});
        setAgyLive(f, agyLogin("stranger@example.com"));
        f.agy.respond(agyUsageOutput(0.5, 0.5));
        AppState& state = f.makeState();

        QVERIFY(f.run(state.refreshData()));
        // No stored account matches, so none is active. The live email is published as an unstored
        // login, spelled exactly as the tool has it.
        QCOMPARE(state.activeAntigravityAccount(), std::nullopt);
        QVERIFY(liveIds(state, AIProviderType::antigravity).isEmpty());
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::antigravity),
                 std::optional<QString>("stranger@example.com"));
        QVERIFY(!state.antigravityUsage().contains(ann.id));
        QVERIFY(!f.home.logText().contains("[usage] " + json::uuidText(ann.id).toUtf8()));

        // The stored login is back: live again, and its reading follows.
        setAgyLive(f, agyLogin("ann@example.com"));
        // Once the stored login is live again, the same state picks ann back up on the next cycle
        // and clears the unstored login.
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.activeAntigravityAccount()->id, ann.id);
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::antigravity), std::nullopt);
        QVERIFY(!state.antigravityUsageErrors().contains(ann.id));
        QVERIFY(state.antigravityUsage().contains(ann.id));
    }

    // A usage failure that arrives after its account was removed is logged but not recorded.
    void failureForAnAccountRemovedMeanwhileIsDropped()
    {
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        f.seedAccounts({ann});
        setAgyLive(f, agyLogin("ann@example.com"));
        // The usage command waits until the test lets it fail.
        f.agy.setBody(R"SH(
case "$*" in
  *usage*) touch "$FAKE_DIR/asked"; while [ ! -f "$FAKE_DIR/go" ]; do sleep 0.05; done
    echo "server unavailable" >&2; exit 3 ;;
esac
exit 0
)SH");
        // The script body set above makes the usage command create "asked", wait until "go"
        // exists, then fail with exit 3. Every other invocation exits 0.
        AppState& state = f.makeState();
        QCoro::Task<bool> cycle = state.refreshData();
        // Waits up to 20 s for "asked", which proves the fetch is in flight before the account is
        // removed.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.agy.stateDir() + "/asked"), 20000);
        state.removeAccount(ann);
        // Creating "go" lets the waiting script go on to fail.
        QFile go(f.agy.stateDir() + "/go");
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QVERIFY(f.run(std::move(cycle)));
        QVERIFY(f.waitForFlows());

        // The run took place and was logged, but no error is filed under the removed id and no
        // reading is kept for it.
        QVERIFY(f.home.logText().contains("[usage] " + json::uuidText(ann.id).toUtf8()));
        QVERIFY(!state.antigravityUsageErrors().contains(ann.id));
        QVERIFY(!state.antigravityUsage().contains(ann.id));
    }

    // The usage command speaks for whoever is logged in: a run that ends after the user switched
    // to another account puts neither its figures nor its failure on the card it started for.
    void runThatEndsAfterASwitchIsDropped_data()
    {
        // Each row checks one outcome of the held run: its figures, or its failure (exit 3).
        QTest::addColumn<bool>("fails");
        QTest::newRow("figures") << false;
        QTest::newRow("failure") << true;
    }
    void runThatEndsAfterASwitchIsDropped()
    {
        QFETCH(bool, fails);
        AppStateFixture f;
        f.setClaudeAbsent();
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account bob = AppStateFixture::antigravityAccount("bob@example.com");
        f.seedAccounts({ann, bob});
        setAgyLive(f, agyLogin(ann.email));
        QVERIFY(storeAgy(f, ann, agyLogin(ann.email)));
        QVERIFY(storeAgy(f, bob, agyLogin(bob.email)));
        if (fails)
            f.setAgyAnswer({}, 3, "server unavailable");
        else
            f.setAgyAnswer(agyUsageOutput(0.5, 0.5));
        // holdTool pauses only the run whose arguments equal this string. isHeld reports once that
        // run is waiting.
        const QString usageRun = "--log-file /dev/null usage";
        f.holdTool(f.agy, usageRun);
        AppState& state = f.makeState();

        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(f.isHeld(f.agy, usageRun), 20000);
        // The switch to bob completes while the cycle's fetch for ann is still held, so a running
        // cycle does not block a switch.
        QVERIFY(f.run(state.switchAntigravity(bob, false)));
        f.release();
        // The held run then ends, with figures or a failure depending on the row.
        QVERIFY(f.run(std::move(cycle)));
        QVERIFY(f.waitForFlows());

        QCOMPARE(state.activeAntigravityAccount()->id, bob.id);
        // Exactly one usage call happened, the held one. The cycle does not fetch again for bob
        // after the switch.
        QCOMPARE(f.agy.callCount(), 1);
        // Neither ann nor bob gets the late result: no figures, no error and no sample time.
        for (const QUuid& id : {ann.id, bob.id}) {
            QVERIFY(!state.antigravityUsageErrors().contains(id));
            QVERIFY(!state.antigravityUsage().contains(id));
            QVERIFY(!state.antigravityUsageSampledAt().contains(id));
        }
    }

    void noFetchWhileASwitchOrSignInRuns_data()
    {
        QTest::addColumn<bool>("switching");
        QTest::newRow("switch") << true;
        QTest::newRow("sign-in flag") << false;
    }
    void noFetchWhileASwitchOrSignInRuns()
    {
        QFETCH(bool, switching);
        AppStateFixture f;
        // Seeding returns a bool so a failed setup stops the test.
        const AgyPair pair;
        QVERIFY(pair.seed(f)); // a sign-in keeps the live login first
        f.agy.respond(agyUsageOutput(0.5, 0.5));
        AppState& state = f.makeState();
        if (switching) {
            // Held on its write of the tool's login, while the live mark names the account before.
            QVERIFY(f.startHeldSwitch(pair.bob));
            // During a held switch the cycle still returns true, but it fetches nothing.
            QVERIFY(f.run(state.refreshData()));
        } else {
            // A cycle refuses to run during a sign-in; the step itself checks again after the sync.
            QVERIFY(f.startHeldAntigravitySignIn());
            // During a held sign-in the whole cycle returns false.
            QVERIFY(!f.run(state.refreshData()));
        }
        // In both rows the usage command never ran.
        QCOMPARE(f.agy.callCount(), 0);
        QVERIFY(state.antigravityUsage().isEmpty());
        // Releases the flow that was started held and checks that it ends.
        QVERIFY(f.endHeld());
    }

    void usageCacheSurvivesARestart()
    {
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account claude = AppStateFixture::claudeAccount("c@example.com");
        f.seedAccounts({ann, claude});
        setAgyLive(f, agyLogin("ann@example.com"));
        f.agy.respond(agyUsageOutput(0.9, 0.25));
        // Entries of no stored Antigravity account are not loaded and go at the next save.
        const QJsonObject stale{{"usage", QJsonObject{{"groups", QJsonArray{}}}}, {"sampledAt", 100.0}};
        // Seeds the cache with one key that is not a uuid and one that is the Claude account's id.
        // Both hold stale entries.
        f.defaults->setValue(AppState::antigravityUsageKey,
                             QJsonObject{{"not-a-uuid", stale}, {json::uuidText(claude.id), stale}});
        AppState& state = f.makeState();
        // Neither entry is loaded at start.
        QVERIFY(state.antigravityUsage().isEmpty());

        QVERIFY(f.run(state.refreshData()));
        // The first save after the cycle rewrites the object with ann's key alone, so both stale
        // entries are gone.
        const QJsonObject stored = f.defaults->value(AppState::antigravityUsageKey).toObject();
        QCOMPARE(stored.keys(), QStringList{json::uuidText(ann.id)});
        // sampledAt is stored as a double: the clock's Unix seconds minus the constant the test
        // subtracts.
        QCOMPARE(stored.value(json::uuidText(ann.id)).toObject().value("sampledAt").toDouble(),
                 double(f.clock.now().toSecsSinceEpoch() - 978307200));
        const AntigravityUsage reading = state.antigravityUsage().value(ann.id);

        // A fresh AppState made over the same defaults restores the reading and its time from the
        // cache.
        f.destroyState();
        AppState& again = f.makeState();
        QCOMPARE(again.antigravityUsage().value(ann.id), reading);
        QCOMPARE(again.antigravityUsageSampledAt().value(ann.id), f.clock.now());
    }

    void sameReadingIsNotStoredAgain()
    {
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        f.seedAccounts({ann});
        setAgyLive(f, agyLogin("ann@example.com"));
        f.agy.respond(agyUsageOutput(0.9, 0.25));
        AppState& state = f.makeState();
        const auto storedSample = [&] {
            return f.defaults->value(AppState::antigravityUsageKey)
                .toObject()
                .value(json::uuidText(ann.id))
                .toObject()
                .value("sampledAt")
                .toDouble();
        };

        QVERIFY(f.run(state.refreshData()));
        const double first = storedSample();
        QCOMPARE(first, double(f.clock.now().toSecsSinceEpoch() - 978307200));

        // The same reading a minute later: shown as fresh, but the stored value stays as it was.
        f.clock.advance(std::chrono::minutes(1));
        // Records every changed signal from here on, so the test can show the usage key was not
        // written again.
        QSignalSpy written(f.defaults, &UserDefaults::changed);
        QVERIFY(f.run(state.refreshData()));
        // In memory the sample time moves to the new now, while the saved time stays at the first
        // value.
        QCOMPARE(state.antigravityUsageSampledAt().value(ann.id), f.clock.now());
        QCOMPARE(storedSample(), first);
        QVERIFY(!written.contains(QVariantList{AppState::antigravityUsageKey}));

        // A reading that moved is stored with its time.
        f.agy.respond(agyUsageOutput(0.8, 0.25));
        f.clock.advance(std::chrono::minutes(1));
        QVERIFY(f.run(state.refreshData()));
        // Two minutes after the first save, the stored value is the first one plus 120.
        QCOMPARE(storedSample(), double(f.clock.now().toSecsSinceEpoch() - 978307200));
    }

    // An entry with a sampledAt but no "usage" object loads neither a reading nor a time.
    void unreadableCacheLoadsNothing()
    {
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        f.seedAccounts({ann});
        f.defaults->setValue(AppState::antigravityUsageKey,
                             QJsonObject{{json::uuidText(ann.id), QJsonObject{{"sampledAt", 100.0}}}});
        AppState& state = f.makeState();
        QVERIFY(state.antigravityUsage().isEmpty());
        QVERIFY(state.antigravityUsageSampledAt().isEmpty());
    }

    // ---- Switch ----

    void switchMakesTheTargetLive()
    {
        AppStateFixture f;
        f.setClaudeAbsent();
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account bob = AppStateFixture::antigravityAccount("bob@example.com");
        f.seedAccounts({ann, bob});
        // The live login carries refresh "r-ann2" and ann's stored copy "r-ann1", so the live copy
        // is the newer one.
        setAgyLive(f, agyLogin("ann@example.com", "r-ann2"));
        QVERIFY(storeAgy(f, ann, agyLogin("ann@example.com", "r-ann1")));
        QVERIFY(storeAgy(f, bob, agyLogin("bob@example.com", "r-bob")));
        AppState& state = f.makeState();
        const QDateTime switchedAt = f.clock.now();

        QVERIFY(f.run(state.switchAntigravity(bob, false)));
        QCOMPARE(agyLive(f), agyLogin("bob@example.com", "r-bob"));
        // Before replacing the live login, the switch saves the outgoing live login over ann's
        // stored copy.
        QCOMPARE(storedAgy(f, ann.id), agyLogin("ann@example.com", "r-ann2")); // the outgoing login was kept
        QCOMPARE(liveIds(state, AIProviderType::antigravity), QList<QUuid>{bob.id});
        // The fake clock has not moved, so bob's lastUsed equals the time taken before the switch.
        QCOMPARE(accountById(state, bob.id)->lastUsed, std::optional(switchedAt));
        QVERIFY(!state.isSwitching());
        // With refresh-after false, the switch itself clears the loading flag.
        QVERIFY(!state.isLoading()); // refresh-after off: cleared here
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[switch] ===== Switching Antigravity to " + json::uuidText(bob.id).toUtf8() +
                             " ====="));
        QVERIFY(log.contains("[switch] ===== Switch completed ====="));

        // Already live, and the tool holds its login: true at once, even while a login runs.
        QVERIFY(f.startHeldCodexSignIn());
        // bob is already live, so this returns true at once without writing, even while a Codex
        // sign-in is held.
        QVERIFY(f.run(state.switchAntigravity(bob, false)));
        QVERIFY(f.home.logText().contains("[switch] No switch needed (already live)"));
        // A switch that would change anything is refused while that sign-in is held, and the live
        // account stays bob.
        QVERIFY(!f.run(state.switchAntigravity(ann, false)));
        QVERIFY(f.home.logText().contains(
            "[WARN] [AppState+Antigravity] [switch] Skipped: another switch or a login is in progress"));
        QCOMPARE(state.activeAntigravityAccount()->id, bob.id);
        QVERIFY(f.endHeld());
    }

    // A switch to an account with no stored login fails before changing anything.
    void failedSwitchChangesNothing()
    {
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account bob = AppStateFixture::antigravityAccount("bob@example.com");
        f.seedAccounts({ann, bob});
        setAgyLive(f, agyLogin("ann@example.com"));
        QVERIFY(storeAgy(f, ann, agyLogin("ann@example.com")));
        AppState& state = f.makeState();
        const QList<Account> before = state.accounts();

        // bob has no stored login, so the switch fails with noStoredCredentials even though
        // refresh-after is true.
        QVERIFY(!f.run(state.switchAntigravity(bob, true)));
        const QString text =
            AntigravityServiceError(AntigravityServiceError::Kind::noStoredCredentials).errorDescription();
        // The banner is the error's own description text.
        QCOMPARE(state.errorMessage(), std::optional(text));
        QCOMPARE(state.accounts(), before);
        QVERIFY(!state.isSwitching());
        // Both flags are cleared on failure as well.
        QVERIFY(!state.isLoading());
        QVERIFY(
            f.home.logText().contains("[ERROR] [AppState+Antigravity] [switch] Failed: " + text.toUtf8()));
    }

    void targetRemovedDuringTheSwitch()
    {
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account bob = AppStateFixture::antigravityAccount("bob@example.com");
        f.seedAccounts({ann, bob});
        setAgyLive(f, agyLogin("ann@example.com"));
        QVERIFY(storeAgy(f, ann, agyLogin("ann@example.com")));
        QVERIFY(storeAgy(f, bob, agyLogin("bob@example.com", "r-bob")));
        AppState& state = f.makeState();

        // The live item's write waits, so the switch is surely still running below.
        f.liveKeychain.holdWrites();
        // The flow is started without being awaited, and it is already switching when the call
        // returns.
        QCoro::Task<bool> flow = state.switchAntigravity(bob, true);
        QVERIFY(state.isSwitching());
        // Only once the switch holds bob's login: the removal deletes the stored copy.
        QTRY_VERIFY(f.liveKeychain.hasHeldWrite());
        // The account goes while the service works.
        state.removeAccount(bob);
        // Releasing the held write lets bob's login land in the live item after his account is
        // gone.
        f.liveKeychain.releaseWrites();
        // The switch reports false, yet bob's login stays live. No account is active and the login
        // is published as unstored.
        QVERIFY(!f.run(std::move(flow)));
        QCOMPARE(agyLive(f), agyLogin("bob@example.com", "r-bob"));
        QVERIFY(!state.activeAntigravityAccount());
        QVERIFY(liveIds(state, AIProviderType::antigravity).isEmpty());
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::antigravity), std::optional(bob.email));
        // The banner names the email in the masked form "bob*@*.com".
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("bob*@*.com was removed during the switch. The Antigravity login "
                                        "now in use belongs to no stored account."));
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.isLoading());
    }

    // ---- Import and sign-in ----

    void importNewAndExisting()
    {
        AppStateFixture f;
        f.setClaudeAbsent();
        Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        Account bob = AppStateFixture::antigravityAccount("bob@example.com");
        bob.customLabel = "Bob's";
        Profile profile;
        profile.id = QUuid::createUuid();
        profile.name = "Work";
        profile.accountIds = {ann.id};
        f.seedAccounts({ann, bob});
        f.seedProfiles({profile}, profile.id);
        AppState& state = f.makeState();

        // With nothing live, the import only sets a banner. Its result is not used.
        f.run(state.importCurrentAntigravityLogin());
        QCOMPARE(state.errorMessage(), std::optional(QString("Antigravity is not logged in.")));

        setAgyLive(f, agyLogin("BOB@example.com", "r-new"));
        const QDateTime importedAt = f.clock.now();
        f.run(state.importCurrentAntigravityLogin());
        QCOMPARE(state.accounts().size(), 2);
        QCOMPARE(liveIds(state, AIProviderType::antigravity), QList<QUuid>{bob.id});
        QCOMPARE(accountById(state, bob.id)->customLabel, QString("Bob's"));
        QCOMPARE(accountById(state, bob.id)->lastUsed, std::optional(importedAt));
        QCOMPARE(storedAgy(f, bob.id), agyLogin("BOB@example.com", "r-new"));
        // Importing an existing account leaves profile membership as it was, and bob was never in
        // the profile.
        QVERIFY(!state.profiles().first().accountIds.contains(bob.id)); // membership unchanged

        // An unknown email creates an account. The email and display name keep the given case, and
        // providerAccountId is lowercased.
        setAgyLive(f, agyLogin("Carol@Example.com"));
        f.run(state.importCurrentAntigravityLogin());
        QVERIFY(!state.isLoggingInAntigravity());
        QCOMPARE(state.accounts().size(), 3);
        const Account carol = state.accounts().last();
        QCOMPARE(carol.email, QString("Carol@Example.com"));
        QCOMPARE(carol.displayName, QString("Carol@Example.com"));
        QCOMPARE(carol.providerAccountId, QString("carol@example.com"));
        QCOMPARE(liveIds(state, AIProviderType::antigravity), QList<QUuid>{carol.id});
        // The new account joins the active profile and is recorded as that profile's last active
        // account under "Antigravity".
        QVERIFY(state.profiles().first().accountIds.contains(carol.id));
        QCOMPARE(state.profiles().first().lastActiveAccountIds.value("Antigravity"), carol.id);
        QVERIFY(f.home.logText().contains("[adopt] Created Antigravity account " +
                                          json::uuidText(carol.id).toUtf8()));
    }

    void signInAddsTheNewAccount()
    {
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        f.seedAccounts({ann});
        setAgyLive(f, agyLogin("ann@example.com"));
        QVERIFY(storeAgy(f, ann, agyLogin("ann@example.com")));
        // The fake terminal's opening stands in for the user signing in as dan.
        f.terminal.onOpen = [&f](const QString&) {
            setAgyLive(f, agyLogin("dan@example.com"));
        };
        AppState& state = f.makeState();

        // The flow returns nothing, so its outcome is read from the state.
        f.run(state.loginNewAntigravityAccount());
        QVERIFY(!state.isLoggingInAntigravity());
        QCOMPARE(state.accounts().size(), 2);
        QCOMPARE(state.activeAntigravityAccount()->email, QString("dan@example.com"));
        QCOMPARE(agyLive(f), agyLogin("dan@example.com"));
    }

    void loginThatChangesDuringAdoptionIsUndone()
    {
        AppStateFixture f;
        ChangingKeychain live;
        // Replaces the fixture's service with one whose live item is read through
        // ChangingKeychain. This has to happen before makeState so the state uses it.
        f.antigravityService =
            std::make_unique<AntigravityService>(f.keychain, AntigravityKeychain(live), *f.antigravityApp,
                                                 f.terminal, f.antigravityOptions, &f.clock);
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        f.seedAccounts({ann});
        live.set(agyLiveItem, agyLogin("ann@example.com").toUtf8());
        QVERIFY(storeAgy(f, ann, agyLogin("ann@example.com")));
        // Dan signs in; Erin's sign-in replaces it before it is stored.
        live.from = agyLogin("dan@example.com").toUtf8();
        live.to = agyLogin("erin@example.com").toUtf8();
        // Opening the terminal writes dan's login. The first read that sees it leaves erin's login
        // in the item, so the flow finds the login changed while it adds dan.
        f.terminal.onOpen = [&live](const QString&) {
            live.set(agyLiveItem, agyLogin("dan@example.com").toUtf8());
        };
        AppState& state = f.makeState();
        const QList<Account> before = state.accounts();

        f.run(state.loginNewAntigravityAccount());
        QCOMPARE(
            state.errorMessage(),
            std::optional(QString("The Antigravity login changed while it was being added. Try again.")));
        // Nothing is added, ann's stored copy is untouched, and the live item is back to ann's
        // login.
        QCOMPARE(state.accounts(), before);
        QCOMPARE(storedAgy(f, ann.id), agyLogin("ann@example.com"));
        QCOMPARE(QString::fromUtf8(live.secret(agyLiveItem)), agyLogin("ann@example.com")); // undone
        QVERIFY(!state.isLoggingInAntigravity());
        // Undoing the pending login logs no failure.
        QVERIFY(!f.home.logText().contains("discardPendingLogin failed"));
    }

    // The new account cannot be kept (its list is not saved, or its login cannot be noted
    // first): the banner says it was not added and why, no login stays stored for it, and a
    // sign-in puts the login from before back.
    void accountThatCannotBeKeptIsNotAdded_data()
    {
        QTest::addColumn<bool>("signIn"); // false: the import of the live login
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("reason");
        // The banner begins with the masked email, "was not added: " and this reason. The error
        // text after it is not compared.
        const QString listReason = "The settings or accounts could not be saved: ";
        const QString journalReason =
            "Could not write ~/.local/share/Kestrovane/sign-in-journal-antigravity.json: ";
        QTest::newRow("sign-in, account list") << true << "accounts" << listReason;
        QTest::newRow("sign-in, sign-in journal") << true << "journal" << journalReason;
        QTest::newRow("import, account list") << false << "accounts" << listReason;
        QTest::newRow("import, sign-in journal") << false << "journal" << journalReason;
    }
    void accountThatCannotBeKeptIsNotAdded()
    {
        QFETCH(bool, signIn);
        QFETCH(QString, failing);
        QFETCH(QString, reason);
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const QString dan = agyLogin("dan@example.com");
        QVERIFY(annLiveAndDanToCome(f, ann, dan, signIn));
        AppState& state = *f.state;
        const QList<Account> before = state.accounts();
        const QJsonValue listBefore = f.defaults->value(AppState::accountsKey);
        // The accounts row makes saves of the defaults fail through FailingSaves. The journal row
        // creates a directory at the journal's own path, so the journal file cannot be written.
        std::optional<FailingSaves> saves;
        if (failing == "accounts")
            QVERIFY(saves.emplace(f.defaults->path()).ok());
        else
            QVERIFY(QDir().mkpath(SignInJournal::path("antigravity")));

        f.run(signIn ? state.loginNewAntigravityAccount() : state.importCurrentAntigravityLogin());

        const QString banner = state.errorMessage().value_or(QString());
        QVERIFY2(banner.startsWith("dan*@*.com was not added: " + reason), qPrintable(banner));
        QCOMPARE(state.accounts(), before);
        QCOMPARE(f.defaults->value(AppState::accountsKey), listBefore);
        // Whichever save fails, only ann has a stored login afterwards.
        QCOMPARE(storedAgyIds(f), QStringList{json::uuidText(ann.id)});
        // A sign-in adds nothing; an import leaves the user's own login live.
        QCOMPARE(agyLive(f), signIn ? agyLogin(ann.email) : dan);
        QVERIFY(!state.isLoggingInAntigravity());
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[ERROR] [AppState+Antigravity] [adopt] Not added: "));
        QVERIFY(!log.contains("discardPendingLogin failed"));
        // The journal row stops here: the restart below needs `saves`, which only the accounts row
        // sets.
        if (failing == "journal")
            return;
        // No sign-in stays noted as pending.
        QCOMPARE(SignInJournal::pending("antigravity"), QList<QUuid>());

        // Started again over what was saved: `ann` alone, with her login alone.
        f.destroyState();
        // Lifts the save failure so the new state can read what was saved.
        QVERIFY(saves->restore());
        f.makeStateOver(f.defaults->path());
        QVERIFY(f.waitForFlows());
        // The restarted state over the saved defaults holds ann alone, with her login alone.
        QCOMPARE(f.state->accounts(), before);
        QCOMPARE(storedAgyIds(f), QStringList{json::uuidText(ann.id)});
    }

    // The keyring says the new login's write failed, yet it went through: the copy under the
    // new id is taken back at once, and when that fails too its note stays, so the next start
    // removes it.
    void storeThatWentThroughAfterAllLeavesNoCopy_data()
    {
        QTest::addColumn<bool>("signIn"); // false: the import of the live login
        QTest::addColumn<bool>("takeBackFails");
        QTest::newRow("sign-in, taken back") << true << false;
        QTest::newRow("sign-in, removed at the next start") << true << true;
        QTest::newRow("import, taken back") << false << false;
        QTest::newRow("import, removed at the next start") << false << true;
    }
    void storeThatWentThroughAfterAllLeavesNoCopy()
    {
        QFETCH(bool, signIn);
        QFETCH(bool, takeBackFails);
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const QString dan = agyLogin("dan@example.com");
        QVERIFY(annLiveAndDanToCome(f, ann, dan, signIn));
        AppState& state = *f.state;
        // Write 1 is dan's copy: the keyring reports it as failed, though it lands.
        f.keychain.landWritesAt({1}); // dan's copy
        if (takeBackFails)
            f.keychain.failWritesAt({2}); // its removal

        f.run(signIn ? state.loginNewAntigravityAccount() : state.importCurrentAntigravityLogin());

        QCOMPARE(
            state.errorMessage(),
            std::optional(
                AntigravityServiceError(AntigravityServiceError::Kind::storeUnavailable).errorDescription()));
        // Whatever happens to the copy, the account list stays ann alone and the banner is
        // storeUnavailable.
        QCOMPARE(state.accounts(), QList<Account>{ann});
        const QStringList onlyAnn{json::uuidText(ann.id)};
        if (!takeBackFails) {
            QCOMPARE(storedAgyIds(f), onlyAnn);
            QCOMPARE(SignInJournal::pending("antigravity"), QList<QUuid>());
            return;
        }
        // The journal still notes one id. It is not ann's, and dan's login is stored under it.
        const QList<QUuid> noted = SignInJournal::pending("antigravity");
        QCOMPARE(noted.size(), 1);
        QVERIFY(noted.first() != ann.id);
        QCOMPARE(storedAgy(f, noted.first()), std::optional(dan));

        // On the next start, recovery removes that copy, clears the note and logs the removal.
        f.destroyState();
        f.makeState();
        QVERIFY(f.waitForFlows());
        QCOMPARE(storedAgyIds(f), onlyAnn);
        QCOMPARE(SignInJournal::pending("antigravity"), QList<QUuid>());
        QVERIFY(f.home.logText().contains(
            "[recover] Removed what a Antigravity sign-in that did not end stored for " +
            json::uuidText(noted.first()).toUtf8()));
    }

    void cancelledSignInLeavesNoBanner()
    {
        AppStateFixture f;
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        f.seedAccounts({ann});
        setAgyLive(f, agyLogin("ann@example.com"));
        QVERIFY(storeAgy(f, ann, agyLogin("ann@example.com")));
        f.terminal.onOpen = [](const QString&) {
        }; // nobody signs in
        AppState& state = f.makeState();
        // A banner from before: no cycle has found the Claude tool yet.
        f.run(state.addAccount());
        // This banner from before shows that the sign-in below clears it.
        QVERIFY(state.errorMessage());

        // Started without being awaited: the flow sets the logging flag and clears the banner
        // before the test goes on.
        QCoro::Task<void> flow = state.loginNewAntigravityAccount();
        QVERIFY(state.isLoggingInAntigravity());
        QVERIFY(!state.errorMessage());
        // While the sign-in waits, a refresh cycle returns false and the import is skipped and
        // logged.
        QVERIFY(!f.run(state.refreshData()));
        f.run(state.importCurrentAntigravityLogin());
        QVERIFY(f.home.logText().contains("[import] Skipped: a switch or login is in progress"));
        // Cancelling lets the flow end with no banner and ann's login still live.
        state.cancelAntigravityLogin();
        f.run(std::move(flow));
        QVERIFY(!state.isLoggingInAntigravity());
        QVERIFY(!state.errorMessage());
        QCOMPARE(agyLive(f), agyLogin("ann@example.com"));
        QVERIFY(f.home.logText().contains("[INFO] [AppState+Antigravity] [login] Cancelled"));
    }
};

} // namespace vondrel

// Runs every private slot under a core application with no GUI. The moc file below supplies the
// Q_OBJECT code for this class.
QTEST_GUILESS_MAIN(vondrel::TestAntigravityFlows)
#include "TestAntigravityFlows.moc"
