#include "AppStateFixture.h"

#include "claude/ClaudeService.h"
#include "claude/KeychainService.h"
#include "core/JsonCoding.h"
#include "state/AccountStore.h"
#include "state/UsageParking.h"
#include "state/UsagePoller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

namespace vondrel {

using namespace test;

namespace {
HttpResponse refusedAsExpired()
{
    return HttpResponse::json(R"({"error":{"type":"authentication_error"}})", 401);
}

// Live L ("tok-L") and stored B ("tok-B", refresh token "rt-B"), whose access token the usage
// endpoint refuses as expired. The token endpoint spends each refresh token once and renews
// B's login to "tok-B2" (refresh token "rt-tok-B2").
struct RenewalScene {
    AppStateFixture f;
    Account live = AppStateFixture::claudeAccount("live@example.com", true);
    Account b = AppStateFixture::claudeAccount("b@example.com");
    // For the tests of the poller alone: its accounts and the Claude fields it publishes.
    AccountStore store{f.ServiceFixture::defaults};
    UsagePoller::ClaudeState claude;
    UsageParking parking{f.clock};
    std::unique_ptr<UsagePoller> poller;

    RenewalScene()
    {
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.setUsage("tok-L", AppStateFixture::usageJson(10, 20));
        f.storeBackup(b, "tok-B", "rt-B");
        f.setUsage("tok-B", refusedAsExpired());
        f.setUsage("tok-B2", AppStateFixture::usageJson(30, 40));
        f.spendRefreshTokensOnce({{"rt-B", "tok-B2"}});
    }

    AppState& makeState()
    {
        f.seedAccounts({live, b});
        return f.makeState();
    }

    // The poller alone, as the refresh cycle and the automatic switch's check use it.
    void makePoller()
    {
        store.setAccounts({live, b});
        claude.live = live;
        poller = f.makeLonePoller(store, claude, parking);
    }

    // The check's reading comes from B's login renewed once, which is what is stored.
    void checkReadsTheLoginRenewedOnce(QCoro::Task<std::optional<UsageAPIResponse>>&& check)
    {
        const std::optional<UsageAPIResponse> reading = f.run(std::move(check));
        QCOMPARE(f.refreshGrants(), 1);
        QVERIFY(reading);
        QCOMPARE(reading->fiveHour->utilization, 30.0);
        QVERIFY(!claude.errors.contains(b.id));
        QCOMPARE(storedRefreshToken(b), QString("rt-tok-B2"));
    }

