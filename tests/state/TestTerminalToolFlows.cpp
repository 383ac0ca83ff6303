/*
 * Drives the Codex sign-in, cancel, switch and sync flows over a test fixture's services, with
 * hooks standing in for the app state that owns them. `Flows` sets up two stored accounts and
 * makes `a`'s login live in the tool. It then builds `CodexFlows` on the same `store` and `codex`
 * state that the hooks change. Each hook appends a line to `calls`, so each test checks the exact
 * order of steps as one list. The fake `codex` binary is scripted through `loginWrites` or held
 * with `holdTool`, which lets a test reach a flow midway.
 */
#include "AppStateFixture.h"
#include "RecordedBanner.h"
#include "ToolLogins.h"

#include "codex/CodexService.h"
#include "core/JsonCoding.h"
#include "state/AccountStore.h"
#include "state/TerminalToolFlows.h"

#include <QTest>

namespace vondrel {

using namespace test;
using namespace test::tools;

namespace {
// The Codex flows alone over the fixture's services: `a` marked live with its login live in
// the tool and stored, `b` stored. The hooks play the owner: they keep the store and the live
// value and record what was asked of them in order.
struct Flows {
    // Members initialise in declaration order, so `f` must come before `store`, which reads the
    // fixture's defaults.
    AppStateFixture f;
    AccountStore store{f.ServiceFixture::defaults};
    CodexFlows::State codex;
    bool otherFlowRunning = false;
    bool quitting = false;
    bool adoptSucceeds = true;
    std::optional<QString> banner;
    QStringList calls;
    Account a = AppStateFixture::codexAccount("a@example.com", true);
    Account b = AppStateFixture::codexAccount("b@example.com");
    // This is a pointer so it can be built in the constructor body after the logins are stored;
    // the hooks capture `this`, so a `Flows` must stay where it was built.
    std::unique_ptr<CodexFlows> flows;

