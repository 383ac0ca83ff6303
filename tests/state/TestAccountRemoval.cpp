#include "AppStateFixture.h"
#include "FailingSaves.h"
#include "ToolLogins.h"

#include "core/JsonCoding.h"
#include "platform/Paths.h"
#include "state/SettingsIdentity.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <algorithm>

namespace vondrel {

using namespace test;
using namespace test::tools;

namespace {
// What runs while the live account is removed.
enum RemovalBeside { besideItsSignIn, besideADesktopOpening, besideAClaudeSwitch };

// Three accounts of one tool, `a` live with its login in the tool, all three stored; and a
// Claude account to switch to beside them.
struct ThreeOfATool {
    AIProviderType provider;
    Account a;
    Account b;
    Account c;
    Account claudeLive = AppStateFixture::claudeAccount("cl@example.com", true);
    Account claudeOther = AppStateFixture::claudeAccount("co@example.com");

    explicit ThreeOfATool(AIProviderType tool)
        : provider(tool), a(make("a@example.com", true)), b(make("b@example.com")), c(make("c@example.com"))
    {
    }
    Account make(const QString& email, bool live = false) const
    {
        return provider == AIProviderType::codex ? AppStateFixture::codexAccount(email, live)
                                                 : AppStateFixture::antigravityAccount(email, live);
    }
    bool seed(AppStateFixture& f, const QList<Account>& ofTheTool) const
    {
        f.seedAccounts(ofTheTool + QList<Account>{claudeLive, claudeOther});
        f.setLiveClaudeLogin(claudeLive.email, "tok-cl");
        bool stored = f.storeBackup(claudeOther, "tok-co");
        if (provider == AIProviderType::codex)
            setCodexLive(f, codexLogin(a.email, "tok-" + a.email));
        else
            setAgyLive(f, agyLogin(a.email));
        for (const Account& account : ofTheTool) {
            stored =
                stored && (provider == AIProviderType::codex
                               ? storeCodex(f, account, codexLogin(account.email, "tok-" + account.email))
                               : storeAgy(f, account, agyLogin(account.email)));
        }
        return stored;
    }
    bool seed(AppStateFixture& f) const { return seed(f, {a, b, c}); }
    // The tool's live login is the account's.
    bool holds(AppStateFixture& f, const Account& account) const
    {
        if (provider == AIProviderType::codex)
            return codexLiveToken(f) == "tok-" + account.email;
        return agyLive(f) == agyLogin(account.email);
    }
    bool isStored(AppStateFixture& f, const Account& account) const
    {
        if (provider == AIProviderType::codex)
            return storedCodexToken(f, account.id).has_value();
        return storedAgy(f, account.id).has_value();
    }
    bool forget(AppStateFixture& f, const Account& account) const
    {
        if (provider == AIProviderType::codex)
            return f.codexStore.remove(json::uuidText(account.id));
        CodexCredentialStore backups(f.keychain, AntigravityService::BackupService,
                                     AntigravityService::BackupAccount);
        return backups.remove(json::uuidText(account.id));
    }
    std::optional<QUuid> liveId(const AppState& state) const
    {
        const std::optional<Account>& live =
            provider == AIProviderType::codex ? state.activeCodexAccount() : state.activeAntigravityAccount();
        return live ? std::optional(live->id) : std::nullopt;
    }
};

// The removal's follow-up has met the running flow: it waits for its end, or (as it must not)
// it was refused.
bool removalMetTheFlow(const AppStateFixture& f)
{
    const QByteArray log = f.home.logText();
    return log.contains("[removeAccount] Waiting for the running switch or sign-in") ||
           log.contains("Skipped: another switch or a login is in progress");
}

// A Codex desktop app that quits only once the test lets it go; its process is gone by then.
class QuitHeldCodexDesktop : public CodexDesktopControlling {
public:
    QList<CodexDesktopApp> apps;
    HttpGate gate;
    bool quitting = false;
    QCoro::Task<QList<CodexDesktopApp>> runningApps() override { co_return apps; }
    QCoro::Task<void> quit(QList<CodexDesktopApp>) override
    {
        quitting = true;
        if (!gate.released()) {
            auto released = qCoro(&gate, &HttpGate::wasReleased);
            co_await released;
        }
        apps.clear();
    }
    QCoro::Task<bool> embeddedServerRunning() override { co_return false; }
    QCoro::Task<std::optional<QString>> reopen(CodexDesktopApp) override { co_return std::nullopt; }
};

// The id of a process that has already ended.
qint32 endedProcessId()
{
    QProcess ended;
    ended.start("true");
    ended.waitForStarted();
    const qint32 pid = qint32(ended.processId());
    ended.waitForFinished();
    return pid;
}

// A Codex desktop app that stays open whatever it is asked, until the test clears `apps`.
class StubbornCodexDesktop : public CodexDesktopControlling {
public:
    QList<CodexDesktopApp> apps;
    QCoro::Task<QList<CodexDesktopApp>> runningApps() override { co_return apps; }
    QCoro::Task<void> quit(QList<CodexDesktopApp>) override { co_return; }
    QCoro::Task<bool> embeddedServerRunning() override { co_return false; }
    QCoro::Task<std::optional<QString>> reopen(CodexDesktopApp) override { co_return std::nullopt; }
};

// What a process leaves on disk and in the keyrings when it ends at some point: taken then,
// and laid back once the test has let that process's flows go, for the next start to find.
class DiskAtAnEnd {
public:
    explicit DiskAtAnEnd(AppStateFixture& f) : m_f(f)
    {
        // Before anything is stored: the keyrings keep their items in files from now on.
        f.keychain.persistTo(f.home.filePath("keyring.json"));
        f.liveKeychain.persistTo(f.home.filePath("live-keyring.json"));
    }
    void take()
    {
        for (const QString& path : paths())
            m_files.insert(path, QFile::exists(path) ? std::optional(readAll(path)) : std::nullopt);
    }
    // The next process: what was on disk at the end, and services with nothing in memory.
    AppState& restart()
    {
        m_f.destroyState();
        for (const QString& name : QDir(Paths::appDataDir()).entryList({"switch-journal-*"}, QDir::Files))
            QFile::remove(Paths::appDataDir() + '/' + name);
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            QFile::remove(it.key());
            if (!it.value())
                continue;
            QFile file(it.key());
            if (file.open(QIODevice::WriteOnly))
                file.write(*it.value());
        }
        m_f.keychain.persistTo(m_f.home.filePath("keyring.json"));
        m_f.liveKeychain.persistTo(m_f.home.filePath("live-keyring.json"));
        m_f.rebuildCodex();
        m_f.rebuildAntigravity();
        return m_f.makeStateOver(m_f.defaults->path());
    }

private:
    QStringList paths() const
    {
        QStringList result{m_f.defaults->path(),
                           m_f.home.filePath("keyring.json"),
                           m_f.home.filePath("live-keyring.json"),
                           codexAuthPath(m_f),
                           m_f.home.filePath(".claude/.credentials.json"),
                           m_f.home.filePath(".claude.json")};
        for (const QString& name : QDir(Paths::appDataDir()).entryList({"switch-journal-*"}, QDir::Files))
            result.append(Paths::appDataDir() + '/' + name);
        return result;
    }
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    AppStateFixture& m_f;
    QHash<QString, std::optional<QByteArray>> m_files;
};

// The account's login stored again by the settings `owner`, as their run stores it.
bool storeFor(AppStateFixture& f, const Account& account, const CopyOwner::Owner& owner)
{
    const QString token = "tok-" + account.email;
    switch (account.provider) {
    case AIProviderType::claudeCode: {
        const CopyOwner::Owner before = f.keychainService.copyOwner();
        f.keychainService.setCopyOwner(owner);
        const bool stored = f.storeBackup(account, token);
        f.keychainService.setCopyOwner(before);
        return stored;
    }
    case AIProviderType::codex: {
        const CopyOwner::Owner before = f.codexStore.copyOwner();
        f.codexStore.setCopyOwner(owner);
        const bool stored = storeCodex(f, account, codexLogin(account.email, token));
        f.codexStore.setCopyOwner(before);
        return stored;
    }
    case AIProviderType::antigravity: {
        CodexCredentialStore backups(f.keychain, AntigravityService::BackupService,
                                     AntigravityService::BackupAccount);
        backups.setCopyOwner(owner);
        return backups.save(agyLogin(account.email), json::uuidText(account.id));
    }
    }
    return false;
}

// What the banner said while the account was removed (a later cycle clears it).
QString removalSays(AppStateFixture& f, AppState& state, const Account& removed)
{
    QStringList said;
    const QMetaObject::Connection watch =
        QObject::connect(&state, &AppState::errorMessageChanged, &state, [&] {
            if (const std::optional<QString> message = state.errorMessage())
                said.append(*message);
        });
    state.removeAccount(removed);
    f.waitForFlows();
    QObject::disconnect(watch);
    return said.join('\n');
}

// No removal is left owing a hand-over, as the saved settings say.
bool nothingOwed(const AppStateFixture& f)
{
    QFile file(f.defaults->path());
    return file.open(QIODevice::ReadOnly) &&
           !QJsonDocument::fromJson(file.readAll()).object().contains(AccountStore::handOversOwedKey);
}

bool hasBackup(AppStateFixture& f, const Account& account)
{
    return f.keychainService.lookupAccountBackup(json::uuidText(account.id)).status ==
           KeychainService::BackupLookupStatus::found;
}

// Three accounts of any tool, `a` live with its login in the tool, all three stored as these
// settings' copies (as a start leaves them), so a start's settle meets them.
struct OwnedThree {
    AIProviderType provider;
    ThreeOfATool terminal;
    Account a, b, c;

