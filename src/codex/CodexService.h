#pragma once

#include "codex/CodexApps.h"
#include "codex/CodexDesktop.h"
#include "codex/CodexIdentity.h"
#include "codex/CodexServiceError.h"
#include "codex/CodexUsage.h"
#include "core/Endpoints.h"
#include "core/QuitWaits.h"
#include "core/TerminalSignInTool.h"
#include "platform/Clock.h"
#include "platform/CodexCredentialStore.h"
#include "platform/LoginShellLookup.h"
#include "platform/Paths.h"
#include "platform/RenewalNotes.h"
#include "platform/WorkerPool.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vondrel {

// Where the codex executable is looked for. A path that starts with "~/" lies below the
// home folder as it is at the time of the search.
struct CodexToolLocations {
    QStringList fixedCandidates; // tested in order
    QString nvmVersionsDir;      // each version folder's "bin/codex", in ascending name order
    QString loginShell;          // empty: the user's login shell
    QString searchPath;          // PATH-style folders looked in first; empty: none

    static CodexToolLocations defaults();
};

// The one way to the Codex tool: its login file, the captured logins in the backup store,
// the codex executable and the vendor's endpoints. Use it from the main thread. Every
// operation that reads and writes the login file or the store runs as one job on the
// service's own worker thread, and jobs never overlap, so a switch cannot interleave with
// a capture or with the write-back of a token refresh. Errors are CodexServiceError.
class CodexService : public TerminalSignInTool {
public:
    CodexService(CodexCredentialStore& store, Endpoints endpoints,
                 std::optional<QString> binaryPathOverride = {},
                 CodexToolLocations tools = CodexToolLocations::defaults(), Clock* clock = nullptr);
    // The same, reaching the desktop app through `desktop`; without it no desktop app runs.
    CodexService(CodexCredentialStore& store, Endpoints endpoints, CodexDesktopControlling& desktop,
                 CodexAppsOptions apps, std::optional<QString> binaryPathOverride = {},
                 CodexToolLocations tools = CodexToolLocations::defaults(), Clock* clock = nullptr);
    ~CodexService() override;
    CodexService(const CodexService&) = delete;
    CodexService& operator=(const CodexService&) = delete;

    // The codex executable, or nothing. After a miss the login shell is asked at most
    // once per 600 s.
    QCoro::Task<std::optional<QString>> codexBinaryPath();
    // CODEX_HOME when set and not empty, else ~/.codex. Not created here.
    static QString codexHome();
    // `cli_auth_credentials_store` of $CODEX_HOME/config.toml; nothing when the file, the
    // key or a readable file is missing. A value that is not text comes back as its TOML.
    static std::optional<QString> credentialsStoreSetting();
    // True unless the tool keeps its login somewhere else than auth.json.
    static bool keepsLoginInAuthFile();

    // Who is logged in to the tool now; nothing without a live login or identity.
    QCoro::Task<std::optional<CodexIdentity>> readCurrentIdentity();
    // Stores the live login as the account's copy and then commits a pending login. A live
    // login whose account key is not `expectedKey` is refused (`loginMismatch`): nothing is
    // saved and the pending login can still be undone.
    QCoro::Task<CodexIdentity> captureCurrentCredentials(QUuid accountId, std::optional<QString> expectedKey);
    QCoro::Task<bool> hasStoredCredentials(QUuid accountId) override;
    // Forgets the account's copy for the rest of the process; never fails. True when the entry
    // is gone (a store that cannot be read keeps it).
    QCoro::Task<bool> removeStoredCredentials(QUuid accountId) override;
    QCoro::Task<CopyRemoval> removeStoredCopyIf(QUuid accountId, CopyMayGo mayGo) override;
    QCoro::Task<void> removeCopiesNobodyHolds() override;
    void setCopyOwner(const CopyOwner::Owner& owner) override { m_store.setCopyOwner(owner); }
    // Re-saves the account's copy when the live login is the same account's and changed. A
    // login a stored renewal superseded is never saved: the renewal goes live instead.
    QCoro::Task<bool> refreshLiveBackupIfChanged(QUuid accountId) override;
    QCoro::Task<void> putStoredRenewalLive() override;

    // Captures the live login into the stored account it belongs to, then makes the
    // target's copy the live login. A live login that belongs to no stored account stops
    // the switch (`unmanagedLogin`) and stays as it is.
    QCoro::Task<void> switchAccount(QUuid to, std::optional<QUuid> from);

    // The account's 5-hour and weekly windows and credits. A stored account's tokens are
    // refreshed first when they are about to expire, and once more after a 401; the live
    // account's tokens belong to the tool and are never refreshed here.
    QCoro::Task<CodexUsage> fetchUsage(QUuid accountId, bool isLive);

