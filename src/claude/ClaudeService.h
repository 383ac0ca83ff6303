#pragma once

#include "claude/AccountBackup.h"
#include "claude/ClaudeApi.h"
#include "claude/ClaudeServiceError.h"
#include "claude/ClaudeToolLocator.h"
#include "core/Account.h"
#include "platform/Clock.h"
#include "platform/LoginShellLookup.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class QProcess;

namespace vondrel {

class KeychainService;
class UserDefaults;

// Runs the `claude` tool: where it is, its login state and login, and the switch of its
// live login to a captured one; the vendor's HTTP endpoints come from ClaudeApi. Runs of
// the tool are awaited without blocking the thread.
class ClaudeService : public ClaudeApi {
public:
    // The `authMethod` the tool reports for its own subscription sign-in.
    static inline const QString webSubscriptionAuthMethod = QStringLiteral("claude.ai");

    struct SwitchOutcome {
        std::optional<QString> identityHiddenBy;
        bool operator==(const SwitchOutcome&) const = default;
    };

    // Reads the path preference once and chooses the executable among the fixed places;
    // never blocks: when neither gives one, the login shell is asked by the first run.
    ClaudeService(KeychainService& keychain, const UserDefaults& defaults, const Endpoints& endpoints,
                  QNetworkAccessManager* network, ClaudeToolLocator locator = {}, Clock* clock = nullptr);
    ~ClaudeService() override;

    // The executable chosen so far ("claude" while none is known).
    QString claudePath() const;
    // A usable given path wins; anything else selects the automatic choice. Of overlapping
    // calls, the one that started last decides.
    QCoro::Task<> setPath(std::optional<QString> path);
    // The fixed places first, then the login shell; after a miss the shell is asked again
    // only after 600 s.
    QCoro::Task<ClaudeToolLocator::Selection> autoSelectedPath();
    QCoro::Task<QList<DetectedClaudePath>> detectedPaths();

    // The version the executable at `path` prints, without touching the chosen path.
    static QCoro::Task<std::optional<QString>> readVersion(QString path, int timeoutMs = 5000);
    QCoro::Task<bool> isClaudeAvailable();

    QCoro::Task<AuthStatus> getAuthStatus();

    // What a sign-in left: who the tool says is logged in, and the login it wrote, when it
    // wrote both halves. Held in memory only: its folder is gone once login() returns.
    struct SignIn {
        AuthStatus status;
        std::optional<AccountBackup> login;
    };
    // `claude auth login` over the private folder signInFolder() (CLAUDE_CONFIG_DIR), so the
    // live login is never touched; then `auth status` over the same folder. The tool keeps
    // waiting when the browser sign-in is abandoned: past `loginTimeout()` its process group
    // is ended and cliError("Timed out waiting for the browser login.") thrown.
    QCoro::Task<SignIn> login();
    static constexpr std::chrono::milliseconds defaultLoginTimeout{300000};
    static QString signInFolder();
    // What became of it; `problem` says why some of it stayed.
    static Paths::Removal removeSignInFolder(QString* problem = nullptr);
    // On quit: ends a running `claude auth login` and everything it started, without the event
    // loop, and removes its folder. With `grace` the tool gets a second to end and the
    // sign-in's flow may end meanwhile; without, it is killed and nothing waits.
    void endLoginNow(bool grace = true);
    std::chrono::milliseconds loginTimeout() const { return m_loginTimeout; }
    void setLoginTimeout(std::chrono::milliseconds timeout) { m_loginTimeout = timeout; }

    // `auth status` ends past `runTimeout()`: a tool that hangs would otherwise hold whatever
    // waits on it for good.
    static constexpr std::chrono::milliseconds defaultRunTimeout{60000};
    std::chrono::milliseconds runTimeout() const { return m_runTimeout; }
    void setRunTimeout(std::chrono::milliseconds timeout) { m_runTimeout = timeout; }
    // `--version` answers with one line; every refresh cycle waits for it.
    static constexpr std::chrono::milliseconds defaultVersionTimeout{10000};
    std::chrono::milliseconds versionTimeout() const { return m_versionTimeout; }
    void setVersionTimeout(std::chrono::milliseconds timeout) { m_versionTimeout = timeout; }

