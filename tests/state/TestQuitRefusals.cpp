#include "AppStateFixture.h"
#include "ToolLogins.h"

#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;

namespace {
enum class Flow { claudeSwitch, claudeSignIn, claudeAdd, codexImport, antigravityImport, activationGoesOn };
// The quit begun, or a session's save holding new work back.
enum class Refuser { quit, save };
} // namespace

// Once the quit was asked (or while a session's save holds new work back), each flow that
// would change a tool's login or the stored accounts refuses to start, and a profile's
// activation that runs switches no further tool.
class TestQuitRefusals : public QObject {
    Q_OBJECT

private slots:
    void refusedOnceQuitting_data()
    {
        QTest::addColumn<Refuser>("refuser");
        QTest::addColumn<Flow>("flow");
        QTest::addColumn<QByteArray>("refusal");
        // The tag of the log line, and the activation's line in full (quit, save).
        const QList<std::tuple<const char*, Flow, QByteArray, QByteArray>> flows{
            {"Claude switch", Flow::claudeSwitch, "[switchTo] Skipped: ", {}},
            {"Claude sign-in", Flow::claudeSignIn, "[loginNewAccount] Skipped: ", {}},
            {"Add current login", Flow::claudeAdd, "[addAccount] Skipped: ", {}},
            {"Codex import", Flow::codexImport, "[importCurrentCodexLogin] Skipped: ", {}},
            {"Antigravity import", Flow::antigravityImport, "[import] Skipped: ", {}},
            {"activation's next tool", Flow::activationGoesOn, "[activateProfile] The app is quitting",
             "[activateProfile] The session's save holds new work back"}};
        for (const auto& [name, flow, tag, heldLine] : flows) {
            QTest::addRow("quit / %s", name)
                << Refuser::quit << flow
                << (heldLine.isEmpty() ? tag + "the app is quitting" : tag + "; switching no further tool");
            QTest::addRow("save / %s", name)
                << Refuser::save << flow
                << (heldLine.isEmpty() ? tag + "the session's save holds new work back"
                                       : heldLine + "; switching no further tool");
        }
    }

    void refusedOnceQuitting()
    {
        QFETCH(Refuser, refuser);
        QFETCH(Flow, flow);
        QFETCH(QByteArray, refusal);

        AppStateFixture f;
        const Account a = AppStateFixture::claudeAccount("a@example.com", true);
        const Account b = AppStateFixture::claudeAccount("b@example.com");
        const CodexPair codex;
        QVERIFY(codex.seed(f));
        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {b.id, codex.b.id}, {}};
        if (flow == Flow::claudeAdd) {
            // Alice's login is live and stored by nobody.
            f.seedAccounts({b, codex.a, codex.b});
            f.setLiveClaudeLogin("alice@example.com", "tok-A");
        } else {
            f.seedAccounts({a, b, codex.a, codex.b});
            f.setLiveClaudeLogin(a.email, "tok-A");
        }
        QVERIFY(f.storeBackup(b, "tok-B"));
        f.seedProfiles({work});
        f.setLoginResult("carol@example.com", "tok-C");
        setCodexLive(f, codexLogin("carol@example.com", "tok-c"));
        setAgyLive(f, agyLogin("ann@example.com"));
        AppState& state = f.makeState();
        QVERIFY(f.waitForFlows());
        QVERIFY(f.run(state.refreshData())); // the tools are found
        const QList<Account> accountsBefore = state.accounts();
        const auto refuse = [&] {
            if (refuser == Refuser::quit)
                state.beginQuit();
            else
                state.holdNewWork();
        };

        switch (flow) {
        case Flow::claudeSwitch:
            refuse();
            QVERIFY(!f.run(state.switchClaude(b, false)));
            break;
        case Flow::claudeSignIn:
            refuse();
            f.run(state.loginNewAccount());
            break;
        case Flow::claudeAdd:
            refuse();
            f.run(state.addAccount());
            break;
        case Flow::codexImport:
            refuse();
            f.run(state.importCurrentCodexLogin());
            break;
        case Flow::antigravityImport:
            refuse();
            f.run(state.importCurrentAntigravityLogin());
            break;
        case Flow::activationGoesOn: {
            // Held on reading Bob's stored Claude login: the activation's first switch runs.
            f.keychain.holdReads();
            QCoro::Task<void> activation = state.activateProfile(work);
            QVERIFY(QTest::qWaitFor([&] { return state.isSwitchingProfile() && f.keychain.hasHeldRead(); },
                                    20000));
            refuse();
            f.keychain.releaseReads();
            f.run(std::move(activation));
            // The switch that ran ends; the activation asks no other tool to switch.
            QCOMPARE(state.activeAccount()->id, b.id);
            // The quit has no one to tell; after the save the user activates again.
            QCOMPARE(bool(state.errorMessage()), refuser == Refuser::save);
            break;
        }
        }

        QVERIFY(f.waitForFlows());
        if (flow != Flow::activationGoesOn) {
            QCOMPARE(state.accounts(), accountsBefore);
            QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-A"));
        }
        QCOMPARE(codexLiveToken(f), std::optional<QString>("tok-c"));
        QCOMPARE(agyLive(f), agyLogin("ann@example.com"));
        for (const QStringList& run : f.claude.invocations())
            QVERIFY2(run.mid(0, 2) != QStringList({"auth", "login"}), qPrintable(run.join(' ')));
        QVERIFY(!state.isCredentialActionBusy());
        QVERIFY2(f.home.logText().contains(refusal), refusal.constData());
        // What the user asked is refused for a moment only: they are told so, not left guessing.
        if (refuser == Refuser::save)
            QVERIFY2(state.errorMessage(), "nothing says why");
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestQuitRefusals)
#include "TestQuitRefusals.moc"
