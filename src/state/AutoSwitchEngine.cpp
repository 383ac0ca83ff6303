/*
 * Measures how close a Claude usage reading is to its limit and ranks which other accounts could
 * take over, using only its arguments. bindingUtilization picks the highest figure among the
 * windows still in force. rankedTargets applies it first to the active account against the
 * threshold, then to each candidate against the threshold less the hysteresis, and sorts the
 * survivors.
 */
#include "state/AutoSwitchEngine.h"

#include "core/DateCoding.h"

#include <algorithm>

namespace vondrel::AutoSwitchEngine {

std::optional<double> bindingUtilization(const std::optional<UsageAPIResponse>& usage, const QDateTime& now,
                                         bool requireKnownWindow)
{
    if (!usage)
        return std::nullopt;
    std::optional<double> binding;
    // Only the five-hour and seven-day windows are looked at; a window that is missing or has no
    // utilization is skipped.
    for (const std::optional<UsageWindow>* window : {&usage->fiveHour, &usage->sevenDay}) {
        if (!*window || !(*window)->utilization)
            continue;
        std::optional<QDateTime> reset;
        if ((*window)->resetsAt)
            reset = parseIso8601Strict(*(*window)->resetsAt);
        // The comparison is strict, so a window resetting exactly at now still binds.
        if (reset && *reset < now)
            continue; // already reset: its figure no longer binds
        if (!reset && requireKnownWindow)
            continue;
        const double utilization = *(*window)->utilization;
        // Example: five-hour at 92 resetting later and seven-day at 40 give 92; if the five-hour
        // window had already reset, the answer would be 40.
        if (!binding || utilization > *binding)
            binding = utilization;
    }
    return binding;
}

QList<Account> rankedTargets(const Account& active, const QList<Account>& candidates,
                             const QHash<QUuid, UsageAPIResponse>& usageByAccount,
                             const std::function<bool(const Account&)>& isSwitchable,
                             bool activeSampledThisCycle, double threshold, double hysteresisPct,
                             const QDateTime& now)
{
    const auto activeUsage = usageByAccount.constFind(active.id);
    const std::optional<double> activeUtilization = bindingUtilization(
        activeUsage == usageByAccount.constEnd() ? std::nullopt : std::optional(*activeUsage), now,
        !activeSampledThisCycle);
    if (!activeUtilization || *activeUtilization < threshold)
        return {};

    struct Ranked {
        Account account;
        double utilization;
    };
    QList<Ranked> kept;
    for (const Account& candidate : candidates) {
        if (candidate.id == active.id || !isSwitchable(candidate))
            continue;
        const auto reading = usageByAccount.constFind(candidate.id);
        if (reading == usageByAccount.constEnd())
            continue;
        const std::optional<double> utilization = bindingUtilization(*reading, now, false);
        // Example: threshold 90, hysteresis 10: a candidate at 80 is kept, one at 80.5 is dropped,
        // and one with no window in force is dropped.
        if (!utilization || *utilization > threshold - hysteresisPct)
            continue;
        kept.append(Ranked{candidate, *utilization});
    }
    // Stable, so candidates at equal utilization keep the order the caller gave them.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Ranked& a, const Ranked& b) { return a.utilization < b.utilization; });
    QList<Account> result;
    for (const Ranked& ranked : std::as_const(kept))
        result.append(ranked.account);
    return result;
}

} // namespace vondrel::AutoSwitchEngine
