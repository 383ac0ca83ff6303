// Quitting while work runs that must not be cut short: a renewal whose grant is out at the
// vendor (which has spent the old refresh token once it answers), the desktop app closing to
// start again on another folder. The quit waits for that work, and once it was asked none
// starts.

#include "../state/ToolLogins.h"
#include "AppStateFixture.h"
#include "app/AppQuit.h"
#include "core/JsonCoding.h"
#include "platform/QuitWaits.h"
#include "platform/TerminationSignals.h"

#include <QTest>

using namespace vondrel;
using namespace vondrel::test;
using namespace vondrel::test::tools;

namespace {

// The app's own quit over the state, its event loop's end counted instead of run.
struct CountedQuit {
    TerminationSignals termination;
    int quits = 0;
    AppQuit quit;
    explicit CountedQuit(AppState& state) : quit(state, termination, [this] { ++quits; }) {}
    void request() { quit.request(QStringLiteral("Received SIGTERM")); }
};

// A stored account B of the tool whose access token the vendor refuses as expired, beside a
// live one. The vendor renews B's login once, to the access token "tok-b2", and refuses every
// later grant of the spent refresh token.
struct ExpiredStoredLogin {
    AppStateFixture f;
    bool codex;
    Account live;
    Account b;
    std::shared_ptr<HttpGate> renewalGate; // the grant's answer, while set
    std::shared_ptr<HttpGate> expiryGate;  // the usage answer that finds B's token expired
    CodexVendorRenewingOnce codexVendor;

    explicit ExpiredStoredLogin(bool codexTool)
        : codex(codexTool), live(codex ? AppStateFixture::codexAccount("live@example.com", true)
                                       : AppStateFixture::claudeAccount("live@example.com", true)),
          b(codex ? AppStateFixture::codexAccount("b@example.com")
                  : AppStateFixture::claudeAccount("b@example.com"))
    {
        f.seedAccounts({live, b});
        if (codex) {
            f.setClaudeAbsent();
            setCodexLive(f, codexLogin(live.email, "tok-live"));
            storeCodex(f, live, codexLogin(live.email, "tok-live"));
            storeCodex(f, b, codexLogin(b.email, "tok-b"));
        } else {
            f.setLiveClaudeLogin(live.email, "tok-live");
            f.storeBackup(b, "tok-b", "rt-b");
            f.spendRefreshTokensOnce({{"rt-b", "tok-b2"}});
        }
    }

    // Before makeState(): the answers are laid out then.
    std::shared_ptr<HttpGate> holdRenewal()
    {
        renewalGate = codex ? std::make_shared<HttpGate>() : f.holdNextRenewal();
        return renewalGate;
    }
    std::shared_ptr<HttpGate> holdExpiry()
    {
        expiryGate = std::make_shared<HttpGate>();
        return expiryGate;
    }

    AppState& makeState()
    {
        HttpResponse expired = codex
                                   ? HttpResponse::json("{}", 401)
                                   : HttpResponse::json(R"({"error":{"type":"authentication_error"}})", 401);
        expired.gate = expiryGate;
        if (codex)
            answerAsCodexVendor(expired);
        else {
            f.setUsage("tok-live", AppStateFixture::usageJson(10, 20));
            f.setUsage("tok-b", expired);
            f.setUsage("tok-b2", AppStateFixture::usageJson(30, 40));
        }
        return f.makeState();
    }

    // B's is the only stored login renewed here: its refresh token, spent once.
    void answerAsCodexVendor(const HttpResponse& expired)
    {
        HttpResponse renewed = codexRenewal(f, b.email, "tok-b2", "refresh-b2");
        renewed.gate = renewalGate;
        codexVendor.usage.set("tok-b", expired);
        codexVendor.usage.set("tok-b2", codexUsage(30, 40));
        codexVendor.usage.set("tok-live", codexUsage(10, 20));
        codexVendor.install(f, renewed);
    }

    int grants() const { return codex ? codexVendor.grants->load() : f.refreshGrants(); }
    std::optional<QString> storedAccessToken()
    {
        if (codex)
            return storedCodexToken(f, b.id);
        const auto lookup = f.keychainService.lookupAccountBackup(json::uuidText(b.id));
        return lookup.backup ? ClaudeService::extractAccessToken(lookup.backup->token) : std::nullopt;
    }
    QByteArray renewalName() const
    {
        return (codex ? "the Codex renewal of " : "the Claude renewal of ") + json::uuidText(b.id).toUtf8();
    }

