/*
 * Tests ClaudeFlows without AppState. A Flows struct wires the flows to the fixture's services, an
 * AccountStore, a ClaudeState and hooks that stand in for the owner. Most hooks append an entry to
 * `calls`, so tests compare the exact order of flag changes, live marks, saves and refreshes.
 * Other hooks return fields such as otherFlowRunning, quitting and unstored, which a test sets
 * beforehand to steer the flows. The tests cover a switch, a sign-in, a failed sign-in, the
 * refusal over an unstored live login, and refusals while another flow runs.
 */
#include "AppStateFixture.h"
#include "RecordedBanner.h"

#include "core/EmailMasking.h"
#include "core/JsonCoding.h"
#include "platform/Paths.h"
#include "state/AccountStore.h"
#include "state/ClaudeDesktopFolders.h"
#include "state/ClaudeFlows.h"

#include <QTest>

namespace vondrel {

using namespace test;

namespace {
// The flows alone over the fixture's services: `a` live in the tool, `b` stored with a captured
// login, the tool found. The hooks play the owner: they keep the store and the live value and
// record what was asked of them in order.
struct Flows {
    AppStateFixture f;
    AccountStore store{f.ServiceFixture::defaults};
    // The live account and availability that the flows read; markLive keeps it in step with the
    // store.
    ClaudeFlows::ClaudeState claude;
    // Written by the flows on a successful switch and read back by the tests.
    std::optional<QDateTime> lastSwitchAt;
    std::optional<QString> unstored;
    bool otherFlowRunning = false;
    bool quitting = false;
    std::optional<QString> banner;
    ClaudeFlows::TextRender bannerRender;
    QStringList calls;
    Account a = AppStateFixture::claudeAccount("alice@example.com", true);
    Account b = AppStateFixture::claudeAccount("bob@example.com");
    // Shares the same store, and its publish callback writes lists straight back to it.
    ClaudeDesktopFolders desktopFolders{ClaudeDesktopService(f.claudeDesktop, Paths::applicationSupportDir()),
                                        f.claudeBackups, store, [this](QList<Account> list) {
                                            store.setAccounts(std::move(list));
                                        }};
    QuitWaits quitWaits;
    // Created in the constructor body, after every member it takes by reference has been
    // initialised and the live login and store are seeded.
    std::unique_ptr<ClaudeFlows> flows;
    // Counts changes of the live login; claudeLiveMoves reports it to the flows.
    quint64 liveMoves = 0;