    KeychainService::BackupLookup stored(const Account& account)
    {
        return f.keychainService.lookupAccountBackup(json::uuidText(account.id));
    }
    QString storedRefreshToken(const Account& account)
    {
        const auto lookup = stored(account);
        return lookup.backup ? KeychainService::refreshTokenOf(lookup.backup->token) : QString();
    }
    QString liveRefreshToken() const
    {
        return KeychainService::refreshTokenOf(
            QString::fromUtf8(f.home.readFile(QStringLiteral(".claude/.credentials.json"))));
    }
    QString liveEmail() const
    {
        return QJsonDocument::fromJson(f.home.readFile(QStringLiteral(".claude.json")))
            .object()
            .value("oauthAccount")
            .toObject()
            .value("emailAddress")
            .toString();
    }
    // Puts B's login, as it was stored before its renewal, in the tool, as a switch to B or an
    // outside tool does.
    void makeBsOldLoginLive()
    {
        f.setLiveClaudeLogin(b.email, "tok-B");
        f.home.writeFile(QStringLiteral(".claude/.credentials.json"),
                         AppStateFixture::credential("tok-B", "rt-B").toUtf8());
    }
    QByteArray keptLine() const
    {
        return "[saveBackup] Kept the stored login of " + json::uuidText(b.id).toUtf8();
    }
    QByteArray waitingLine() const
    {
        return "[refreshBackup] A renewal of " + json::uuidText(b.id).toUtf8() +
               " is already running; waiting for it";
    }
};

// A renewal of B's login through the refresh cycle's polling or the automatic switch's check.
QCoro::Task<void> renewalThrough(RenewalScene& scene, bool automaticSwitchCheck)
{
    if (automaticSwitchCheck)
        co_await scene.poller->fetchUsageNow(scene.b);
    else
        co_await scene.poller->fetchAllAccountUsage();
}
} // namespace

class TestClaudeRenewal : public QObject {
    Q_OBJECT

private slots:
    // The user switches to B while the cycle spends B's refresh token: the switch writes the
    // login it read, whose refresh token is spent once the grant is answered.
    void switchToTheAccountBeingRenewed()
    {
        RenewalScene r;
        AppState& state = r.makeState();
        const std::shared_ptr<HttpGate> renewal = r.f.holdNextRenewal();
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY(renewal->reached());
        QVERIFY(r.f.run(state.switchClaude(r.b, false)));
        QCOMPARE(r.liveRefreshToken(), QString("rt-B"));

        renewal->release();
        QVERIFY(r.f.run(std::move(cycle)));
        QCOMPARE(r.liveRefreshToken(), QString("rt-tok-B2"));
        QCOMPARE(r.storedRefreshToken(r.b), QString("rt-tok-B2"));
        QVERIFY(!state.accountUsageErrors().contains(r.b.id));
        QCOMPARE(state.accountUsage().value(r.b.id).fiveHour->utilization, 30.0);

        // Switching away captures the live login, the renewed one, over B's copy.
        QVERIFY(r.f.run(state.switchClaude(r.live, false)));
        QCOMPARE(r.storedRefreshToken(r.b), QString("rt-tok-B2"));
        QCOMPARE(r.liveRefreshToken(), KeychainService::refreshTokenOf(AppStateFixture::credential("tok-L")));
        QCOMPARE(r.f.refreshGrants(), 1);
        QVERIFY(r.f.home.logText().contains("[refreshBackup] " + json::uuidText(r.b.id).toUtf8() +
                                            " became live mid-refresh; updated the live credential"));
    }

    void removalDuringTheRenewalStoresNothing_data()
    {
        QTest::addColumn<bool>("automaticSwitchCheck");
        QTest::newRow("refresh cycle") << false;
        QTest::newRow("automatic switch's check") << true;
    }
    void removalDuringTheRenewalStoresNothing()
    {
        QFETCH(bool, automaticSwitchCheck);
        RenewalScene r;
        r.makePoller();
        const std::shared_ptr<HttpGate> renewal = r.f.holdNextRenewal();
        QCoro::Task<void> renewing = renewalThrough(r, automaticSwitchCheck);
        QTRY_VERIFY(renewal->reached());
        // What removing the account does: out of the list, then its stored login deleted.
        r.store.setAccounts({r.live});
        QVERIFY(r.f.run(r.f.claudeBackups.remove(r.b.id)));

        renewal->release();
        r.f.run(std::move(renewing));
        QCOMPARE(r.stored(r.b).status, LookupStatus::notFound);
        QVERIFY(!r.claude.usage.contains(r.b.id));
        QVERIFY(!r.claude.errors.contains(r.b.id));
        QCOMPARE(r.liveRefreshToken(), KeychainService::refreshTokenOf(AppStateFixture::credential("tok-L")));
    }

    // The automatic switch's check refused while the cycle's renewal is out: it waits for
    // that renewal instead of spending the refresh token a second time.
    void twoRenewalsAtOnceSpendOnce()
    {
        RenewalScene r;
        r.makePoller();
        const std::shared_ptr<HttpGate> renewal = r.f.holdNextRenewal();
        const std::shared_ptr<HttpGate> reuse = r.f.holdNextReuse();
        QCoro::Task<void> cycle = r.poller->fetchAllAccountUsage();
        QTRY_VERIFY(renewal->reached());
        QCoro::Task<std::optional<UsageAPIResponse>> check = r.poller->fetchUsageNow(r.b);
        QTRY_VERIFY(reuse->reached() || r.f.home.logText().contains(r.waitingLine()));

        renewal->release();
        r.f.run(std::move(cycle));
        reuse->release();
        r.checkReadsTheLoginRenewedOnce(std::move(check));
    }

