#include "AppStateFixture.h"
#include "FailingSaves.h"

#include "claude/ClaudeService.h"
#include "claude/KeychainService.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"
#include "platform/SignInJournal.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>

#include <QSignalSpy>
#include <QTest>

namespace vondrel {

using namespace test;

namespace {
const QByteArray hiddenIdentity =
    R"({"loggedIn": true, "authMethod": "oauth_token", "apiProvider": "firstParty"})";
const QString shadowed =
    "Claude CLI is authenticating via oauth_token instead of a stored claude.ai login, so it "
    "reports no account. Unset ANTHROPIC_AUTH_TOKEN / CLAUDE_CODE_OAUTH_TOKEN / "
    "ANTHROPIC_PROFILE and remove any apiKeyHelper, then try again.";

// Set, and after the flow started (the tool's login may take its time) but not later than now.
bool stampedBetween(const std::optional<QDateTime>& stamp, const QDateTime& start, const QDateTime& now)
{
    return stamp && *stamp >= start && *stamp <= now;
}

// `a` live in the tool, `b` stored with a captured login; the tool has been found.
struct Logins {
    AppStateFixture f;
    Account a = AppStateFixture::claudeAccount("alice@example.com", true);
    Account b = AppStateFixture::claudeAccount("bob@example.com");

    Logins()
    {
        a.orgName = "Old Org";
        f.setLiveClaudeLogin(a.email, "tok-A");
        f.storeBackup(b, "tok-B-old");
    }
    AppState& make(const QList<Account>& accounts)
    {
        f.seedAccounts(accounts);
        AppState& state = f.makeState();
        // A cycle finds the tool; the log starts after it.
        f.run(state.refreshData());
        return state;
    }
    AppState& make() { return make({a, b}); }
    std::optional<QString> backupToken(const QUuid& id)
    {
        const auto lookup = f.keychainService.lookupAccountBackup(json::uuidText(id));
        return lookup.backup ? std::optional(lookup.backup->token) : std::nullopt;
    }
    int cycles() const { return int(f.home.logText().count("[refresh] Claude available:")); }
    std::optional<Account> find(const QString& email) const
    {
        for (const Account& account : f.state->accounts()) {
            if (account.email == email)
                return account;
        }
        return std::nullopt;
    }
    // A sign-in whose login ("tok-new") could not be made live: stored under its account,
    // nothing live, and the live login nobody stored still named.
    void storedNotLive(const QString& signedIn, const QString& unstoredLive)
    {
        const std::optional<Account> stored = find(signedIn);
        QVERIFY(stored);
        QVERIFY(!stored->isActive);
        QCOMPARE(backupToken(stored->id), std::optional(AppStateFixture::credential("tok-new")));
        QCOMPARE(f.state->activeAccount(), std::nullopt);
        QCOMPARE(f.state->unstoredLiveLogin(AIProviderType::claudeCode), std::optional(unstoredLive));
    }
};
} // namespace

class TestClaudeLogin : public QObject {
    Q_OBJECT

private slots:
    // ---- Login of a new account ----

    void loginCreatesTheNewAccount()
    {
        Logins l;
        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {l.a.id}, {}};
        l.f.seedProfiles({work}, work.id);
        AppState& state = l.make();
        l.f.setLoginResult("carol@example.com", "tok-C");
        const QDateTime start = l.f.clock.now();

        l.f.run(state.loginNewAccount());

        const std::optional<Account> carol = l.find("carol@example.com");
        QVERIFY(carol);
        QVERIFY(carol->isActive);
        QCOMPARE(state.activeAccount()->id, carol->id);
        QVERIFY(!l.find(l.a.email)->isActive);
        QCOMPARE(l.backupToken(l.a.id), std::optional(AppStateFixture::credential("tok-A"))); // kept first
        QCOMPARE(l.backupToken(carol->id), std::optional(AppStateFixture::credential("tok-C")));
        QVERIFY(state.profiles().first().accountIds.contains(carol->id));
        QVERIFY(stampedBetween(state.lastAutoSwitchAt(), start, l.f.clock.now()));
        QCOMPARE(state.errorMessage(), std::nullopt);
        QVERIFY(!state.isLoggingIn());
        QCOMPARE(l.cycles(), 2);
        const QByteArray log = l.f.home.logText();
        // The live login is captured by the switch that makes the new one live.
        QVERIFY(log.contains("[switchAccount] Step 1: Backup saved: true"));
        QCOMPARE(l.f.home.readFile(".claude/.credentials.json"),
                 AppStateFixture::credential("tok-C").toUtf8());
        QVERIFY(!QFileInfo::exists(ClaudeService::signInFolder()));
        QVERIFY(log.contains("[loginNewAccount] ===== Login completed ====="));
    }