    Flows()
    {
        // a's login (tok-A) is live in the tool, while b's login (tok-B) is stored so a switch can
        // write it.
        f.setLiveClaudeLogin(a.email, "tok-A");
        f.storeBackup(b, "tok-B");
        store.setAccounts({a, b});
        claude.live = a;
        claude.available = true;
        flows =
            std::make_unique<ClaudeFlows>(*f.claudeService, f.claudeBackups, desktopFolders, f.clock,
                                          f.ServiceFixture::defaults, store, claude, lastSwitchAt, hooks());
    }
    ClaudeFlows::Hooks hooks()
    {
        ClaudeFlows::Hooks hooks;
        // Both checks report the same field, so one flag makes every flow stand aside.
        hooks.switchOrLoginRunning = [this] {
            return otherFlowRunning;
        };
        hooks.switching = [this] {
            return otherFlowRunning;
        };
        hooks.quitting = [this] {
            return quitting;
        };
        hooks.unstoredLiveLogin = [this] {
            return unstored;
        };
        hooks.setSwitching = [this](bool value) {
            calls << QStringLiteral("switching %1").arg(value);
        };
        // Left out of `calls`, so the expected lists never show it.
        hooks.setSwitchWriting = [](bool) {
        };
        hooks.setLoggingIn = [this](bool value) {
            calls << QStringLiteral("logging in %1").arg(value);
        };
        hooks.setLoading = [this](bool value) {
            calls << QStringLiteral("loading %1").arg(value);
        };
        // The banner text goes into `banner`, and the entries "banner" and "clear banner" go into
        // `calls`.
        hooks.banner = recordedBanner(calls, banner, &bannerRender);
        hooks.setAccounts = [this](QList<Account> list) {
            store.setAccounts(std::move(list));
        };
        // Counts a move only when the live id changes. Exactly the matching account is marked
        // active and becomes claude.live; an id missing from the store leaves none active and
        // claude.live untouched.
        hooks.markLive = [this](const QUuid& id) {
            calls << "live " + emailOf(id);
            if (!claude.live || claude.live->id != id)
                ++liveMoves;
            QList<Account> list = store.accounts();
            for (Account& account : list) {
                account.isActive = account.id == id;
                if (account.isActive)
                    claude.live = account;
            }
            store.setAccounts(std::move(list));
        };
        // Clears the live account and records the address; a move is counted only when the address
        // differs from the one already recorded.
        hooks.markUnstoredLive = [this](const QString& email) {
            calls << "unstored " + email;
            if (unstored != email)
                ++liveMoves;
            claude.live.reset();
            unstored = email;
        };
        hooks.saveAccounts = [this] {
            calls << "save";
        };
        // Takes the new list into the store and records a save, as saveAccounts does.
        hooks.saveWithNewAccount = [this](QList<Account> list) {
            store.setAccounts(std::move(list));
            calls << "save";
            return ClaudeFlows::TextRender();
        };
        hooks.recordLastActive = [this](const Account& account) {
            calls << "last active " + account.email;
        };
        hooks.joinActiveProfile = [this](const Account& account) {
            calls << "join " + account.email;
        };
        // Records the refresh and finishes at once, so the flow's own steps stay the whole of
        // `calls`.
        hooks.refreshAfter = [this]() -> QCoro::Task<void> {
            calls << "refresh";
            co_return;
        };
        hooks.claudeLiveMoves = [this] {
            return liveMoves;
        };
        hooks.holdQuit = [this](const QString& what) {
            return quitWaits.begin(what);
        };
        return hooks;
    }
    QString emailOf(const QUuid& id) const
    {
        // Gives "?" for an id the store does not hold, so a stray id shows up in the compared
        // calls.
        const int index = store.indexOf(id);
        return index < 0 ? QStringLiteral("?") : store.accounts().at(index).email;
    }
    std::optional<QString> backupToken(const QUuid& id)
    {
        const auto lookup = f.keychainService.lookupAccountBackup(json::uuidText(id));
        return lookup.backup ? std::optional(lookup.backup->token) : std::nullopt;
    }
    // The tool's credentials file in the fixture's home, whose token shows which login is live.
    QByteArray liveCredential() const { return f.home.readFile(".claude/.credentials.json"); }
};
} // namespace

class TestClaudeFlows : public QObject {
    Q_OBJECT

private slots:
    void switchCapturesTheLiveLoginAndWritesTheTargets()
    {
        Flows t;
        // lastUsed and lastSwitchAt must equal this, so the fixture's clock does not move while
        // the flow runs.
        const QDateTime start = t.f.clock.now();

        QVERIFY(t.f.run(t.flows->switchTo(t.b, true, std::nullopt)));

        QVERIFY(t.liveCredential().contains("tok-B"));
        // a's live login was captured under a's id before b's was written.
        QCOMPARE(t.backupToken(t.a.id), std::optional(AppStateFixture::credential("tok-A")));
        QCOMPARE(t.calls, (QStringList{"switching 1", "loading 1", "live bob@example.com", "save",
                                       "last active bob@example.com", "refresh", "switching 0"}));
        QCOMPARE(t.claude.live->id, t.b.id);
        // Index 1 is b, given the store order {a, b}.
        QCOMPARE(t.store.accounts().at(1).lastUsed, std::optional(start));
        QCOMPARE(t.lastSwitchAt, std::optional(start));
        QCOMPARE(t.banner, std::nullopt);
    }