    Flows()
    {
        // `a`'s live and stored logins carry the same token, so the live login reads as `a`'s
        // until a test replaces it.
        setCodexLive(f, codexLogin(a.email, "tok-a"));
        storeCodex(f, a, codexLogin(a.email, "tok-a"));
        storeCodex(f, b, codexLogin(b.email, "tok-b"));
        store.setAccounts({a, b});
        codex.live = a;
        // `store` and `codex` are passed by reference, so what the hooks change is what the flows
        // read next.
        flows = std::make_unique<CodexFlows>(*f.codexService, codexFlowSteps(*f.codexService), store, codex,
                                             f.ServiceFixture::defaults, hooks());
    }
    CodexFlows::Hooks hooks()
    {
        CodexFlows::Hooks hooks;
        // Both checks read the one flag, so a single switch stands for "another switch or a login
        // in progress".
        hooks.switchOrLoginRunning = [this] {
            return otherFlowRunning;
        };
        hooks.switching = [this] {
            return otherFlowRunning;
        };
        hooks.quitting = [this] {
            return quitting;
        };
        hooks.setSwitching = [this](bool value) {
            calls << QStringLiteral("switching %1").arg(value);
        };
        // This hook records nothing, so switch writes never appear in `calls`.
        hooks.setSwitchWriting = [](bool) {
        };
        hooks.setSigningIn = [this](bool value) {
            // It mirrors the flag into `codex.isLoggingIn`, which is what `syncLive` checks before
            // marking anything live.
            codex.isLoggingIn = value;
            calls << QStringLiteral("signing in %1").arg(value);
        };
        hooks.setLoading = [this](bool value) {
            calls << QStringLiteral("loading %1").arg(value);
        };
        hooks.banner = recordedBanner(calls, banner);
        hooks.setImportFailure = [this](const TextRender& failure) {
            calls << "import failure " + (failure ? failure() : QString());
        };
        hooks.markLive = [this](const QUuid& id, bool touchLastUsed) {
            calls << QStringLiteral("live %1 %2").arg(emailOf(id)).arg(touchLastUsed);
            QList<Account> list = store.accounts();
            for (Account& account : list) {
                account.isActive = account.id == id;
                if (account.isActive)
                    codex.live = account;
            }
            store.setAccounts(std::move(list));
        };
        hooks.markUnstoredLive = [this](const state::LiveLoginOwner& owner) {
            calls << "unstored " + owner.email;
            codex.live.reset();
        };
        hooks.clearUnstoredLive = [this] {
            calls << "no live login";
        };
        hooks.endSwitchToRemoved = [this](const Account& removed) {
            calls << "removed " + removed.email;
        };
        hooks.recordLastActive = [this](const Account& account) {
            calls << "last active " + account.email;
        };
        hooks.refreshAfter = [this]() -> QCoro::Task<void> {
            calls << "refresh";
            co_return;
        };
        // The flow reaches refresh only when this returns true, as the sign-in test's two rows
        // show.
        hooks.adopt = [this](CodexIdentity identity) -> QCoro::Task<bool> {
            calls << "adopt " + identity.email.value_or(QString());
            co_return adoptSucceeds;
        };
        // Returning an empty `TextRender` lets the switch carry on to marking and refreshing in
        // the expected order.
        hooks.runSwitch = [this](Account target, std::optional<QUuid> previous) -> QCoro::Task<TextRender> {
            calls << "write " + target.email + " after " + (previous ? emailOf(*previous) : QString());
            co_return TextRender();
        };
        hooks.readProcesses = [this]() -> QCoro::Task<void> {
            calls << "processes";
            co_return;
        };
        return hooks;
    }
    QString emailOf(const QUuid& id) const
    {
        // An unknown id shows as "?" in `calls` rather than indexing out of range.
        const int index = store.indexOf(id);
        return index < 0 ? QStringLiteral("?") : store.accounts().at(index).email;
    }
    // `codex login` leaves this login live.
    void loginWrites(const QJsonObject& login)
    {
        // The script copies this file into `auth.json` under `CODEX_HOME` or `~/.codex` on
        // `login`; every other subcommand exits 1.
        f.home.writeFile("next-login", QJsonDocument(login).toJson());
        f.codex.setBody(R"SH(
case "$1" in
  login) mkdir -p "${CODEX_HOME:-$HOME/.codex}"; cp "$HOME/next-login" "${CODEX_HOME:-$HOME/.codex}/auth.json"; exit 0 ;;
esac
exit 1
)SH");
    }
};
} // namespace

class TestTerminalToolFlows : public QObject {
    Q_OBJECT

private slots:
    void signInIsAdoptedThenRefreshed_data()
    {
        QTest::addColumn<bool>("adopted");
        QTest::newRow("adopted") << true;
        QTest::newRow("refused") << false;
    }
    void signInIsAdoptedThenRefreshed()
    {
        QFETCH(bool, adopted);
        Flows t;
        t.adoptSucceeds = adopted;
        t.loginWrites(codexLogin("new@example.com", "tok-new"));

        t.f.run(t.flows->signIn());

        // The banner is cleared before adoption, and the signing-in flag drops before the refresh
        // runs.
        QStringList expected{"signing in 1", "clear banner", "adopt new@example.com"};
        // The flag drops before the cycle so the cycle may run.
        expected << (adopted ? QStringList{"signing in 0", "refresh"} : QStringList{"signing in 0"});
        QCOMPARE(t.calls, expected);
        // A refused adoption shows no banner either.
        QCOMPARE(t.banner, std::nullopt);
        // The sign-in ran apart from the live login, which only a switch replaces.
        QCOMPARE(codexLiveToken(t.f), QString("tok-a"));
    }