    void loginOfAStoredAccountRefreshesIt()
    {
        Logins l;
        AppState& state = l.make();
        l.f.setLoginResult(l.b.email, "tok-B-new");
        l.f.run(state.loginNewAccount());
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("Account already exists - credentials refreshed"));
        QCOMPARE(state.accounts().size(), 2);
        QCOMPARE(state.activeAccount()->id, l.b.id);
        QCOMPARE(state.activeAccount()->lastUsed, std::optional(l.f.clock.now()));
        QCOMPARE(l.backupToken(l.b.id), std::optional(AppStateFixture::credential("tok-B-new")));
        QCOMPARE(state.lastAutoSwitchAt(), std::optional(l.f.clock.now()));
        QCOMPARE(l.cycles(), 1); // no cycle of its own
        QVERIFY(!state.isLoggingIn());
    }

    void emailMatchIsExact()
    {
        Logins l;
        AppState& state = l.make();
        l.f.setLoginResult("Bob@example.com", "tok-Bob");
        l.f.run(state.loginNewAccount());
        QCOMPARE(state.accounts().size(), 3);
        QCOMPARE(state.activeAccount()->email, QString("Bob@example.com"));
        QCOMPARE(l.backupToken(l.b.id), std::optional(AppStateFixture::credential("tok-B-old")));
    }

    void loginWithoutALiveAccount()
    {
        Logins l;
        l.a.isActive = false;
        l.f.clearLiveClaudeLogin();
        AppState& state = l.make({l.b});
        l.f.setLoginResult("carol@example.com", "tok-C");
        l.f.run(state.loginNewAccount());
        const QByteArray log = l.f.home.logText();
        QVERIFY(log.contains("[switchAccount] Step 1: Could not read current token or oauthAccount"));
        QVERIFY(!log.contains("[switchAccount] Step 1: Backup saved"));
        QCOMPARE(state.activeAccount()->email, QString("carol@example.com"));
    }

    void loginFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QByteArray>("logLine");
        QTest::newRow("tool not found")
            << "absent"
            << "Claude CLI not found" << QByteArray("[loginNewAccount] Aborted: Claude CLI not found");
        QTest::newRow("login fails") << "login fails"
                                     << "Claude CLI error: exit 3"
                                     << QByteArray("[loginNewAccount] Error: Claude CLI error: exit 3");
        QTest::newRow("login past its limit")
            << "times out"
            << "Claude CLI error: Timed out waiting for the browser login."
            << QByteArray(
                   "[loginNewAccount] Error: Claude CLI error: Timed out waiting for the browser login.");
        QTest::newRow("not logged in afterwards")
            << "logged out"
            << "Login did not complete" << QByteArray("[loginNewAccount] Step 3: Not logged in after login!");
        QTest::newRow("identity hidden") << "hidden" << shadowed
                                         << QByteArray("[loginNewAccount] Step 3: CLI reports "
                                                       "authMethod=oauth_token without an account identity");
        QTest::newRow("capture fails")
            << "capture fails"
            << "Could not capture credentials" << QByteArray("[loginNewAccount] Step 5: Capture failed!");
    }

    // Every failure shows its banner, clears the flag and stores nothing.
    void loginFailures()
    {
        QFETCH(QString, situation);
        QFETCH(QString, banner);
        QFETCH(QByteArray, logLine);
        Logins l;
        if (situation == "absent")
            l.f.setClaudeAbsent();
        AppState& state = l.make();
        const QList<Account> before = state.accounts();
        if (situation == "login fails")
            l.f.setClaudeLoginHook("exit 3");
        if (situation == "times out") {
            // Abandoned in the browser: the tool would wait on.
            l.f.claudeService->setLoginTimeout(std::chrono::milliseconds(300));
            l.f.setClaudeLoginHook("sleep 30");
        }
        if (situation == "logged out")
            l.f.setClaudeLoginHook("rm -f \"$cfg/.credentials.json\"");
        if (situation == "hidden")
            l.f.setClaudeStatus(hiddenIdentity);
        if (situation == "capture fails") {
            l.f.setLoginResult("carol@example.com", "tok-C");
            l.f.keychain.failWritesAt({1}); // the new login's, before anything else is written
        }
        QSignalSpy loggingIn(&state, &AppState::isLoggingInChanged);

        l.f.run(state.loginNewAccount());

        QCOMPARE(state.errorMessage(), std::optional(banner));
        QVERIFY2(l.f.home.logText().contains(logLine), l.f.home.logText().constData());
        QVERIFY(!state.isLoggingIn());
        QCOMPARE(loggingIn.size(), situation == "absent" ? 0 : 2);
        QCOMPARE(state.accounts(), before);
        QCOMPARE(state.lastAutoSwitchAt(), std::nullopt);
    }

    // The new account cannot be kept, by a sign-in or by the add of the live login (the account
    // list cannot be saved, as on a full disk, or the note of its login cannot be written): the
    // banner says it was not added and why, and no login stays stored under an id no account
    // holds, now or after a restart.
    void loginThatCannotKeepItsAccountAddsNothing_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("reason");
        const QString listReason = "The settings or accounts could not be saved: ";
        const QString journalReason =
            "Could not write ~/.local/share/Kestrovane/sign-in-journal-claude.json: ";
        QTest::newRow("account list") << false << "accounts" << listReason;
        QTest::newRow("sign-in journal") << false << "journal" << journalReason;
        QTest::newRow("add: account list") << true << "accounts" << listReason;
        QTest::newRow("add: sign-in journal") << true << "journal" << journalReason;
    }
    void loginThatCannotKeepItsAccountAddsNothing()
    {
        QFETCH(bool, add);
        QFETCH(QString, failing);
        QFETCH(QString, reason);
        Logins l;
        // The add: alice is live, not stored. The sign-in: carol signs in.
        AppState& state = add ? l.make({l.b}) : l.make();
        const QList<Account> before = state.accounts();
        const std::optional<Account> liveBefore = state.activeAccount();
        const QJsonValue listBefore = l.f.defaults->value(AppState::accountsKey);
        const QByteArray storeBefore = l.f.keychain.secret(KeychainService::backupItem());
        l.f.setLoginResult("carol@example.com", "tok-C");
        std::optional<FailingSaves> saves;
        if (failing == "accounts")
            QVERIFY(saves.emplace(l.f.defaults->path()).ok());
        else
            QVERIFY(QDir().mkpath(SignInJournal::path("claude")));

        l.f.run(add ? state.addAccount() : state.loginNewAccount());

        const QString banner = state.errorMessage().value_or(QString());
        QVERIFY2(
            banner.startsWith((add ? "ali" : "car") + QStringLiteral("*@*.com was not added: ") + reason),
            qPrintable(banner));
        QCOMPARE(state.accounts(), before);
        QCOMPARE(state.activeAccount(), liveBefore);
        QCOMPARE(l.f.defaults->value(AppState::accountsKey), listBefore);
        QCOMPARE(l.f.keychain.secret(KeychainService::backupItem()), storeBefore);
        QCOMPARE(l.f.home.readFile(".claude/.credentials.json"),
                 AppStateFixture::credential("tok-A").toUtf8());
        if (add)
            QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::optional(l.a.email));
        QVERIFY(!state.isLoggingIn());
        QVERIFY(!state.isSwitching());
        QVERIFY(l.f.home.logText().contains(add ? "[ERROR] [AppState] [addAccount] Not added: "
                                                : "[ERROR] [AppState] [loginNewAccount] Not added: "));
        if (failing == "journal")
            return;
        QCOMPARE(SignInJournal::pending("claude"), QList<QUuid>());

        // Started again over what was saved: the accounts and logins from before.
        l.f.destroyState();
        QVERIFY(saves->restore());
        l.f.makeStateOver(l.f.defaults->path());
        QVERIFY(l.f.waitForFlows());
        QCOMPARE(l.f.state->accounts(), before);
        QCOMPARE(l.f.keychain.secret(KeychainService::backupItem()), storeBefore);
    }

    void heldLoginHoldsTheFlag()
    {
        Logins l;
        AppState& state = l.make();
        l.f.holdTool(l.f.claude, "auth login");
        QCoro::Task<void> flow = state.loginNewAccount();
        QTRY_VERIFY(l.f.isHeld(l.f.claude, "auth login"));
        QVERIFY(state.isLoggingIn());
        QVERIFY(state.isCredentialActionBusy());
        QVERIFY(!l.f.run(state.refreshData()));
        QVERIFY(!l.f.run(state.switchClaude(l.b, true)));
        l.f.run(state.loginNewAccount());
        const QByteArray log = l.f.home.logText();
        QVERIFY(log.contains("[refresh] Skipping: login or profile switch in progress"));
        QVERIFY(log.contains("[switchTo] Skipped: another switch or a login is in progress"));
        QVERIFY(log.contains("[loginNewAccount] Skipped: a switch or another login is in progress"));
        l.f.release();
        l.f.run(std::move(flow));
        QVERIFY(l.f.waitForFlows());
        QVERIFY(!state.isLoggingIn());
    }

    // ---- Adopting the current login ----

    // What is added is the tool's live login: it shows as live at once.
    void addMakesTheCurrentLoginLive()
    {
        Logins l;
        AppState& state = l.make({l.b});
        l.f.run(state.addAccount());
        const std::optional<Account> added = l.find(l.a.email);
        QVERIFY(added);
        QVERIFY(added->isActive);
        QVERIFY(!l.find(l.b.email)->isActive);
        QCOMPARE(state.activeAccount(), added);
        QCOMPARE(l.backupToken(added->id), std::optional(AppStateFixture::credential("tok-A")));
        QCOMPARE(added->subscriptionType, std::optional<QString>("max"));
        QCOMPARE(l.cycles(), 1);
    }

    void addOfTheFirstAccountMakesItLive()
    {
        Logins l;
        AppState& state = l.make({});
        // The cycle already created the first account from the login: start over without it.
        state.removeAccount(state.accounts().first());
        QVERIFY(l.f.waitForFlows());
        l.f.run(state.addAccount());
        QCOMPARE(state.accounts().size(), 1);
        QVERIFY(state.accounts().first().isActive);
        QCOMPARE(state.activeAccount(), std::optional(state.accounts().first()));
        QVERIFY(l.f.home.logText().contains("[addAccount] First Claude account, setting as active"));
    }

    void addRunsDuringASwitch()
    {
        Logins l;
        AppState& state = l.make({l.b});
        QVERIFY(l.f.startHeldDesktopOpening());
        l.f.run(state.addAccount());
        QVERIFY(l.find(l.a.email));
        QVERIFY(l.f.endHeld());
    }

    void addFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("banner");
        QTest::newRow("tool not found") << "absent"
                                        << "Claude CLI not found";
        QTest::newRow("not logged in") << "logged out"
                                       << "Not logged in to Claude. Run 'claude auth login' first.";
        QTest::newRow("identity hidden") << "hidden" << shadowed;
        QTest::newRow("duplicate") << "duplicate"
                                   << "Account already exists";
        QTest::newRow("capture fails") << "capture fails"
                                       << "Could not capture auth token from keyring";
    }

    void addFailures()
    {
        QFETCH(QString, situation);
        QFETCH(QString, banner);
        Logins l;
        if (situation == "absent")
            l.f.setClaudeAbsent();
        if (situation == "duplicate")
            QVERIFY(l.f.storeBackup(l.a, "tok-A"));
        AppState& state = l.make(situation == "duplicate" ? QList<Account>{l.a, l.b} : QList<Account>{l.b});
        if (situation == "logged out")
            l.f.clearLiveClaudeLogin();
        if (situation == "hidden")
            l.f.setClaudeStatus(hiddenIdentity);
        if (situation == "capture fails")
            l.f.keychain.setWritesFail(true);
        const QList<Account> before = state.accounts();
        l.f.run(state.addAccount());
        l.f.keychain.setWritesFail(false);
        QCOMPARE(state.errorMessage(), std::optional(banner));
        QCOMPARE(state.accounts(), before);
        if (situation == "capture fails") {
            // The same store in every language: the keyring, as the other texts call it.
            l.f.defaults->setValue(pref::appLanguage.key, "ja");
            QCOMPARE(state.errorMessage(),
                     std::optional<QString>("キーリングから認証トークンを取得できませんでした"));
            l.f.defaults->setValue(pref::appLanguage.key, "en");
        }
    }

    // Adopting the live login while a sign-in of the same address stores its own: the
    // adoption's store ends first and adds the address, then the sign-in's ends. The sign-in
    // refreshes that account instead of adding the address twice.
    void addDuringASignInOfTheSameAddress()
    {
        Logins l;
        AppState& state = l.make({l.b}); // alice live, not stored
        l.f.setLoginResult(l.a.email, "tok-new");
        l.f.holdTool(l.f.claude, "auth login");
        QCoro::Task<void> signIn = state.loginNewAccount();
        QTRY_VERIFY(l.f.isHeld(l.f.claude, "auth login"));
        l.f.keychain.holdWrites();
        // A failed check must not leave the flows waiting, or the fixture's end would too.
        const auto unhold = qScopeGuard([&l] {
            l.f.keychain.releaseWrites();
            l.f.release();
        });
        QCoro::Task<void> add = state.addAccount();
        QTRY_VERIFY(l.f.keychain.hasHeldWrite()); // the adoption's capture
        l.f.release();
        // The sign-in has looked the address up; its store waits behind the adoption's.
        QTRY_VERIFY(l.f.home.logText().contains("[loginNewAccount] Step 3: Logged in as alice@example.com"));
        l.f.keychain.releaseOneWrite();
        l.f.run(std::move(add));
        QVERIFY(l.find(l.a.email));
        QTRY_VERIFY(l.f.keychain.hasHeldWrite()); // the sign-in's store
        l.f.keychain.releaseWrites();
        l.f.run(std::move(signIn));
        QVERIFY(l.f.waitForFlows());

        int stored = 0;
        for (const Account& account : state.accounts())
            stored += account.email == l.a.email ? 1 : 0;
        QCOMPARE(stored, 1);
        QCOMPARE(state.accounts().size(), 2);
        // The sign-in's login is kept and made live; no copy is left under another id.
        const Account alice = *l.find(l.a.email);
        QCOMPARE(l.backupToken(alice.id), std::optional(AppStateFixture::credential("tok-new")));
        QCOMPARE(state.activeAccount()->id, alice.id);
        QCOMPARE(l.f.home.readFile(".claude/.credentials.json"),
                 AppStateFixture::credential("tok-new").toUtf8());
        const QStringList ids =
            QJsonDocument::fromJson(l.f.keychain.secret(KeychainService::backupItem())).object().keys();
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()),
                 (QSet<QString>{json::uuidText(alice.id), json::uuidText(l.b.id)}));
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("Account already exists - credentials refreshed"));
    }

    void addAdoptsAnAddressThatDiffersInCase()
    {
        Logins l;
        AppState& state = l.make({l.b});
        l.f.setLiveClaudeLogin("Bob@example.com", "tok-Bob");
        l.f.run(state.addAccount());
        QCOMPARE(state.accounts().size(), 2);
        QVERIFY(l.find("Bob@example.com"));
    }

    // The add question reads the tool's login as it opens: a change made outside since the
    // last cycle moves the live mark, or shows the login as unstored, without waiting for one.
    void readingTheLiveLoginFollowsAnOutsideChange_data()
    {
        QTest::addColumn<QString>("liveNow");
        QTest::addColumn<bool>("stored");
        QTest::newRow("to a stored account") << "bob@example.com" << true;
        QTest::newRow("to another unstored login") << "carol@example.com" << false;
    }

    void readingTheLiveLoginFollowsAnOutsideChange()
    {
        QFETCH(QString, liveNow);
        QFETCH(bool, stored);
        Logins l;
        l.f.setLiveClaudeLogin("dave@example.com", "tok-D");
        AppState& state = l.make(); // its cycle saw dave's login, which nobody stored
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode),
                 std::optional<QString>("dave@example.com"));
        l.f.setLiveClaudeLogin(liveNow, "tok-now");

        l.f.run(state.readClaudeLiveLogin());

        if (stored) {
            QCOMPARE(state.activeAccount()->id, l.b.id);
            QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::nullopt);
            QVERIFY(l.find(l.b.email)->isActive);
            const auto saved = decodeAccounts(l.f.defaults->value(AppState::accountsKey));
            QVERIFY(saved && saved->at(1).isActive);
        } else {
            QCOMPARE(state.activeAccount(), std::nullopt);
            QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::optional(liveNow));
        }
        QVERIFY(!l.find(l.a.email)->isActive);
        QCOMPARE(l.cycles(), 1); // read alone, without a refresh cycle
    }

    // Each opening of the add question is a new round: until its read answers, the question
    // knows no login, not even the one the last cycle saw.
    void theQuestionKnowsOnlyWhatItRead()
    {
        Logins l;
        AppState& state = l.make({l.b}); // the cycle saw alice's login, not stored
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::optional(l.a.email));
        const quint64 before = state.claudeAddQuestion().round;
        l.f.holdTool(l.f.claude, "auth status");
        const auto unhold = qScopeGuard([&l] { l.f.release(); });
        QCoro::Task<void> reading = state.readClaudeLiveLogin();
        QTRY_VERIFY(l.f.isHeld(l.f.claude, "auth status"));
        QCOMPARE(state.claudeAddQuestion(), (AddLoginQuestion{before + 1, true, std::nullopt, false}));
        l.f.setLiveClaudeLogin("carol@example.com", "tok-C");
        l.f.release();
        l.f.run(std::move(reading));
        QCOMPARE(state.claudeAddQuestion(),
                 (AddLoginQuestion{before + 1, false, std::optional<QString>("carol@example.com"), false}));
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode),
                 std::optional<QString>("carol@example.com"));
    }

    // The question named alice; by the click another login is live. Nothing is stored: the
    // question is asked again, naming the login live now, and the live mark follows it. Only
    // the yes to that question stores it.
    void addStoresOnlyTheLoginTheQuestionNamed_data()
    {
        QTest::addColumn<QString>("liveNow");
        QTest::addColumn<bool>("stored");
        QTest::newRow("another unstored login") << "carol@example.com" << false;
        QTest::newRow("a stored account") << "bob@example.com" << true;
    }
    void addStoresOnlyTheLoginTheQuestionNamed()
    {
        QFETCH(QString, liveNow);
        QFETCH(bool, stored);
        Logins l;
        AppState& state = l.make({l.b});
        l.f.run(state.readClaudeLiveLogin());
        const AddLoginQuestion asked = state.claudeAddQuestion();
        QCOMPARE(asked.email, std::optional(l.a.email));
        l.f.setLiveClaudeLogin(liveNow, "tok-now");

        l.f.run(state.addAccount(AskedLogin{asked.email, std::nullopt}));

        QCOMPARE(state.accounts().size(), 1);
        QVERIFY(!l.find(l.a.email));
        QCOMPARE(l.backupToken(l.b.id), std::optional(AppStateFixture::credential("tok-B-old")));
        QCOMPARE(state.errorMessage(), std::nullopt);
        const AddLoginQuestion again = state.claudeAddQuestion();
        QCOMPARE(again, (AddLoginQuestion{asked.round + 1, false, std::optional(liveNow), true}));
        if (stored) {
            QCOMPARE(state.activeAccount()->id, l.b.id);
            return;
        }
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode), std::optional(liveNow));
        l.f.run(state.addAccount(AskedLogin{again.email, std::nullopt}));
        const std::optional<Account> added = l.find(liveNow);
        QVERIFY(added);
        QCOMPARE(l.backupToken(added->id), std::optional(AppStateFixture::credential("tok-now")));
        QCOMPARE(state.activeAccount()->id, added->id);
    }

    // The tool still says alice, but the login the capture finds is carol's (it changed while
    // the tool was asked): nothing is stored under alice's name, and the question is asked
    // again from a fresh read.
    void addRefusesALoginThatChangedWhileItWasRead()
    {
        Logins l;
        AppState& state = l.make({l.b});
        l.f.run(state.readClaudeLiveLogin());
        const AddLoginQuestion asked = state.claudeAddQuestion();
        l.f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "alice@example.com"})");
        l.f.setLiveClaudeLogin("carol@example.com", "tok-C");

        l.f.run(state.addAccount(AskedLogin{asked.email, std::nullopt}));

        QCOMPARE(state.accounts().size(), 1);
        QVERIFY(l.f.home.logText().contains(
            "[capture] Refused: the live login is carol@example.com's, not alice@example.com's"));
        const QStringList ids =
            QJsonDocument::fromJson(l.f.keychain.secret(KeychainService::backupItem())).object().keys();
        QCOMPARE(ids, QStringList{json::uuidText(l.b.id)});
        QCOMPARE(state.claudeAddQuestion().round, asked.round + 1);
        QVERIFY(state.claudeAddQuestion().askAgain);
        QVERIFY(!state.claudeAddQuestion().reading);
        QCOMPARE(state.errorMessage(), std::nullopt);
    }

    // The first start's add asks no question: a login that changed between the tool's answer and
    // the capture is refused, and the banner names that cause, not a keyring failure.
    void addWithoutAQuestionRefusesALoginThatChangedWhileItWasRead()
    {
        Logins l;
        AppState& state = l.make({l.b});
        l.f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "alice@example.com"})");
        l.f.setLiveClaudeLogin("carol@example.com", "tok-C");
        const AddLoginQuestion before = state.claudeAddQuestion();

        l.f.run(state.addAccount());

        QCOMPARE(state.errorMessage(),
                 std::optional<QString>(
                     "The Claude Code login changed while it was being read; nothing was added."));
        QCOMPARE(state.accounts().size(), 1);
        const QStringList ids =
            QJsonDocument::fromJson(l.f.keychain.secret(KeychainService::backupItem())).object().keys();
        QCOMPARE(ids, QStringList{json::uuidText(l.b.id)});
        QCOMPARE(SignInJournal::pending("claude"), QList<QUuid>());
        QCOMPARE(state.claudeAddQuestion(), before); // nothing is asked
        QVERIFY(
            l.f.home.logText().contains("[addAccount] The live login changed while it was read; not added"));
    }

    // The add that said "nothing was added" adds carol later: its own banner goes with that
    // success. A banner another flow set since stays.
    void aLaterAddTakesDownItsOwnFailure_data()
    {
        QTest::addColumn<bool>("otherFlowSince");
        QTest::newRow("its own banner") << false;
        QTest::newRow("another flow's banner since") << true;
    }
    void aLaterAddTakesDownItsOwnFailure()
    {
        QFETCH(bool, otherFlowSince);
        Logins l;
        AppState& state = l.make({l.b});
        const QByteArray carol =
            R"({"loggedIn": true, "authMethod": "claude.ai", "email": "carol@example.com"})";
        l.f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "alice@example.com"})");
        l.f.setLiveClaudeLogin("carol@example.com", "tok-C");
        l.f.run(state.addAccount());
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>(
                     "The Claude Code login changed while it was being read; nothing was added."));
        if (otherFlowSince) {
            l.f.run(state.importCurrentCodexLogin());
            QCOMPARE(state.errorMessage(), std::optional<QString>("Codex is not logged in."));
        }

        l.f.setClaudeStatus(carol);
        l.f.run(state.addAccount());

        QVERIFY(l.find("carol@example.com"));
        QCOMPARE(l.backupToken(l.find("carol@example.com")->id),
                 std::optional(AppStateFixture::credential("tok-C")));
        QCOMPARE(state.errorMessage(),
                 otherFlowSince ? std::optional<QString>("Codex is not logged in.") : std::nullopt);
    }

    // The question's read gets no answer (the tool hangs past its time limit, or fails): the
    // question knows no login and says it could not read one, so nothing is offered to add.
    void theQuestionSaysWhenItCouldNotReadTheLogin_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("no answer") << "hangs";
        QTest::newRow("fails") << "fails";
    }
    void theQuestionSaysWhenItCouldNotReadTheLogin()
    {
        QFETCH(QString, tool);
        Logins l;
        AppState& state = l.make({l.b});
        const quint64 before = state.claudeAddQuestion().round;
        if (tool == "hangs") {
            l.f.claudeService->setRunTimeout(std::chrono::milliseconds(300));
            l.f.setClaudeStatusHook("sleep 30");
        } else {
            l.f.setClaudeStatus("boom", 3);
        }

        l.f.run(state.readClaudeLiveLogin());

        QCOMPARE(state.claudeAddQuestion(), (AddLoginQuestion{before + 1, false, std::nullopt, false, true}));
        QVERIFY(l.f.home.logText().contains("[followLiveLogin] Could not read the login state: "));

        // A read that answers again knows the login.
        l.f.claudeService->setRunTimeout(ClaudeService::defaultRunTimeout);
        l.f.setClaudeStatusHook("");
        l.f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "alice@example.com"})");
        l.f.run(state.readClaudeLiveLogin());
        QCOMPARE(state.claudeAddQuestion(),
                 (AddLoginQuestion{before + 2, false, std::optional(l.a.email), false, false}));
    }

    // The question's own read failed; the refresh cycle reads the login later: the question
    // follows that read, in its round, so nothing is asked anew. A question that knows its
    // login is left as it is.
    void theQuestionFollowsALaterRead()
    {
        Logins l;
        AppState& state = l.make({l.b});
        l.f.setClaudeStatus("boom", 3);
        l.f.run(state.readClaudeLiveLogin());
        const AddLoginQuestion unread = state.claudeAddQuestion();
        QVERIFY(unread.unread);

        l.f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "alice@example.com"})");
        l.f.run(state.refreshData());
        const AddLoginQuestion answered{unread.round, false, std::optional(l.a.email), false, false};
        QCOMPARE(state.claudeAddQuestion(), answered);

        l.f.setClaudeStatus(R"({"loggedIn": true, "authMethod": "claude.ai", "email": "carol@example.com"})");
        l.f.run(state.refreshData());
        QCOMPARE(state.claudeAddQuestion(), answered);
    }

    // "Already exists" after an outside change: the live mark follows the tool's login at once.
    void addOfAStoredLoginMarksItLive()
    {
        Logins l;
        AppState& state = l.make();
        QCOMPARE(state.activeAccount()->id, l.a.id);
        l.f.setLiveClaudeLogin(l.b.email, "tok-B");
        l.f.run(state.addAccount());
        QCOMPARE(state.errorMessage(), std::optional<QString>("Account already exists"));
        QCOMPARE(state.activeAccount()->id, l.b.id);
        QVERIFY(!l.find(l.a.email)->isActive);
        QCOMPARE(state.accounts().size(), 2);
        QCOMPARE(l.cycles(), 1);
    }

    // The add question's read, or the add's, waits on `claude auth status`, which has read
    // alice's login; meanwhile bob goes live, by hand or by the automatic switch. That answer is
    // older than the switch: it is read again, bob stays live (in the state and the saved list),
    // and the question names bob.
    void readOvertakenByASwitchIsReadAgain_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("question, by hand") << false << false;
        QTest::newRow("question, automatic") << false << true;
        QTest::newRow("add, by hand") << true << false;
        QTest::newRow("add, automatic") << true << true;
    }
    void readOvertakenByASwitchIsReadAgain()
    {
        QFETCH(bool, adding);
        QFETCH(bool, automatic);
        Logins l;
        l.f.defaults->setValue(pref::autoSwitchEnabled.key, automatic);
        l.f.setUsage("tok-A", AppStateFixture::usageJson(95, 0));
        l.f.setUsage("tok-B-old", AppStateFixture::usageJson(5, 0));
        AppState& state = l.make();
        QCOMPARE(state.activeAccount()->id, l.a.id);
        const quint64 round = state.claudeAddQuestion().round;

        l.f.statusReadsAtStart();
        l.f.holdTool(l.f.claude, "auth status", true);
        const auto unhold = qScopeGuard([&l] { l.f.release(); });
        QCoro::Task<void> reading = adding ? state.addAccount() : state.readClaudeLiveLogin();
        QTRY_VERIFY(l.f.isHeld(l.f.claude, "auth status"));
        if (automatic)
            l.f.run(state.evaluateAutoSwitch());
        else
            QVERIFY(l.f.run(state.switchClaude(l.b, true)));
        QCOMPARE(state.activeAccount()->id, l.b.id);
        l.f.release();
        l.f.run(std::move(reading));
        QVERIFY(l.f.waitForFlows());

        if (!adding) {
            QCOMPARE(state.claudeAddQuestion(),
                     (AddLoginQuestion{round + 1, false, std::optional(l.b.email), false}));
        }
        QCOMPARE(state.activeAccount()->id, l.b.id);
        QVERIFY(l.find(l.b.email)->isActive);
        QVERIFY(!l.find(l.a.email)->isActive);
        QCOMPARE(decodeAccounts(l.f.defaults->value(AppState::accountsKey)), state.accounts());
        QVERIFY(l.f.home.readFile(".claude/.credentials.json").contains("tok-B-old"));
        QCOMPARE(state.accounts().size(), 2);
        if (adding)
            QCOMPARE(state.errorMessage(), std::optional<QString>("Account already exists"));
        QVERIFY(l.f.home.logText().contains((adding ? "[addAccount]" : "[followLiveLogin]") +
                                            QByteArray(" The live Claude account changed while its login "
                                                       "was read; reading it again")));
    }

    // The keyring was away when the cycle made the first account, so it was kept without its
    // login. Adding that very login stores it under that account, as a sign-in of it would;
    // an account that holds a stored login keeps it ("Account already exists").
    void addOfTheLoginOfAnAccountKeptWithoutIt()
    {
        AppStateFixture f;
        f.setLiveClaudeLogin("first@example.com", "tok-F");
        f.keychain.setUnavailable(true);
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        f.keychain.setUnavailable(false);
        QCOMPARE(state.accounts().size(), 1);
        const Account first = state.accounts().first();
        const auto stored = [&f, &first] {
            return f.keychainService.lookupAccountBackup(json::uuidText(first.id));
        };
        QCOMPARE(stored().status, KeychainService::BackupLookupStatus::notFound);

        f.run(state.addAccount());
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>("Account already exists - credentials refreshed"));
        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(state.activeAccount()->id, first.id);
        QCOMPARE(stored().backup->token, AppStateFixture::credential("tok-F"));
        QVERIFY(f.home.logText().contains("[addAccount] first@example.com holds no stored login; storing the "
                                          "live one under it"));

        // Held now: a later add stores nothing over it.
        f.setLiveClaudeLogin("first@example.com", "tok-F2");
        f.run(state.addAccount());
        QCOMPARE(state.errorMessage(), std::optional<QString>("Account already exists"));
        QCOMPARE(stored().backup->token, AppStateFixture::credential("tok-F"));
        QCOMPARE(state.accounts().size(), 1);
    }

    // The account kept without its login is removed while its add looks its stored login up:
    // nothing stays stored under its id, and no removed account is marked live.
    void addOfTheLoginOfAnAccountRemovedMeanwhile()
    {
        AppStateFixture f;
        f.setLiveClaudeLogin("first@example.com", "tok-F");
        f.keychain.setUnavailable(true);
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData()));
        f.keychain.setUnavailable(false);
        QCOMPARE(state.accounts().size(), 1);
        const Account first = state.accounts().first();
        // The add waits as it looks the account's stored login up.
        f.keychain.holdReads();
        QCoro::Task<void> adding = state.addAccount();
        QTRY_VERIFY(f.keychain.hasHeldRead());
        state.removeAccount(first);
        f.keychain.releaseReads();
        f.run(std::move(adding));
        QVERIFY(f.waitForFlows());

        QCOMPARE(f.keychainService.lookupAccountBackup(json::uuidText(first.id)).status,
                 KeychainService::BackupLookupStatus::notFound);
        QVERIFY(state.accounts().isEmpty());
        QCOMPARE(state.activeAccount(), std::nullopt);
        QCOMPARE(state.errorMessage(), std::nullopt); // no "credentials refreshed"
        QVERIFY(f.home.logText().contains("[addAccount] first@example.com was removed meanwhile; nothing stored"));
    }

    // ---- Re-authentication ----

    void reauthenticateTheLiveAccount()
    {
        Logins l;
        AppState& state = l.make();
        l.f.setLoginResult(l.a.email, "tok-A2");
        const QDateTime start = l.f.clock.now();
        l.f.run(state.reauthenticateAccount(l.a));
        // The new login goes live; the older live one is not captured over it.
        QVERIFY(l.f.home.logText().contains(
            "[switchAccount] Step 1: Target's stored login is the newer one; skipping backup"));
        QCOMPARE(l.backupToken(l.a.id), std::optional(AppStateFixture::credential("tok-A2")));
        QCOMPARE(l.f.home.readFile(".claude/.credentials.json"),
                 AppStateFixture::credential("tok-A2").toUtf8());
        QCOMPARE(state.activeAccount()->id, l.a.id);
        QCOMPARE(state.activeAccount()->orgName, std::nullopt);  // the tool reports none
        QCOMPARE(state.activeAccount()->lastUsed, std::nullopt); // a mended login is no use
        QVERIFY(stampedBetween(state.lastAutoSwitchAt(), start, l.f.clock.now()));
        QCOMPARE(state.errorMessage(), std::nullopt);
        QVERIFY(l.f.home.logText().contains("[reauth] ===== Re-authentication completed ====="));
        QVERIFY(!state.isLoggingIn());
    }

    void reauthenticationLeavesLastUseAndProfileMember_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("the live account") << true;
        QTest::newRow("another account") << false;
    }

    // Re-authenticating mends an account's login; it is no use of the account. Its last use
    // stays, and so does the member the active profile returns to.
    void reauthenticationLeavesLastUseAndProfileMember()
    {
        QFETCH(bool, live);
        Logins l;
        const QDateTime used = l.f.clock.now().addDays(-3);
        Account& mended = live ? l.a : l.b;
        const Account& other = live ? l.b : l.a;
        mended.lastUsed = used;
        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {l.a.id, l.b.id}, {}};
        work.lastActiveAccountIds.insert(rawValue(AIProviderType::claudeCode), other.id);
        l.f.seedProfiles({work}, work.id);
        AppState& state = l.make();
        l.f.setLoginResult(mended.email, "tok-mended");

        l.f.run(state.reauthenticateAccount(mended));

        QCOMPARE(l.backupToken(mended.id), std::optional(AppStateFixture::credential("tok-mended")));
        QCOMPARE(state.activeAccount()->id, mended.id);
        QCOMPARE(l.find(mended.email)->lastUsed, std::optional(used));
        QCOMPARE(l.find(other.email)->lastUsed, std::nullopt);
        QCOMPARE(state.profiles().first().lastActiveAccountIds.value(rawValue(AIProviderType::claudeCode)),
                 other.id);
        QVERIFY(l.f.home.logText().contains("[reauth] ===== Re-authentication completed ====="));
    }

    void reauthenticateAnotherAccountKeepsTheLiveLoginFirst()
    {
        Logins l;
        AppState& state = l.make();
        l.f.setLoginResult(l.b.email, "tok-B-new");
        l.f.run(state.reauthenticateAccount(l.b));
        QVERIFY(l.f.home.logText().contains("[switchAccount] Step 1: Backup saved: true"));
        QCOMPARE(l.backupToken(l.a.id), std::optional(AppStateFixture::credential("tok-A")));
        QCOMPARE(l.backupToken(l.b.id), std::optional(AppStateFixture::credential("tok-B-new")));
        QCOMPARE(state.activeAccount()->id, l.b.id);
        QCOMPARE(l.cycles(), 2);
    }

    // The tool's login was changed outside the app to an address nobody stored: that login
    // never goes into the live account's copy, and is not overwritten either. The new login is
    // stored, not live, and the banner says why.
    void foreignLiveLoginIsNotCaptured_data()
    {
        QTest::addColumn<bool>("reauthenticate");
        QTest::newRow("login of a new account") << false;
        QTest::newRow("re-authentication of another account") << true;
    }

    void foreignLiveLoginIsNotCaptured()
    {
        QFETCH(bool, reauthenticate);
        Logins l;
        l.f.defaults->setValue(pref::showFullEmail.key, true);
        QVERIFY(l.f.storeBackup(l.a, "tok-A"));
        AppState& state = l.make();
        const std::optional<QString> kept = l.backupToken(l.a.id);
        QVERIFY(kept);
        l.f.setLiveClaudeLogin("mallory@example.com", "tok-M");
        const QString signedIn = reauthenticate ? l.b.email : QStringLiteral("carol@example.com");
        l.f.setLoginResult(signedIn, "tok-new");

        l.f.run(reauthenticate ? state.reauthenticateAccount(l.b) : state.loginNewAccount());

        QCOMPARE(l.backupToken(l.a.id), kept);
        QCOMPARE(l.f.home.readFile(".claude/.credentials.json"),
                 AppStateFixture::credential("tok-M").toUtf8());
        QVERIFY(
            l.f.home.logText().contains("[switchAccount] Step 1: Live login (mallory@example.com) belongs "
                                        "to no stored account; nothing was switched"));
        QVERIFY(!state.isLoggingIn());
        l.storedNotLive(signedIn, "mallory@example.com");
        if (QTest::currentTestFailed())
            return;
    }

    // A sign-in over a live login nobody stored leaves that login as it was, byte for byte:
    // the new login is stored, not made live, and the banner says why.
    void signInKeepsAnUnstoredLiveLogin_data()
    {
        QTest::addColumn<bool>("reauthenticate");
        QTest::newRow("login of a new account") << false;
        QTest::newRow("re-authentication") << true;
    }

    void signInKeepsAnUnstoredLiveLogin()
    {
        QFETCH(bool, reauthenticate);
        Logins l;
        l.f.defaults->setValue(pref::showFullEmail.key, true);
        l.a.isActive = false;
        l.f.setLiveClaudeLogin("dave@example.com", "tok-D");
        AppState& state = l.make(); // its cycle saw dave's login, which nobody stored
        QCOMPARE(state.unstoredLiveLogin(AIProviderType::claudeCode),
                 std::optional<QString>("dave@example.com"));
        const QByteArray liveCredential = l.f.home.readFile(".claude/.credentials.json");
        const QByteArray liveState = l.f.home.readFile(".claude.json");
        const QString signedIn = reauthenticate ? l.b.email : QStringLiteral("carol@example.com");
        l.f.setLoginResult(signedIn, "tok-new");

        l.f.run(reauthenticate ? state.reauthenticateAccount(l.b) : state.loginNewAccount());

        QCOMPARE(l.f.home.readFile(".claude/.credentials.json"), liveCredential);
        QCOMPARE(l.f.home.readFile(".claude.json"), liveState);
        l.storedNotLive(signedIn, "dave@example.com");
        if (QTest::currentTestFailed())
            return;
        const QString refusal = "Claude Code is logged in as dave@example.com, which is not stored. Add it "
                                "first (Add current login) so switching does not discard it.";
        QCOMPARE(
            state.errorMessage(),
            std::optional(reauthenticate
                              ? refusal
                              : "carol@example.com was added, but not made the live account: " + refusal));
        QVERIFY(!state.isLoggingIn());
        QVERIFY(!QFileInfo::exists(ClaudeService::signInFolder()));
    }

    void reauthenticationMismatch_data()
    {
        QTest::addColumn<bool>("showFullEmail");
        QTest::addColumn<QString>("banner");
        QTest::newRow("masked")
            << false << "Logged in as mal*@*.com, but expected bob*@*.com. Credentials not updated.";
        QTest::newRow("full")
            << true
            << "Logged in as mallory@example.com, but expected bob@example.com. Credentials not "
               "updated.";
    }

    void reauthenticationMismatch()
    {
        QFETCH(bool, showFullEmail);
        QFETCH(QString, banner);
        Logins l;
        l.f.defaults->setValue(pref::showFullEmail.key, showFullEmail);
        AppState& state = l.make();
        l.f.setLoginResult("mallory@example.com", "tok-M");
        l.f.run(state.reauthenticateAccount(l.b));
        QCOMPARE(state.errorMessage(), std::optional(banner));
        QVERIFY(l.f.home.logText().contains(
            "[reauth] Email mismatch: got mallory@example.com, expected bob@example.com"));
        QCOMPARE(l.backupToken(l.b.id), std::optional(AppStateFixture::credential("tok-B-old")));
        QCOMPARE(state.activeAccount()->id, l.a.id);
        QCOMPARE(l.cycles(), 1);
        QVERIFY(!state.isLoggingIn());
    }

    // The new login could not be stored: nothing changes, the live login included.
    void reauthenticationCaptureFailureChangesNothing()
    {
        Logins l;
        AppState& state = l.make();
        l.f.setLoginResult(l.b.email, "tok-B-new");
        l.f.keychain.failWritesAt({1});
        l.f.run(state.reauthenticateAccount(l.b));
        QCOMPARE(state.activeAccount()->id, l.a.id);
        QCOMPARE(l.backupToken(l.b.id), std::optional(AppStateFixture::credential("tok-B-old")));
        QCOMPARE(l.f.home.readFile(".claude/.credentials.json"),
                 AppStateFixture::credential("tok-A").toUtf8());
        QCOMPARE(state.errorMessage(), std::optional<QString>("Could not capture credentials"));
        QCOMPARE(l.cycles(), 1);
        QVERIFY(!state.isLoggingIn());
        QVERIFY(l.f.home.logText().contains(
            "[reauth] ===== Re-authentication finished, but the backup capture FAILED ====="));
    }

    void reauthenticationFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("banner");
        QTest::newRow("tool not found") << "absent"
                                        << "Claude CLI not found";
        QTest::newRow("login fails") << "login fails"
                                     << "Claude CLI error: exit 3";
        QTest::newRow("login past its limit") << "times out"
                                              << "Claude CLI error: Timed out waiting for the browser login.";
        QTest::newRow("not logged in") << "logged out"
                                       << "Login did not complete";
        QTest::newRow("identity hidden") << "hidden" << shadowed;
    }

    void reauthenticationFailures()
    {
        QFETCH(QString, situation);
        QFETCH(QString, banner);
        Logins l;
        if (situation == "absent")
            l.f.setClaudeAbsent();
        AppState& state = l.make();
        if (situation == "login fails")
            l.f.setClaudeLoginHook("exit 3");
        if (situation == "times out") {
            l.f.claudeService->setLoginTimeout(std::chrono::milliseconds(300));
            l.f.setClaudeLoginHook("sleep 30");
        }
        if (situation == "logged out")
            l.f.setClaudeLoginHook("rm -f \"$cfg/.credentials.json\"");
        if (situation == "hidden")
            l.f.setClaudeStatus(hiddenIdentity);
        l.f.run(state.reauthenticateAccount(l.b));
        QCOMPARE(state.errorMessage(), std::optional(banner));
        QVERIFY(!state.isLoggingIn());
        QCOMPARE(state.activeAccount()->id, l.a.id);
        QCOMPARE(state.lastAutoSwitchAt(), std::nullopt);
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestClaudeLogin)
#include "TestClaudeLogin.moc"