    void switchIsRefusedWhileTheLiveLoginIsUnstored()
    {
        Flows t;
        // No live account and an unstored address: the flow must refuse before it touches
        // anything.
        t.claude.live.reset();
        t.unstored = "carol@example.com";

        QVERIFY(!t.f.run(t.flows->switchTo(t.b, true, std::nullopt)));

        QCOMPARE(t.banner,
                 std::optional(QStringLiteral("Claude Code is logged in as %1, which is not stored. "
                                              "Add it first (Add current login) so switching does "
                                              "not discard it.")
                                   .arg(maskedAsEmailAddress("carol@example.com"))));
        QCOMPARE(t.calls, QStringList{"banner"}); // no flag raised, nothing marked or saved
        QVERIFY(t.liveCredential().contains("tok-A"));
        QCOMPARE(t.lastSwitchAt, std::nullopt);
        QVERIFY(t.f.home.logText().contains("[switchTo] Refused: the live login (carol@example.com) is not "
                                            "stored"));
    }

    void signInStoresTheNewAccountAsLive()
    {
        Flows t;
        t.f.setLoginResult("carol@example.com", "tok-C");

        t.f.run(t.flows->loginNewAccount());

        // carol is appended after a and b.
        QCOMPARE(t.store.accounts().size(), 3);
        const Account carol = t.store.accounts().last();
        QCOMPARE(carol.email, QStringLiteral("carol@example.com"));
        QVERIFY(carol.isActive);
        QVERIFY(!t.store.accounts().first().isActive);
        QCOMPARE(t.claude.live, std::optional(carol));
        QCOMPARE(t.backupToken(carol.id), std::optional(AppStateFixture::credential("tok-C")));
        QCOMPARE(t.backupToken(t.a.id), std::optional(AppStateFixture::credential("tok-A")));
        // Stored first (it joins the profile once the list holding it is saved), then made live
        // through the switch, once the sign-in's flag is down.
        QCOMPARE(t.calls, (QStringList{"logging in 1", "clear banner", "save", "join carol@example.com",
                                       "logging in 0", "switching 1", "loading 1", "live carol@example.com",
                                       "save", "last active carol@example.com", "refresh", "switching 0"}));
        QVERIFY(t.liveCredential().contains("tok-C"));
        QCOMPARE(t.lastSwitchAt, std::optional(t.f.clock.now()));
    }

    void signInWhoseLoginFailsStoresNothing()
    {
        Flows t;
        // The tool's login step exits with status 3.
        t.f.setClaudeLoginHook("exit 3");
        const QList<Account> before = t.store.accounts();

        t.f.run(t.flows->loginNewAccount());

        QCOMPARE(t.banner, std::optional(QStringLiteral("Claude CLI error: exit 3")));
        // Lowered with the banner, and again as the flow ends (the owner's setter drops the repeat).
        QCOMPARE(t.calls,
                 (QStringList{"logging in 1", "clear banner", "banner", "logging in 0", "logging in 0"}));
        QCOMPARE(t.store.accounts(), before);
        QCOMPARE(t.lastSwitchAt, std::nullopt);
        QVERIFY(t.f.home.logText().contains("[loginNewAccount] Error: Claude CLI error: exit 3"));
    }

    void nothingStartsWhileAnotherFlowRuns()
    {
        Flows t;
        t.otherFlowRunning = true;

        QVERIFY(!t.f.run(t.flows->switchTo(t.b, true, std::nullopt)));
        t.f.run(t.flows->loginNewAccount());
        t.f.run(t.flows->reauthenticate(t.b));
        // Opening the desktop app is skipped too, silently, since no log line is checked for it.
        t.f.run(t.flows->openDesktop(t.b));

        // No flag was raised and no banner was set by any of the four flows.
        QVERIFY(t.calls.isEmpty());
        QVERIFY(t.liveCredential().contains("tok-A"));
        QVERIFY(t.f.home.logText().contains("[switchTo] Skipped: another switch or a login is in progress"));
        QVERIFY(t.f.home.logText().contains(
            "[loginNewAccount] Skipped: a switch or another login is in progress"));
        QVERIFY(t.f.home.logText().contains("[reauth] Skipped: a switch or another login is in progress"));
    }
};

} // namespace vondrel

// Runs the tests without a GUI application; the moc include is required because Q_OBJECT appears
// in this .cpp file.
QTEST_GUILESS_MAIN(vondrel::TestClaudeFlows)
#include "TestClaudeFlows.moc"
