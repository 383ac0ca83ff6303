/*
 * Qt Test cases that drive AppState::activateProfile end to end through AppStateFixture. The
 * fixture seeds accounts, profiles, and stored and live logins in a temporary home and defaults
 * file, then builds the state. Each test runs the activation coroutine to completion with f.run.
 * It then checks the active profile id and its persisted defaults key, each tool's active account
 * and live login, the profile's lastActiveAccountIds, the log text, and the busy flags. Held
 * fixture operations (startHeld..., keychain.holdReads) leave another flow suspended, so tests can
 * show refusal while busy and edits made mid-activation; each is released (endHeld, releaseReads)
 * before its flow is awaited.
 */
#include "AppStateFixture.h"
#include "ToolLogins.h"

#include "codex/CodexServiceError.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"

#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;

namespace {

// Builds an unsaved Profile with a fresh random id, the given name, and the members' ids in list
// order. lastActiveAccountIds stays default, and a repeated member would be appended twice.
Profile profileOf(const QString& name, const QList<Account>& members)
{
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    for (const Account& account : members)
        profile.accountIds.append(account.id);
    return profile;
}

// How many refresh cycles ran so far.
qsizetype cycles(const AppStateFixture& f)
{
    // Counts every occurrence of the usage line in the whole log, so zero means no cycle ran, for
    // example when the activation returned before its refresh step.
    return f.home.logText().count("[refresh] Usage: weekly=");
}

} // namespace

class TestProfileActivation : public QObject {
    Q_OBJECT

private slots:
    // Even with a stored active profile, activating no profile clears it without touching any
    // account, and it still ends with exactly one refresh cycle.
    void noProfileSwitchesNothing()
    {
        AppStateFixture f;
        // With Claude absent, only the Codex account is in play.
        f.setClaudeAbsent();
        const Account codex = AppStateFixture::codexAccount("a@example.com", true);
        const Profile work = profileOf("Work", {codex});
        f.seedAccounts({codex});
        // The second argument marks Work as already active, so the test proves that an existing
        // selection is cleared rather than never set.
        f.seedProfiles({work}, work.id);
        AppState& state = f.makeState();
        const QList<Account> before = state.accounts();

        f.run(state.activateProfile(std::nullopt));
        QVERIFY(!state.activeProfileId());
        // The key is removed from the defaults rather than rewritten with an empty value.
        QVERIFY(!f.defaults->contains(AppState::activeProfileIdKey));
        QCOMPARE(state.accounts(), before);
        QCOMPARE(cycles(f), 1);
        QVERIFY(!state.isSwitchingProfile());
        // Both flags are back down once the awaited task returns.
        QVERIFY(!state.isLoading());
    }

    // A profile that was never stored is ignored silently: there is no switch, no refresh and no
    // log line, unlike the busy refusal, which logs a warning.
    void deletedProfileDoesNothing()
    {
        AppStateFixture f;
        const Account codex = AppStateFixture::codexAccount("a@example.com", true);
        const Profile work = profileOf("Work", {codex});
        // Gone shares Work's member but is not passed to seedProfiles, so the store has no such
        // id.
        const Profile gone = profileOf("Gone", {codex});
        f.seedAccounts({codex});
        f.seedProfiles({work}, work.id);
        AppState& state = f.makeState();

        f.run(state.activateProfile(gone));
        QCOMPARE(state.activeProfileId(), std::optional(work.id));
        QCOMPARE(f.defaults->value(AppState::activeProfileIdKey).toString(), json::uuidText(work.id));
        // Zero cycles shows the activation returned before its refresh step.
        QCOMPARE(cycles(f), 0);
        QVERIFY(!f.home.logText().contains("[activateProfile]"));
    }