    // Tests shorten the request time-outs (usage 60 s, token endpoint 10 s).
    void setRequestTimeouts(std::chrono::milliseconds usage, std::chrono::milliseconds token);
    // Each refresh grant, from its sending until its answer is stored, holds a ticket of
    // `waits`; none is sent once it refuses new ones. Without: grants hold nothing.
    void setQuitWaits(QuitWaits* waits) { m_quitWaits = waits; }

    // Runs `codex login` over a private CODEX_HOME that holds no login (the tool logs out
    // whatever login its home holds), only a copy of the user's config.toml, so a forced
    // workspace or login method applies. Returns the identity of the new login, kept here
    // until it is stored or discarded. The live login is never touched.
    QCoro::Task<CodexIdentity> login();
    void cancelLogin() override;
    // Stores the new login of the last `login()` as the account's copy; a login whose account
    // key is not `expectedKey` is refused (`loginMismatch`). The next switch to the account
    // makes this copy live even when the live login is an older one of the same account.
    QCoro::Task<void> storeSignedInLogin(QUuid accountId, std::optional<QString> expectedKey);
    // Takes back what storeSignedInLogin() stored when its account could not be kept: the copy
    // goes, and the login is the pending one again, to be discarded. True when the copy is gone.
    QCoro::Task<bool> unstoreSignedInLogin(QUuid accountId);
    // Forgets the new login of the last `login()`; the live login was never replaced.
    QCoro::Task<void> discardPendingLogin() override;
    // On quit: ends a running `codex login` and everything it started, without the event
    // loop, and removes the private folder. With `grace` the tool gets a second to end and
    // the sign-in's flow may end meanwhile; without, it is killed and nothing waits.
    void endLoginNow(bool grace = true);
    // The private CODEX_HOME of a sign-in, below the app's data folder.
    static QString signInHome();
    // What became of it (a link goes, never its target); `problem` says why some of it stayed.
    static Paths::Removal removeSignInHome(QString* problem = nullptr);

    // Interactive codex sessions in terminals.
    QCoro::Task<int> runningCodexProcessCount();
    // The same count from a process listing (ProcessTable::listing) taken by the caller.
    int codexProcessCountIn(const QString& listing) const;
    QString procRoot() const { return m_apps.procRoot; }
    QCoro::Task<bool> isAppServerDaemonRunning();
    QCoro::Task<bool> isDesktopAppRunning();

    // Settles a switch a crash cut short (auth.json is replaced whole, so only its note is
    // left); true when none is pending.
    static bool resolveInterruptedSwitch();

    using AppServerRestart = CodexAppServerRestart;
    using SwitchOutcome = CodexSwitchOutcome;
    // The switch with the desktop apps quit and the app-server daemon stopped around it,
    // both started again afterwards; they keep the login in memory and would write the
    // previous account back.
    QCoro::Task<SwitchOutcome> switchAccountRestartingAppServer(QUuid to, std::optional<QUuid> from);

private:
    struct Tokens {
        QString idToken;
        QString accessToken;
        QString refreshToken;
        std::optional<QString> accountId;
    };

    // The live login file as the operations see it.
    struct LiveLogin {
        enum class State { Absent, Unusable, Object };
        State state = State::Absent;
        QJsonObject root;
        QString problem = QStringLiteral("not a JSON object"); // why it is unusable
    };

    // Runs `job` on the worker thread, one job at a time; what it throws is rethrown here.
    // Pass a named lambda (README, "Writing coroutines").
    QCoro::Task<void> onService(std::function<void()> job);

    // Login file and token claims; stateless, safe on any thread.
    // Throws `keyringStore` when the tool keeps its login elsewhere: a write to auth.json
    // would then report success and change nothing.
    static void requireAuthFileStore();
    // The user's config.toml for a sign-in's private home (none without one), read once and
    // bounded. Throws `keyringStore` as above, and `loginFailed` naming the file when one is
    // there but cannot be read: the tool would not run without it.
    static std::optional<QByteArray> configForSignIn();
    // None when absent or refused (an ERROR line; `refused` says why, naming the file).
    static std::optional<QByteArray> readAuthFileData(QString* refused = nullptr);
    // The write under the tool's own two locks; with `expected`, only when the live file still
    // holds exactly that (false when it changed meanwhile, nothing written).
    // `bytes` none deletes the file, as the tool's logout does under the same locks.
    static bool writeAuthFileLocked(const std::optional<QByteArray>& bytes,
                                    const std::optional<std::optional<QByteArray>>& expected);
    static LiveLogin readLiveLogin();
    static std::optional<Tokens> tokens(const QJsonObject& root);
    static QString refreshTokenOf(const QByteArray& loginBytes); // empty without tokens
    static std::optional<CodexIdentity> identity(const QJsonObject& root);
    // userId ":" accountId, or accountId alone; none for API-key logins or without an account id.
    static std::optional<QString> accountKey(const std::optional<CodexIdentity>& identity);
    static std::optional<QString> accountKeyOfText(const QString& loginText);
    // Compact, sorted keys, "/" unescaped: equal logins give equal texts.
    static QString canonicalText(const QJsonObject& root);

