#pragma once

#include "core/Account.h"
#include "core/QuitWaits.h"
#include "core/SessionInfo.h"
#include "core/UsageAPIResponse.h"
#include "state/ToolState.h"
#include "state/UsageErrorState.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace vondrel {

class AccountStore;
class ClaudeBackupStore;
class ClaudeService;
class Clock;
class UsageParking;

// Reads the Claude accounts' usage: the live one every cycle and one stored account in turn,
// spaced apart, parked while rate-limited, renewing an expired stored login in place. It reads
// the Claude values and the stored accounts; what it learns goes out through its hooks, as the
// owner publishes the fields. A QObject only so a flow cut short by its owner's end can tell.
class UsagePoller : public QObject {
public:
    using ClaudeState = ToolState<UsageAPIResponse, QList<SessionInfo>>;

    struct Hooks {
        // One entry of the published Claude fields; none removes it.
        std::function<void(const QUuid&, const std::optional<UsageAPIResponse>&)> setUsage;
        std::function<void(const QUuid&, const std::optional<QDateTime>&)> setSampledAt;
        std::function<void(const QUuid&, const std::optional<UsageErrorState>&)> setError;
        // A renewal a session's save held back, done once its hold ends (a later one of the
        // same key replaces it). Unset: none is put off.
        std::function<void(const QString& key, std::function<QCoro::Task<void>()>)> runAfterHold;
    };

    // `parking` is shared with the other tools' polling. Each renewal's grant, from its sending
    // until its answer is stored, holds a ticket of `quitWaits`; none is sent once it refuses
    // new ones.
    UsagePoller(ClaudeService& claude, ClaudeBackupStore& backups, Clock& clock, const AccountStore& store,
                const ClaudeState& state, UsageParking& parking, Hooks hooks, QuitWaits* quitWaits = nullptr);

    // Logs which stored accounts a switch could reach.
    QCoro::Task<void> diagnoseTokenHealth();
    // One polling round of a refresh cycle.
    QCoro::Task<void> fetchAllAccountUsage();
    // A fresh reading of one account, kept nowhere; none while it is parked or cannot be read.
    QCoro::Task<std::optional<UsageAPIResponse>> fetchUsageNow(Account account);
    // The reading, taken now, unless the account was removed while its request ran.
    void storeReading(const Account& account, const UsageAPIResponse& usage);
    // Which stored account the next round reads, counted up each round.
    int fetchCursor() const { return m_fetchCursor; }

private:
    // Outcome of rotating a stored Claude account's tokens.
    // `removed`: the account went while its login was renewed; nothing was stored. `held`: a
    // session's save held the grant back; it goes once the hold ends.
    struct BackupRefreshOutcome {
        enum class Kind { rotated, grantRejected, noBackup, retryLater, rotatedButUnsaved, removed, held };
        Kind kind = Kind::retryLater;
        QString credential; // for rotated
    };
    struct RenewalFlight;

    QCoro::Task<UsageAPIResponse> fetchUsageWithRetry(QString accessToken);
    QCoro::Task<std::optional<UsageAPIResponse>> usageRespectingParking(QString accessToken, Account account);
    // usageRespectingParking(), and the reading kept as the account's.
    QCoro::Task<std::optional<UsageAPIResponse>> readAndStore(QString accessToken, Account account);
    // One renewal per account at a time: a later caller shares the running one's outcome.
    // `expired`: the login the caller found refused; a newer one stored since is used as it is.
    QCoro::Task<BackupRefreshOutcome> refreshBackupInPlace(Account account, std::optional<QString> expired);
    QCoro::Task<BackupRefreshOutcome> renewStoredLogin(Account account, std::optional<QString> expired);
    // The account's credential text: the live one for the live account, else its stored copy.
    QCoro::Task<std::optional<QString>> credentialOf(Account account);
    QCoro::Task<void> recoverLiveExpiry(Account account, QString expiredToken);
    QCoro::Task<void> recoverStoredExpiry(Account account, QString expiredCredential);
    void dropReading(const QUuid& id);

    ClaudeService& m_claudeService;
    ClaudeBackupStore& m_claudeBackups;
    Clock& m_clock;
    const AccountStore& m_store;
    const ClaudeState& m_claude;
    UsageParking& m_parking;
    Hooks m_hooks;
    int m_fetchCursor = 0;
    QHash<QUuid, std::shared_ptr<RenewalFlight>> m_renewals;
    QPointer<QuitWaits> m_quitWaits;
};

} // namespace vondrel
