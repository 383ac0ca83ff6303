#pragma once

#include "claude/AccountBackup.h"
#include "claude/ClaudeApi.h"
#include "claude/ClaudeServiceError.h"
#include "claude/ClaudeToolLocator.h"
#include "core/Account.h"
#include "platform/Clock.h"
#include "platform/LoginShellLookup.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <mutex>
#include <optional>

namespace vondrel {

class KeychainService;
class UserDefaults;

// Runs the `claude` tool: where it is, its login state and login, and the switch of its
// live login to a captured one; the vendor's HTTP endpoints come from ClaudeApi. Runs of
// the tool are awaited without blocking the thread.
class ClaudeService : public ClaudeApi {
public:
    static inline const QString pathPreferenceKey = QStringLiteral("claudeBinaryPathPreference");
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
    QCoro::Task<> login();

    QCoro::Task<SwitchOutcome> switchAccount(Account from, Account to, AccountBackup targetBackup);
    // Blocking: saves whatever is live under `accountId`.
    bool captureCurrentCredentials(const QString& accountId);

    static std::optional<QString> extractAccessToken(const QString& credential);
    static std::optional<QString> extractSemver(const QString& text);

private:
    struct Run {
        int exitCode = 0; // the signal number when a signal ended it
        bool crashed = false;
        QString output;
    };
    QCoro::Task<Run> runClaudeRaw(QStringList args);
    QCoro::Task<QString> runClaude(QStringList args);
    QCoro::Task<QString> usablePath();
    QCoro::Task<std::optional<QString>> shellPath();
    bool credentialsOnDiskMatch(const AccountBackup& backup, const QString& email);

    KeychainService& m_keychain;
    ClaudeToolLocator m_locator;
    LoginShellLookup m_shellLookup;
    QString m_claudePath;    // main thread only
    bool m_pathOpen = false; // nothing chosen yet: the first run asks the login shell
    quint64 m_setPathGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Last: destroyed first, so it waits for the jobs that still use the keychain service.
    QThreadPool m_pool;
};

} // namespace vondrel
