#pragma once

#include "LanguageScope.h"
#include "ServiceFixture.h"

#include "claude/ClaudeDesktopControlling.h"
#include "state/AppState.h"

#include <QHash>
#include <QPromise>
#include <QSet>
#include <memory>
#include <vector>

namespace vondrel::test {

// A Claude desktop app that is not installed and never runs, unless a test says otherwise.
class FakeClaudeDesktop : public ClaudeDesktopControlling {
public:
    std::optional<QString> installed;
    QList<ClaudeDesktopInstance> running;
    QList<QStringList> launches;

    // Why nothing counts as installed, when not installed; empty: no reason known.
    QString notInstalledWhy;
    // Why a start of the installed app may run unseen; none: every start is seen.
    std::optional<DesktopApps::UnseenStart> unseen;

    QCoro::Task<std::optional<QString>> installedAppURL() override;
    QCoro::Task<QString> notInstalledReason() override;
    QCoro::Task<std::optional<DesktopApps::UnseenStart>> unseenStart() override { co_return unseen; }
    QCoro::Task<QList<ClaudeDesktopInstance>> runningInstances() override;
    QCoro::Task<bool> quit(ClaudeDesktopInstance instance, std::chrono::milliseconds timeout) override;
    QCoro::Task<void> launch(QString appURL, QStringList arguments) override;

    // Holding an opening of the app (AppStateFixture::startHeldDesktopOpening): while set,
    // launch() waits until this file exists; launchHeld is true while it waits.
    QString holdLaunchUntil;
    bool launchHeld = false;

    // An app that takes its time to close: from holdQuits() on, each quit() waits until
    // releaseQuits(), with quitHeld true meanwhile, and then closes the instance; quits asked
    // after releaseQuits() close at once. closeAskedQuits() closes the instances asked so far
    // and goes on holding those asked later (instances that each take as long to close).
    void holdQuits();
    void releaseQuits();
    void closeAskedQuits();
    bool quitHeld = false;
    // Instances asked to quit, in order.
    QList<ClaudeDesktopInstance> quitsAsked;

private:
    bool m_holdingQuits = false;
    QList<std::shared_ptr<QPromise<void>>> m_quitGates; // one per quit waiting
};

// A Codex desktop app seen through the seam: `running` is known for sure, `lookalikes` only
// looks like the app. Quits and reopens are noted, never done.
class FakeCodexDesktop : public CodexDesktopControlling {
public:
    QList<CodexDesktopApp> running;
    QList<CodexDesktopApp> lookalikeApps;
    QList<CodexDesktopApp> quitsAsked;
    QList<CodexDesktopApp> reopened;
    std::optional<DesktopApps::UnseenStart> unseen;

    QCoro::Task<QList<CodexDesktopApp>> runningApps() override { co_return running; }
    QCoro::Task<std::optional<DesktopApps::UnseenStart>> unseenStart() override { co_return unseen; }
    QCoro::Task<QList<CodexDesktopApp>> lookalikes() override { co_return lookalikeApps; }
    QCoro::Task<void> quit(QList<CodexDesktopApp> apps) override
    {
        quitsAsked += apps;
        co_return;
    }
    QCoro::Task<bool> embeddedServerRunning() override { co_return false; }
    QCoro::Task<std::optional<QString>> reopen(CodexDesktopApp app) override
    {
        reopened.append(app);
        co_return std::nullopt;
    }
};

// Link vondrel_appstate_fixture (the state, app, popover and settings test folders do).
//
// The state object over every service built on fakes (ServiceFixture: temporary HOME, fake
// tools, memory keychains, loopback vendor server, virtual clock), a Claude desktop app that
// is not installed and the widget snapshot in the temporary HOME. Seed accounts, logins and
// usage answers first, then call makeState().
//
// Holding a flow: holdTool(claude, "auth status") makes every later run of that command wait
// until release() is called, so a test can look at the state object while the flow is
// suspended on the tool. With `firstRunOnly` only the next run waits, and the runs of other
// flows meanwhile (a switch's own `auth status`) go on.
class AppStateFixture : public ServiceFixture {
public:
    AppStateFixture();
    ~AppStateFixture();
    AppStateFixture(const AppStateFixture&) = delete;
    AppStateFixture& operator=(const AppStateFixture&) = delete;