    // The check read B's old login before the cycle renewed it, and hears its refusal after:
    // the login stored since is used, not renewed again.
    void laterRenewalOfAnOldLoginUsesTheStoredOne()
    {
        RenewalScene r;
        r.makePoller();
        std::shared_ptr<HttpGate> refusal;
        r.f.setUsage("tok-B", refusedAsExpired().heldBy(refusal));
        QCoro::Task<std::optional<UsageAPIResponse>> check = r.poller->fetchUsageNow(r.b);
        QTRY_VERIFY(refusal->reached());
        r.f.setUsage("tok-B", refusedAsExpired());
        r.f.run(r.poller->fetchAllAccountUsage());
        QCOMPARE(r.storedRefreshToken(r.b), QString("rt-tok-B2"));

        refusal->release();
        r.checkReadsTheLoginRenewedOnce(std::move(check));
    }

    // B is signed in again while the cycle's renewal of its dead login is out: the refusal
    // speaks of a login no longer stored, and the card does not say it expired.
    void refusalOvertakenByANewerStoredLogin_data()
    {
        QTest::addColumn<bool>("reauthenticate");
        QTest::newRow("re-authentication") << true;
        QTest::newRow("sign-in of the same account") << false;
    }
    void refusalOvertakenByANewerStoredLogin()
    {
        QFETCH(bool, reauthenticate);
        RenewalScene r;
        r.f.spendRefreshTokensOnce({}); // B's refresh token is dead
        r.f.setLoginResult(r.b.email, "tok-B5");
        r.f.setUsage("tok-B5", AppStateFixture::usageJson(50, 60));
        AppState& state = r.makeState();
        const std::shared_ptr<HttpGate> refusal = r.f.holdNextReuse();
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY(refusal->reached());
        r.f.run(reauthenticate ? state.reauthenticateAccount(r.b) : state.loginNewAccount());
        QCOMPARE(state.activeAccount()->id, r.b.id);
        QCOMPARE(r.stored(r.b).backup->token, AppStateFixture::credential("tok-B5"));

        refusal->release();
        QVERIFY(r.f.run(std::move(cycle)));
        QVERIFY(r.f.waitForFlows());
        QCOMPARE(r.f.refreshGrants(), 1);
        QVERIFY2(!state.accountUsageErrors().contains(r.b.id),
                 qPrintable(state.accountUsageErrors().value(r.b.id).message));
        QCOMPARE(state.accountUsage().value(r.b.id).fiveHour->utilization, 50.0);
        QCOMPARE(r.stored(r.b).backup->token, AppStateFixture::credential("tok-B5"));
        const QByteArray log = r.f.home.logText();
        QVERIFY(log.contains("[refreshBackup] A newer login of " + json::uuidText(r.b.id).toUtf8() +
                             " was stored meanwhile; using it"));
    }

    // The live account's token is refused and the tool is asked to renew it; the user
    // switches to B while `claude auth status` runs. What the live login then holds is B's.
    void delegatedRefreshAcrossASwitch()
    {
        RenewalScene r;
        r.f.storeBackup(r.b, "tok-B3", "rt-B3");
        r.f.setUsage("tok-B3", AppStateFixture::usageJson(70, 80));
        AppState& state = r.makeState();
        std::shared_ptr<HttpGate> refusal;
        r.f.setUsage("tok-L", refusedAsExpired().heldBy(refusal));
        QCoro::Task<bool> cycle = state.refreshData();
        // The cycle has read the tool's login state; its own `auth status` has run.
        QTRY_VERIFY(refusal->reached());
        r.f.holdTool(r.f.claude, "auth status");
        refusal->release();
        QTRY_VERIFY(r.f.isHeld(r.f.claude, "auth status"));

        QCoro::Task<bool> switching = state.switchClaude(r.b, false);
        QTRY_VERIFY(r.liveRefreshToken() == "rt-B3");
        r.f.release();
        QVERIFY(r.f.run(std::move(switching)));
        QVERIFY(r.f.run(std::move(cycle)));

        QVERIFY(!state.accountUsage().contains(r.live.id));
        QVERIFY(
            !r.f.home.logText().contains("[fetchUsage] Recovered live@example.com via delegated refresh."));
        QVERIFY(
            r.f.home.logText().contains("[fetchUsage] The live login changed during the delegated refresh "
                                        "for live@example.com; its reading is dropped"));
    }

