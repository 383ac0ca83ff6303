/*
 * Decides on and carries out the automatic Claude switch. evaluate checks the preference, an
 * evaluation already running, other flows, the live account's exclusion and a pause after the last
 * switch, then measures the live account against the effective threshold. Only above that
 * threshold does it look up which candidates have a stored backup, rank them with
 * AutoSwitchEngine, and verify them one by one before calling the switch hook. Lookups and fetches
 * wait, so after each wait it checks the store, the profile scope, the preference and the hold
 * again, and stands down if anything changed. m_lastSwitchAt refers to a value the owner keeps.
 */
#include "state/AutoSwitcher.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/ClaudeBackupStore.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "state/AccountStore.h"
#include "state/AutoSwitchEngine.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>

namespace vondrel {

namespace {
// Margin below the threshold a candidate must stay under; with a threshold of 90, candidates must
// be at 80 or less.
constexpr double hysteresisPct = 10;
// Seconds after the last automatic switch during which no new evaluation starts.
constexpr qint64 idleSeconds = 300;

QString percentText(double value)
{
    // Whole percent, rounded: 79.6 prints as 80.
    return QString::asprintf("%.0f", value);
}
} // namespace

AutoSwitcher::AutoSwitcher(UserDefaults& defaults, Clock& clock, ClaudeBackupStore& backups,
                           const AccountStore& store, const ClaudeState& claude,
                           std::optional<QDateTime>& lastSwitchAt, Hooks hooks)
    : m_defaults(defaults), m_clock(clock), m_backups(backups), m_store(store), m_claude(claude),
      m_lastSwitchAt(lastSwitchAt), m_hooks(std::move(hooks))
{
}

bool AutoSwitcher::mayStart() const
{
    if (!pref::get(m_defaults, pref::autoSwitchEnabled) || m_isEvaluating || m_hooks.otherFlowRunning())
        return false;
    if (!m_claude.live || m_claude.live->excludedFromAutoSwitch == true)
        return false;
    // Example: a switch 120 s ago blocks the start, and 300 s or more allows it; a clock set
    // before the last switch gives a negative gap and also blocks.
    return !(m_lastSwitchAt && m_lastSwitchAt->secsTo(m_clock.now()) < idleSeconds);
}

bool AutoSwitcher::putOffByHold() const
{
    // Without a heldBack hook, nothing is ever held.
    if (!m_hooks.heldBack || !m_hooks.heldBack())
        return false;
    if (m_hooks.evaluateAfterHold)
        m_hooks.evaluateAfterHold();
    return true;
}

QCoro::Task<void> AutoSwitcher::evaluate()
{
    // Short-circuit: the hold is asked about, and a later evaluation scheduled, only when an
    // evaluation could start at all.
    if (!mayStart() || putOffByHold())
        co_return;
    const Account active = *m_claude.live;
    const QDateTime now = m_clock.now();

    QList<Account> candidates;
    const QList<Account> inScope = m_hooks.accountsInScope();
    for (const Account& account : inScope) {
        if (account.id != active.id && account.excludedFromAutoSwitch != true)
            candidates.append(account);
    }
    // A missing sample time falls back to the epoch, so it never counts as taken this cycle.
    const QDateTime distantPast = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QDateTime cycleStart = m_hooks.cycleStart();
    const bool activeSampledThisCycle = m_claude.sampledAt.value(active.id, distantPast) >= cycleStart;
    const double threshold = pref::effectiveAutoSwitchThreshold(m_defaults);

    // Below the threshold the ranking is empty whatever the stores say: no lookups then.
    const auto activeReading = m_claude.usage.constFind(active.id);
    const std::optional<UsageAPIResponse> activeUsage =
        activeReading == m_claude.usage.constEnd() ? std::nullopt : std::optional(*activeReading);
    const std::optional<double> activeBinding =
        AutoSwitchEngine::bindingUtilization(activeUsage, now, !activeSampledThisCycle);
    if (!activeBinding || *activeBinding < threshold)
        co_return;

    // Set only once the threshold is reached, so cheap evaluations below it never block one
    // another; the guard clears it on every return, unless the switcher is already gone.
    m_isEvaluating = true;
    const auto endEvaluation = qScopeGuard([self = QPointer<AutoSwitcher>(this)] {
        if (self)
            self->m_isEvaluating = false;
    });
    auto lookups = switchableCandidates(candidates);
    const QSet<QUuid> switchable = co_await lookups;
    const QList<Account> ranked = AutoSwitchEngine::rankedTargets(
        active, candidates, m_claude.usage,
        [&](const Account& account) {
            // A candidate needs a found backup and no expired error; rankedTargets applies its
            // usage rules on top.
            return switchable.contains(account.id) && !m_claude.errors.value(account.id).isExpired;
        },
        activeSampledThisCycle, threshold, hysteresisPct, m_clock.now());
    if (ranked.isEmpty())
        co_return;

    // For the log only: every window counts here, and -1 is printed when none is in force.
    const std::optional<double> shown = AutoSwitchEngine::bindingUtilization(
        m_claude.usage.contains(active.id) ? std::optional(m_claude.usage.value(active.id)) : std::nullopt,
        m_clock.now(), false);
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[autoSwitch] Active %1 at %2% (threshold %3%); %4 candidate(s)")
                      .arg(json::uuidText(active.id), percentText(shown.value_or(-1)), percentText(threshold))
                      .arg(ranked.size()));