    void cancelledSignInStoresNothingAndShowsNoBanner()
    {
        Flows t;
        // This holds the fake `codex login` so the cancel lands while the process is still
        // running.
        t.f.holdTool(t.f.codex, "login");

        QCoro::Task<void> flow = t.flows->signIn();
        // This polls until the held process is reached, so the cancel comes after the sign-in has
        // started.
        QTRY_VERIFY(t.f.isHeld(t.f.codex, "login"));
        QVERIFY(t.codex.isLoggingIn);
        t.flows->cancelSignIn();
        t.f.run(std::move(flow));
        // The hold is lifted only after the flow has finished, so the flow ends through the cancel
        // alone.
        t.f.release();

        QCOMPARE(t.calls, (QStringList{"signing in 1", "clear banner", "signing in 0"}));
        QCOMPARE(t.banner, std::nullopt);
        QCOMPARE(t.store.accounts(), (QList<Account>{t.a, t.b}));
        QCOMPARE(codexLiveToken(t.f), QString("tok-a"));
        QVERIFY(t.f.home.logText().contains("[INFO] [AppState+Profiles] [loginNewCodexAccount] Cancelled"));
    }

    void switchIsRefusedWhileAnotherFlowRuns()
    {
        Flows t;
        t.otherFlowRunning = true;

        // `run` yields `switchTo`'s result; false means refused before any hook ran.
        QVERIFY(!t.f.run(t.flows->switchTo(t.b, true)));
        QCOMPARE(t.calls, QStringList()); // no flag raised, nothing written or marked
        QCOMPARE(t.codex.live->id, t.a.id);
        QVERIFY(t.f.home.logText().contains(
            "[WARN] [AppState] [switchCodex] Skipped: another switch or a login is in progress"));

        t.otherFlowRunning = false;
        // With the flag cleared, the same switch runs the full order: flag, load, write from `a`
        // to `b`, mark, record, read processes, refresh, then drop the flag.
        QVERIFY(t.f.run(t.flows->switchTo(t.b, true)));
        QCOMPARE(t.calls, (QStringList{"switching 1", "loading 1", "write b@example.com after a@example.com",
                                       "live b@example.com 1", "last active b@example.com", "processes",
                                       "refresh", "switching 0"}));
    }

    void syncMarksTheOwnerOfTheLiveLoginLive()
    {
        Flows t;
        // `b`'s stored login is now live while `a` is still marked, so sync has to move the mark.
        setCodexLive(t.f, codexLogin(t.b.email, "tok-b"));

        t.f.run(t.flows->syncLive());

        // Here the last flag is 0, so a sync marks the owner without touching its last-used time.
        QCOMPARE(t.calls, QStringList{"live b@example.com 0"});
        QCOMPARE(t.codex.live->id, t.b.id);
        QVERIFY(t.f.home.logText().contains("[syncLiveCodex] auth.json now matches stored account " +
                                            json::uuidText(t.b.id).toUtf8() + "; marked live"));

        // A sign-in decides the live login while it runs.
        t.calls.clear();
        t.codex.isLoggingIn = true;
        setCodexLive(t.f, codexLogin(t.a.email, "tok-a"));
        t.f.run(t.flows->syncLive());
        QCOMPARE(t.calls, QStringList());
        QCOMPARE(t.codex.live->id, t.b.id);

        // So does one that starts while the live login is read.
        t.codex.isLoggingIn = false;
        CodexFlows::Steps steps = codexFlowSteps(*t.f.codexService);
        // The wrapper raises the sign-in flag during the read, so sync must check the flag again
        // after reading the live login.
        steps.readLive = [&t, read = steps.readLive] {
            t.codex.isLoggingIn = true;
            return read();
        };
        // A second `CodexFlows` over the same store and state lets only the read step differ.
        CodexFlows racing(*t.f.codexService, std::move(steps), t.store, t.codex, t.f.ServiceFixture::defaults,
                          t.hooks());
        t.f.run(racing.syncLive());
        QCOMPARE(t.calls, QStringList());
        QCOMPARE(t.codex.live->id, t.b.id);
    }
};

} // namespace vondrel

// The slots run under a core application without a GUI.
QTEST_GUILESS_MAIN(vondrel::TestTerminalToolFlows)
#include "TestTerminalToolFlows.moc"