    void renewedLoginSurvivesAFailedWriteToTheTool_data()
    {
        QTest::addColumn<int>("failingWrites");
        QTest::addColumn<bool>("restart");
        // The tool write of the renewal fails; the switch away puts the renewal live first.
        QTest::newRow("switch away") << 1 << false;
        // It fails at the switch too: the spent login the switch reads is not stored over it.
        QTest::newRow("switch away, tool still not writable") << 2 << false;
        // Cut short: the app ended before the write; the next start's cycle makes it live.
        QTest::newRow("next start") << 1 << true;
    }
    // B became live while its refresh token was spent, and the renewed login could not be
    // written to the tool: whatever comes next, the renewed login stays B's, and goes live.
    void renewedLoginSurvivesAFailedWriteToTheTool()
    {
        QFETCH(int, failingWrites);
        QFETCH(bool, restart);
        RenewalScene r;
        AppState* state = &r.makeState();
        const std::shared_ptr<HttpGate> renewal = r.f.holdNextRenewal();
        QCoro::Task<bool> cycle = state->refreshData();
        QTRY_VERIFY(renewal->reached());
        QVERIFY(r.f.run(state->switchClaude(r.b, false)));

        r.f.claudeCredential.failNextWrites(failingWrites);
        renewal->release();
        QVERIFY(r.f.run(std::move(cycle)));
        QCOMPARE(r.storedRefreshToken(r.b), QString("rt-tok-B2"));
        QCOMPARE(r.liveRefreshToken(), QString("rt-B"));

        if (restart) {
            state = &r.f.makeState();
            QVERIFY(r.f.run(state->refreshData()));
            QCOMPARE(r.liveRefreshToken(), QString("rt-tok-B2"));
            QCOMPARE(state->activeAccount()->id, r.b.id);
        }
        QVERIFY(r.f.run(state->switchClaude(r.live, false)));
        QCOMPARE(r.storedRefreshToken(r.b), QString("rt-tok-B2"));
        QCOMPARE(r.f.home.logText().contains(r.keptLine()), failingWrites > 1);
        QVERIFY(r.f.run(state->switchClaude(r.b, false)));
        QCOMPARE(r.liveRefreshToken(), QString("rt-tok-B2"));
        QCOMPARE(r.f.refreshGrants(), 1);
        QVERIFY(r.f.home.logText().contains("[refreshBackup] " + json::uuidText(r.b.id).toUtf8() +
                                            " is live, but its renewed login could not be written to the "
                                            "tool; the next cycle tries again"));
    }

    void keepStepOverARenewedCopy_data()
    {
        QTest::addColumn<int>("failingWrites");
        QTest::newRow("the renewal goes live at the switch") << 1;
        QTest::newRow("the tool is still not writable") << 2;
    }
    // An outside tool put B's old login live while the app thought L live, and B's renewal
    // could not be written there: a switch to C keeps B's login under B, the renewed one.
    void keepStepOverARenewedCopy()
    {
        QFETCH(int, failingWrites);
        RenewalScene r;
        const Account c = AppStateFixture::claudeAccount("c@example.com");
        r.f.storeBackup(c, "tok-C", "rt-C");
        r.f.seedAccounts({r.live, r.b, c});
        AppState& state = r.f.makeState();
        const std::shared_ptr<HttpGate> renewal = r.f.holdNextRenewal();
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY(renewal->reached());
        r.makeBsOldLoginLive();
        r.f.claudeCredential.failNextWrites(failingWrites);
        renewal->release();
        QVERIFY(r.f.run(std::move(cycle)));
        QCOMPARE(state.activeAccount()->id, r.live.id);
        QCOMPARE(r.liveRefreshToken(), QString("rt-B"));

        QVERIFY(r.f.run(state.switchClaude(c, false)));
        QCOMPARE(r.storedRefreshToken(r.b), QString("rt-tok-B2"));
        QCOMPARE(r.f.home.logText().contains(r.keptLine()), failingWrites > 1);
        QCOMPARE(r.liveRefreshToken(), QString("rt-C"));
        QCOMPARE(r.liveEmail(), c.email);
        QVERIFY(r.f.run(state.switchClaude(r.b, false)));
        QCOMPARE(r.liveRefreshToken(), QString("rt-tok-B2"));
        QCOMPARE(r.f.refreshGrants(), 1);
    }

