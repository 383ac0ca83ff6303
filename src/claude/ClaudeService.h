#pragma once

#include "claude/AccountBackup.h"
#include "claude/ClaudeApi.h"
#include "claude/ClaudeServiceError.h"
#include "claude/ClaudeToolLocator.h"
#include "core/Account.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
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

    // Reads the path preference once and chooses the executable (may run the login shell).
    ClaudeService(KeychainService& keychain, const UserDefaults& defaults, const Endpoints& endpoints,
                  QNetworkAccessManager* network, ClaudeToolLocator locator = {});

    QString claudePath() const;
    // A usable given path wins; anything else selects the automatic choice. Of overlapping
    // calls, the one that started last decides.
    void setPath(const std::optional<QString>& path);
    ClaudeToolLocator::Selection autoSelectedPath() const { return m_locator.autoSelectedPath(); }
    QList<DetectedClaudePath> detectedPaths() const { return m_locator.detectedPaths(); }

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
    QCoro::Task<QString> runClaude(QStringList args);
    bool credentialsOnDiskMatch(const AccountBackup& backup, const QString& email);

    KeychainService& m_keychain;
    ClaudeToolLocator m_locator;
    mutable std::mutex m_lock;
    QString m_claudePath;
    quint64 m_setPathGeneration = 0;
};

} // namespace vondrel