    explicit OwnedThree(AIProviderType tool)
        : provider(tool), terminal(tool == AIProviderType::claudeCode ? AIProviderType::codex : tool),
          a(make("a@example.com", true)), b(make("b@example.com")), c(make("c@example.com"))
    {
    }
    Account make(const QString& email, bool live = false) const
    {
        return provider == AIProviderType::claudeCode ? AppStateFixture::claudeAccount(email, live)
                                                      : terminal.make(email, live);
    }
    bool seed(AppStateFixture& f) const
    {
        f.ownSettings();
        if (provider != AIProviderType::claudeCode) {
            ThreeOfATool three = terminal;
            three.a = a;
            three.b = b;
            three.c = c;
            return three.seed(f);
        }
        f.seedAccounts({a, b, c});
        f.setLiveClaudeLogin(a.email, "tok-" + a.email);
        return f.storeBackup(a, "tok-" + a.email) && f.storeBackup(b, "tok-" + b.email) &&
               f.storeBackup(c, "tok-" + c.email);
    }
    bool holds(AppStateFixture& f, const Account& account) const
    {
        if (provider == AIProviderType::claudeCode)
            return f.home.readFile(".claude/.credentials.json").contains(("tok-" + account.email).toUtf8());
        return terminal.holds(f, account);
    }
    bool isStored(AppStateFixture& f, const Account& account) const;
    bool forget(AppStateFixture& f, const Account& account) const
    {
        if (provider == AIProviderType::claudeCode)
            return f.keychainService.removeAccountBackup(json::uuidText(account.id));
        return terminal.forget(f, account);
    }
};

QList<QUuid> ids(const QList<Account>& accounts)
{
    QList<QUuid> result;
    for (const Account& account : accounts)
        result.append(account.id);
    return result;
}
bool OwnedThree::isStored(AppStateFixture& f, const Account& account) const
{
    return provider == AIProviderType::claudeCode ? hasBackup(f, account) : terminal.isStored(f, account);
}

const char* removalToolName(AIProviderType provider)
{
    return provider == AIProviderType::claudeCode ? "Claude"
           : provider == AIProviderType::codex    ? "Codex"
                                                  : "Antigravity";
}
} // namespace

class TestAccountRemoval : public QObject {
    Q_OBJECT

private slots:
    void removingAStoredAccountForgetsEverythingOfIt_data()
    {
        QTest::addColumn<bool>("readBefore");
        // A rate limit keeps an earlier reading and shows no error; without one it shows why.
        QTest::newRow("reading kept, parked") << true;
        QTest::newRow("error shown, parked") << false;
    }