    // Inside jobs only.
    // Stores `raw` as the account's copy. A login whose refresh token a stored renewal spent
    // is never stored: over its own account's renewal it is skipped, over another's refused.
    // `spentRefresh`: `raw` renews the login of that refresh token, which is noted as spent.
    void saveBackup(const QString& raw, const QUuid& accountId, const QString& spentRefresh = {});
    QJsonObject loadBackupRoot(const QUuid& accountId);
    // The account's stored login, or the renewed one the store refused to take.
    CodexCredentialStore::Lookup storedLogin(const QUuid& accountId);
    void saveUnsavedLogins();
    // The account whose stored (or unsaved) renewal spent `refreshToken`, and that renewal.
    struct StoredRenewal {
        QUuid accountId;
        QString text;
    };
    std::optional<StoredRenewal> renewalOf(const QString& refreshToken,
                                           const CodexCredentialStore::Load& all) const;
    // Where auth.json holds a login whose renewal is stored, that renewal goes live; a failed
    // write is logged and left to the next cycle.
    RenewalLive putRenewalLive();
    // `retried`: the renewal is noted in the store, so the next cycle writes it again.
    RenewalLive writeOverSpentLogin(const QByteArray& spentBytes, const StoredRenewal& renewal, bool retried);
    // `keep`: an account whose stored copy is newer than a live login of its own. `spent`: set
    // when the live login is one a stored renewal superseded; its account is the owner.
    std::optional<QUuid> recaptureLive(const QByteArray& liveBytes, const std::optional<QUuid>& preferring,
                                       const std::optional<QUuid>& keep, bool* spent);

    // HTTP: one exchange, every failure without an HTTP answer as `http` with status 0.
    struct HttpAnswer {
        int status = 0;
        QByteArray body;
        QByteArray retryAfter; // the "Retry-After" header, when sent
    };
    QCoro::Task<HttpAnswer> send(QNetworkRequest request, QByteArray postBody, bool post);
    static QUrl endpointUrl(const QUrl& host, const QString& path); // the path after the host's own
    static QString snippet(const QByteArray& body);                 // the first 200 characters
    static QByteArray formBody(const QList<QPair<QString, QString>>& pairs);
    static std::optional<QString> oauthErrorCode(const QByteArray& body);

    // Token refresh of a stored account.
    struct RefreshFlight;
    static bool needsRefresh(const Tokens& tokens, const QDateTime& now);
    static bool idTokenNeedsRefresh(const QString& idToken, const QDateTime& now);
    // One refresh per account at a time: a caller that comes while one runs shares its outcome.
    QCoro::Task<QJsonObject> refresh(QJsonObject root, QUuid accountId);
    QCoro::Task<QJsonObject> refreshNow(QJsonObject root, QUuid accountId);

    QCoro::Task<CodexUsage> requestUsage(Tokens tokens);

    class LoginProcess;

    CodexDesktopControlling& desktop();
    QCoro::Task<std::optional<qint32>> appServerDaemonPid();
    QCoro::Task<void> stopAppServer(QString binary, qint32 pid);
    QCoro::Task<std::optional<QString>> startAppServer(QString binary);
    QCoro::Task<std::optional<QString>> reopen(QList<CodexDesktopApp> apps);
    QCoro::Task<bool> waitForDesktopExit(QList<CodexDesktopApp> apps, std::chrono::milliseconds timeout);
    QCoro::Task<bool> waitForExit(qint32 pid, std::chrono::milliseconds timeout);

    CodexCredentialStore& m_store;
    Endpoints m_endpoints;
    CodexToolLocations m_tools;
    ClockRef m_clock;
    // Main thread only.
    std::optional<QString> m_cachedBinaryPath;
    LoginShellLookup m_shellLookup;
    // Inside jobs only.
    std::optional<QString> m_signedIn;  // the new login of `codex login`, until stored or discarded
    std::optional<QUuid> m_freshCopyOf; // the account whose copy a sign-in just stored
    QSet<QUuid> m_removedAccountIds;
    // Renewed logins the store refused: the refresh token of the stored copy is spent, so
    // these are used in its place and saved at the next store access that can take them.
    struct UnsavedLogin {
        QString text;
        QString spentRefresh;
    };
    QHash<QUuid, UnsavedLogin> m_unsavedLogins;
    // Main thread only.
    CodexDesktopControlling* m_desktop = nullptr;
    CodexAppsOptions m_apps;
    std::shared_ptr<LoginProcess> m_loginProcess; // present while `codex login` runs

    QNetworkAccessManager m_http;
    std::chrono::milliseconds m_usageTimeout{60000};
    std::chrono::milliseconds m_tokenTimeout{10000};
    QHash<QUuid, std::shared_ptr<RefreshFlight>> m_refreshes;
    QPointer<QuitWaits> m_quitWaits;
    // Last: destroyed first, so a job ends before anything it may use.
    WorkerPool m_worker;
};

} // namespace vondrel