    void refusedWhileBusy_data()
    {
        // The integer picks which held flow occupies the state before the activation is tried: 0
        // activation, 1 switch, 2 to 4 the three tools' logins.
        QTest::addColumn<int>("flag");
        QTest::newRow("activation") << 0;
        QTest::newRow("switch") << 1;
        QTest::newRow("Claude login") << 2;
        QTest::newRow("Codex login") << 3;
        QTest::newRow("Antigravity login") << 4;
    }
    void refusedWhileBusy()
    {
        QFETCH(int, flag);
        AppStateFixture f;
        const Account codex = AppStateFixture::codexAccount("a@example.com");
        const Profile work = profileOf("Work", {codex});
        // The held switch and activation wait on the Antigravity tool's live login.
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account bob = AppStateFixture::antigravityAccount("bob@example.com");
        const Profile home = profileOf("Home", {bob});
        f.seedAccounts({codex, ann, bob});
        f.seedProfiles({work, home});
        // Ann is live and both Antigravity accounts have stored logins, so a held switch to Bob
        // and a held activation of Home both have a real Antigravity step to stop in.
        setAgyLive(f, agyLogin(ann.email));
        QVERIFY(storeAgy(f, ann, agyLogin(ann.email)));
        QVERIFY(storeAgy(f, bob, agyLogin(bob.email)));
        AppState& state = f.makeState();
        switch (flag) {
        case 0:
            QVERIFY(f.startHeldProfileActivation(home));
            break;
        case 1:
            QVERIFY(f.startHeldSwitch(bob));
            break;
        case 2:
            QVERIFY(f.startHeldClaudeLogin());
            break;
        case 3:
            QVERIFY(f.startHeldCodexSignIn());
            break;
        case 4:
            QVERIFY(f.startHeldAntigravitySignIn());
            break;
        }

        // This call runs while the held flow is still suspended, so it must be refused.
        f.run(state.activateProfile(work));
        // Only the held activation's own profile is active.
        QCOMPARE(state.activeProfileId(), flag == 0 ? std::optional(home.id) : std::nullopt);
        // The Codex account was never made live, so a null active Codex account shows that Work's
        // switch never ran.
        QVERIFY(!state.activeCodexAccount());
        QVERIFY(f.home.logText().contains(
            "[WARN] [AppState+Profiles] [activateProfile] Skipped: a switch or login is in progress"));
        // Releases the held flow and checks that it finished, so no suspended task outlives the
        // fixture.
        QVERIFY(f.endHeld());
    }

    // Members already live are recorded, tools without a member are left alone, and the
    // others are switched one after another with the activation flag held throughout.
    void switchesEachToolToItsMember()
    {
        // Claude's member is already live, Work has a Codex member that is not live, and Work has
        // no Antigravity member. This covers the three cases in the comment above.
        AppStateFixture f;
        const Account claude = AppStateFixture::claudeAccount("c@example.com", true);
        const Account codexA = AppStateFixture::codexAccount("a@example.com", true);
        const Account codexB = AppStateFixture::codexAccount("b@example.com");
        const Account agyLiveAccount = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account agyOther = AppStateFixture::antigravityAccount("bob@example.com");
        const Profile work = profileOf("Work", {claude, codexB});
        const Profile home = profileOf("Home", {codexA, agyOther});
        f.seedAccounts({claude, codexA, codexB, agyLiveAccount, agyOther});
        f.seedProfiles({work, home});
        f.setLiveClaudeLogin(claude.email, "tok-c");
        setCodexLive(f, codexLogin(codexA.email, "tok-a"));
        QVERIFY(storeCodex(f, codexA, codexLogin(codexA.email, "tok-a")));
        QVERIFY(storeCodex(f, codexB, codexLogin(codexB.email, "tok-b")));
        setAgyLive(f, agyLogin(agyLiveAccount.email));
        QVERIFY(storeAgy(f, agyLiveAccount, agyLogin(agyLiveAccount.email)));
        QVERIFY(storeAgy(f, agyOther, agyLogin(agyOther.email)));
        AppState& state = f.makeState();
        QList<bool> busyDuringSwitches;
        // Takes one sample at each emission. The expected list of two entries means the switching
        // flag changed exactly twice, and both times the profile and credential flags were up.
        connect(&state, &AppState::isSwitchingChanged, &state, [&] {
            busyDuringSwitches.append(state.isSwitchingProfile() && state.isCredentialActionBusy());
        });

        f.run(state.activateProfile(work));
        QCOMPARE(state.activeProfileId(), std::optional(work.id));
        QCOMPARE(f.defaults->value(AppState::activeProfileIdKey).toString(), json::uuidText(work.id));
        QCOMPARE(state.activeAccount()->id, claude.id);
        QCOMPARE(state.activeCodexAccount()->id, codexB.id);
        QCOMPARE(codexLiveToken(f), QString("tok-b"));
        // The Antigravity account stays as it was because Work has no Antigravity member.
        QCOMPARE(state.activeAntigravityAccount()->id, agyLiveAccount.id); // no member: left alone
        QCOMPARE(agyLive(f), agyLogin(agyLiveAccount.email));
        // Work was seeded first, so it is the first stored profile.
        const Profile stored = state.profiles().first();
        // lastActiveAccountIds is keyed by each tool's display name.
        QCOMPARE(stored.lastActiveAccountIds.value("Claude Code"), claude.id);
        QCOMPARE(stored.lastActiveAccountIds.value("Codex"), codexB.id);
        QCOMPARE(busyDuringSwitches, (QList<bool>{true, true})); // set and cleared inside the activation
        QCOMPARE(cycles(f), 1);
        QVERIFY(!state.isSwitchingProfile());
        QVERIFY(!state.isLoading());
        QVERIFY(!state.errorMessage());

        // A second activation from Work's state moves Codex back to A and Antigravity to Bob, and
        // keeps the Claude account because Home has no Claude member.
        f.run(state.activateProfile(home));
        QCOMPARE(state.activeCodexAccount()->id, codexA.id);
        QCOMPARE(state.activeAntigravityAccount()->id, agyOther.id);
        QCOMPARE(agyLive(f), agyLogin(agyOther.email));
        QCOMPARE(state.activeAccount()->id, claude.id); // no Claude member in Home
    }