    // A new state over the same folders and stores, as after a restart: its cycle reads B with
    // the renewed login, spending no grant of its own, and nothing says B's session expired.
    void nextStartReadsTheRenewedLogin()
    {
        f.destroyState();
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(grants(), 1);
        QCOMPARE(storedAccessToken(), std::optional<QString>("tok-b2"));
        if (codex) {
            QVERIFY2(!state.codexUsageErrors().contains(b.id),
                     qPrintable(state.codexUsageErrors().value(b.id).message));
            QCOMPARE(state.codexUsage().value(b.id).primary.value_or(CodexUsage::Window{}).usedPercent, 30.0);
        } else {
            QVERIFY2(!state.accountUsageErrors().contains(b.id),
                     qPrintable(state.accountUsageErrors().value(b.id).message));
            QCOMPARE(state.accountUsage().value(b.id).fiveHour->utilization, 30.0);
        }
        const QByteArray log = f.home.logText();
        QVERIFY(!log.contains("Session expired"));
        QVERIFY(!log.contains("Codex session expired"));
    }
};

// Alice live, Bob stored with a desktop folder of his own, and the desktop app running on
// the default folder; one cycle has run, so the tool's path is chosen.
struct DesktopOnAnotherFolder {
    AppStateFixture f;
    Account alice = AppStateFixture::claudeAccount("alice@example.com", true);
    Account bob = AppStateFixture::claudeAccount("bob@example.com");
    const ClaudeDesktopInstance open{4242, QStringLiteral("/opt/Claude/claude"), QStringLiteral("Claude")};
    AppState* state = nullptr;

    DesktopOnAnotherFolder()
    {
        bob.claudeDesktopDataDir = QStringLiteral("Claude-bob");
        f.seedAccounts({alice, bob});
        f.setLiveClaudeLogin(alice.email, "tok-A");
        f.storeBackup(bob, "tok-B");
        f.claudeDesktop->installed = open.bundleURL;
        f.claudeDesktop->running = {open};
        state = &f.makeState();
    }
    bool cycleRan() { return f.waitForFlows() && f.run(state->refreshData()); }
    // The switch to Bob (its desktop app following) or the popover's opening as Bob.
    QCoro::Task<void> moveToBob(bool opening)
    {
        if (opening) {
            co_await state->openClaudeDesktop(bob);
            co_return;
        }
        co_await state->switchClaude(bob, false);
    }
    bool launchedOnBobsFolder() const
    {
        const QList<QStringList>& launches = f.claudeDesktop->launches;
        return launches.size() == 1 && launches.first().size() == 2 &&
               launches.first().first() == open.bundleURL &&
               launches.first().last().startsWith(QStringLiteral("--user-data-dir=")) &&
               launches.first().last().endsWith(QStringLiteral("/Claude-bob"));
    }
};

} // namespace

