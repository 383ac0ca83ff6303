#include "state/AppState.h"

#include "base/FileLog.h"
#include "claude/ClaudeBackupStore.h"
#include "core/JsonCoding.h"
#include "core/Preferences.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "state/AutoSwitchEngine.h"

#include <QScopeGuard>
#include <QSet>

namespace vondrel {

namespace {
const QString category = QStringLiteral("AppState");
constexpr double hysteresisPct = 10;
constexpr qint64 idleSeconds = 300;

QString percentText(double value)
{
    return QString::asprintf("%.0f", value);
}
} // namespace

bool AppState::autoSwitchMayStart() const
{
    if (!pref::get(m_defaults, pref::autoSwitchEnabled) || m_isEvaluatingAutoSwitch || m_claude.isLoggingIn ||
        m_codex.isLoggingIn || m_antigravity.isLoggingIn || m_isSwitching || m_isSwitchingProfile)
        return false;
    if (!m_claude.live || m_claude.live->excludedFromAutoSwitch == true)
        return false;
    return !(m_lastAutoSwitchAt && m_lastAutoSwitchAt->secsTo(m_clock.now()) < idleSeconds);
}

QCoro::Task<void> AppState::evaluateAutoSwitch()
{
    if (!autoSwitchMayStart())
        co_return;
    const Account active = *m_claude.live;
    const QDateTime now = m_clock.now();

    QList<Account> candidates;
    for (const Account& account : profileAccounts(active.provider)) {
        if (account.id != active.id && account.excludedFromAutoSwitch != true)
            candidates.append(account);
    }
    const QDateTime distantPast = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const bool activeSampledThisCycle = m_claude.sampledAt.value(active.id, distantPast) >= m_lastCycleStart;
    const double threshold = pref::effectiveAutoSwitchThreshold(m_defaults);

    // Below the threshold the ranking is empty whatever the stores say: no lookups then.
    const auto activeReading = m_claude.usage.constFind(active.id);
    const std::optional<UsageAPIResponse> activeUsage =
        activeReading == m_claude.usage.constEnd() ? std::nullopt : std::optional(*activeReading);
    const std::optional<double> activeBinding =
        AutoSwitchEngine::bindingUtilization(activeUsage, now, !activeSampledThisCycle);
    if (!activeBinding || *activeBinding < threshold)
        co_return;

    m_isEvaluatingAutoSwitch = true;
    const auto endEvaluation = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->m_isEvaluatingAutoSwitch = false;
    });
    auto lookups = switchableCandidates(candidates);
    const QSet<QUuid> switchable = co_await lookups;
    const QList<Account> ranked = AutoSwitchEngine::rankedTargets(
        active, candidates, m_claude.usage,
        [&](const Account& account) {
            return switchable.contains(account.id) && !m_claude.errors.value(account.id).isExpired;
        },
        activeSampledThisCycle, threshold, hysteresisPct, m_clock.now());
    if (ranked.isEmpty())
        co_return;

    const std::optional<double> shown = AutoSwitchEngine::bindingUtilization(
        m_claude.usage.contains(active.id) ? std::optional(m_claude.usage.value(active.id)) : std::nullopt,
        m_clock.now(), false);
    FileLog::info(category,
                  QStringLiteral("[autoSwitch] Active %1 at %2% (threshold %3%); %4 candidate(s)")
                      .arg(json::uuidText(active.id), percentText(shown.value_or(-1)), percentText(threshold))
                      .arg(ranked.size()));

    const double storedThreshold = pref::get(m_defaults, pref::autoSwitchThreshold);
    const double verificationLimit = storedThreshold == 0 ? 80 : storedThreshold - hysteresisPct;
    auto verification = firstVerifiedTarget(ranked, verificationLimit);
    const std::optional<std::pair<Account, double>> verified = co_await verification;
    if (!verified) {
        FileLog::info(category, QStringLiteral(
                                    "[autoSwitch] Threshold reached but no candidate verified; staying put"));
        co_return;
    }
    if (m_claude.isLoggingIn || m_isRefreshing || m_isSwitching || !m_claude.live ||
        m_claude.live->id != active.id) {
        FileLog::info(category,
                      QStringLiteral("[autoSwitch] State changed during verification; standing down"));
        co_return;
    }
    FileLog::info(category, QStringLiteral("[autoSwitch] Switching to %1, verified at %2%")
                                .arg(json::uuidText(verified->first.id), percentText(verified->second)));
    m_lastAutoSwitchAt = m_clock.now();
    auto switchTask = switchAccount(verified->first);
    co_await switchTask;
}

QCoro::Task<QSet<QUuid>> AppState::switchableCandidates(QList<Account> candidates)
{
    // Only candidates that could rank at all are looked up in the store.
    QSet<QUuid> switchable;
    for (const Account& candidate : std::as_const(candidates)) {
        if (!m_claude.usage.contains(candidate.id) || m_claude.errors.value(candidate.id).isExpired)
            continue;
        auto lookupTask = m_claudeBackups.lookup(candidate.id);
        const KeychainService::BackupLookup lookup = co_await lookupTask;
        if (lookup.status == KeychainService::BackupLookupStatus::found)
            switchable.insert(candidate.id);
    }
    co_return switchable;
}

QCoro::Task<std::optional<std::pair<Account, double>>> AppState::firstVerifiedTarget(QList<Account> ranked,
                                                                                     double limit)
{
    for (const Account& target : std::as_const(ranked)) {
        // Nothing marks the evaluation busy, so the user may remove a candidate meanwhile.
        if (m_store.indexOf(target.id) < 0) {
            FileLog::info(category, QStringLiteral("[autoSwitch] Candidate %1 was removed; trying next")
                                        .arg(json::uuidText(target.id)));
            continue;
        }
        std::optional<UsageAPIResponse> reading;
        const auto sampled = m_claude.sampledAt.constFind(target.id);
        if (sampled != m_claude.sampledAt.constEnd() && *sampled >= m_lastCycleStart) {
            if (m_claude.usage.contains(target.id))
                reading = m_claude.usage.value(target.id);
        } else {
            auto fetch = fetchUsageNow(target);
            reading = co_await fetch;
            if (reading)
                storeReading(target, *reading);
        }
        if (m_store.indexOf(target.id) < 0) {
            FileLog::info(category,
                          QStringLiteral("[autoSwitch] Candidate %1 was removed during its verification; "
                                         "trying next")
                              .arg(json::uuidText(target.id)));
            continue;
        }
        const std::optional<double> utilization =
            AutoSwitchEngine::bindingUtilization(reading, m_clock.now(), false);
        if (utilization && *utilization <= limit) {
            std::optional<std::pair<Account, double>> verified = std::pair(target, *utilization);
            co_return verified;
        }
        FileLog::info(category,
                      QStringLiteral("[autoSwitch] Candidate %1 failed verification (%2); trying next")
                          .arg(json::uuidText(target.id), utilization
                                                              ? percentText(*utilization) + QLatin1Char('%')
                                                              : QStringLiteral("no reading")));
    }
    co_return std::nullopt;
}

} // namespace vondrel