    void throwingSwitchClearsTheActivationFlag()
    {
        AppStateFixture f;
        f.setClaudeAbsent();
        ThrowingCodexDesktop desktop;
        useCodexDesktop(f, desktop);
        const Account a = AppStateFixture::codexAccount("a@example.com", true);
        const Account b = AppStateFixture::codexAccount("b@example.com");
        const Profile work = profileOf("Work", {b});
        f.seedAccounts({a, b});
        f.seedProfiles({work});
        setCodexLive(f, codexLogin(a.email, "tok-a"));
        QVERIFY(storeCodex(f, a, codexLogin(a.email, "tok-a")));
        QVERIFY(storeCodex(f, b, codexLogin(b.email, "tok-b")));
        AppState& state = f.makeState();

        // endsByThrowing checks that the coroutine ended with an exception instead of returning.
        QVERIFY(endsByThrowing(f, state.activateProfile(work)));
        QCOMPARE(codexLiveToken(f), QString("tok-b")); // it threw after the switch wrote the login
        // Both flags are cleared even though the task ended by throwing. If they stayed up, every
        // later credential action would be refused as busy.
        QVERIFY(!state.isSwitchingProfile());
        QVERIFY(!state.isSwitching());

        // Not refused afterwards.
        desktop.throws = false;
        f.run(state.activateProfile(std::nullopt));
        QVERIFY(!f.home.logText().contains("[activateProfile] Skipped"));
        QVERIFY(!state.activeProfileId());
    }