    const double storedThreshold = pref::get(m_defaults, pref::autoSwitchThreshold);
    // The limit comes from the stored threshold, not the effective one used for ranking: stored 85
    // gives 75, and stored 0 gives 80.
    const double verificationLimit = storedThreshold == 0 ? 80 : storedThreshold - hysteresisPct;
    auto verification = firstVerifiedTarget(ranked, verificationLimit);
    const std::optional<std::pair<Account, double>> verified = co_await verification;
    // A candidate that could not be verified may have been blocked by the hold, so the hold is
    // asked about before giving up.
    if (!verified && putOffByHold()) {
        // A renewal the verification needed was held back with the rest.
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[autoSwitch] The session's save holds new work back; evaluated again "
                                     "once the hold ends"));
        co_return;
    }
    if (!verified) {
        FileLog::info(
            logcat::kAppState,
            QStringLiteral("[autoSwitch] Threshold reached but no candidate verified; staying put"));
        co_return;
    }
    // The live account may have changed, or another flow may have started, while candidates were
    // being fetched.
    if (m_hooks.busyBeforeSwitch() || !m_claude.live || m_claude.live->id != active.id) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[autoSwitch] State changed during verification; standing down"));
        co_return;
    }
    if (const QString why = noLongerCalledFor(active.id); !why.isEmpty()) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[autoSwitch] %1 during verification; standing down").arg(why));
        co_return;
    }
    if (putOffByHold()) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[autoSwitch] The session's save holds new work back; evaluated again "
                                     "once the hold ends"));
        co_return;
    }
    FileLog::info(logcat::kAppState,
                  QStringLiteral("[autoSwitch] Switching to %1, verified at %2%")
                      .arg(json::uuidText(verified->first.id), percentText(verified->second)));
    // Set before the switch is awaited, so the pause in mayStart counts from the decision, whether
    // or not the switch succeeds.
    m_lastSwitchAt = m_clock.now();
    auto switchTask = m_hooks.switchTo(verified->first);
    co_await switchTask;
}

// An empty string means the id is still stored, not excluded, and in the active profile's scope;
// otherwise it is the reason, which is logged.
QString AutoSwitcher::noLongerCandidate(const QUuid& id) const
{
    const int index = m_store.indexOf(id);
    if (index < 0)
        return QStringLiteral("was removed");
    if (m_store.accounts().at(index).excludedFromAutoSwitch == true)
        return QStringLiteral("was excluded from automatic switching");
    const QList<Account> inScope = m_hooks.accountsInScope();
    if (std::none_of(inScope.cbegin(), inScope.cend(),
                     [&id](const Account& account) { return account.id == id; }))
        return QStringLiteral("left the active profile");
    return {};
}