    void removingAStoredAccountForgetsEverythingOfIt()
    {
        QFETCH(bool, readBefore);
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com");
        f.seedAccounts({live, b});
        f.storeBackup(b, "tok-b");
        Profile work{QUuid::createUuid(), "Work",          "briefcase",
                     std::nullopt,        {live.id, b.id}, {{rawValue(AIProviderType::claudeCode), b.id}}};
        f.seedProfiles({work}, work.id);
        AppState& state = f.makeState();
        // b's usage is read with its stored login, then refused for a minute.
        if (readBefore) {
            f.setUsage("tok-b", AppStateFixture::usageJson(40, 10));
            QVERIFY(f.run(state.refreshData()));
        }
        HttpResponse limited = HttpResponse::json(R"({"error":"rate_limited"})", 429);
        limited.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("60")));
        f.setUsage("tok-b", limited);
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.accountUsage().contains(b.id), readBefore);
        QCOMPARE(state.accountUsageErrors().value(b.id).isRateLimited, !readBefore);
        QVERIFY(state.usageRetryNotBefore().contains(b.id));

        state.removeAccount(b);

        // Gone at once from the state and the saved list; the store follows on a later turn.
        QCOMPARE(ids(state.accounts()), QList<QUuid>{live.id});
        QCOMPARE(ids(decodeAccounts(f.defaults->value(AppState::accountsKey)).value()),
                 QList<QUuid>{live.id});
        QCOMPARE(state.profiles().first().accountIds, QList<QUuid>{live.id});
        QVERIFY(state.profiles().first().lastActiveAccountIds.isEmpty());
        QVERIFY(!state.accountUsage().contains(b.id));
        QVERIFY(!state.accountUsageErrors().contains(b.id));
        QVERIFY(!state.usageRetryNotBefore().contains(b.id));
        QVERIFY(f.waitForFlows());
        QVERIFY(!hasBackup(f, b));
        QCOMPARE(state.activeAccount()->id, live.id);
        const QByteArray log = f.home.logText();
        QVERIFY(log.contains("[removeAccount] Removing account " + json::uuidText(b.id).toUtf8()));
        QVERIFY(log.contains("[removeAccount] Done. Remaining accounts: 1"));
        QVERIFY(!log.contains("[switchTo]"));
    }

    void removingTheLiveClaudeAccountSwitchesToTheFirstRemaining()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com");
        Account c = AppStateFixture::claudeAccount("c@example.com");
        f.seedAccounts({live, b, c});
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.storeBackup(live, "tok-L-stored");
        f.storeBackup(b, "tok-b");
        f.storeBackup(c, "tok-c");
        // The profile puts c first: the stored order still decides.
        Profile work{QUuid::createUuid(), "Work", "briefcase", std::nullopt, {c.id, live.id, b.id}, {}};
        f.seedProfiles({work}, work.id);
        AppState& state = f.makeState();

        state.removeAccount(state.activeAccount().value());
        QCOMPARE(state.activeAccount()->id, b.id); // marked at once
        QVERIFY(f.home.logText().contains(
            "[removeAccount] Removed active account, switching to first remaining"));
        QVERIFY(f.waitForFlows());

        QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-b"));
        QCOMPARE(f.run(f.claudeService->getAuthStatus()).email, std::optional<QString>(b.email));
        QVERIFY(!hasBackup(f, live)); // the live login was not captured back under the removed id
        QCOMPARE(state.activeAccount()->id, b.id);
        QVERIFY(state.activeAccount()->isActive);
        QVERIFY(f.home.logText().contains("[switchTo] ===== Switch completed ====="));
    }

    void removingTheLastLiveClaudeAccountClearsTheLiveAccount()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account codex = AppStateFixture::codexAccount("c@example.com", true);
        f.seedAccounts({live, codex});
        AppState& state = f.makeState();
        state.removeAccount(live);
        QCOMPARE(state.activeAccount(), std::nullopt);
        QCOMPARE(state.activeCodexAccount()->id, codex.id);
        QVERIFY(f.waitForFlows());
        QVERIFY(!f.home.logText().contains("[switchTo]"));
    }

    // The removal promised the tool stays logged in without a stored copy: later cycles, also
    // after a restart, do not store that login again by themselves; another login they do.
    void removedLastClaudeLoginStaysUnstored_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QString>("loginAfter");
        QTest::newRow("removed login") << false << "live@example.com";
        QTest::newRow("removed login, after a restart") << true << "live@example.com";
        QTest::newRow("another login") << false << "other@example.com";
    }

    void removedLastClaudeLoginStaysUnstored()
    {
        QFETCH(bool, restart);
        QFETCH(QString, loginAfter);
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        f.seedAccounts({live});
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.storeBackup(live, "tok-L");
        AppState* state = &f.makeState();
        QVERIFY(f.run(state->refreshData()));
        state->removeAccount(live);
        QVERIFY(f.waitForFlows());
        f.setLiveClaudeLogin(loginAfter, "tok-now");
        if (restart)
            state = &f.makeState();

        QVERIFY(f.run(state->refreshData()));

        const bool removedLogin = loginAfter == live.email;
        const QList<Account> stored = state->accounts();
        if (removedLogin) {
            QVERIFY(stored.isEmpty());
            QCOMPARE(state->activeAccount(), std::nullopt);
            QCOMPARE(state->unstoredLiveLogin(AIProviderType::claudeCode), std::optional(loginAfter));
            QVERIFY(!f.home.logText().contains("Auto-created first account"));
            // Adding it on purpose stores it again, and it no longer counts as removed.
            f.run(state->addAccount());
            QCOMPARE(state->accounts().size(), 1);
            QCOMPARE(state->activeAccount()->email, loginAfter);
            QVERIFY(f.defaults->value(AccountStore::removedClaudeLoginsKey).isUndefined());
        } else {
            QCOMPARE(stored.size(), 1);
            QCOMPARE(stored.first().email, loginAfter);
            QCOMPARE(state->activeAccount()->email, loginAfter);
            QVERIFY(f.home.logText().contains("Auto-created first account"));
        }
        // Only the address is kept, never a token.
        QVERIFY(!QJsonDocument(f.defaults->value(AccountStore::removedClaudeLoginsKey).toArray())
                     .toJson()
                     .contains("tok-"));
    }

    // The hand-over waits for the flow that holds the switch flag, as those of the other tools do.
    void removingTheLiveClaudeAccountDuringAnotherSwitch()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com");
        f.seedAccounts({live, b});
        f.setLiveClaudeLogin(live.email, "tok-L");
        f.storeBackup(b, "tok-b");
        AppState& state = f.makeState();
        QVERIFY(f.startHeldDesktopOpening());
        state.removeAccount(live);
        QTRY_VERIFY(f.home.logText().contains("[removeAccount] Waiting for the running switch or sign-in"));
        QCOMPARE(state.activeAccount()->id, b.id);
        QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-L")); // not switched yet
        QVERIFY(f.endHeld());
        QVERIFY(!f.home.logText().contains("[switchTo] Skipped: another switch or a login is in progress"));
        QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-b"));
        QCOMPARE(state.activeAccount()->id, b.id);
    }

    void removingTheLiveCodexAccount_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::newRow("others remain") << 1;
        QTest::newRow("the last one") << 0;
    }

    void removingTheLiveCodexAccount()
    {
        QFETCH(int, remaining);
        AppStateFixture f;
        Account live = AppStateFixture::codexAccount("live@example.com", true);
        Account other = AppStateFixture::codexAccount("other@example.com");
        f.seedAccounts(remaining ? QList<Account>{live, other} : QList<Account>{live});
        AppState& state = f.makeState();
        state.removeAccount(live);
        QCOMPARE(state.activeCodexAccount(), std::nullopt);
        QCOMPARE(f.home.logText().contains(
                     "[removeAccount] Removed live Codex account, switching to next remaining"),
                 remaining > 0);
        QVERIFY(f.waitForFlows());
    }

    void removingTheLiveCodexAccountSwitchesInProfileOrder_data()
    {
        QTest::addColumn<bool>("profileActive");
        QTest::newRow("profile order") << true;
        QTest::newRow("stored order") << false;
    }

    void removingTheLiveCodexAccountSwitchesInProfileOrder()
    {
        QFETCH(bool, profileActive);
        AppStateFixture f;
        Account live = AppStateFixture::codexAccount("live@example.com", true);
        Account first = AppStateFixture::codexAccount("first@example.com");
        Account second = AppStateFixture::codexAccount("second@example.com");
        f.seedAccounts({live, first, second});
        if (profileActive) {
            Profile work{
                QUuid::createUuid(), "Work", "briefcase", std::nullopt, {second.id, live.id, first.id}, {}};
            f.seedProfiles({work}, work.id);
        }
        AppState& state = f.makeState();
        state.removeAccount(live);
        QVERIFY(f.waitForFlows());
        const Account expected = profileActive ? second : first;
        QVERIFY2(f.home.logText().contains("[switchCodex] ===== Switching Codex to " +
                                           json::uuidText(expected.id).toUtf8()),
                 f.home.logText().constData());
    }

    // The removal waits for the flow that holds the switch flag, then hands the tool to the
    // first remaining account, and only then deletes the removed copy: no switch is refused
    // over a login nobody stores.
    void liveAccountRemovedWhileAnotherFlowRuns_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<int>("beside");
        for (const AIProviderType provider : {AIProviderType::codex, AIProviderType::antigravity}) {
            const char* tool = provider == AIProviderType::codex ? "Codex" : "Antigravity";
            QTest::addRow("%s, its own sign-in", tool) << provider << int(besideItsSignIn);
            QTest::addRow("%s, desktop opening", tool) << provider << int(besideADesktopOpening);
            QTest::addRow("%s, Claude switch", tool) << provider << int(besideAClaudeSwitch);
        }
    }

    void liveAccountRemovedWhileAnotherFlowRuns()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(int, beside);
        AppStateFixture f;
        const ThreeOfATool t(provider);
        QVERIFY(t.seed(f));
        AppState& state = f.makeState();
        switch (beside) {
        case besideItsSignIn:
            QVERIFY(provider == AIProviderType::codex ? f.startHeldCodexSignIn()
                                                      : f.startHeldAntigravitySignIn());
            break;
        case besideADesktopOpening:
            QVERIFY(f.startHeldDesktopOpening());
            break;
        case besideAClaudeSwitch:
            QVERIFY(f.startHeldSwitch(t.claudeOther));
            break;
        }

        state.removeAccount(t.a);
        QCOMPARE(t.liveId(state), std::nullopt);
        QTRY_VERIFY(removalMetTheFlow(f));
        if (beside != besideAClaudeSwitch) // that switch holds every read of the store
            QVERIFY(t.isStored(f, t.a));   // kept while the flow runs
        QVERIFY(f.endHeld());

        QCOMPARE(t.liveId(state), std::optional(t.b.id));
        QVERIFY(t.holds(f, t.b));
        QVERIFY(!t.isStored(f, t.a));
        QCOMPARE(state.unstoredLiveLogin(provider), std::nullopt);
        f.run(state.switchAccount(t.c));
        QCOMPARE(t.liveId(state), std::optional(t.c.id));
        QVERIFY(t.holds(f, t.c));
        QVERIFY(!f.home.logText().contains("does not manage"));
        QVERIFY(!f.home.logText().contains("belongs to no stored account"));
    }

    // The tool's own switch away from the live account, held before it files the live login
    // (Codex: while the desktop app quits; Antigravity: as it reads the live login).
    void liveAccountRemovedDuringItsOwnSwitch_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::newRow("Codex, restarting") << AIProviderType::codex;
        QTest::newRow("Antigravity") << AIProviderType::antigravity;
    }

    void liveAccountRemovedDuringItsOwnSwitch()
    {
        QFETCH(AIProviderType, provider);
        AppStateFixture f;
        QuitHeldCodexDesktop desktop;
        desktop.apps = {CodexDesktopApp{endedProcessId(), "/opt/Codex/codex"}};
        CodexToolLocations tools;
        tools.loginShell = f.shell.path();
        f.codexService = std::make_unique<CodexService>(f.codexStore, f.endpoints, desktop, f.codexApps,
                                                        f.codex.path(), tools, &f.clock);
        const ThreeOfATool t(provider);
        QVERIFY(t.seed(f));
        AppState& state = f.makeState();

        const bool codex = provider == AIProviderType::codex;
        if (!codex)
            f.liveKeychain.holdReads();
        QCoro::Task<void> switching = state.switchAccount(t.c);
        if (codex)
            QTRY_VERIFY(desktop.quitting);
        else
            QTRY_VERIFY(f.liveKeychain.hasHeldRead());
        state.removeAccount(t.a);
        // Waiting, or (as it must not) the copy went before the switch filed the live login.
        QTRY_VERIFY(f.home.logText().contains("[removeAccount] Waiting for the running switch or sign-in") ||
                    !t.isStored(f, t.a));
        desktop.gate.release();
        f.liveKeychain.releaseReads();
        f.run(std::move(switching));
        QVERIFY(f.waitForFlows());

        QCOMPARE(state.errorMessage(), std::nullopt);
        QCOMPARE(t.liveId(state), std::optional(t.c.id)); // the switch's target, not the removal's
        QVERIFY(t.holds(f, t.c));
        QVERIFY(!t.isStored(f, t.a));
        QVERIFY(f.home.logText().contains("[removeAccount] Another account went live meanwhile"));
        f.run(state.switchAccount(t.b));
        QCOMPARE(t.liveId(state), std::optional(t.b.id));
        QVERIFY(t.holds(f, t.b));
    }

    // The hand-over cannot go through (the successor has no stored login): the tool still
    // holds the removed login, so its copy stays until another account's switch has filed it.
    void failedHandOverKeepsTheCopyUntilAnotherAccountIsLive_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::newRow("Codex") << AIProviderType::codex;
        QTest::newRow("Antigravity") << AIProviderType::antigravity;
    }

    void failedHandOverKeepsTheCopyUntilAnotherAccountIsLive()
    {
        QFETCH(AIProviderType, provider);
        AppStateFixture f;
        const ThreeOfATool t(provider);
        QVERIFY(t.seed(f));
        QVERIFY(t.forget(f, t.b));
        AppState& state = f.makeState();

        state.removeAccount(t.a);
        QVERIFY(f.waitForFlows());
        QCOMPARE(t.liveId(state), std::nullopt);
        QVERIFY(state.errorMessage()); // why the switch to b failed
        QVERIFY(t.holds(f, t.a));
        QVERIFY(t.isStored(f, t.a));

        f.run(state.switchAccount(t.c));
        QVERIFY(f.waitForFlows());
        QCOMPARE(t.liveId(state), std::optional(t.c.id));
        QVERIFY(t.holds(f, t.c));
        QVERIFY(!t.isStored(f, t.a));
    }

    // The hand-over failed, and the app starts again before any other account went live: the
    // copy the tool's login still needs is kept by that start, and the user's next switch
    // files the login there and goes through.
    void failedHandOverThenARestart_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<bool>("desktopStays"); // else: the successor holds no stored login
        // The copies are these settings' own, so the next start's settle meets them: the copy
        // owed a hand-over is held by that.
        QTest::addColumn<bool>("owned");
        QTest::newRow("Codex, successor without its login") << AIProviderType::codex << false << false;
        QTest::newRow("Antigravity, successor without its login")
            << AIProviderType::antigravity << false << false;
        QTest::newRow("Codex, a desktop app that does not quit") << AIProviderType::codex << true << false;
        QTest::newRow("Codex, own copies") << AIProviderType::codex << false << true;
        QTest::newRow("Antigravity, own copies") << AIProviderType::antigravity << false << true;
    }

    void failedHandOverThenARestart()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(bool, desktopStays);
        QFETCH(bool, owned);
        AppStateFixture f;
        if (owned)
            f.ownSettings();
        StubbornCodexDesktop desktop;
        if (desktopStays) {
            desktop.apps = {CodexDesktopApp{qint32(QCoreApplication::applicationPid()), "/opt/Codex/codex"}};
            CodexToolLocations tools;
            tools.loginShell = f.shell.path();
            f.codexService = std::make_unique<CodexService>(f.codexStore, f.endpoints, desktop, f.codexApps,
                                                            f.codex.path(), tools, &f.clock);
        }
        const ThreeOfATool t(provider);
        QVERIFY(t.seed(f));
        if (!desktopStays)
            QVERIFY(t.forget(f, t.b));
        AppState* state = &f.makeState();

        state->removeAccount(t.a);
        QVERIFY(f.waitForFlows());
        QVERIFY(state->errorMessage()); // why the hand-over failed
        QVERIFY(t.holds(f, t.a));
        QVERIFY(t.isStored(f, t.a));
        desktop.apps.clear(); // the user closes it

        state = &f.makeState();
        QVERIFY(f.run(state->refreshData()));
        QVERIFY(t.holds(f, t.a));
        QVERIFY(t.isStored(f, t.a));
        f.run(state->switchAccount(t.c));
        QVERIFY(f.waitForFlows());

        QCOMPARE(t.liveId(*state), std::optional(t.c.id));
        QVERIFY(t.holds(f, t.c));
        QVERIFY(!t.isStored(f, t.a));
        QVERIFY(nothingOwed(f));
        QVERIFY(!f.home.logText().contains("does not manage"));
    }

    // The app ends while the removal of the live account waits for a sign-in of its tool: by
    // a quit (its sign-ins end as the app's quit ends them) or a kill. The next start carries
    // the removal on: the tool goes to a remaining account and the removed login is neither
    // put back nor left without its copy.
    void appEndsWhileTheRemovalWaitsForASignIn_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("end");
        for (const AIProviderType provider : {AIProviderType::codex, AIProviderType::antigravity}) {
            const char* tool = provider == AIProviderType::codex ? "Codex" : "Antigravity";
            QTest::addRow("%s, sign-in ended", tool) << provider << QStringLiteral("sign-in ended");
            // As the app's quit does it: no new work once asked, then the sign-ins end; the
            // hand-over that then wakes is left for the next start.
            QTest::addRow("%s, quit", tool) << provider << QStringLiteral("quit");
            QTest::addRow("%s, kill", tool) << provider << QStringLiteral("kill");
        }
    }

    void appEndsWhileTheRemovalWaitsForASignIn()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, end);
        AppStateFixture f;
        DiskAtAnEnd disk(f);
        const ThreeOfATool t(provider);
        QVERIFY(t.seed(f));
        AppState* state = &f.makeState();
        QVERIFY(provider == AIProviderType::codex ? f.startHeldCodexSignIn()
                                                  : f.startHeldAntigravitySignIn());
        state->removeAccount(t.a);
        QTRY_VERIFY(f.home.logText().contains("[removeAccount] Waiting for the running switch or sign-in"));

        if (end == "quit")
            state->beginQuit();
        if (end != "kill") {
            state->endSignIns();
            QVERIFY(f.waitForFlows());
        }
        disk.take();
        QVERIFY(f.endHeld()); // what the ended process would have done next is laid over below
        state = &disk.restart();
        QVERIFY(f.waitForFlows());

        QVERIFY(!t.holds(f, t.a));
        QVERIFY(f.run(state->refreshData()));
        f.run(state->switchAccount(t.c));
        QVERIFY(f.waitForFlows());
        QCOMPARE(t.liveId(*state), std::optional(t.c.id));
        QVERIFY(t.holds(f, t.c));
        QVERIFY(!t.isStored(f, t.a));
        QVERIFY(nothingOwed(f));
        QVERIFY(!f.home.logText().contains("does not manage"));
    }

    // Two removals in a row: the live account, and then the one its hand-over is making live
    // while that runs. The second waits as a removal of the live account does, and hands the
    // tool to the account left; a switch to the last one then goes through.
    void handOverTargetRemovedDuringTheHandOver_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::newRow("Antigravity") << AIProviderType::antigravity;
        QTest::newRow("Claude") << AIProviderType::claudeCode;
    }

    void handOverTargetRemovedDuringTheHandOver()
    {
        QFETCH(AIProviderType, provider);
        AppStateFixture f;
        const bool claude = provider == AIProviderType::claudeCode;
        const ThreeOfATool t(AIProviderType::antigravity);
        const Account d = t.make("d@example.com");
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com");
        Account c = AppStateFixture::claudeAccount("c@example.com");
        Account last = AppStateFixture::claudeAccount("d@example.com");
        if (claude) {
            f.seedAccounts({a, b, c, last});
            f.setLiveClaudeLogin(a.email, "tok-a");
            for (const Account& account : {a, b, c, last})
                QVERIFY(f.storeBackup(account, "tok-" + account.email.left(1)));
        } else {
            QVERIFY(t.seed(f, {t.a, t.b, t.c, d}));
            a = t.a;
            b = t.b;
            c = t.c;
            last = d;
        }
        AppState& state = f.makeState();
        const auto holds = [&](const Account& account) {
            return claude ? f.home.readFile(".claude/.credentials.json")
                                .contains("tok-" + account.email.left(1).toUtf8())
                          : t.holds(f, account);
        };
        const auto stored = [&](const Account& account) {
            return claude ? hasBackup(f, account) : t.isStored(f, account);
        };
        const auto liveId = [&]() -> std::optional<QUuid> {
            if (claude)
                return state.activeAccount() ? std::optional(state.activeAccount()->id) : std::nullopt;
            return t.liveId(state);
        };

        // The hand-over to b waits where it writes b's login into the tool.
        if (claude)
            f.claudeCredential.holdNextWrite();
        else
            f.liveKeychain.holdWrites();
        state.removeAccount(a);
        if (claude)
            QTRY_VERIFY(f.claudeCredential.writeHeld());
        else
            QTRY_VERIFY(f.liveKeychain.hasHeldWrite());
        state.removeAccount(b);
        if (claude)
            f.claudeCredential.releaseWrite();
        else
            f.liveKeychain.releaseWrites();
        QVERIFY(f.waitForFlows());

        QCOMPARE(liveId(), std::optional(c.id));
        QVERIFY(holds(c));
        QVERIFY(!stored(a));
        QVERIFY(!stored(b));
        f.run(state.switchAccount(last));
        QVERIFY(f.waitForFlows());
        QCOMPARE(liveId(), std::optional(last.id));
        QVERIFY(holds(last));
        QVERIFY(nothingOwed(f));
        QVERIFY(!f.home.logText().contains("does not manage"));
        QVERIFY(!f.home.logText().contains("which is not stored"));
    }

    // A live Claude removal whose hand-over fails (the successor holds no stored login) or
    // meets another flow: the copy stays while the tool may hold the removed login, and the
    // next switch files it there and goes through.
    void liveClaudeRemovalNeverLeavesAnUnstoredLogin_data()
    {
        QTest::addColumn<bool>("besideAFlow"); // else: the successor holds no stored login
        QTest::newRow("the successor holds no stored login") << false;
        QTest::newRow("another flow holds the switch flag") << true;
    }

    void liveClaudeRemovalNeverLeavesAnUnstoredLogin()
    {
        QFETCH(bool, besideAFlow);
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com");
        Account c = AppStateFixture::claudeAccount("c@example.com");
        f.seedAccounts({live, b, c});
        f.setLiveClaudeLogin(live.email, "tok-L");
        QVERIFY(f.storeBackup(live, "tok-L"));
        if (besideAFlow)
            QVERIFY(f.storeBackup(b, "tok-b"));
        QVERIFY(f.storeBackup(c, "tok-c"));
        AppState& state = f.makeState();
        if (besideAFlow)
            QVERIFY(f.startHeldDesktopOpening());

        state.removeAccount(live);
        if (besideAFlow) {
            QTRY_VERIFY(removalMetTheFlow(f));
            QVERIFY(f.endHeld());
        }
        QVERIFY(f.waitForFlows());
        if (!besideAFlow) {
            QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-L"));
            QVERIFY(hasBackup(f, live));
        }

        f.run(state.switchAccount(c));
        QVERIFY(f.waitForFlows());
        QCOMPARE(state.activeAccount()->id, c.id);
        QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-c"));
        QVERIFY(!hasBackup(f, live));
        QVERIFY(nothingOwed(f));
        QVERIFY(!f.home.logText().contains("which is not stored"));
    }

    // While the tool still holds a removed Claude login, the user adds it back: the copy kept
    // for the hand-over gives way, and the login is stored for the new account.
    void removedClaudeLoginAddedBackWhileItsCopyIsKept()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com"); // holds no stored login
        f.seedAccounts({live, b});
        f.setLiveClaudeLogin(live.email, "tok-L");
        QVERIFY(f.storeBackup(live, "tok-L"));
        AppState& state = f.makeState();
        QVERIFY(f.run(state.refreshData())); // finds the tool
        state.removeAccount(live);
        QVERIFY(f.waitForFlows());
        QVERIFY(hasBackup(f, live));

        f.run(state.addAccount());
        QVERIFY(f.waitForFlows());
        const QList<Account> added = state.accounts(AIProviderType::claudeCode);
        QCOMPARE(added.size(), 2);
        const Account again = added.last();
        QCOMPARE(again.email, live.email);
        QVERIFY(again.id != live.id);
        QVERIFY(hasBackup(f, again));
        QVERIFY(!hasBackup(f, live));
        QCOMPARE(state.activeAccount()->id, again.id);
        QVERIFY(nothingOwed(f));
    }

    // The login a sign-in took out of the tool belongs to an account removed meanwhile: the
    // cancel leaves the tool empty, and so does the next start.
    void cancelledSignInDoesNotPutBackARemovedLogin()
    {
        AppStateFixture f;
        const ThreeOfATool t(AIProviderType::antigravity);
        QVERIFY(t.seed(f, {t.a}));
        AppState& state = f.makeState();
        QVERIFY(f.startHeldAntigravitySignIn());
        QCOMPARE(agyLive(f), QString()); // taken out for the new sign-in

        state.removeAccount(t.a);
        QVERIFY(f.endHeld());

        QCOMPARE(agyLive(f), QString());
        QVERIFY(!t.isStored(f, t.a));
        QVERIFY(f.home.logText().contains("[login] the login taken out belongs to a removed account"));
        QVERIFY(!f.home.logText().contains("[login] previous login restored"));
        f.makeState();
        QCOMPARE(agyLive(f), QString());
    }

    void labels_data()
    {
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << std::optional<QString>("Work") << std::optional<QString>("Work") << "Work";
        QTest::newRow("spaces only") << std::optional<QString>("   ") << std::optional<QString>() << "";
        QTest::newRow("inner spaces kept") << std::optional<QString>("  Home  Office\t")
                                           << std::optional<QString>("Home  Office") << "Home  Office";
        QTest::newRow("no-break space trimmed, line break kept")
            << std::optional<QString>(QString::fromUtf8("\xc2\xa0Work\n")) << std::optional<QString>("Work\n")
            << "Work\n";
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>() << "nil";
    }

    void labels()
    {
        QFETCH(std::optional<QString>, label);
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, logged);
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        live.customLabel = "Old";
        f.seedAccounts({live});
        AppState& state = f.makeState();
        QVERIFY(!QFile::exists(f.widgetChannel.filePath()));

        state.updateAccountLabel(live, label);
        QCOMPARE(state.accounts().first().customLabel, stored);
        QCOMPARE(state.activeAccount()->customLabel, stored);
        QCOMPARE(decodeAccounts(f.defaults->value(AppState::accountsKey))->first().customLabel, stored);
        QVERIFY(QFile::exists(f.widgetChannel.filePath()));
        QVERIFY(f.home.logText().contains("[updateAccountLabel] Set label for live@example.com: " +
                                          logged.toUtf8()));
    }

    void exclusion()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        f.seedAccounts({live});
        AppState& state = f.makeState();
        state.setExcludedFromAutoSwitch(live, true);
        QCOMPARE(state.activeAccount()->excludedFromAutoSwitch, std::optional(true));
        QVERIFY(!QFile::exists(f.widgetChannel.filePath()));
        state.setExcludedFromAutoSwitch(live, false);
        QCOMPARE(state.activeAccount()->excludedFromAutoSwitch, std::nullopt);
        const QJsonObject saved = f.defaults->value(AppState::accountsKey).toArray().first().toObject();
        QVERIFY(!saved.contains("excludedFromAutoSwitch"));
        QVERIFY(f.home.logText().contains("[setExcludedFromAutoSwitch] " + json::uuidText(live.id).toUtf8() +
                                          " excluded=false"));
    }

    void editsOfUnknownAccountsDoNothing()
    {
        AppStateFixture f;
        Account live = AppStateFixture::claudeAccount("live@example.com", true);
        f.seedAccounts({live});
        AppState& state = f.makeState();
        const Account stranger = AppStateFixture::claudeAccount("x@example.com");
        state.updateAccountLabel(stranger, QString("X"));
        state.setExcludedFromAutoSwitch(stranger, true);
        QCOMPARE(state.accounts(), QList<Account>{live});
        QVERIFY(!f.home.logText().contains("[updateAccountLabel]"));
    }

    void refusedStoreRemoval_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::newRow("Claude") << AIProviderType::claudeCode;
        QTest::newRow("Codex") << AIProviderType::codex;
        QTest::newRow("Antigravity") << AIProviderType::antigravity;
    }

    // The account goes at once; its stored login is retried by each cycle until gone, also
    // after a restart.
    void refusedStoreRemoval()
    {
        QFETCH(AIProviderType, provider);
        AppStateFixture f;
        Account account =
            provider == AIProviderType::claudeCode ? AppStateFixture::claudeAccount("bob@example.com")
            : provider == AIProviderType::codex    ? AppStateFixture::codexAccount("bob@example.com")
                                                   : AppStateFixture::antigravityAccount("bob@example.com");
        f.seedAccounts({account});
        CodexCredentialStore agyStore(f.keychain, CodexCredentialStore::AntigravityService);
        const QString key = json::uuidText(account.id);
        const auto stored = [&] {
            switch (provider) {
            case AIProviderType::claudeCode:
                return hasBackup(f, account);
            case AIProviderType::codex:
                return f.codexStore.lookup(key).found();
            case AIProviderType::antigravity:
                return agyStore.lookup(key).found();
            }
            return false;
        };
        if (provider == AIProviderType::claudeCode)
            f.storeBackup(account, "tok-b");
        else if (provider == AIProviderType::codex)
            QVERIFY(f.codexStore.save("{}", key));
        else
            QVERIFY(agyStore.save("{}", key));
        QVERIFY(stored());
        AppState& state = f.makeState();

        f.keychain.setWritesFail(true);
        state.removeAccount(account);
        QVERIFY(state.accounts().isEmpty());
        QVERIFY(f.waitForFlows());
        QVERIFY(stored());
        QCOMPARE(state.errorMessage(),
                 std::optional<QString>(
                     "The stored login of bob*@*.com could not be deleted yet; Vondrel will try "
                     "again."));
        QVERIFY(f.home.logText().contains("[WARN] [AppState] [removeAccount] Stored login of " +
                                          key.toUtf8() + " not deleted; will retry"));
        const QJsonArray pending = f.defaults->value(AppState::pendingCredentialRemovalsKey).toArray();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().toObject().value("provider").toString(), rawValue(provider));
        QCOMPARE(pending.first().toObject().value("id").toString(), key);

        // Still refused: the next cycle warns, no new banner, still pending.
        state.dismissError();
        QVERIFY(f.run(state.refreshData()));
        QCOMPARE(state.errorMessage(), std::nullopt);
        QVERIFY(
            f.home.logText().contains("Stored login of " + key.toUtf8() + " still not deleted; will retry"));
        QVERIFY(stored());

        // After a restart the next cycle deletes it.
        f.destroyState();
        f.keychain.setWritesFail(false);
        AppState& restarted = f.makeState();
        QVERIFY(f.run(restarted.refreshData()));
        QVERIFY(!stored());
        QVERIFY(!f.defaults->contains(AppState::pendingCredentialRemovalsKey));
    }

    // The user's removal deletes the stored login these settings stored: in their only folder,
    // in one moved elsewhere (its old place gone, or a link left there into a synced folder),
    // and in one moved with care (copied, started there while the first was still there, then
    // the first deleted). A login another folder's settings stored too goes once that folder
    // is gone, or once they removed the account as well. In a copy of the folder (the first
    // still there and listing the account) the removal leaves the login to the first and says
    // so, live or not: the first then switches to it.
    void aRemovalTakesOnlyItsOwnSettingsLogin_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("folder");
        for (const AIProviderType provider :
             {AIProviderType::claudeCode, AIProviderType::codex, AIProviderType::antigravity}) {
            for (const bool live : {true, false}) {
                for (const char* folder : {"only", "moved", "moved behind a link", "moved with care", "copied",
                                           "copied, the copy stored it and was deleted",
                                           "copied, both removed it"})
                    QTest::addRow("%s, %s, %s", removalToolName(provider), live ? "live" : "not live", folder)
                        << provider << live << QString(folder);
            }
        }
    }
    void aRemovalTakesOnlyItsOwnSettingsLogin()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(bool, live);
        QFETCH(QString, folder);
        AppStateFixture f;
        const OwnedThree t(provider);
        QVERIFY(t.seed(f));
        f.makeState();
        QVERIFY(f.waitForFlows());
        f.destroyState();
        const QString path = f.defaults->path();
        const QString first = QFileInfo(path).absolutePath();
        const QString firstCanonical = QFileInfo(first).canonicalFilePath();
        const Account removed = live ? t.a : t.b;
        QString removalPath = path;
        const QString other = f.home.filePath(".config-other/Kestrovane");
        const QString otherPath = other + "/defaults.json";
        if (folder != "only" && folder != "moved behind a link") {
            QVERIFY(QDir().mkpath(other));
            for (const QString& name : QDir(first).entryList(QDir::Files | QDir::Hidden))
                QVERIFY(QFile::copy(first + "/" + name, other + "/" + name));
        }
        if (folder == "moved") {
            QVERIFY(QDir(first).removeRecursively());
            removalPath = otherPath;
        } else if (folder == "moved behind a link") {
            const QString synced = f.home.filePath("Sync/Kestrovane");
            QVERIFY(QDir().mkpath(f.home.filePath("Sync")));
            QVERIFY(QDir().rename(first, synced));
            QVERIFY(QFile::link(synced, first));
        } else if (folder == "moved with care") {
            f.makeStateOver(otherPath);
            QVERIFY(f.waitForFlows());
            f.destroyState();
            QVERIFY(QDir(first).removeRecursively());
            removalPath = otherPath;
        } else if (folder == "copied") {
            removalPath = otherPath;
        } else if (folder.startsWith("copied, ")) {
            // The copy stores the login as well, as its refresh or switch does.
            AppState& copy = f.makeStateOver(otherPath);
            QVERIFY(f.waitForFlows());
            QVERIFY(storeFor(f, removed, state::SettingsIdentity::owner(f.stateDefaults())));
            if (folder == "copied, both removed it") {
                // Said, never "deleted": the first folder still holds it.
                const QString said = removalSays(f, copy, removed);
                QVERIFY(t.isStored(f, removed));
                QVERIFY2(said.contains("stays") && said.contains(firstCanonical) && !said.contains("deleted from"),
                         qPrintable(said));
            }
            f.destroyState();
            if (folder == "copied, the copy stored it and was deleted")
                QVERIFY(QDir(other).removeRecursively());
        }

        AppState& state = f.makeStateOver(removalPath);
        QVERIFY(f.waitForFlows());
        const QString said = removalSays(f, state, removed);
        QCOMPARE(state.accounts().size(), provider == AIProviderType::claudeCode ? 2 : 4);
        const bool kept = folder == "copied";
        QCOMPARE(t.isStored(f, removed), kept);
        QVERIFY2(said.contains("stays") == kept, qPrintable(said));
        if (kept) {
            QVERIFY(f.home.logText().contains("[removeAccount] Kept the stored login of " +
                                              json::uuidText(removed.id).toUtf8() + ": the settings in " +
                                              firstCanonical.toUtf8() + " hold it too"));
            QVERIFY2(said.contains(firstCanonical), qPrintable(said));
        }
        f.destroyState();
        if (!kept)
            return;

        AppState& original = f.makeStateOver(path);
        QVERIFY(f.waitForFlows());
        QVERIFY(f.run(original.refreshData()));
        QVERIFY(f.waitForFlows());
        const QList<Account> accounts = original.accounts();
        const auto listed = std::find_if(accounts.cbegin(), accounts.cend(),
                                         [&](const Account& account) { return account.id == removed.id; });
        QVERIFY(listed != accounts.cend());
        if (live)
            f.run(original.switchAccount(t.c)); // the copy's hand-over may have left it live already
        f.run(original.switchAccount(*listed));
        QVERIFY(f.waitForFlows());
        QVERIFY2(t.holds(f, removed), qPrintable(original.errorMessage().value_or(QString())));
        QVERIFY(t.isStored(f, removed));
    }

    // A kill right before the stored login of a removed account is deleted: after the
    // removal's save, or for the live account after the save that ends its hand-over. The next
    // start deletes it.
    void aKillBeforeTheDeletionLeavesItToTheNextStart_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<bool>("live");
        for (const AIProviderType provider :
             {AIProviderType::claudeCode, AIProviderType::codex, AIProviderType::antigravity}) {
            for (const bool live : {true, false})
                QTest::addRow("%s, %s", removalToolName(provider), live ? "live" : "not live") << provider << live;
        }
    }
    void aKillBeforeTheDeletionLeavesItToTheNextStart()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(bool, live);
        AppStateFixture f;
        DiskAtAnEnd disk(f);
        const OwnedThree t(provider);
        QVERIFY(t.seed(f));
        AppState& state = f.makeState();
        QVERIFY(f.waitForFlows());
        const Account removed = live ? t.a : t.b;
        const QString removedId = json::uuidText(removed.id);
        bool taken = false;
        // Taken at the save whose list lacks the account: the removal's own.
        // Still listed on disk, or for the live account still owed its hand-over.
        const auto before = [&] {
            QFile file(f.defaults->path());
            if (!file.open(QIODevice::ReadOnly))
                return true;
            const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
            const QJsonArray list = saved.value(AppState::accountsKey).toArray();
            return saved.contains(AccountStore::handOversOwedKey) ||
                   std::any_of(list.begin(), list.end(), [&](const QJsonValue& entry) {
                       return entry.toObject().value("id").toString() == removedId;
                   });
        };
        const QMetaObject::Connection watch =
            QObject::connect(f.defaults, &UserDefaults::changed, f.defaults, [&] {
                if (taken || before())
                    return;
                taken = true;
                disk.take();
            });
        state.removeAccount(removed);
        QVERIFY(f.waitForFlows());
        QObject::disconnect(watch);
        QVERIFY(taken);
        QVERIFY(!t.isStored(f, removed)); // this run deleted it

        AppState& next = disk.restart();
        QVERIFY(f.waitForFlows());
        QVERIFY(std::none_of(next.accounts().cbegin(), next.accounts().cend(),
                             [&](const Account& account) { return account.id == removed.id; }));
        QVERIFY2(!t.isStored(f, removed), f.home.logText().constData());
        for (const Account& stays : {t.b, t.c}) {
            if (stays.id != removed.id)
                QVERIFY(t.isStored(f, stays));
        }
        QVERIFY(!f.stateDefaults().contains(AppState::pendingCredentialRemovalsKey));
    }

    // The removal of the live account cut short at each of its saves, by a kill (the files as
    // that save left them) or a full disk (every save after it fails, the file keeps what it
    // held). The next start and a switch find every account still listed with its login: the
    // one removed too, while the file still lists it, and in its profile.
    void cutAtEachSaveOfTheRemoval_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<bool>("kill");
        for (const AIProviderType provider :
             {AIProviderType::claudeCode, AIProviderType::codex, AIProviderType::antigravity}) {
            QTest::addRow("%s killed", removalToolName(provider)) << provider << true;
            QTest::addRow("%s disk full", removalToolName(provider)) << provider << false;
        }
    }

    void cutAtEachSaveOfTheRemoval()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(bool, kill);
        int cut = 1;
        for (;; ++cut) {
            AppStateFixture f;
            DiskAtAnEnd disk(f);
            const OwnedThree t(provider);
            QVERIFY(t.seed(f));
            const Profile work{QUuid::createUuid(),      "Work", "briefcase", std::nullopt,
                               {t.a.id, t.b.id, t.c.id}, {}};
            f.seedProfiles({work}, work.id);
            AppState* state = &f.makeState();
            QVERIFY(f.waitForFlows());
            int saves = 0;
            std::optional<FailingSaves> full;
            const QMetaObject::Connection watch =
                QObject::connect(f.defaults, &UserDefaults::changed, f.defaults, [&] {
                    if (++saves != cut)
                        return;
                    if (kill)
                        disk.take();
                    else
                        full.emplace(f.defaults->path());
                });
            state->removeAccount(t.a);
            QVERIFY(f.waitForFlows());
            QObject::disconnect(watch);
            if (saves < cut)
                break;
            const QString where = QStringLiteral("cut after save %1 of %2").arg(cut).arg(saves);
            if (kill) {
                state = &disk.restart();
            } else {
                QVERIFY2(full->ok() && full->restore(), qPrintable(where));
                f.destroyState();
                f.rebuildCodex();
                f.rebuildAntigravity();
                state = &f.makeStateOver(f.defaults->path());
            }
            QVERIFY2(f.waitForFlows(), qPrintable(where));
            QVERIFY2(f.run(state->refreshData()), qPrintable(where));
            bool aListed = false;
            for (const Account& listed : state->accounts()) {
                if (listed.provider != provider)
                    continue;
                aListed = aListed || listed.id == t.a.id;
                QVERIFY2(t.isStored(f, listed),
                         qPrintable(where + ": " + listed.email + " has no stored login"));
            }
            QCOMPARE(state->profiles().size(), 1);
            QVERIFY2(
                state->profiles().first().accountIds.contains(t.a.id) == aListed,
                qPrintable(where + (aListed ? ": listed but out of its profile" : ": still in its profile")));
            const Account target = aListed ? t.a : t.c;
            f.run(state->switchAccount(target));
            QVERIFY2(f.waitForFlows(), qPrintable(where));
            QVERIFY2(t.holds(f, target), qPrintable(where + ": the tool does not hold " + target.email));
            QVERIFY2(!f.home.logText().contains("does not manage"), qPrintable(where));
        }
        QVERIFY(cut > 2);
    }

    // A start after the removal of the live Claude account was cut short: the file marks the
    // successor live while the tool still holds the removed account's login (its copy kept for
    // a hand-over that was tried, or nothing owed at all). A switch to the successor asked
    // before the first cycle says done only once the tool holds its login, and tells the user
    // when it does not.
    void switchToTheMarkedSuccessorBeforeTheFirstCycle_data()
    {
        QTest::addColumn<bool>("owed");
        QTest::newRow("its hand-over owed") << true;
        QTest::newRow("nothing owed") << false;
    }
    void switchToTheMarkedSuccessorBeforeTheFirstCycle()
    {
        QFETCH(bool, owed);
        AppStateFixture f;
        const Account a = AppStateFixture::claudeAccount("a@example.com");
        const Account b = AppStateFixture::claudeAccount("b@example.com", true);
        const Account c = AppStateFixture::claudeAccount("c@example.com");
        f.seedAccounts({b, c});
        f.setLiveClaudeLogin(a.email, "tok-a");
        QVERIFY(f.storeBackup(b, "tok-b") && f.storeBackup(c, "tok-c"));
        if (owed) {
            QVERIFY(f.storeBackup(a, "tok-a"));
            f.defaults->setValue(AccountStore::handOversOwedKey,
                                 QJsonArray{QJsonObject{{"provider", rawValue(AIProviderType::claudeCode)},
                                                        {"id", json::uuidText(a.id)},
                                                        {"email", a.email},
                                                        {"tried", true}}});
        }
        AppState& state = f.makeState();
        QCOMPARE(state.activeAccount()->id, b.id);

        const bool done = f.run(state.switchClaude(b, false));
        QVERIFY(f.waitForFlows());
        const QByteArray live = f.home.readFile(".claude/.credentials.json");
        QVERIFY(!f.home.logText().contains("[switchTo] No switch needed"));
        if (owed) {
            QVERIFY(done);
            QVERIFY2(live.contains("tok-b"), live.constData());
            QVERIFY2(!state.errorMessage(), qPrintable(state.errorMessage().value_or("")));
        } else {
            QVERIFY(!done);
            QVERIFY2(live.contains("tok-a"), live.constData()); // an unstored login is not written over
            QVERIFY2(state.errorMessage() && state.errorMessage()->contains("a*@*"),
                     qPrintable(state.errorMessage().value_or("")));
        }
    }

    // A full disk from the removal of the live account on, and its hand-over fails (the
    // successor has no stored login): the removal never reached the file. Another account
    // going live then settles what the removal owed, asking the rule, which keeps the copy of
    // an account the file may still list; the next start finds that account with its login.
    void fullDiskThenAnotherAccountLive_data()
    {
        QTest::addColumn<AIProviderType>("provider");
        for (const AIProviderType provider :
             {AIProviderType::claudeCode, AIProviderType::codex, AIProviderType::antigravity})
            QTest::addRow("%s", removalToolName(provider)) << provider;
    }

    void fullDiskThenAnotherAccountLive()
    {
        QFETCH(AIProviderType, provider);
        AppStateFixture f;
        const OwnedThree t(provider);
        QVERIFY(t.seed(f));
        QVERIFY(t.forget(f, t.b));
        AppState* state = &f.makeState();
        QVERIFY(f.waitForFlows());
        FailingSaves full(f.defaults->path());
        QVERIFY(full.ok());

        state->removeAccount(t.a);
        QVERIFY(f.waitForFlows());
        QVERIFY(t.holds(f, t.a));
        f.run(state->switchAccount(t.c));
        QVERIFY(f.waitForFlows());
        QVERIFY(t.holds(f, t.c));
        QVERIFY(t.isStored(f, t.a));
        QVERIFY(f.home.logText().contains("[removeAccount] Kept the stored login of " +
                                          json::uuidText(t.a.id).toUtf8()));

        QVERIFY(full.restore());
        f.destroyState();
        f.rebuildCodex();
        f.rebuildAntigravity();
        state = &f.makeStateOver(f.defaults->path());
        QVERIFY(f.waitForFlows());
        QVERIFY(f.run(state->refreshData()));
        QVERIFY(ids(state->accounts(provider)).contains(t.a.id));
        f.run(state->switchAccount(t.a));
        QVERIFY(f.waitForFlows());
        QVERIFY(t.holds(f, t.a));
    }

    // The Claude hand-over fails (the successor has no stored login): the state does not call
    // the successor live while the tool holds the removed login, and a switch to it then writes
    // its login, or says it failed.
    void failedClaudeHandOverLeavesTheSuccessorNotLive_data()
    {
        QTest::addColumn<bool>("storedLater"); // the successor's login is stored before the switch
        QTest::newRow("successor stored later") << true;
        QTest::newRow("successor still without a login") << false;
    }

    void failedClaudeHandOverLeavesTheSuccessorNotLive()
    {
        QFETCH(bool, storedLater);
        AppStateFixture f;
        Account a = AppStateFixture::claudeAccount("a@example.com", true);
        Account b = AppStateFixture::claudeAccount("b@example.com");
        Account c = AppStateFixture::claudeAccount("c@example.com");
        f.seedAccounts({a, b, c});
        f.setLiveClaudeLogin(a.email, "tok-a");
        QVERIFY(f.storeBackup(a, "tok-a"));
        QVERIFY(f.storeBackup(c, "tok-c"));
        AppState& state = f.makeState();

        state.removeAccount(a);
        QVERIFY(f.waitForFlows());
        QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-a"));
        QVERIFY(!state.activeAccount() || state.activeAccount()->id != b.id);
        QVERIFY(std::none_of(state.accounts().cbegin(), state.accounts().cend(),
                             [](const Account& listed) { return listed.isActive; }));
        QVERIFY(hasBackup(f, a));

        if (storedLater)
            QVERIFY(f.storeBackup(b, "tok-b"));
        state.dismissError();
        f.run(state.switchAccount(b));
        QVERIFY(f.waitForFlows());
        if (storedLater) {
            QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-b"));
            QCOMPARE(state.activeAccount()->id, b.id);
            QVERIFY(!hasBackup(f, a)); // no removed login is left in the tool
        } else {
            QVERIFY(f.home.readFile(".claude/.credentials.json").contains("tok-a"));
            QVERIFY(state.errorMessage());
            QVERIFY(!state.activeAccount() || state.activeAccount()->id != b.id);
        }
    }

    // A kill while the removal of the only Antigravity account waits for a sign-in that took
    // its login out of the tool: the next start settles that sign-in without putting the
    // removed login back.
    void killedWhileTheRemovalWaitsLeavesTheRemovedLoginOut()
    {
        AppStateFixture f;
        DiskAtAnEnd disk(f);
        const OwnedThree t(AIProviderType::antigravity);
        QVERIFY(t.seed(f));
        AppState* state = &f.makeState();
        for (const Account& other : {t.b, t.c})
            state->removeAccount(other);
        QVERIFY(f.waitForFlows());
        QVERIFY(f.startHeldAntigravitySignIn());
        QVERIFY(!t.holds(f, t.a)); // taken out for the sign-in
        state->removeAccount(t.a);
        QTRY_VERIFY(f.home.logText().contains("[removeAccount] Waiting for the running switch or sign-in"));

        disk.take();
        QVERIFY(f.endHeld());
        state = &disk.restart();
        QVERIFY(f.waitForFlows());
        QVERIFY(!t.holds(f, t.a));
        QVERIFY(state->accounts(AIProviderType::antigravity).isEmpty());
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestAccountRemoval)
#include "TestAccountRemoval.moc"