    void failedSwitchesAreReportedTogether()
    {
        AppStateFixture f;
        const Account claudeLive = AppStateFixture::claudeAccount("c@example.com", true);
        // claudeOther and codexB have no stored logins, so their switches must fail. agyOther has
        // one, so the Antigravity switch succeeds.
        const Account claudeOther = AppStateFixture::claudeAccount("d@example.com"); // no stored login
        const Account codexA = AppStateFixture::codexAccount("a@example.com", true);
        const Account codexB = AppStateFixture::codexAccount("b@example.com"); // no stored login
        const Account agyLiveAccount = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account agyOther = AppStateFixture::antigravityAccount("bob@example.com");
        const Profile work = profileOf("Work", {claudeOther, codexB, agyOther});
        f.seedAccounts({claudeLive, claudeOther, codexA, codexB, agyLiveAccount, agyOther});
        f.seedProfiles({work});
        f.setLiveClaudeLogin(claudeLive.email, "tok-c");
        setCodexLive(f, codexLogin(codexA.email, "tok-a"));
        QVERIFY(storeCodex(f, codexA, codexLogin(codexA.email, "tok-a")));
        setAgyLive(f, agyLogin(agyLiveAccount.email));
        QVERIFY(storeAgy(f, agyLiveAccount, agyLogin(agyLiveAccount.email)));
        QVERIFY(storeAgy(f, agyOther, agyLogin(agyOther.email)));
        AppState& state = f.makeState();

        f.run(state.activateProfile(work));
        // The profile becomes active even though two of its switches failed.
        QCOMPARE(state.activeProfileId(), std::optional(work.id));
        QCOMPARE(state.activeAntigravityAccount()->id, agyOther.id); // the third tool still switched
        // If there were no message, value_or would give an empty string, which splits into one
        // element, so the size check also catches a missing banner.
        const QStringList lines = state.errorMessage().value_or(QString()).split('\n');
        // One line per failed tool, in the order Claude Code then Codex. The successful
        // Antigravity switch adds none.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith("Claude Code: "), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), "Codex: " + CodexServiceError::noStoredCredentials().errorDescription());
        // A failed switch leaves that tool's previous live account in place.
        QCOMPARE(state.activeAccount()->id, claudeLive.id);
        QCOMPARE(state.activeCodexAccount()->id, codexA.id);
        QVERIFY(!state.isSwitchingProfile());

        // Every line is worded again in a newly chosen language, the service's error with it.
        f.defaults->setValue(pref::appLanguage.key, "de");
        const QStringList german = state.errorMessage().value_or(QString()).split('\n');
        QCOMPARE(german.size(), 2);
        QCOMPARE(german.at(0),
                 "Claude Code: Keine gespeicherten Zugangsdaten für d*@*.com. Zum Beheben erneut "
                 "authentifizieren.");
        QCOMPARE(german.at(1), QString("Codex: Für dieses Konto sind keine Codex-Anmeldedaten gespeichert."));
    }

