/*
 * Builds the figures for the cost card. make turns a cost summary and activity stats into
 * formatted today, seven-day and thirty-day strings, plus the models that have any use; it calls
 * costForLastDays to sum the day entries in a window that ends on the local day of now. infoTip
 * and sourceLine return the card's localised explanatory texts. infoTip adds a verification
 * sentence only when a statement is passed.
 */
#include "popover/TodayCostModel.h"

#include "core/L10n.h"
#include "popover/CostFormat.h"

namespace vondrel {

TodayCostModel TodayCostModel::make(const CostSummary& summary, const ActivityStats& activity, bool isLoading,
                                    const QDateTime& now, const QTimeZone& zone)
{
    TodayCostModel m;
    // Figures are hidden only while a load runs and no day entry exists yet. Once any day entry is
    // known, a running load still shows the known numbers.
    m.figuresRedacted = isLoading && summary.dailyCosts.isEmpty();
    if (summary.dailyCosts.isEmpty()) {
        // todayCost alone is no data: it is 0 before the first parse as well.
        m.today = m.sevenDays = m.thirtyDays = CostFormat::missing();
    } else {
        m.today = CostFormat::amount(summary.todayCost);
        // Windows are counted by calendar day in the given zone, so calling make again after
        // midnight moves both windows on by a day.
        m.sevenDays = CostFormat::amount(costForLastDays(summary, 7, now, zone));
        m.thirtyDays = CostFormat::amount(costForLastDays(summary, 30, now, zone));
    }
    for (const ModelUseCount& model : activity.topModels()) {
        if (model.count > 0)
            m.models.append(model);
    }
    return m;
}

double TodayCostModel::costForLastDays(const CostSummary& summary, int days, const QDateTime& now,
                                       const QTimeZone& zone)
{
    const QDate today = CostFormat::localDay(now, zone);
    // The window includes today: days = 7 gives today minus 6, so seven day keys inclusive. With
    // days = 0, first is tomorrow, no entry fits between the bounds, and the sum is 0. The qint64
    // widening keeps days - 1 from overflowing int.
    const QDate first = today.addDays(-(qint64(days) - 1));
    // An invalid now or a window reaching outside QDate's range gives an invalid date, and the sum
    // is then 0.
    if (!today.isValid() || !first.isValid())
        return 0;
    const QString startKey = CostFormat::dayKey(first);
    const QString endKey = CostFormat::dayKey(today);
    double sum = 0;
    for (const DailyCost& day : summary.dailyCosts) {
        // Membership is a string comparison of each entry's date key against bounds built by
        // dayKey, so the keys must sort in date order for the right days to be picked. Entries
        // dated after today fall outside.
        if (day.date >= startKey && day.date <= endKey)
            sum += day.totalCost;
    }
    return sum;
}

QString TodayCostModel::infoTip(const std::optional<VerifiedAgainst>& statement)
{
    const QString paragraphBreak = QStringLiteral("\n\n");
    QString tip = L10n::text("Estimated API-equivalent cost of your Claude Code usage, for reference only.") +
                  paragraphBreak +
                  L10n::text("Cost is computed from your local Claude Code session logs (jsonl files) under "
                             "~/.claude/projects/.");
    if (statement) {
        // The placeholders take the version, the verification date and the window length, in that
        // order.
        tip += paragraphBreak + L10n::text("Verified against ccusage %1 on %2 \u2014 %3-day total matched to "
                                           "the cent.")
                                    .arg(statement->ccusageVersion, statement->verifiedOn,
                                         QString::number(statement->windowDays));
    }
    return tip;
}

QString TodayCostModel::sourceLine()
{
    return L10n::text("Claude Code \u00b7 This computer \u00b7 API-equivalent");
}

} // namespace vondrel