class TestQuitWaits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tickets()
    {
        auto waits = std::make_unique<QuitWaits>();
        std::optional<QuitWaits::Ticket> renewal = waits->begin(QStringLiteral("a renewal"));
        std::optional<QuitWaits::Ticket> follow = waits->begin(QStringLiteral("a follow"));
        QVERIFY(renewal && follow);
        QCOMPARE(waits->running(), (QStringList{"a renewal", "a follow"}));
        renewal.reset();
        QCOMPARE(waits->running(), QStringList{"a follow"});

        waits->refuseNew();
        QVERIFY(!waits->begin(QStringLiteral("a later renewal")));
        QCOMPARE(waits->running(), QStringList{"a follow"});
        std::optional<QuitWaits::Ticket> moved = std::move(follow);
        follow.reset();
        QCOMPARE(waits->running(), QStringList{"a follow"});
        moved.reset();
        QVERIFY(waits->isEmpty());

        // A ticket that outlives its owner, as a suspended flow's may, ends quietly.
        waits = std::make_unique<QuitWaits>();
        std::optional<QuitWaits::Ticket> left = waits->begin(QStringLiteral("a renewal"));
        waits.reset();
        left.reset();
    }

    void quitWaitsForTheRenewalsAnswer_data()
    {
        QTest::addColumn<bool>("codex");
        QTest::newRow("claude") << false;
        QTest::newRow("codex") << true;
    }
    void quitWaitsForTheRenewalsAnswer()
    {
        QFETCH(bool, codex);
        ExpiredStoredLogin r(codex);
        const std::shared_ptr<HttpGate> renewal = r.holdRenewal();
        AppState& state = r.makeState();
        CountedQuit app(state);
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(renewal->reached(), 20000);

        app.request();
        QCOMPARE(app.quits, 0);
        QVERIFY(app.quit.orderly().isWaiting());
        QVERIFY(r.f.home.logText().contains("[quit] Waiting for: " + r.renewalName()));
        renewal->release();
        QTRY_COMPARE_WITH_TIMEOUT(app.quits, 1, 20000);
        // Where the event loop would end, the renewed login is stored.
        QCOMPARE(r.storedAccessToken(), std::optional<QString>("tok-b2"));
        QVERIFY(r.f.home.logText().contains("[quit] that work is done; quitting"));
        QVERIFY(r.f.run(std::move(cycle)));

        r.nextStartReadsTheRenewedLogin();
    }

    // The quit comes while the usage request that finds B's token expired is out: nothing
    // holds it, and the renewal that follows sends no grant, so B keeps a login whose refresh
    // token is not spent, and the next start renews it.
    void noGrantOnceTheQuitWasAsked_data() { quitWaitsForTheRenewalsAnswer_data(); }
    void noGrantOnceTheQuitWasAsked()
    {
        QFETCH(bool, codex);
        ExpiredStoredLogin r(codex);
        const std::shared_ptr<HttpGate> expiry = r.holdExpiry();
        AppState& state = r.makeState();
        CountedQuit app(state);
        QCoro::Task<bool> cycle = state.refreshData();
        QTRY_VERIFY_WITH_TIMEOUT(expiry->reached(), 20000);

        app.request();
        QCOMPARE(app.quits, 1);
        expiry->release();
        QVERIFY(r.f.run(std::move(cycle)));
        QCOMPARE(r.grants(), 0);
        QCOMPARE(r.storedAccessToken(), std::optional<QString>("tok-b"));
        QVERIFY(r.f.home.logText().contains(json::uuidText(r.b.id).toUtf8() +
                                            " not renewed: the app is quitting; its stored login stays"));

        r.nextStartReadsTheRenewedLogin();
    }

    // The desktop app was asked to quit so that it starts on Bob's folder: the quit waits
    // until it runs again there, so the app the user had open is not left closed.
    void quitWhileTheDesktopAppCloses_data()
    {
        QTest::addColumn<bool>("opening");
        QTest::newRow("switch") << false;
        QTest::newRow("Open Claude desktop as") << true;
    }
    void quitWhileTheDesktopAppCloses()
    {
        QFETCH(bool, opening);
        DesktopOnAnotherFolder t;
        QVERIFY(t.cycleRan());
        CountedQuit app(*t.state);
        t.f.claudeDesktop->holdQuits();
        QCoro::Task<void> move = t.moveToBob(opening);
        QTRY_VERIFY_WITH_TIMEOUT(t.f.claudeDesktop->quitHeld, 20000);
        QVERIFY(!t.state->isSwitchWriting());

        app.request();
        QCOMPARE(app.quits, 0);
        QVERIFY(app.quit.orderly().isWaiting());
        QVERIFY(t.f.home.logText().contains(
            "[quit] Waiting for: the desktop app moving to the folder of bob@example.com"));
        QVERIFY(t.f.claudeDesktop->launches.isEmpty());
        t.f.claudeDesktop->releaseQuits();
        QTRY_COMPARE_WITH_TIMEOUT(app.quits, 1, 20000);
        QVERIFY2(t.launchedOnBobsFolder(), qPrintable(t.f.claudeDesktop->launches.value(0).join(' ')));
        t.f.run(std::move(move));
        QVERIFY(!t.state->isSwitching());
    }

    // Once the quit was asked, no desktop app is asked to quit: not after the writes of a
    // switch the quit waited for, nor by an opening asked meanwhile.
    void noDesktopAppIsAskedToQuitOnceTheQuitWasAsked_data() { quitWhileTheDesktopAppCloses_data(); }
    void noDesktopAppIsAskedToQuitOnceTheQuitWasAsked()
    {
        QFETCH(bool, opening);
        DesktopOnAnotherFolder t;
        QVERIFY(t.cycleRan());
        CountedQuit app(*t.state);
        if (opening) {
            app.request();
            QCOMPARE(app.quits, 1);
            t.f.run(t.moveToBob(true));
        } else {
            QVERIFY(t.f.startHeldSwitch(t.bob));
            app.request();
            QCOMPARE(app.quits, 0);
            t.f.keychain.releaseReads();
            QTRY_COMPARE_WITH_TIMEOUT(app.quits, 1, 20000);
            QVERIFY(t.f.endHeld());
            QCOMPARE(t.state->activeAccount()->id, t.bob.id);
        }
        QVERIFY(t.f.claudeDesktop->quitsAsked.isEmpty());
        QVERIFY(t.f.claudeDesktop->running == QList<ClaudeDesktopInstance>{t.open});
        QVERIFY(t.f.claudeDesktop->launches.isEmpty());
        QVERIFY(
            t.f.home.logText().contains("[follow] The app is quitting; the desktop app is left as it is"));
        QVERIFY(!t.state->isSwitching());
    }
};

QTEST_GUILESS_MAIN(TestQuitWaits)
#include "TestQuitWaits.moc"