    // While the Claude step waits on the member's stored login, the settings window unticks the
    // Codex member, swaps it for another or deletes the profile: the Codex step follows the
    // profile as it is stored then, not as the activation began.
    void profileEditedDuringItsActivation_data()
    {
        // Each row names the edit made while the Claude step is suspended.
        QTest::addColumn<QString>("edit");
        QTest::newRow("Codex member unticked") << "untick";
        QTest::newRow("Codex member swapped") << "swap";
        QTest::newRow("profile deleted") << "delete";
    }
    void profileEditedDuringItsActivation()
    {
        QFETCH(QString, edit);
        AppStateFixture f;
        const Account claudeC = AppStateFixture::claudeAccount("c@example.com", true);
        const Account claudeD = AppStateFixture::claudeAccount("d@example.com");
        const Account codexA = AppStateFixture::codexAccount("a@example.com", true);
        const Account codexB = AppStateFixture::codexAccount("b@example.com");
        const Account codexE = AppStateFixture::codexAccount("e@example.com");
        const Profile work = profileOf("Work", {claudeD, codexB});
        f.seedAccounts({claudeC, claudeD, codexA, codexB, codexE});
        f.seedProfiles({work});
        f.setLiveClaudeLogin(claudeC.email, "tok-c");
        // Both Claude accounts have keychain backups, so the Claude switch to D must read D's
        // login from the keychain. That read is where holdReads stops it.
        QVERIFY(f.storeBackup(claudeC, "tok-c"));
        QVERIFY(f.storeBackup(claudeD, "tok-d"));
        setCodexLive(f, codexLogin(codexA.email, "tok-a"));
        QVERIFY(storeCodex(f, codexA, codexLogin(codexA.email, "tok-a")));
        QVERIFY(storeCodex(f, codexB, codexLogin(codexB.email, "tok-b")));
        QVERIFY(storeCodex(f, codexE, codexLogin(codexE.email, "tok-e")));
        AppState& state = f.makeState();

        // Reads are held before the activation starts, so its first keychain read, Claude's,
        // cannot finish.
        f.keychain.holdReads();
        QCoro::Task<void> activation = state.activateProfile(work);
        // QTRY_VERIFY spins the event loop until the Claude switch is running and its read is
        // waiting.
        QTRY_VERIFY(state.isSwitching() && f.keychain.hasHeldRead());
        // The profile id is set before the first switch, so it is already visible mid-activation.
        QCOMPARE(state.activeProfileId(), std::optional(work.id));
        if (edit == "delete") {
            // Deleting the profile while its activation is suspended must stop the remaining
            // steps.
            state.deleteProfile(work);
        } else {
            // Unticks codexB from Work. The swap row then ticks codexE in its place.
            state.setAccount(codexB, work, false);
            if (edit == "swap")
                state.setAccount(codexE, work, true);
        }
        // Releasing the read lets the Claude step finish. The Codex step that follows reads the
        // profile as it is stored now.
        f.keychain.releaseReads();
        f.run(std::move(activation));

        // The Claude step was under way and ends as it began.
        QCOMPARE(state.activeAccount()->id, claudeD.id);
        QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-d"));
        // After an untick or a delete no Codex member remains, so A stays live. After a swap, E is
        // switched in.
        const Account codexNow = edit == "swap" ? codexE : codexA;
        QCOMPARE(state.activeCodexAccount()->id, codexNow.id);
        QCOMPARE(codexLiveToken(f), edit == "swap" ? QString("tok-e") : QString("tok-a"));
        QVERIFY2(!state.errorMessage(), qPrintable(state.errorMessage().value_or("")));
        QVERIFY(!state.isSwitchingProfile());
        // One refresh cycle runs even when the profile was deleted partway through.
        QCOMPARE(cycles(f), 1);
        if (edit == "delete") {
            QVERIFY(state.profiles().isEmpty());
            // Deleting the active profile also clears the active id.
            QCOMPARE(state.activeProfileId(), std::nullopt);
            QVERIFY(f.home.logText().contains("[activateProfile] The profile was deleted during its "
                                              "activation; switching no further tool"));
            return;
        }
        QCOMPARE(state.activeProfileId(), std::optional(work.id));
        const Profile stored = state.profiles().first();
        QVERIFY(!stored.accountIds.contains(codexB.id));
        QCOMPARE(stored.lastActiveAccountIds.value("Claude Code"), claudeD.id);
        // After an untick there is no Codex entry, so value() returns a null QUuid.
        QCOMPARE(stored.lastActiveAccountIds.value("Codex"), edit == "swap" ? codexE.id : QUuid());
    }