    // What any run of the tool may print (its answers fit in a few KB); past it the run is
    // ended and fails.
    static constexpr qint64 outputLimit = 64 * 1024;

    // A login a switch may find live: a stored account's (with its id), or one it may
    // overwrite without keeping it (a removed account's, without).
    struct KnownLogin {
        QString email;
        std::optional<QUuid> accountId;
    };
    // With `knownLogins`, a live login of another stored account than `from` is kept under
    // that account first (`liveLoginNotKept` when that fails), and one whose e-mail is neither
    // `from`'s nor among them stops the switch (`unmanagedLogin`), both before anything is
    // written; without, a live login that is not `from`'s is overwritten.
    // With `from` the same account as `to`, its stored copy is newer than the live login
    // (a sign-in just stored it), so the live login is not captured over it.
    // The target's stored login is written as it is at that moment when it was renewed since
    // the caller read `targetBackup`.
    QCoro::Task<SwitchOutcome> switchAccount(Account from, Account to, AccountBackup targetBackup,
                                             std::optional<QList<KnownLogin>> knownLogins = std::nullopt);
    // Blocking: saves whatever is live under `accountId`.
    bool captureCurrentCredentials(const QString& accountId);
    // `storedForAnother`: the live login is stored for another account already.
    enum class Capture { saved, failed, anotherLogin, storedForAnother };
    // Blocking: saves the live login under `accountId` only when it is `email`'s.
    Capture captureLoginOf(const QString& accountId, const QString& email);

    static std::optional<QString> extractAccessToken(const QString& credential);
    static std::optional<QString> extractSemver(const QString& text);

private:
    Capture capture(const QString& accountId, const std::optional<QString>& onlyOf);
    struct Run {
        int exitCode = 0; // the signal number when a signal ended it
        bool crashed = false;
        QString output;
        bool timedOut = false;      // ended by us at the time limit
        bool tooMuchOutput = false; // ended by us past `outputLimit`
    };
    // `timeoutMs` -1: no limit.
    // `configFolder`: the tool's CLAUDE_CONFIG_DIR; empty for its own.
    QCoro::Task<Run> runClaudeRaw(QStringList args, int timeoutMs = -1, QString configFolder = {});
    QCoro::Task<AuthStatus> readAuthStatus(QString configFolder);
    // `claude auth login`, kept in `m_loginProcess` while it runs.
    QCoro::Task<Run> runLogin(int timeoutMs, QString configFolder);
    // The login a sign-in wrote into `folder`; none without both halves.
    static std::optional<AccountBackup> readSignedInLogin(const QString& folder);
    QCoro::Task<QString> runClaude(QStringList args, int timeoutMs);
    QCoro::Task<QString> usablePath();
    QCoro::Task<std::optional<QString>> shellPath();
    bool credentialsOnDiskMatch(const AccountBackup& backup, const QString& email);

    // Throws cliError for a run that timed out, crashed or failed.
    void requireFinished(const QStringList& args, const Run& run, int timeoutMs) const;
    static int clampedMs(std::chrono::milliseconds timeout);

    std::chrono::milliseconds m_loginTimeout = defaultLoginTimeout;
    std::chrono::milliseconds m_runTimeout = defaultRunTimeout;
    std::chrono::milliseconds m_versionTimeout = defaultVersionTimeout;
    KeychainService& m_keychain;
    ClaudeToolLocator m_locator;
    LoginShellLookup m_shellLookup;
    QString m_claudePath;    // main thread only
    bool m_pathOpen = false; // nothing chosen yet: the first run asks the login shell
    quint64 m_setPathGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<QProcess> m_loginProcess; // main thread only
    // Last: destroyed first, so it waits for the jobs that still use the keychain service.
    WorkerPool m_pool;
};

} // namespace vondrel
