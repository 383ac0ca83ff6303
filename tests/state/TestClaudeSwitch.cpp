/*
 * Qt Test cases that drive the Claude account switch of AppState through an AppStateFixture, then
 * check what the switch left behind: the live credential file, backups in the keychain service,
 * the in-memory and saved account lists, profiles, flags, log lines and the error banner.
 * TwoAccounts sets up the common start: account a is live with token tok-A, account b has a stored
 * backup tok-B, and one Codex account is live. Each test seeds accounts and preferences first and
 * builds the AppState afterwards through state(). A switch coroutine is normally run to completion
 * with run(). Tests that act in the middle of a switch start the task, wait with QTRY_VERIFY until
 * a held call is reached, change state, and then release it and finish the task.
 */
#include "AppStateFixture.h"

#include "core/JsonCoding.h"
#include "core/Preferences.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace vondrel {

using namespace test;

namespace {
// A desktop app that never quits in time.
class StubbornDesktop : public FakeClaudeDesktop {
public:
    // Returns false at once and never calls the base quit, so the running instance stays listed
    // and the switch takes the path where the desktop app did not quit in time.
    QCoro::Task<bool> quit(ClaudeDesktopInstance, std::chrono::milliseconds) override { co_return false; }
};

// A desktop app whose instances quit only once the test lets them go.
class QuitHeldClaudeDesktop : public FakeClaudeDesktop {
public:
    // Each quit waits on this gate until the test calls release(), which gives the test a window
    // in the middle of a switch to change the account's desktop folder.
    HttpGate gate;
    // Set on entry, before any waiting, so QTRY_VERIFY can poll for the moment the switch has
    // reached the quit step.
    bool quitting = false;
    QCoro::Task<bool> quit(ClaudeDesktopInstance instance, std::chrono::milliseconds timeout) override
    {
        quitting = true;
        // Awaits wasReleased only while the gate is still closed. A signal already emitted would
        // not be seen by a new await, so a quit after release would otherwise wait forever.
        if (!gate.released()) {
            auto released = qCoro(&gate, &HttpGate::wasReleased);
            co_await released;
        }
        // After release it hands over to the base quit. folderChosenWhileTheOldInstanceQuits
        // expects this to leave running empty.
        auto ended = FakeClaudeDesktop::quit(instance, timeout);
        co_return co_await ended;
    }
};

// A logged-in status with an oauth_token auth method and no email. With it the switch still
// completes, but the banner warns that the CLI will not use the stored login.
const QByteArray hiddenIdentity =
    R"({"loggedIn": true, "authMethod": "oauth_token", "apiProvider": "firstParty"})";

// Two Claude accounts, `a` live with its login in the tool, `b` captured in the store, and
// one live Codex account.
struct TwoAccounts {
    AppStateFixture f;
    // The second argument marks the account live. Here a is the live Claude account and b is not.
    Account a = AppStateFixture::claudeAccount("alice@example.com", true);
    Account b = AppStateFixture::claudeAccount("bob@example.com");
    // A live account of another tool. Tests check that it stays live when the live Claude account
    // changes.
    Account codex = AppStateFixture::codexAccount("carol@example.com", true);

    // Passing false leaves b with no stored backup. This drives the no-backup abort and its banner
    // in noBackup and the banner tests.
    explicit TwoAccounts(bool backupForB = true)
    {
        f.seedAccounts({a, b, codex});
        // Puts a's login in the tool as token tok-A, so the live credential file starts out
        // holding tok-A.
        f.setLiveClaudeLogin(a.email, "tok-A");
        if (backupForB)
            f.storeBackup(b, "tok-B");
    }
    // Builds the AppState on the first call only. Tests that re-seed accounts or set preferences
    // do so before the first call, so their setup is in place when it is built.
    AppState& state() { return f.state ? *f.state : f.makeState(); }
    // The raw contents of the CLI's live credential file. Tests use it to see which token is live
    // after a switch or an abort.
    QByteArray liveCredential() const { return f.home.readFile(".claude/.credentials.json"); }
    // Linear search of AppState's in-memory accounts. It returns a default Account when no id
    // matches, so a removed account reads as the default values.
    Account stored(const QUuid& id)
    {
        for (const Account& account : state().accounts()) {
            if (account.id == id)
                return account;
        }
        return {};
    }
    // Reads what was persisted: it decodes the list saved under AppState::accountsKey. It returns
    // nullopt when decoding fails or no id matches, so callers that dereference expect the account
    // to be saved.
    std::optional<Account> storedInDefaults(const QUuid& id) const
    {
        const auto decoded = decodeAccounts(f.defaults->value(AppState::accountsKey));
        if (decoded) {
            for (const Account& account : *decoded) {
                if (account.id == id)
                    return account;
            }
        }
        return std::nullopt;
    }
};
} // namespace

class TestClaudeSwitch : public QObject {
    Q_OBJECT

private slots:
    // Full successful switch from a to b with refresh. It checks the live token, the backup of the
    // outgoing login, a single live Claude account, timestamps, the profile's last-active entry,
    // the flag signals and the log.
    void switchesTheLiveLogin()
    {
        TwoAccounts t;
        // Both Claude accounts belong to this profile, so the switch must record b as the
        // profile's last active Claude account.
        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {t.a.id, t.b.id}, {}};
        t.f.seedProfiles({work}, work.id);
        AppState& state = t.state();
        QSignalSpy switching(&state, &AppState::isSwitchingChanged);
        // lastUsed and lastAutoSwitchAt are compared with this exact value afterwards, so the
        // clock read during the switch must equal the one read here.
        const QDateTime start = t.f.clock.now();

