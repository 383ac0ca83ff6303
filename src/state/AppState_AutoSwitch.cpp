#include "state/AppState.h"

#include "base/FileLog.h"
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

QCoro::Task<void> AppState::evaluateAutoSwitch()
{
    if (!pref::get(m_defaults, pref::autoSwitchEnabled) || m_isEvaluatingAutoSwitch || m_isLoggingIn ||
        m_isLoggingInCodex || m_isLoggingInAntigravity || m_isSwitching || m_isSwitchingProfile)
        co_return;
    if (!m_activeAccount || m_activeAccount->excludedFromAutoSwitch == true)
        co_return;
    const Account active = *m_activeAccount;
    const QDateTime now = m_clock.now();
    if (m_lastAutoSwitchAt && m_lastAutoSwitchAt->secsTo(now) < idleSeconds)
        co_return;

    QList<Account> candidates;
    for (const Account& account : profileAccounts(active.provider)) {
        if (account.id != active.id && account.excludedFromAutoSwitch != true)
            candidates.append(account);
    }
    const QDateTime distantPast = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const bool activeSampledThisCycle =
        m_accountUsageSampledAt.value(active.id, distantPast) >= m_lastCycleStart;
    const double threshold = pref::effectiveAutoSwitchThreshold(m_defaults);

    // Below the threshold the ranking is empty whatever the stores say: no lookups then.
    const auto activeReading = m_accountUsage.constFind(active.id);
    const std::optional<UsageAPIResponse> activeUsage =
        activeReading == m_accountUsage.constEnd() ? std::nullopt : std::optional(*activeReading);
    const std::optional<double> activeBinding =
        AutoSwitchEngine::bindingUtilization(activeUsage, now, !activeSampledThisCycle);
    if (!activeBinding || *activeBinding < threshold)
        co_return;

    m_isEvaluatingAutoSwitch = true;
    const auto endEvaluation = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->m_isEvaluatingAutoSwitch = false;
    });
    // Only candidates that could rank at all are looked up in the store.
    QSet<QUuid> switchable;
    for (const Account& candidate : std::as_const(candidates)) {
        if (!m_accountUsage.contains(candidate.id) || m_accountUsageErrors.value(candidate.id).isExpired)
            continue;
        auto lookupTask = lookupBackup(candidate.id);
        const BackupLookupResult lookup = co_await lookupTask;
        if (lookup.kind == BackupLookupResult::Kind::found)
            switchable.insert(candidate.id);
    }
    const QList<Account> ranked = AutoSwitchEngine::rankedTargets(
        active, candidates, m_accountUsage,
        [&](const Account& account) {
            return switchable.contains(account.id) && !m_accountUsageErrors.value(account.id).isExpired;
        },
        activeSampledThisCycle, threshold, hysteresisPct, m_clock.now());
    if (ranked.isEmpty())
        co_return;

    const std::optional<double> shown = AutoSwitchEngine::bindingUtilization(
        m_accountUsage.contains(active.id) ? std::optional(m_accountUsage.value(active.id)) : std::nullopt,
        m_clock.now(), false);
    FileLog::info(category,
                  QStringLiteral("[autoSwitch] Active %1 at %2% (threshold %3%); %4 candidate(s)")
                      .arg(json::uuidText(active.id), percentText(shown.value_or(-1)), percentText(threshold))
                      .arg(ranked.size()));

    const double storedThreshold = pref::get(m_defaults, pref::autoSwitchThreshold);
    const double verificationLimit = storedThreshold == 0 ? 80 : storedThreshold - hysteresisPct;

    std::optional<Account> verified;
    double verifiedAt = 0;
    for (const Account& target : ranked) {
        // Nothing marks the evaluation busy, so the user may remove a candidate meanwhile.
        if (indexOfAccount(target.id) < 0) {
            FileLog::info(category, QStringLiteral("[autoSwitch] Candidate %1 was removed; trying next")
                                        .arg(json::uuidText(target.id)));
            continue;
        }
        std::optional<UsageAPIResponse> reading;
        const auto sampled = m_accountUsageSampledAt.constFind(target.id);
        if (sampled != m_accountUsageSampledAt.constEnd() && *sampled >= m_lastCycleStart) {
            if (m_accountUsage.contains(target.id))
                reading = m_accountUsage.value(target.id);
        } else {
            auto fetch = fetchUsageNow(target);
            reading = co_await fetch;
            if (reading)
                storeReading(target, *reading);
        }
        if (indexOfAccount(target.id) < 0) {
            FileLog::info(category,
                          QStringLiteral("[autoSwitch] Candidate %1 was removed during its verification; "
                                         "trying next")
                              .arg(json::uuidText(target.id)));
            continue;
        }
        const std::optional<double> utilization =
            AutoSwitchEngine::bindingUtilization(reading, m_clock.now(), false);
        if (utilization && *utilization <= verificationLimit) {
            verified = target;
            verifiedAt = *utilization;
            break;
        }
        FileLog::info(category,
                      QStringLiteral("[autoSwitch] Candidate %1 failed verification (%2); trying next")
                          .arg(json::uuidText(target.id), utilization
                                                              ? percentText(*utilization) + QLatin1Char('%')
                                                              : QStringLiteral("no reading")));
    }
    if (!verified) {
        FileLog::info(category, QStringLiteral(
                                    "[autoSwitch] Threshold reached but no candidate verified; staying put"));
        co_return;
    }
    if (m_isLoggingIn || m_isRefreshing || m_isSwitching || !m_activeAccount ||
        m_activeAccount->id != active.id) {
        FileLog::info(category,
                      QStringLiteral("[autoSwitch] State changed during verification; standing down"));
        co_return;
    }
    FileLog::info(category, QStringLiteral("[autoSwitch] Switching to %1, verified at %2%")
                                .arg(json::uuidText(verified->id), percentText(verifiedAt)));
    m_lastAutoSwitchAt = m_clock.now();
    auto switchTask = switchAccount(*verified);
    co_await switchTask;
}

} // namespace vondrel
