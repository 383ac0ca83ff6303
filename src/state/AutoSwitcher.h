#pragma once

#include "core/Account.h"
#include "core/SessionInfo.h"
#include "core/UsageAPIResponse.h"
#include "state/ToolState.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>
#include <utility>

namespace vondrel {

class AccountStore;
class ClaudeBackupStore;
class Clock;
class UserDefaults;

// Moves the live Claude account off before it reaches its limit. It reads the Claude values
// and the stored accounts but never writes them: readings, switches and what else runs are
// asked of its owner, so the rules of a switch stay in one place. A QObject only so a flow
// cut short by its owner's end can tell that it is gone.
class AutoSwitcher : public QObject {
public:
    using ClaudeState = ToolState<UsageAPIResponse, QList<SessionInfo>>;

    struct Hooks {
        // Another flow keeps an evaluation from starting (a login, switch or profile activation).
        std::function<bool()> otherFlowRunning;
        // A flow that began meanwhile makes a verified switch stand down.
        std::function<bool()> busyBeforeSwitch;
        // The Claude accounts in the active profile's scope, in member order.
        std::function<QList<Account>()> accountsInScope;
        // When the running or last refresh cycle began: older readings are not this cycle's.
        std::function<QDateTime()> cycleStart;
        std::function<QCoro::Task<std::optional<UsageAPIResponse>>(Account)> fetchUsageNow;
        std::function<void(const Account&, const UsageAPIResponse&)> storeReading;
        std::function<QCoro::Task<void>(Account)> switchTo;
        // A session's save holds new work back: no switch starts, and none is counted as made.
        // Unset: never.
        std::function<bool()> heldBack;
        // Evaluates again once that hold ends.
        std::function<void()> evaluateAfterHold;
    };

    // `lastSwitchAt` is the owner's: every Claude switch stamps it, not only this one's.
    AutoSwitcher(UserDefaults& defaults, Clock& clock, ClaudeBackupStore& backups, const AccountStore& store,
                 const ClaudeState& claude, std::optional<QDateTime>& lastSwitchAt, Hooks hooks);

    QCoro::Task<void> evaluate();
    bool isEvaluating() const { return m_isEvaluating; }

private:
    // Enabled, nothing else running, the live account not excluded and the last switch not too recent.
    bool mayStart() const;
    // A session's save holds new work back: the evaluation is owed once the hold ends.
    bool putOffByHold() const;
    // Why the account may no longer be switched to: the user removed it, took it out of the
    // active profile's scope or excluded it since the candidates were listed; empty while it may.
    QString noLongerCandidate(const QUuid& id) const;
    // Why the live account no longer calls for a switch: the user turned automatic switching
    // off, excluded it or raised the threshold above its use since the evaluation began;
    // empty while it still does.
    QString noLongerCalledFor(const QUuid& activeId) const;
    // The candidates worth ranking whose login the backup store holds.
    QCoro::Task<QSet<QUuid>> switchableCandidates(QList<Account> candidates);
    // The first ranked target whose fresh reading is at most `limit`, with that reading.
    QCoro::Task<std::optional<std::pair<Account, double>>> firstVerifiedTarget(QList<Account> ranked,
                                                                               double limit);

    UserDefaults& m_defaults;
    Clock& m_clock;
    ClaudeBackupStore& m_backups;
    const AccountStore& m_store;
    const ClaudeState& m_claude;
    std::optional<QDateTime>& m_lastSwitchAt;
    Hooks m_hooks;
    bool m_isEvaluating = false;
};

} // namespace vondrel
