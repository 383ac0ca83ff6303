#include "AppStateFixture.h"
#include "AppStateTestAccess.h"
#include "ToolLogins.h"

#include "codex/CodexServiceError.h"
#include "core/JsonCoding.h"

#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;
using Access = AppStateTestAccess;

namespace {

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
    return f.home.logText().count("[refresh] Usage: weekly=");
}

} // namespace

class TestProfileActivation : public QObject {
    Q_OBJECT

private slots:
    void noProfileSwitchesNothing()
    {
        AppStateFixture f;
        f.setClaudeAbsent();
        const Account codex = AppStateFixture::codexAccount("a@example.com", true);
        const Profile work = profileOf("Work", {codex});
        f.seedAccounts({codex});
        f.seedProfiles({work}, work.id);
        AppState& state = f.makeState();
        const QList<Account> before = state.accounts();

        f.run(state.activateProfile(std::nullopt));
        QVERIFY(!state.activeProfileId());
        QVERIFY(!f.defaults->contains(AppState::activeProfileIdKey));
        QCOMPARE(state.accounts(), before);
        QCOMPARE(cycles(f), 1);
        QVERIFY(!state.isSwitchingProfile());
        QVERIFY(!state.isLoading());
    }

    void deletedProfileDoesNothing()
    {
        AppStateFixture f;
        const Account codex = AppStateFixture::codexAccount("a@example.com", true);
        const Profile work = profileOf("Work", {codex});
        const Profile gone = profileOf("Gone", {codex});
        f.seedAccounts({codex});
        f.seedProfiles({work}, work.id);
        AppState& state = f.makeState();

        f.run(state.activateProfile(gone));
        QCOMPARE(state.activeProfileId(), std::optional(work.id));
        QCOMPARE(f.defaults->value(AppState::activeProfileIdKey).toString(), json::uuidText(work.id));
        QCOMPARE(cycles(f), 0);
        QVERIFY(!f.home.logText().contains("[activateProfile]"));
    }

    void refusedWhileBusy_data()
    {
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
        f.seedAccounts({codex});
        f.seedProfiles({work});
        AppState& state = f.makeState();
        const std::array setters{&Access::setIsSwitchingProfile, &Access::setIsSwitching,
                                 &Access::setIsLoggingIn, &Access::setIsLoggingInCodex,
                                 &Access::setIsLoggingInAntigravity};
        setters.at(flag)(state, true);

        f.run(state.activateProfile(work));
        QVERIFY(!state.activeProfileId());
        QVERIFY(!state.activeCodexAccount());
        QVERIFY(f.home.logText().contains(
            "[WARN] [AppState+Profiles] [activateProfile] Skipped: a switch or login is in progress"));
    }

    // Members already live are recorded, tools without a member are left alone, and the
    // others are switched one after another with the activation flag held throughout.
    void switchesEachToolToItsMember()
    {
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
        connect(&state, &AppState::isSwitchingChanged, &state, [&] {
            busyDuringSwitches.append(state.isSwitchingProfile() && state.isCredentialActionBusy());
        });

        f.run(state.activateProfile(work));
        QCOMPARE(state.activeProfileId(), std::optional(work.id));
        QCOMPARE(f.defaults->value(AppState::activeProfileIdKey).toString(), json::uuidText(work.id));
        QCOMPARE(state.activeAccount()->id, claude.id);
        QCOMPARE(state.activeCodexAccount()->id, codexB.id);
        QCOMPARE(codexLiveToken(f), QString("tok-b"));
        QCOMPARE(state.activeAntigravityAccount()->id, agyLiveAccount.id); // no member: left alone
        QCOMPARE(agyLive(f), agyLogin(agyLiveAccount.email));
        const Profile stored = state.profiles().first();
        QCOMPARE(stored.lastActiveAccountIds.value("Claude Code"), claude.id);
        QCOMPARE(stored.lastActiveAccountIds.value("Codex"), codexB.id);
        QCOMPARE(busyDuringSwitches, (QList<bool>{true, true})); // set and cleared inside the activation
        QCOMPARE(cycles(f), 1);
        QVERIFY(!state.isSwitchingProfile());
        QVERIFY(!state.isLoading());
        QVERIFY(!state.errorMessage());

        f.run(state.activateProfile(home));
        QCOMPARE(state.activeCodexAccount()->id, codexA.id);
        QCOMPARE(state.activeAntigravityAccount()->id, agyOther.id);
        QCOMPARE(agyLive(f), agyLogin(agyOther.email));
        QCOMPARE(state.activeAccount()->id, claude.id); // no Claude member in Home
    }

    void failedSwitchesAreReportedTogether()
    {
        AppStateFixture f;
        const Account claudeLive = AppStateFixture::claudeAccount("c@example.com", true);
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
        QCOMPARE(state.activeProfileId(), std::optional(work.id));
        QCOMPARE(state.activeAntigravityAccount()->id, agyOther.id); // the third tool still switched
        const QStringList lines = state.errorMessage().value_or(QString()).split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith("Claude Code: "), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), "Codex: " + CodexServiceError::noStoredCredentials().errorDescription());
        QCOMPARE(state.activeAccount()->id, claudeLive.id);
        QCOMPARE(state.activeCodexAccount()->id, codexA.id);
        QVERIFY(!state.isSwitchingProfile());
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestProfileActivation)
#include "TestProfileActivation.moc"