    // One cycle over the fake tools fills both tools' fields; activating a profile then moves
    // both live logins to its members.
    void endToEndOverTheFakeTools()
    {
        AppStateFixture f;
        f.setClaudeAbsent();
        CodexUsageServer server;
        // Serves Codex usage per access token, so each account's request can be told apart by its
        // token.
        server.install(f);
        const Account codexA = AppStateFixture::codexAccount("a@example.com", true);
        const Account codexB = AppStateFixture::codexAccount("b@example.com");
        const Account agyAnn = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account agyBob = AppStateFixture::antigravityAccount("bob@example.com");
        const Profile work = profileOf("Work", {codexB, agyBob});
        f.seedAccounts({codexA, codexB, agyAnn, agyBob});
        f.seedProfiles({work});
        setCodexLive(f, codexLogin(codexA.email, "tok-a"));
        QVERIFY(storeCodex(f, codexA, codexLogin(codexA.email, "tok-a")));
        QVERIFY(storeCodex(f, codexB, codexLogin(codexB.email, "tok-b")));
        // Each account's token gets distinct usage percentages, which lets each value be traced
        // back to the account that produced it.
        server.set("tok-a", codexUsage(20, 30));
        server.set("tok-b", codexUsage(50, 60));
        setAgyLive(f, agyLogin(agyAnn.email));
        QVERIFY(storeAgy(f, agyAnn, agyLogin(agyAnn.email)));
        QVERIFY(storeAgy(f, agyBob, agyLogin(agyBob.email)));
        // The fake Antigravity tool answers each usage query with these two session readings.
        f.agy.respond(agyUsageOutput(0.6, 0.8));
        AppState& state = f.makeState();

        // One cycle before any activation fills usage for both Codex accounts and for the live
        // Antigravity account.
        QVERIFY(f.run(state.refreshData()));
        QVERIFY(state.codexAvailable());
        QVERIFY(state.antigravityAvailable());
        QCOMPARE(state.codexUsage().value(codexA.id).primary->usedPercent, 20.0);
        QCOMPARE(state.codexUsage().value(codexB.id).secondary->usedPercent, 60.0);
        // The tightest Antigravity session, as the test sees it, comes out at 40 percent used from
        // these readings.
        QCOMPARE(state.antigravityUsage().value(agyAnn.id).tightestSession()->usedPercent, 40.0);
        QVERIFY(state.codexUsageErrors().isEmpty());
        QVERIFY(state.antigravityUsageErrors().isEmpty());

        f.run(state.activateProfile(work));
        QVERIFY(!state.errorMessage());
        QCOMPARE(state.activeCodexAccount()->id, codexB.id);
        QCOMPARE(codexLiveToken(f), QString("tok-b"));
        QCOMPARE(state.activeAntigravityAccount()->id, agyBob.id);
        QCOMPARE(agyLive(f), agyLogin(agyBob.email));
        // The activation's own cycle read the new live account first, then the stored one.
        QCOMPARE(CodexUsageServer::tokens(f).mid(2), (QStringList{"tok-b", "tok-a"}));
        // Bob's usage was sampled in the activation's own cycle, now that Bob is the live
        // Antigravity account.
        QVERIFY(state.antigravityUsageSampledAt().contains(agyBob.id));
    }

    // With the Claude switch, an activation moves the live logins of all three tools.
    void activationSwitchesAllThreeTools()
    {
        // Each of the three tools has a live account that differs from Work's member, and every
        // member has a stored login, so every switch must actually run.
        AppStateFixture f;
        const Account claudeC = AppStateFixture::claudeAccount("c@example.com", true);
        const Account claudeD = AppStateFixture::claudeAccount("d@example.com");
        const Account codexA = AppStateFixture::codexAccount("a@example.com", true);
        const Account codexB = AppStateFixture::codexAccount("b@example.com");
        const Account agyAnn = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account agyBob = AppStateFixture::antigravityAccount("bob@example.com");
        const Profile work = profileOf("Work", {claudeD, codexB, agyBob});
        f.seedAccounts({claudeC, claudeD, codexA, codexB, agyAnn, agyBob});
        f.seedProfiles({work});
        f.setLiveClaudeLogin(claudeC.email, "tok-c");
        QVERIFY(f.storeBackup(claudeC, "tok-c"));
        QVERIFY(f.storeBackup(claudeD, "tok-d"));
        setCodexLive(f, codexLogin(codexA.email, "tok-a"));
        QVERIFY(storeCodex(f, codexA, codexLogin(codexA.email, "tok-a")));
        QVERIFY(storeCodex(f, codexB, codexLogin(codexB.email, "tok-b")));
        setAgyLive(f, agyLogin(agyAnn.email));
        QVERIFY(storeAgy(f, agyAnn, agyLogin(agyAnn.email)));
        QVERIFY(storeAgy(f, agyBob, agyLogin(agyBob.email)));
        AppState& state = f.makeState();

        f.run(state.activateProfile(work));
        QVERIFY2(!state.errorMessage(), qPrintable(state.errorMessage().value_or("")));
        QCOMPARE(state.activeAccount()->id, claudeD.id);
        // The Claude switch writes the member's stored token into the credentials file in the
        // temporary home.
        QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-d"));
        QCOMPARE(state.activeCodexAccount()->id, codexB.id);
        QCOMPARE(codexLiveToken(f), QString("tok-b"));
        QCOMPARE(state.activeAntigravityAccount()->id, agyBob.id);
        QCOMPARE(agyLive(f), agyLogin(agyBob.email));
        const Profile stored = state.profiles().first();
        QCOMPARE(stored.lastActiveAccountIds.value("Claude Code"), claudeD.id);
        QCOMPARE(stored.lastActiveAccountIds.value("Codex"), codexB.id);
        // Every tool whose switch succeeded has its member recorded as last active.
        QCOMPARE(stored.lastActiveAccountIds.value("Antigravity"), agyBob.id);
        QVERIFY(!state.isSwitchingProfile());
        QVERIFY(!state.isSwitching());
    }

