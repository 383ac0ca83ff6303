#pragma once

#include "core/Account.h"
#include "core/UsageAPIResponse.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>
#include <functional>
#include <optional>

namespace vondrel {

// The ranking behind the automatic Claude switch: which stored accounts could take over from
// the live one, best first. Pure functions of their inputs.
namespace AutoSwitchEngine {

// The highest utilization among the five-hour and seven-day windows that have not reset by
// `now`. A window without a readable reset time counts only when `requireKnownWindow` is false.
std::optional<double> bindingUtilization(const std::optional<UsageAPIResponse>& usage, const QDateTime& now,
                                         bool requireKnownWindow);

// Empty unless the active account has reached `threshold`; otherwise the switchable
// candidates with a reading at most `threshold - hysteresisPct`, least used first (ties keep
// the candidates' order).
QList<Account> rankedTargets(const Account& active, const QList<Account>& candidates,
                             const QHash<QUuid, UsageAPIResponse>& usageByAccount,
                             const std::function<bool(const Account&)>& isSwitchable,
                             bool activeSampledThisCycle, double threshold, double hysteresisPct,
                             const QDateTime& now);

} // namespace AutoSwitchEngine

} // namespace vondrel