        QVERIFY(t.f.run(state.switchClaude(t.b, true)));

        QVERIFY(t.liveCredential().contains("tok-B"));
        // The login that was live before the switch is saved under a's id as a backup, keyed by
        // the id's text form, before b's token replaces it.
        QCOMPARE(t.f.keychainService.lookupAccountBackup(json::uuidText(t.a.id)).backup->token,
                 AppStateFixture::credential("tok-A")); // the live login was kept for its owner
        // Adds one for each live Claude account, using the bool-to-int conversion. Exactly one
        // must remain live after the switch.
        int liveClaude = 0;
        for (const Account& account : state.accounts())
            liveClaude += account.provider == AIProviderType::claudeCode && account.isActive;
        QCOMPARE(liveClaude, 1);
        QVERIFY(t.stored(t.b.id).isActive);
        QVERIFY(t.stored(t.codex.id).isActive); // other tools keep their live account
        QCOMPARE(t.stored(t.b.id).lastUsed, std::optional(start));
        QCOMPARE(state.activeAccount(), std::optional(t.stored(t.b.id)));
        // The active flag must also reach the saved defaults, not only the in-memory list.
        QVERIFY(t.storedInDefaults(t.b.id)->isActive);
        QCOMPARE(state.profiles().first().lastActiveAccountIds.value(rawValue(AIProviderType::claudeCode)),
                 t.b.id);
        // A manual switch still stamps lastAutoSwitchAt with the same clock value.
        QCOMPARE(state.lastAutoSwitchAt(), std::optional(start));
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.isLoading());
        // isSwitchingChanged fires once when the flag is set and once when it is cleared, so the
        // count is 2.
        QCOMPARE(switching.size(), 2);
        QVERIFY(t.f.home.logText().contains("[switchTo] ===== Switch completed ====="));
        QVERIFY(t.f.home.logText().contains("[refresh] Claude available: true")); // the cycle ran
    }

    // switchAccount dispatches on the account's provider. For a Claude account it runs the switch
    // with refresh, which the refresh log line and the cleared loading flag show.
    void dispatcherRunsTheClaudeSwitchWithRefresh()
    {
        TwoAccounts t;
        AppState& state = t.state();
        t.f.run(state.switchAccount(t.b));
        QCOMPARE(state.activeAccount()->id, t.b.id);
        QVERIFY(t.f.home.logText().contains("[refresh] Claude available: true"));
        QVERIFY(!state.isLoading());
    }

    // One row per non-Claude tool. Each pairs the provider with the refusal line that only that
    // tool's own switch writes.
    void dispatcherGoesByTheAccountsTool_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QByteArray>("refusal");
        QTest::newRow("Codex") << AIProviderType::codex
                               << QByteArray(
                                      "[AppState] [switchCodex] Skipped: another switch or a login is in "
                                      "progress");
        QTest::newRow("Antigravity") << AIProviderType::antigravity
                                     << QByteArray(
                                            "[AppState+Antigravity] [switch] Skipped: another switch or a "
                                            "login is in progress");
    }

    // Each tool's own switch answers (here with its refusal while another switch runs).
    void dispatcherGoesByTheAccountsTool()
    {
        // Holding a desktop opening in progress makes the tool's own switch refuse. Its refusal
        // line proves the dispatcher routed there, and the absence of any [switchTo] line proves
        // the Claude switch did not run.
        QFETCH(AIProviderType, provider);
        QFETCH(QByteArray, refusal);
        TwoAccounts t;
        const Account target = provider == AIProviderType::codex
                                   ? AppStateFixture::codexAccount("dave@example.com")
                                   : AppStateFixture::antigravityAccount("dave@example.com");
        // Re-seeding adds the target, so AppState knows the account being switched to.
        t.f.seedAccounts({t.a, t.b, t.codex, target});
        AppState& state = t.state();
        QVERIFY(t.f.startHeldDesktopOpening());
        t.f.run(state.switchAccount(target));
        QVERIFY2(t.f.home.logText().contains(refusal), t.f.home.logText().constData());
        QVERIFY(!t.f.home.logText().contains("[switchTo]"));
        // Ends the held opening, so nothing is left pending when the test ends.
        QVERIFY(t.f.endHeld());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("result");
        // Switching to the already live account counts as success (true). Having no live Claude
        // account at all returns false. Both log the same INFO line.
        QTest::newRow("target already live") << "already live" << true;
        QTest::newRow("no live Claude account") << "no live account" << false;
    }

    // Nothing to switch: only the INFO line, no flag, no banner, no tool run.
    void refusals()
    {
        QFETCH(QString, situation);
        QFETCH(bool, result);
        TwoAccounts t;
        // Clears a's active flag and re-seeds without the Codex account, so no Claude account is
        // live when the state is built.
        if (situation == "no live account") {
            t.a.isActive = false;
            t.f.seedAccounts({t.a, t.b});
        }
        AppState& state = t.state();
        QSignalSpy busy(&state, &AppState::isCredentialActionBusyChanged);
        const Account target = situation == "already live" ? t.a : t.b;

        QCOMPARE(t.f.run(state.switchClaude(target, true)), result);
        const QByteArray log = t.f.home.logText();
        QVERIFY(log.contains("[switchTo] No switch needed (same account or no active account)"));
        QVERIFY(!log.contains("[switchTo] ====="));
        // isCredentialActionBusyChanged never fires, so the busy flag was never raised for a
        // switch that does not start.
        QCOMPARE(busy.size(), 0);
        QCOMPARE(state.errorMessage(), std::nullopt);
        // The CLI tool is never invoked on either refusal path.
        QCOMPARE(t.f.claude.callCount(), 0);
        QCOMPARE(state.lastAutoSwitchAt(), std::nullopt);
    }

    void refusedWhileACodexLoginRuns()
    {
        TwoAccounts t;
        AppState& state = t.state();
        QVERIFY(t.f.startHeldCodexSignIn());
        // While a Codex sign-in is held, the Claude switch refuses at once and returns false.
        QVERIFY(!t.f.run(state.switchClaude(t.b, true)));
        // A refused switch never started: no line says it did.
        const QByteArray log = t.f.home.logText();
        QVERIFY2(
            log.contains("[WARN] [AppState] [switchTo] Skipped: another switch or a login is in progress"),
            log.constData());
        QVERIFY2(!log.contains("[switchTo] ===== Switching from"), log.constData());
        QVERIFY(!state.isSwitching());
        // The live file still holds a's token, so the refusal wrote nothing.
        QVERIFY(t.liveCredential().contains("tok-A"));
        QVERIFY(t.f.endHeld());
    }

    void noBackup_data()
    {
        QTest::addColumn<bool>("showFullEmail");
        QTest::addColumn<QString>("banner");
        // The showFullEmail preference decides whether the banner shows the masked or the full
        // address.
        QTest::newRow("masked") << false
                                << "No stored credentials for bob*@*.com. Use re-authenticate to fix.";
        QTest::newRow("full") << true
                              << "No stored credentials for bob@example.com. Use re-authenticate to fix.";
    }

    void noBackup()
    {
        QFETCH(bool, showFullEmail);
        QFETCH(QString, banner);
        // No backup for b, so the switch must abort before touching the live login.
        TwoAccounts t(false);
        // Set before the AppState is built, like every preference in these tests.
        t.f.defaults->setValue(pref::showFullEmail.key, showFullEmail);
        AppState& state = t.state();
        QVERIFY(!t.f.run(state.switchClaude(t.b, true)));
        QCOMPARE(state.errorMessage(), std::optional(banner));
        QVERIFY(t.f.home.logText().contains("[switchTo] ABORT: no backup for target account"));
        // An abort before the switch runs leaves lastAutoSwitchAt unset, unlike the verification
        // failure in serviceFailure.
        QCOMPARE(state.lastAutoSwitchAt(), std::nullopt);
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.isLoading());
        QVERIFY(t.liveCredential().contains("tok-A"));
        // The abort happens before any call to the CLI tool.
        QCOMPARE(t.f.claude.callCount(), 0);
    }

    void bannerInTheChosenLanguage()
    {
        TwoAccounts t(false);
        // The banner is worded in the language chosen here, with the address still masked by
        // default.
        t.f.defaults->setValue(pref::appLanguage.key, "de");
        AppState& state = t.state();
        QVERIFY(!t.f.run(state.switchClaude(t.b, true)));
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("Keine gespeicherten Zugangsdaten für bob*@*.com. Zum Beheben erneut "
                                        "authentifizieren."));
    }

    // The banner is kept as how it is worded: a language change words it again at once,
    // without a refresh. A text set as it is stays as it is.
    void bannerFollowsTheLanguage()
    {
        TwoAccounts t(false);
        AppState& state = t.state();
        QVERIFY(!t.f.run(state.switchClaude(t.b, true)));
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("No stored credentials for bob*@*.com. Use re-authenticate to fix."));

        // Each language change rewords the kept banner once and emits errorMessageChanged once,
        // without a refresh cycle.
        QSignalSpy changed(&state, &AppState::errorMessageChanged);
        t.f.defaults->setValue(pref::appLanguage.key, "de");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("Keine gespeicherten Zugangsdaten für bob*@*.com. Zum Beheben erneut "
                                        "authentifizieren."));
        t.f.defaults->setValue(pref::appLanguage.key, "en");
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("No stored credentials for bob*@*.com. Use re-authenticate to fix."));

        // A later banner does not bring the earlier wording back.
        t.f.keychain.setUnavailable(true);
        QVERIFY(!t.f.run(state.switchClaude(t.b, true)));
        t.f.keychain.setUnavailable(false);
        t.f.defaults->setValue(pref::appLanguage.key, "de");
        QCOMPARE(
            state.errorMessage(),
            std::optional<QString>("Der Zugangsdatenspeicher ist vorübergehend nicht verfügbar. Versuch es "
                                   "gleich noch einmal."));
        // After dismissing, a language change finds no banner to reword, so none appears again.
        state.dismissError();
        t.f.defaults->setValue(pref::appLanguage.key, "en");
        QCOMPARE(state.errorMessage(), std::nullopt);
    }

    // The tool holds a third stored account's login that cannot be kept under it: nothing is
    // switched, and the banner says so in the chosen language, with the address masked.
    void liveLoginOfAnotherAccountNotKept_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("banner");
        QTest::newRow("en") << "en"
                            << "Claude Code is logged in as car*@*.com, whose login could not be saved to "
                               "its stored account, so nothing was switched. Try again shortly.";
        QTest::newRow("de") << "de"
                            << "Claude Code ist als car*@*.com angemeldet; diese Anmeldung konnte nicht in "
                               "ihrem gespeicherten Konto gesichert werden, daher wurde nicht gewechselt. "
                               "Versuche es gleich noch einmal.";
    }
    void liveLoginOfAnotherAccountNotKept()
    {
        QFETCH(QString, language);
        QFETCH(QString, banner);
        TwoAccounts t;
        // A third stored Claude account, seeded along with the others before the state is built.
        const Account carol = AppStateFixture::claudeAccount("carol@example.com");
        t.f.seedAccounts({t.a, t.b, carol, t.codex});
        t.f.defaults->setValue(pref::appLanguage.key, language);
        AppState& state = t.state();
        // Changed outside the app since it last looked: carol's login is live.
        t.f.setLiveClaudeLogin(carol.email, "tok-C");
        // Makes a keychain write fail, so the third account's live login cannot be saved under it
        // and the switch must stop before overwriting it.
        t.f.keychain.failWritesAt({1});
        QVERIFY(!t.f.run(state.switchClaude(t.b, true)));
        QCOMPARE(state.errorMessage(), std::optional(banner));
        // The third account's token is still live, so nothing was switched.
        QVERIFY(t.liveCredential().contains("tok-C"));
        QVERIFY(!state.isSwitching());
    }

    void credentialOfOneAccountBesideTheIdentityOfAnother_data()
    {
        // The cycleFirst rows let a refresh read the mismatched files before the switch. The
        // no-cycle rows switch with AppState's view from seeding.
        QTest::addColumn<QString>("identity"); // the address ~/.claude.json names beside a's credential
        QTest::addColumn<bool>("cycleFirst");  // a refresh cycle reads the tool's state first
        QTest::newRow("identity of another stored account") << "bob@example.com" << false;
        QTest::newRow("identity of another stored account, after a cycle") << "bob@example.com" << true;
        QTest::newRow("identity no account holds") << "zed@example.com" << false;
        QTest::newRow("identity no account holds, after a cycle") << "zed@example.com" << true;
    }
    // An outside tool rewrote one of the two files: the credential is a's, stored unchanged,
    // and the identity names another. Nothing of the live login is lost by a switch, so each
    // goes on and writes the target's credential and identity together.
    void credentialOfOneAccountBesideTheIdentityOfAnother()
    {
        QFETCH(QString, identity);
        QFETCH(bool, cycleFirst);
        TwoAccounts t;
        // a's own token is stored as its backup, so the live tok-A credential is already kept and
        // nothing is lost by overwriting it.
        QVERIFY(t.f.storeBackup(t.a, "tok-A"));
        AppState& state = t.state();
        // Writes a's token beside another identity, giving the mixed state the test is about.
        t.f.setLiveClaudeLogin(identity, "tok-A");
        if (cycleFirst) {
            QVERIFY(t.f.run(state.refreshData()));
            // After a cycle an active account exists only when the identity names b, a stored
            // account. An unknown address leaves none active.
            QCOMPARE(state.activeAccount().has_value(), identity == t.b.email);
        }
        // After a cycle bob's identity makes bob the live account: the switch goes to alice.
        const Account target = cycleFirst && identity == t.b.email ? t.a : t.b;

        // Switched without refresh. The checks below read the files and the store directly.
        QVERIFY(t.f.run(state.switchClaude(target, false)));
        QCOMPARE(state.errorMessage(), std::nullopt);
        QCOMPARE(state.activeAccount()->id, target.id);
        // The live file now holds exactly the target's credential, and .claude.json names the
        // target's address, so both were written together.
        QCOMPARE(QString::fromUtf8(t.liveCredential()),
                 AppStateFixture::credential(target.id == t.a.id ? "tok-A" : "tok-B"));
        QCOMPARE(QJsonDocument::fromJson(t.f.home.readFile(".claude.json"))["oauthAccount"]["emailAddress"],
                 target.email);
        // Both backups are unchanged by the switch, whichever account was the target.
        QCOMPARE(t.f.keychainService.lookupAccountBackup(json::uuidText(t.a.id)).backup->token,
                 AppStateFixture::credential("tok-A"));
        QCOMPARE(t.f.keychainService.lookupAccountBackup(json::uuidText(t.b.id)).backup->token,
                 AppStateFixture::credential("tok-B"));
    }

    void unreadableStoreIsNotAMissingBackup()
    {
        TwoAccounts t;
        AppState& state = t.state();
        // An unreadable store must abort with its own banner and log line, not with the no-backup
        // ones.
        t.f.keychain.setUnavailable(true);
        QVERIFY(!t.f.run(state.switchClaude(t.b, true)));
        // Availability is restored before the checks, so only the switch ran against the
        // unreadable store.
        t.f.keychain.setUnavailable(false);
        QCOMPARE(state.errorMessage(),
                 std::optional(QString("Credential storage is temporarily unavailable. Try again shortly.")));
        QVERIFY(t.f.home.logText().contains("[switchTo] ABORT: backup store unreadable right now"));
        QVERIFY(t.liveCredential().contains("tok-A"));
        QVERIFY(!state.isSwitching());
    }

    void serviceFailure()
    {
        TwoAccounts t;
        AppState& state = t.state();
        // The tool keeps reporting another identity after the write.
        t.f.setClaudeStatus(
            R"({"loggedIn": true, "authMethod": "claude.ai", "email": "mallory@example.com"})");
        // Snapshot used to prove that a failed verification leaves the account list exactly as it
        // was.
        const QList<Account> before = state.accounts();
        QVERIFY(!t.f.run(state.switchClaude(t.b, true)));
        const QString expected =
            "Switch failed: expected bob@example.com but got mallory@example.com. Try removing "
            "and re-adding the account.";
        QCOMPARE(state.errorMessage(), std::optional(expected));
        // The log line is the banner text after a fixed prefix.
        QVERIFY(t.f.home.logText().contains("[switchTo] Switch failed: " + expected.toUtf8()));
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.isLoading());
        QCOMPARE(state.accounts(), before);
        QCOMPARE(state.activeAccount()->id, t.a.id);
        // Unlike the aborts before the switch, a failed verification still stamps
        // lastAutoSwitchAt.
        QCOMPARE(state.lastAutoSwitchAt(), std::optional(t.f.clock.now()));
    }

    void withoutRefreshLoadingStaysSet()
    {
        TwoAccounts t;
        AppState& state = t.state();
        // With refresh set to false, no cycle runs. isLoading stays set after the switch and no
        // refresh log line appears.
        QVERIFY(t.f.run(state.switchClaude(t.b, false)));
        QVERIFY(state.isLoading());
        QVERIFY(!state.isSwitching());
        QVERIFY(!t.f.home.logText().contains("[refresh] Claude available"));
    }

    void warningThenDesktopText()
    {
        TwoAccounts t;
        // b gets a desktop folder and is re-seeded, so the switch tries to move the desktop app to
        // it.
        t.b.claudeDesktopDataDir = "Claude-bob";
        t.f.seedAccounts({t.a, t.b, t.codex});
        auto desktop = std::make_shared<StubbornDesktop>();
        desktop->installed = "/opt/Claude/claude";
        // One desktop instance on a's folder. The StubbornDesktop subclass will refuse to quit it.
        desktop->running = {ClaudeDesktopInstance{42, "/opt/Claude/claude", "Claude-alice"}};
        t.f.claudeDesktop = desktop;
        t.f.setClaudeStatus(hiddenIdentity);
        AppState& state = t.state();

        // The switch still succeeds. The banner joins the CLI warning and the desktop text, in
        // that order, with a newline.
        QVERIFY(t.f.run(state.switchClaude(t.b, true)));
        const QString warning =
            "Switched to bob*@*.com, but the Claude CLI is authenticating via oauth_token "
            "instead of the stored login, so it will not use this account.";
        const QString desktopText =
            "The Claude desktop app did not quit in time and still uses its previous login.";
        QCOMPARE(state.errorMessage(), std::optional(warning + "\n" + desktopText));
        // No launch follows a quit that did not happen.
        QVERIFY(desktop->launches.isEmpty());
    }

    // What runs may be the desktop app but is not known for sure, or nothing of it is seen
    // while a start of it may run unseen: the switch completes, and says the app may be left on
    // its folder and what to do; nothing is quit or started.
    void desktopNotKnownForSureIsLeftAndNamed_data()
    {
        // When true, a running process is listed but marked not sure. When false, nothing runs but
        // an unseen start is still reported for the installed launcher.
        QTest::addColumn<bool>("lookalike"); // else nothing seen, and a start may run unseen
        QTest::addColumn<QString>("message");
        QTest::newRow("a process that may be the app")
            << true
            << "Quit the Claude desktop app yourself, then open it with \"Open Claude desktop as this "
               "account\": a process that may be it is running (pid 42, /usr/bin/python3), but it cannot be "
               "told apart from other programs started the same way, so it was left as it is and no second "
               "one was started.";
        QTest::newRow("a start that may run unseen")
            << false
            << "Quit the Claude desktop app if it is open, then open it with \"Open Claude desktop as this "
               "account\": it may still be on the previous account, as it cannot be seen running when "
               "started another way, since /opt/Claude/start.sh does not say for sure which program it "
               "starts.";
    }
    void desktopNotKnownForSureIsLeftAndNamed()
    {
        QFETCH(bool, lookalike);
        QFETCH(QString, message);
        TwoAccounts t;
        t.b.claudeDesktopDataDir = "Claude-bob";
        t.f.seedAccounts({t.a, t.b, t.codex});
        t.f.claudeDesktop->installed = "/opt/Claude/start.sh";
        if (lookalike) {
            ClaudeDesktopInstance process{42, "/usr/bin/python3", "Claude-alice"};
            // sure=false means the process cannot be told apart from other programs, so it must be
            // neither quit nor replaced.
            process.sure = false;
            t.f.claudeDesktop->running = {process};
        }
        // The unseen-start report names the same launcher path that is set as installed. Both rows
        // set it, but the lookalike row's banner names only the process.
        t.f.claudeDesktop->unseen =
            DesktopApps::UnseenStart{DesktopApps::UnseenStart::Why::handOver, "/opt/Claude/start.sh"};
        AppState& state = t.state();

        QVERIFY(t.f.run(state.switchClaude(t.b, true)));
        // The CLI switch completes in both rows. Only the desktop app is left as it is.
        QCOMPARE(t.stored(t.b.id).isActive, true);
        QCOMPARE(state.errorMessage(), std::optional<QString>(message));
        // Neither quit nor launch was asked for, as the banner says.
        QVERIFY(t.f.claudeDesktop->quitsAsked.isEmpty());
        QVERIFY(t.f.claudeDesktop->launches.isEmpty());
    }

    // The switch completed: in every language, the banner says what to do about the desktop
    // app, never to try the switch again.
    void desktopNotKnownForSureAfterACompletedSwitch_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        // The same not-sure process case as the lookalike row above, checked in each language. The
        // banner keeps the pid and path as given.
        QTest::newRow("de") << "de"
                            << "Beende die Claude-Desktop-App selbst und öffne sie dann über „Claude Desktop "
                               "mit diesem Konto öffnen“: Ein Prozess, der sie sein könnte, läuft (pid 42, "
                               "/usr/bin/python3), lässt sich aber nicht von anderen, ebenso gestarteten "
                               "Programmen unterscheiden. Er wurde daher nicht angetastet, und keine zweite "
                               "App wurde gestartet.";
        QTest::newRow("fr")
            << "fr"
            << "Quittez vous-même l’app de bureau Claude, puis ouvrez-la par « Ouvrir Claude "
               "Desktop avec ce compte » : un processus qui pourrait être elle est en cours "
               "(pid 42, /usr/bin/python3), mais il ne peut être distingué d’autres programmes "
               "lancés de la même façon : il a été laissé tel quel et aucune seconde app n’a "
               "été lancée.";
        QTest::newRow("ja") << "ja"
                            << "Claude デスクトップアプリをご自身で終了してから、「このアカウントで Claude "
                               "デスクトップを開く」で開いてください。Claude デスクトップアプリかもしれない"
                               "プロセスが実行中です（pid 42, /usr/bin/python3）が、同じ方法で起動された他の"
                               "プログラムと区別できないため、そのままにし、2 つ目は起動していません。";
        QTest::newRow("zh_Hans")
            << "zh_Hans"
            << "请自行退出 Claude 桌面应用，然后通过“以此账户打开 Claude 桌面版”打开：一个可能"
               "是它的进程正在运行（pid 42, /usr/bin/python3），但无法与以同样方式启动的其他"
               "程序区分，因此未作改动，也未启动第二个。";
    }
    void desktopNotKnownForSureAfterACompletedSwitch()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        TwoAccounts t;
        t.b.claudeDesktopDataDir = "Claude-bob";
        t.f.seedAccounts({t.a, t.b, t.codex});
        t.f.defaults->setValue(pref::appLanguage.key, language);
        t.f.claudeDesktop->installed = "/opt/Claude/claude";
        // Listed but not sure, so the completed switch must neither quit nor launch anything.
        ClaudeDesktopInstance process{42, "/usr/bin/python3", "Claude-alice"};
        process.sure = false;
        t.f.claudeDesktop->running = {process};
        AppState& state = t.state();

        QVERIFY(t.f.run(state.switchClaude(t.b, true)));
        QCOMPARE(t.stored(t.b.id).isActive, true);
        QCOMPARE(state.errorMessage(), std::optional<QString>(message));
        QVERIFY(t.f.claudeDesktop->launches.isEmpty());
    }

    void desktopFollows_data()
    {
        // follow is the raw preference value. An undefined QJsonValue leaves the preference unset.
        // A folderAfter of nullopt means a newly generated folder name is expected.
        QTest::addColumn<QJsonValue>("follow");
        QTest::addColumn<std::optional<QString>>("folder");
        QTest::addColumn<bool>("relaunched");
        QTest::addColumn<std::optional<QString>>("folderAfter"); // none: assigned a new name
        QTest::newRow("default on") << QJsonValue() << std::optional<QString>("Claude-bob") << true
                                    << std::optional<QString>("Claude-bob");
        // Only the value false turns following off. A text value, even "no", still counts as on.
        QTest::newRow("stored as text counts as on")
            << QJsonValue("no") << std::optional<QString>("Claude-bob") << true
            << std::optional<QString>("Claude-bob");
        QTest::newRow("off") << QJsonValue(false) << std::optional<QString>("Claude-bob") << false
                             << std::optional<QString>("Claude-bob");
        // An empty folder means the account uses no desktop folder, so nothing is relaunched and
        // the empty value stays.
        QTest::newRow("empty folder: no folder")
            << QJsonValue() << std::optional<QString>("") << false << std::optional<QString>("");
        // With no folder set, the switch assigns one, saves it and relaunches the app on it.
        QTest::newRow("absent folder: assigned and saved")
            << QJsonValue() << std::optional<QString>() << true << std::optional<QString>();
    }

    void desktopFollows()
    {
        QFETCH(QJsonValue, follow);
        QFETCH(std::optional<QString>, folder);
        QFETCH(bool, relaunched);
        QFETCH(std::optional<QString>, folderAfter);
        TwoAccounts t;
        t.b.claudeDesktopDataDir = folder;
        t.f.seedAccounts({t.a, t.b, t.codex});
        // An undefined follow leaves the default in place rather than storing a value.
        if (!follow.isUndefined())
            t.f.defaults->setValue(pref::claudeDesktopFollow.key, follow);
        t.f.claudeDesktop->installed = "/opt/Claude/claude";
        t.f.claudeDesktop->running = {ClaudeDesktopInstance{42, "/opt/Claude/claude", "Claude-alice"}};
        AppState& state = t.state();

        QVERIFY(t.f.run(state.switchClaude(t.b, true)));
        // A relaunch means one launch for the new folder after quitting instance 42 on a's folder.
        QCOMPARE(t.f.claudeDesktop->launches.size(), relaunched ? 1 : 0);
        QCOMPARE(state.errorMessage(), std::nullopt); // a relaunch adds nothing to the banner
        const std::optional<QString> stored = t.storedInDefaults(t.b.id)->claudeDesktopDataDir;
        // In the fixed-folder rows the saved folder must be unchanged.
        if (folderAfter) {
            QCOMPARE(stored, folderAfter);
        } else {
            // A generated folder starts with the existing name. It must be saved, held in memory
            // and passed in the launch arguments.
            QVERIFY(stored && stored->startsWith("Claude-bob"));
            QCOMPARE(t.stored(t.b.id).claudeDesktopDataDir, stored);
            QVERIFY(t.f.claudeDesktop->launches.first().join(' ').contains(*stored));
        }
    }

    // The account's folder is read when the app is started, after the old instance quit.
    void folderChosenWhileTheOldInstanceQuits_data()
    {
        QTest::addColumn<bool>("newFolder");
        QTest::newRow("new folder") << true;
        QTest::newRow("don't manage") << false;
    }

    void folderChosenWhileTheOldInstanceQuits()
    {
        QFETCH(bool, newFolder);
        TwoAccounts t;
        t.b.claudeDesktopDataDir = "Claude-bob";
        t.f.seedAccounts({t.a, t.b, t.codex});
        auto desktop = std::make_shared<QuitHeldClaudeDesktop>();
        desktop->installed = "/opt/Claude/claude";
        desktop->running = {ClaudeDesktopInstance{42, "/opt/Claude/claude", "Claude-alice"}};
        t.f.claudeDesktop = desktop;
        AppState& state = t.state();

        // The switch task starts, and QTRY_VERIFY lets the event loop run until the quit is held.
        QCoro::Task<bool> switching = state.switchClaude(t.b, true);
        QTRY_VERIFY(desktop->quitting);
        // Passing nullopt with true assigns a new folder. Passing an empty QString with false
        // stops using a folder. Either way the stored value moves away from Claude-bob while the
        // old instance is still quitting.
        if (newFolder)
            state.setClaudeDesktopDataDir(t.b, std::nullopt, true);
        else
            state.setClaudeDesktopDataDir(t.b, QString(), false);
        const std::optional<QString> chosen = t.stored(t.b.id).claudeDesktopDataDir;
        QVERIFY(chosen && *chosen != "Claude-bob");
        // Only after release does the switch go on to start the app, so it must read the folder
        // chosen just now.
        desktop->gate.release();
        QVERIFY(t.f.run(std::move(switching)));

        // The old instance is quit even though the new choice may start nothing.
        QVERIFY(desktop->running.isEmpty()); // the old instance was asked to quit all the same
        if (newFolder) {
            QCOMPARE(desktop->launches.size(), 1);
            const QStringList launch = desktop->launches.first();
            // Two launch arguments, the last a --user-data-dir flag whose path ends in the newly
            // chosen folder, so the folder was read after the quit.
            QCOMPARE(launch.size(), 2);
            QVERIFY2(launch.last().startsWith("--user-data-dir=") && launch.last().endsWith('/' + *chosen),
                     qPrintable(launch.join(' ')));
        } else {
            QVERIFY(desktop->launches.isEmpty());
            QVERIFY(t.f.home.logText().contains(
                "[follow] The account no longer uses a desktop folder; not started"));
        }
        QCOMPARE(state.errorMessage(), std::nullopt);
    }

    void desktopNotInstalledIsSilent()
    {
        // The default desktop setup has no installed path, so the switch completes without a
        // banner or a launch.
        TwoAccounts t;
        t.b.claudeDesktopDataDir = "Claude-bob";
        t.f.seedAccounts({t.a, t.b, t.codex});
        AppState& state = t.state();
        QVERIFY(t.f.run(state.switchClaude(t.b, true)));
        QCOMPARE(state.errorMessage(), std::nullopt);
        QVERIFY(t.f.claudeDesktop->launches.isEmpty());
    }

    void claudeDesktopMessages_data()
    {
        using Outcome = ClaudeDesktopService::Outcome;
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<std::optional<QString>>("text");
        // Each row maps an outcome to its banner text. Outcomes that need no action from the user
        // map to nullopt.
        QTest::newRow("not installed")
            << Outcome::notInstalled() << std::optional<QString>("Claude desktop app is not installed.");
        // A reason stored in the outcome is appended after the not-installed text, separated by a
        // space.
        QTest::newRow("not installed, and why")
            << Outcome{Outcome::Kind::notInstalled, "x.desktop names the program y, which is not found.",
                       false, std::nullopt}
            << std::optional<QString>(
                   "Claude desktop app is not installed. x.desktop names the program y, which is not found.");
        QTest::newRow("quit timed out")
            << Outcome::quitTimedOut()
            << std::optional<QString>(
                   "The Claude desktop app did not quit in time and still uses its previous "
                   "login.");
        QTest::newRow("failed from closed")
            << Outcome::failed("no such file")
            << std::optional<QString>("The Claude desktop app could not be started: no such file");
        QTest::newRow("failed after a quit")
            << Outcome::failedAfterQuit("no such file")
            << std::optional<QString>(
                   "The Claude desktop app was quit but could not be reopened: no such file");
        QTest::newRow("relaunched") << Outcome::relaunched() << std::optional<QString>();
        QTest::newRow("already on folder") << Outcome::alreadyOnFolder() << std::optional<QString>();
        QTest::newRow("not running") << Outcome::notRunning() << std::optional<QString>();
    }

    void claudeDesktopMessages()
    {
        QFETCH(ClaudeDesktopService::Outcome, outcome);
        QFETCH(std::optional<QString>, text);
        // Built only for the language setting. Without it the texts would not be rendered in the
        // language the expected values use.
        AppStateFixture f; // the language, which the texts are worded in
        const ClaudeDesktopFolders::TextRender render = ClaudeDesktopFolders::message(outcome);
        // message returns an empty TextRender when the outcome has no text. Otherwise it is called
        // to render the text in the current language.
        QCOMPARE(render ? std::optional(render()) : std::nullopt, text);
    }

    void shadowedIdentityMessage_data()
    {
        QTest::addColumn<std::optional<QString>>("method");
        QTest::addColumn<QString>("shown");
        // A named method other than claude.ai is shown as given. No method, or the web
        // subscription method, is shown as unknown.
        QTest::newRow("api key") << std::optional<QString>("api_key") << "api_key";
        QTest::newRow("none named") << std::optional<QString>() << "unknown";
        QTest::newRow("web subscription method") << std::optional<QString>("claude.ai") << "unknown";
    }

    // The banner of a login whose identity the tool hides, here from adding the current login.
    void shadowedIdentityMessage()
    {
        QFETCH(std::optional<QString>, method);
        QFETCH(QString, shown);
        AppStateFixture f;
        // Logged in with no email, so the tool hides the identity that addAccount would need.
        QJsonObject status{{"loggedIn", true}, {"apiProvider", "firstParty"}};
        if (method)
            status.insert("authMethod", *method);
        f.setClaudeStatus(QJsonDocument(status).toJson());
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData())); // finds the tool
        // Adding the current login hits the hidden identity and sets the banner instead of adding
        // an account.
        f.run(state.addAccount());
        QCOMPARE(
            state.errorMessage(),
            std::optional<QString>(
                "Claude CLI is authenticating via " + shown +
                " instead of a stored claude.ai login, so it reports no account. Unset ANTHROPIC_AUTH_TOKEN "
                "/ "
                "CLAUDE_CODE_OAUTH_TOKEN / ANTHROPIC_PROFILE and remove any apiKeyHelper, then try again."));
    }

    // The target is removed while the tool verifies the switch: the switch fails where the user
    // sees it, and no account is marked live on a login that is not its own.
    void targetRemovedDuringTheSwitch_data()
    {
        QTest::addColumn<bool>("switchBackWorks");
        QTest::addColumn<QString>("banner");
        // When the switch back is verified, a is restored. Otherwise the banner says the live
        // login belongs to no stored account.
        QTest::newRow("source restored")
            << true
            << "bob@example.com was removed during the switch. The Claude CLI uses alice@example.com again.";
        QTest::newRow("source not restorable")
            << false
            << "bob@example.com was removed during the switch. The Claude CLI login now in use belongs to no "
               "stored account.";
    }

    void targetRemovedDuringTheSwitch()
    {
        QFETCH(bool, switchBackWorks);
        QFETCH(QString, banner);
        TwoAccounts t;
        // Full addresses, so the banners compare unmasked.
        t.f.defaults->setValue(pref::showFullEmail.key, true);
        AppState& state = t.state();
        // A refresh first lets the state find the tool, so the switch gets as far as its status
        // check.
        QVERIFY(t.f.run(state.refreshData()));
        // The tool goes on reporting the removed account, so a switch back cannot be verified.
        if (!switchBackWorks)
            t.f.setClaudeStatus(
                R"({"loggedIn": true, "authMethod": "claude.ai", "email": "bob@example.com"})");
        // Holds the status check, so b can be removed after its credential is written but before
        // the switch is verified.
        t.f.holdTool(t.f.claude, "auth status");
        QCoro::Task<bool> flow = state.switchClaude(t.b, true);
        QTRY_VERIFY(t.f.isHeld(t.f.claude, "auth status"));
        state.removeAccount(t.b);
        t.f.release();
        // The switch result is taken first. waitForFlows then lets any follow-up work end before
        // the checks.
        const std::optional<bool> result = t.f.run(std::move(flow));
        QVERIFY(t.f.waitForFlows());

        QCOMPARE(result, std::optional(false));
        QCOMPARE(state.errorMessage(), std::optional(banner));
        QVERIFY(!state.isSwitching());
        QVERIFY(!state.isLoading());
        if (switchBackWorks) {
            QCOMPARE(state.activeAccount()->id, t.a.id);
            // After a verified switch back, a owns the live login again, so no unstored live login
            // is reported.
            QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::nullopt);
            QVERIFY(t.stored(t.a.id).isActive);
            QCOMPARE(t.liveCredential(), AppStateFixture::credential("tok-A").toUtf8());
        } else {
            QCOMPARE(state.activeAccount(), std::nullopt);
            // Without the switch back, b's address is reported as a live login that no stored
            // account holds, and a stays inactive in memory and in defaults.
            QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::optional(t.b.email));
            QVERIFY(!t.stored(t.a.id).isActive);
            QVERIFY(!t.storedInDefaults(t.a.id)->isActive);
        }
        // Removing b during the switch also deleted its backup in both rows.
        QVERIFY(!t.f.keychainService.lookupAccountBackup(json::uuidText(t.b.id)).backup);
    }

    void heldSwitchHoldsTheFlags()
    {
        TwoAccounts t;
        AppState& state = t.state();
        QVERIFY(t.f.run(state.refreshData())); // finds the tool, so a login would not stop at that
        t.f.holdTool(t.f.claude, "auth status");
        // switchAccount with the status check held keeps the switch running, so the three flags
        // can be seen while it is in progress.
        QCoro::Task<void> flow = state.switchAccount(t.b);
        QTRY_VERIFY(t.f.isHeld(t.f.claude, "auth status"));
        QVERIFY(state.isSwitching());
        QVERIFY(state.isLoading());
        QVERIFY(state.isCredentialActionBusy());
        // Another switch, a login and a re-authentication are refused meanwhile; a cycle runs.
        QVERIFY(!t.f.run(state.switchClaude(t.b, true)));
        t.f.run(state.loginNewAccount());
        t.f.run(state.reauthenticateAccount(t.a));
        const QByteArray log = t.f.home.logText();
        QVERIFY(log.contains("[switchTo] Skipped: another switch or a login is in progress"));
        QVERIFY(log.contains("[loginNewAccount] Skipped: a switch or another login is in progress"));
        QVERIFY(log.contains("[reauth] Skipped: a switch or another login is in progress"));
        // Releasing lets the held switch finish on b, and afterwards isSwitching is cleared.
        t.f.release();
        t.f.run(std::move(flow));
        QVERIFY(t.f.waitForFlows());
        QVERIFY(!state.isSwitching());
        QCOMPARE(state.activeAccount()->id, t.b.id);
    }
};

} // namespace vondrel

// Runs the tests without a GUI application object. The .moc include that follows supplies the
// Q_OBJECT code for this class, since it is declared in a .cpp file.
QTEST_GUILESS_MAIN(vondrel::TestClaudeSwitch)
#include "TestClaudeSwitch.moc"