    // The defaults document as a pointer, the form the view tests use (ServiceFixture::defaults
    // is the same object).
    UserDefaults* const defaults = &this->ServiceFixture::defaults;
    LanguageScope language{ServiceFixture::defaults};
    std::shared_ptr<FakeClaudeDesktop> claudeDesktop;
    WidgetChannel widgetChannel;
    std::unique_ptr<AppState> state;

    // ---- Seeding (before makeState) ----
    static Account claudeAccount(const QString& email, bool isActive = false);
    static Account codexAccount(const QString& email, bool isActive = false);
    static Account antigravityAccount(const QString& email, bool isActive = false);
    void seedAccounts(const QList<Account>& accounts);
    void seedProfiles(const QList<Profile>& profiles, const std::optional<QUuid>& activeId = {});
    // Gives the settings file at `path` (none: the fixture's) an identity, in it and beside it,
    // as a start of the app leaves it, and returns it. For the fixture's own, its stores file
    // the copies stored from now on as that settings' (`copyOwner`), as the app's start does.
    QString ownSettings(const QString& path = {});
    QString copyOwner;
    // The same as the copies name it: with the folder the settings are kept in.
    CopyOwner::Owner copyOwnerMark;

    // A credential text of the Claude tool with these tokens; without a refresh token, one of
    // its own ("rt-secret-<access token>"), as no two logins share one.
    static QString credential(const QString& accessToken, const QString& refreshToken = {});
    // The Claude tool's live login: its credential file and ~/.claude.json.
    void setLiveClaudeLogin(const QString& email, const QString& accessToken);
    void clearLiveClaudeLogin();
    // `claude auth status` prints this and exits with the status (instead of reading the files).
    void setClaudeStatus(const QByteArray& output, int exitCode = 0);
    // `claude auth status` reads the live login as it starts, as the real tool does before its
    // answer comes back: a held run (holdTool) then answers with the login live at its start.
    void statusReadsAtStart();
    // Shell code `claude auth status` runs first (e.g. to renew the live credential).
    void setClaudeStatusHook(const QByteArray& shellCode);
    // Shell code `claude auth login` runs in place of succeeding at once; its status is the tool's.
    void setClaudeLoginHook(const QByteArray& shellCode);
    // `claude auth login` leaves this login live (credential file and ~/.claude.json).
    void setLoginResult(const QString& email, const QString& accessToken);
    // `claude --version` fails, as when the tool is not installed.
    void setClaudeAbsent();
    // `agy` answers every command as agy.respond() would, and holdTool(agy, …) still holds it.
    void setAgyAnswer(const QByteArray& stdoutText, int exitCode = 0, const QByteArray& stderrText = {});
    // A captured login in the Claude backup store.
    bool storeBackup(const Account& account, const QString& accessToken, const QString& refreshToken = {});
    // The usage endpoint's answer for requests carrying this access token (default: 404).
    void setUsage(const QString& accessToken, const HttpResponse& response);
    static HttpResponse usageJson(double session, double weekly);
    // The token endpoint's answer to refresh grants (default: 400 invalid_grant).
    void setTokenAnswer(const HttpResponse& response);
    // From now on the token endpoint spends refresh tokens as a real one does: the first grant
    // of a refresh token that `renewals` names renews the login to that access token (refresh
    // token "rt-" + it, valid an hour); a grant of an unnamed or spent one answers 400
    // invalid_grant.
    void spendRefreshTokensOnce(const QHash<QString, QString>& renewals);
    // The next such renewal, or the next refusal of a spent refresh token, is held until the
    // test releases the gate.
    std::shared_ptr<HttpGate> holdNextRenewal();
    std::shared_ptr<HttpGate> holdNextReuse();
    int refreshGrants() const { return m_grants; }
    // Usage requests sent so far, by access token, oldest first.
    QStringList usageRequestTokens() const;