    // While a switch of one tool is under way, the other tools' sign-ins and imports and an
    // activation wait their turn; a refresh cycle does not.
    void switchHoldsOffTheOtherCredentialActions()
    {
        // No profiles are seeded, so the activation below can only be the no-profile case.
        AppStateFixture f;
        f.setClaudeAbsent();
        const Account codexA = AppStateFixture::codexAccount("a@example.com", true);
        const Account codexB = AppStateFixture::codexAccount("b@example.com");
        const Account agyAnn = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account agyBob = AppStateFixture::antigravityAccount("bob@example.com");
        f.seedAccounts({codexA, codexB, agyAnn, agyBob});
        setCodexLive(f, codexLogin(codexA.email, "tok-a"));
        QVERIFY(storeCodex(f, codexA, codexLogin(codexA.email, "tok-a")));
        QVERIFY(storeCodex(f, codexB, codexLogin(codexB.email, "tok-b")));
        setAgyLive(f, agyLogin(agyAnn.email));
        AppState& state = f.makeState();

        // The stored login's read waits, so the switch is surely still running.
        f.keychain.holdReads();
        QCoro::Task<bool> flow = state.switchCodex(codexB, false); // suspended on the service
        // Both flags are raised before the switch's first suspension, so they are visible right
        // after the call returns.
        QVERIFY(state.isSwitching());
        QVERIFY(state.isCredentialActionBusy());
        // A refused switch returns false instead of queuing.
        QVERIFY(!f.run(state.switchAntigravity(agyBob, false)));
        f.run(state.loginNewAntigravityAccount());
        f.run(state.importCurrentAntigravityLogin());
        f.run(state.loginNewCodexAccount());
        f.run(state.importCurrentCodexLogin());
        // Even the no-profile activation, which would switch nothing, is refused while the switch
        // runs.
        f.run(state.activateProfile(std::nullopt));
        f.keychain.releaseReads();
        // The refresh runs and succeeds while the switch flow may still be pending, because
        // refresh cycles are not gated by the busy flag.
        QVERIFY(f.run(state.refreshData()));
        QVERIFY(f.run(std::move(flow)));

        const QByteArray log = f.home.logText();
        // Each refused action writes its own warning, which names the component and the action.
        for (const char* line :
             {"[AppState+Antigravity] [switch] Skipped: another switch or a login is in progress",
              "[AppState+Antigravity] [login] Skipped: a switch or another login is in progress",
              "[AppState+Antigravity] [import] Skipped: a switch or login is in progress",
              "[AppState+Profiles] [loginNewCodexAccount] Skipped: a switch or another login is in progress",
              "[AppState+Profiles] [importCurrentCodexLogin] Skipped: a switch or login is in progress",
              "[AppState+Profiles] [activateProfile] Skipped: a switch or login is in progress"})
            QVERIFY2(log.contains(QByteArray("[WARN] ") + line), line);
        // Antigravity stays on Ann, Codex ends on B from the one switch allowed to finish, and no
        // refused login or import added an account.
        QCOMPARE(state.activeAntigravityAccount()->id, agyAnn.id);
        QCOMPARE(state.activeCodexAccount()->id, codexB.id);
        QCOMPARE(state.accounts().size(), 4);
    }
};

} // namespace vondrel

// Runs the test class under a core application with no GUI.
QTEST_GUILESS_MAIN(vondrel::TestProfileActivation)
#include "TestProfileActivation.moc"
