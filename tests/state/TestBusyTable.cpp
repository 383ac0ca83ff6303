/*
 * Checks, row by row, which of four operations runs while another flow holds its busy flag. Both
 * refresh operations are refused under every holder except a switch, with the "already in
 * progress" line for a held cycle and the login-or-profile line for every other holder, while a
 * profile edit and dismissing the error banner always run. Each row builds Claude and Antigravity
 * accounts with stored logins and two profiles, starts the held flow, tries the operation, checks
 * the outcome and log, then ends the held flow.
 */
#include "AppStateFixture.h"
#include "ToolLogins.h"

#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;

namespace {
// Held names the flow kept running mid-way; Operation names what is then tried against it.
enum class Held { cycle, claudeLogin, codexSignIn, antigravitySignIn, profileActivation, switching };
enum class Operation { refresh, refreshAndEvaluate, profileEdit, dismissError };

// The two refusal lines looked for in the fixture's log.
const QByteArray loginOrProfile = "[refresh] Skipping: login or profile switch in progress";
const QByteArray alreadyRunning = "[refresh] Skipping: refresh already in progress";
} // namespace

// Which operation runs while another flow holds its flag: refused with its log line, or runs.
// The flows that switch and sign in add their rows where they are built.
class TestBusyTable : public QObject {
    Q_OBJECT

private slots:
    void busyTable_data()
    {
        QTest::addColumn<Held>("held");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QByteArray>("refusal");
        const QList<std::pair<const char*, Held>> holders{{"cycle", Held::cycle},
                                                          {"Claude login", Held::claudeLogin},
                                                          {"Codex sign-in", Held::codexSignIn},
                                                          {"Antigravity sign-in", Held::antigravitySignIn},
                                                          {"profile activation", Held::profileActivation},
                                                          {"switch", Held::switching}};
        for (const auto& [name, held] : holders) {
            const QByteArray refusal = held == Held::cycle ? alreadyRunning : loginOrProfile;
            // Of all the holders, only a held switch lets both refresh operations through.
            const bool refreshRuns = held == Held::switching;
            QTest::addRow("%s / refresh", name)
                << held << Operation::refresh << refreshRuns << (refreshRuns ? QByteArray() : refusal);
            QTest::addRow("%s / refresh and evaluate", name)
                << held << Operation::refreshAndEvaluate << refreshRuns
                << (refreshRuns ? QByteArray() : refusal);
            QTest::addRow("%s / profile edit", name)
                << held << Operation::profileEdit << true << QByteArray();
            QTest::addRow("%s / dismiss banner", name)
                << held << Operation::dismissError << true << QByteArray();
        }
    }

    void busyTable()
    {
        QFETCH(Held, held);
        QFETCH(Operation, operation);
        QFETCH(bool, runs);
        QFETCH(QByteArray, refusal);

        AppStateFixture f;
        // a is the live Claude account and b has a captured login. ann's Antigravity login is
        // live, and bob and carl have stored logins. Home holds bob and is the profile activated;
        // Work starts empty and is edited.
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        const Account b = AppStateFixture::claudeAccount("b@example.com");
        const Account ann = AppStateFixture::antigravityAccount("ann@example.com", true);
        const Account bob = AppStateFixture::antigravityAccount("bob@example.com");
        const Account carl = AppStateFixture::antigravityAccount("carl@example.com");
        f.seedAccounts({a, b, ann, bob, carl});
        QVERIFY(f.storeBackup(b, "tok-b"));
        setAgyLive(f, agyLogin(ann.email));
        QVERIFY(storeAgy(f, ann, agyLogin(ann.email)));
        QVERIFY(storeAgy(f, bob, agyLogin(bob.email)));
        QVERIFY(storeAgy(f, carl, agyLogin(carl.email)));
        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {}, {}};
        Profile home{QUuid::createUuid(), "Home", "house", std::nullopt, {bob.id}, {}};
        f.seedProfiles({work, home});
        AppState& state = f.makeState();

        switch (held) {
        case Held::cycle:
            QVERIFY(f.startHeldCycle());
            break;
        case Held::claudeLogin:
            QVERIFY(f.startHeldClaudeLogin());
            break;
        case Held::codexSignIn:
            QVERIFY(f.startHeldCodexSignIn());
            break;
        case Held::antigravitySignIn:
            QVERIFY(f.startHeldAntigravitySignIn());
            break;
        case Held::profileActivation:
            QVERIFY(f.startHeldProfileActivation(home));
            break;
        case Held::switching:
            QVERIFY(f.startHeldSwitch(bob)); // waits on a write no cycle makes
            break;
        }
        // refreshAndEvaluateAutoSwitch returns nothing, so whether it ran is judged by a new
        // Claude tool call made after this count.
        const int toolRunsBefore = f.claude.callCount();

        bool ran = false;
        switch (operation) {
        case Operation::refresh:
            ran = f.run(state.refreshData());
            break;
        case Operation::refreshAndEvaluate:
            f.run(state.refreshAndEvaluateAutoSwitch());
            ran = f.claude.callCount() > toolRunsBefore;
            break;
        case Operation::profileEdit:
            // Adds a to Work; since Work was seeded first and empty, exactly {a} there means the
            // edit took effect.
            state.setAccount(a, work, true);
            ran = state.profiles().first().accountIds == QList<QUuid>{a.id};
            break;
        case Operation::dismissError:
            // A banner that comes while the flow runs: the store refuses to delete a login.
            f.keychain.setWritesFail(true);
            // Removing carl fails on the store write and raises the banner; QTRY_VERIFY polls
            // until that happens.
            state.removeAccount(carl);
            QTRY_VERIFY(state.errorMessage());
            state.dismissError();
            ran = !state.errorMessage();
            break;
        }
        QCOMPARE(ran, runs);
        // Refused rows must also leave their log line; rows that run carry an empty refusal.
        if (!refusal.isEmpty())
            QVERIFY(f.home.logText().contains(refusal));

        // Lets the held flow finish and checks that it ended, so no row leaves work running.
        QVERIFY(f.endHeld());
    }
};

} // namespace vondrel

// A main function that runs the test class without a GUI, plus the moc include that the Q_OBJECT
// class needs.
QTEST_GUILESS_MAIN(vondrel::TestBusyTable)
#include "TestBusyTable.moc"