    // The usage poller alone over the fixture's services and `store`, as the refresh cycle and
    // the automatic switch's check use it: what it publishes lands in `claude`, as the state
    // object's fields would hold it; `published`, when given, counts each publication.
    std::unique_ptr<UsagePoller> makeLonePoller(const AccountStore& store, UsagePoller::ClaudeState& claude,
                                                UsageParking& parking, int* published = nullptr);

    // ---- The state object ----
    AppState& makeState();
    // As makeState(), over the defaults document read anew from this file (a restart over
    // what was saved, or a file the fixture's document never held).
    AppState& makeStateOver(const QString& defaultsPath);
    // The document the state object reads: makeStateOver()'s, else the fixture's.
    UserDefaults& stateDefaults() { return m_otherDefaults ? *m_otherDefaults : *defaults; }
    AppState::Services services();
    void destroyState(); // waits for launched flows first

    // Runs the task to its end on a nested event loop.
    template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
    void run(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }
    // Until no launched flow and no refresh cycle runs (false on time-out).
    bool waitForFlows(int timeoutMs = 20000);

    // ---- Holding a flow on a fake tool ----
    void holdTool(const FakeTool& tool, const QString& command, bool firstRunOnly = false);
    void release();
    // True once the held command has started (its run is waiting for release()).
    bool isHeld(const FakeTool& tool, const QString& command) const;
    // The process id of the held run, 0 before it started.
    qint64 heldPid(const FakeTool& tool, const QString& command) const;
    // Starts a refresh cycle and returns once it waits on `claude --version`: isLoading and
    // the refresh flag stay set until release(). False when it never got there.
    bool startHeldCycle();

    // ---- Busy flags raised by real flows ----
    // Each starts its flow unawaited and returns once the flow's busy flag is up (false when
    // it never got there); endHeld() lets every held flow go on and waits for its end.
    // loginNewAccount(), held on `claude auth login`; it goes on as that command is set up
    // (setLoginResult, setClaudeLoginHook; by default a login that changes nothing). A sign-in
    // needs the tool found: a refresh cycle runs first when none has found it yet.
    bool startHeldClaudeLogin();
    // loginNewCodexAccount(), held on `codex login`; endHeld() cancels it: the live login is
    // put back and no banner is shown.
    bool startHeldCodexSignIn();
    // loginNewAntigravityAccount(), waiting for a login that never comes; endHeld() cancels it.
    bool startHeldAntigravitySignIn();
    // The switch of the target's tool to it (without a refresh after), going on as arranged
    // once let go. A Claude or Codex switch waits on reading the target's stored login, so
    // every other read of the store waits as well (a refresh cycle does not end before
    // endHeld()); an Antigravity switch waits on writing the tool's live login, which no
    // other flow waits for.
    bool startHeldSwitch(const Account& target);
    // activateProfile(profile), held where it writes the Antigravity tool's live login: the
    // profile must make an Antigravity account live that is not live now.
    bool startHeldProfileActivation(const std::optional<Profile>& profile);
    // False when a held flow did not end in time.
    bool endHeld();

    // ---- Holding the switch flag alone ----
    // openClaudeDesktop() of an account with a folder of its own, held where it launches the
    // app: isSwitching is up and no other flag is, and no login, store or stored account is
    // touched, so a test can run the other flows against a switch in progress. endHeld()
    // lets it end; it leaves one entry in claudeDesktop->launches and nothing stored.
    bool startHeldDesktopOpening();

private:
    // `first`: shell lines run before a held command waits (what the tool does at once).
    void installToolBody(FakeTool& tool, const QString& body, const QString& first = {});
    std::vector<QCoro::Task<void>> m_heldFlows;
    // The document of makeStateOver(); the destructor ends the state object before it.
    std::unique_ptr<UserDefaults> m_otherDefaults;
    QHash<QString, HttpResponse> m_usage;
    HttpResponse m_tokenAnswer;
    std::optional<QHash<QString, QString>> m_renewals; // refresh token -> renewed access token
    QSet<QString> m_spentRefreshTokens;
    std::shared_ptr<HttpGate> m_renewalGate;
    std::shared_ptr<HttpGate> m_reuseGate;
    int m_grants = 0;
    HttpResponse grantAnswer(const HttpRequest& request);
};

} // namespace vondrel::test