QString AutoSwitcher::noLongerCalledFor(const QUuid& activeId) const
{
    if (!pref::get(m_defaults, pref::autoSwitchEnabled))
        return QStringLiteral("Automatic switching was turned off");
    const int index = m_store.indexOf(activeId);
    // A live account missing from the store is not checked for exclusion here; only the threshold
    // test applies to it.
    if (index >= 0 && m_store.accounts().at(index).excludedFromAutoSwitch == true)
        return QStringLiteral("The live account was excluded from automatic switching");
    const QDateTime distantPast = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const bool sampledThisCycle = m_claude.sampledAt.value(activeId, distantPast) >= m_hooks.cycleStart();
    const auto reading = m_claude.usage.constFind(activeId);
    const std::optional<double> binding = AutoSwitchEngine::bindingUtilization(
        reading == m_claude.usage.constEnd() ? std::nullopt : std::optional(*reading), m_clock.now(),
        !sampledThisCycle);
    const double threshold = pref::effectiveAutoSwitchThreshold(m_defaults);
    if (!binding || *binding < threshold)
        return QStringLiteral("The live account is below the threshold (%1%)").arg(percentText(threshold));
    return {};
}

// Lookups run one after another, one await for each candidate.
QCoro::Task<QSet<QUuid>> AutoSwitcher::switchableCandidates(QList<Account> candidates)
{
    // Only candidates that could rank at all are looked up in the store.
    QSet<QUuid> switchable;
    for (const Account& candidate : std::as_const(candidates)) {
        // These are the same reading and expiry rules the ranking applies, so skipping here drops
        // only accounts that could never rank.
        if (!m_claude.usage.contains(candidate.id) || m_claude.errors.value(candidate.id).isExpired)
            continue;
        auto lookupTask = m_backups.lookup(candidate.id);
        const KeychainService::BackupLookup lookup = co_await lookupTask;
        if (lookup.status == KeychainService::BackupLookupStatus::found)
            switchable.insert(candidate.id);
    }
    co_return switchable;
}

QCoro::Task<std::optional<std::pair<Account, double>>>
AutoSwitcher::firstVerifiedTarget(QList<Account> ranked, double limit)
{
    for (const Account& target : std::as_const(ranked)) {
        // Nothing marks the evaluation busy, so the user may remove a candidate meanwhile,
        // activate a profile without it or exclude it.
        if (const QString why = noLongerCandidate(target.id); !why.isEmpty()) {
            FileLog::info(logcat::kAppState, QStringLiteral("[autoSwitch] Candidate %1 %2; trying next")
                                                 .arg(json::uuidText(target.id), why));
            continue;
        }
        std::optional<UsageAPIResponse> reading;
        const auto sampled = m_claude.sampledAt.constFind(target.id);
        // A reading taken this cycle is reused; otherwise a fresh one is fetched and stored, and a
        // failed fetch leaves reading empty, so verification fails.
        if (sampled != m_claude.sampledAt.constEnd() && *sampled >= m_hooks.cycleStart()) {
            if (m_claude.usage.contains(target.id))
                reading = m_claude.usage.value(target.id);
        } else {
            auto fetch = m_hooks.fetchUsageNow(target);
            reading = co_await fetch;
            if (reading)
                m_hooks.storeReading(target, *reading);
        }
        // The fetch waited, so the candidate is checked again before its reading is trusted.
        if (const QString why = noLongerCandidate(target.id); !why.isEmpty()) {
            FileLog::info(logcat::kAppState,
                          QStringLiteral("[autoSwitch] Candidate %1 %2 during its verification; trying next")
                              .arg(json::uuidText(target.id), why));
            continue;
        }
        const std::optional<double> utilization =
            AutoSwitchEngine::bindingUtilization(reading, m_clock.now(), false);
        // Inclusive: a candidate exactly at the limit passes.
        if (utilization && *utilization <= limit) {
            std::optional<std::pair<Account, double>> verified = std::pair(target, *utilization);
            co_return verified;
        }
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[autoSwitch] Candidate %1 failed verification (%2); trying next")
                          .arg(json::uuidText(target.id), utilization
                                                              ? percentText(*utilization) + QLatin1Char('%')
                                                              : QStringLiteral("no reading")));
    }
    co_return std::nullopt;
}

} // namespace vondrel
