#pragma once

#include "core/ActivityStats.h"
#include "core/CostSummary.h"
#include "core/VerifiedAgainst.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace vondrel {

// What the "Costs" card shows, derived afresh on every draw so the day windows move on
// at midnight.
struct TodayCostModel {
    bool figuresRedacted = false; // loading and no day of data known yet
    QString today;
    QString sevenDays;
    QString thirtyDays;
    QList<ModelUseCount> models; // counts above 0, most used first

    static TodayCostModel make(const CostSummary& summary, const ActivityStats& activity, bool isLoading,
                               const QDateTime& now, const QTimeZone& zone);

    // Today and the days-1 days before it, by the entries' day keys; later days are left out.
    static double costForLastDays(const CostSummary& summary, int days, const QDateTime& now,
                                  const QTimeZone& zone);
    // The statement's sentence is left out when there is none.
    static QString infoTip(const std::optional<VerifiedAgainst>& statement);
    static QString sourceLine();
};

} // namespace vondrel