    void aSignInInTheToolDuringTheRenewalsWriteStaysLive_data()
    {
        QTest::addColumn<bool>("storeRefuses");
        QTest::newRow("renewal stored") << false;
        QTest::newRow("the store refused the renewal") << true;
    }
    // B became live while its refresh token was spent; the renewed login is written to the
    // tool only over the spent one. A sign-in in a terminal as another account between the
    // renewal's read of the tool's credential and its write (held here) stays live, with the
    // identity it came with.
    void aSignInInTheToolDuringTheRenewalsWriteStaysLive()
    {
        QFETCH(bool, storeRefuses);
        RenewalScene r;
        AppState& state = r.makeState();
        const std::shared_ptr<HttpGate> renewal = r.f.holdNextRenewal();
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY(renewal->reached());
        QVERIFY(r.f.run(state.switchClaude(r.b, false)));
        QCOMPARE(r.liveRefreshToken(), QString("rt-B"));
        r.f.keychain.setWritesFail(storeRefuses);
        r.f.claudeCredential.holdNextWrite();
        const auto letGo = qScopeGuard([&r] { r.f.claudeCredential.releaseWrite(); });
        renewal->release();
        QTRY_VERIFY(r.f.claudeCredential.writeHeld());

        r.f.setLiveClaudeLogin("new@example.com", "tok-N");
        const QString signedIn = KeychainService::refreshTokenOf(AppStateFixture::credential("tok-N"));
        r.f.claudeCredential.releaseWrite();
        QVERIFY(r.f.run(std::move(cycle)));
        QCOMPARE(r.liveRefreshToken(), signedIn);
        QCOMPARE(r.liveEmail(), QString("new@example.com"));
        r.f.keychain.setWritesFail(false);
        QCOMPARE(r.storedRefreshToken(r.b), storeRefuses ? QString("rt-B") : QString("rt-tok-B2"));
        QVERIFY(
            r.f.home.logText().contains("[writeClaudeToken] The credential changed meanwhile; not replaced"));
        QCOMPARE(r.f.refreshGrants(), 1);
    }

    // The renewal holds the live login from storing the renewed login until it is written to
    // the tool: a switch away that starts meanwhile waits, and then keeps the renewed login.
    void aSwitchWaitsForTheRenewalsHoldOnTheLiveLogin()
    {
        RenewalScene r;
        AppState& state = r.makeState();
        const std::shared_ptr<HttpGate> renewal = r.f.holdNextRenewal();
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY(renewal->reached());
        QVERIFY(r.f.run(state.switchClaude(r.b, false)));
        r.f.claudeCredential.holdNextWrite();
        // Lets the held write go should the test end early, so the services can be shut down.
        const auto letGo = qScopeGuard([&r] { r.f.claudeCredential.releaseWrite(); });
        renewal->release();
        QTRY_VERIFY(r.f.claudeCredential.writeHeld());
        QCOMPARE(r.storedRefreshToken(r.b), QString("rt-tok-B2"));

        QCoro::Task<bool> away = state.switchClaude(r.live, false);
        QTRY_VERIFY(r.f.home.logText().contains("[liveLogin] Waiting for another step on the live login"));
        QCOMPARE(r.liveRefreshToken(), QString("rt-B"));
        QCOMPARE(r.liveEmail(), r.b.email);

        r.f.claudeCredential.releaseWrite();
        QVERIFY(r.f.run(std::move(away)));
        QVERIFY(r.f.run(std::move(cycle)));
        QCOMPARE(r.liveRefreshToken(), KeychainService::refreshTokenOf(AppStateFixture::credential("tok-L")));
        QCOMPARE(r.liveEmail(), r.live.email);
        QCOMPARE(r.storedRefreshToken(r.b), QString("rt-tok-B2"));
        // The switch read the renewed login, not the spent one.
        QVERIFY(!r.f.home.logText().contains(r.keptLine()));
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestClaudeRenewal)
#include "TestClaudeRenewal.moc"
