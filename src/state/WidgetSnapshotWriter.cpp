/*
 * Builds the widget's snapshot from the published figures and saves it through its channel.
 * snapshot() makes one row per Claude account, filling usage and error fields only where the
 * figures hold an entry under that account's id, then copies the cost and activity totals. write()
 * saves that snapshot and logs the outcome. A single clock reading stamps both the reset texts and
 * lastUpdated, so they agree.
 */
#include "state/WidgetSnapshotWriter.h"

#include "base/FileLog.h"
#include "core/EmailMasking.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Clock.h"

namespace vondrel {

WidgetSnapshotWriter::WidgetSnapshotWriter(WidgetChannel channel, UserDefaults& defaults, Clock& clock)
    : m_channel(std::move(channel)), m_defaults(defaults), m_clock(clock)
{
}

WidgetData WidgetSnapshotWriter::snapshot(const Figures& figures) const
{
    const QDateTime now = m_clock.now();
    WidgetData data;
    // Read once per snapshot, so every row masks alike; the same choice, negated, goes to
    // effectiveDisplayName.
    const bool showFull = pref::get(m_defaults, pref::showFullEmail);
    for (const Account& account : figures.claudeAccounts) {
        WidgetAccountData row;
        row.email = showFull ? account.email : maskedAsEmailAddress(account.email);
        row.displayName = account.effectiveDisplayName(!showFull);
        row.subscriptionType = account.displaySubscriptionType();
        row.isActive = account.isActive;
        // An account with no reading keeps the row's default usage fields; each window is filled
        // only when present.
        if (const auto usage = figures.usage.constFind(account.id); usage != figures.usage.constEnd()) {
            if (usage->fiveHour) {
                row.sessionUtilization = usage->fiveHour->utilization;
                row.sessionResetTime = usage->fiveHour->resetTimeString(now);
            }
            if (usage->sevenDay) {
                row.weeklyUtilization = usage->sevenDay->utilization;
                row.weeklyResetTime = usage->sevenDay->resetTimeString(now);
            }
            if (usage->extraUsage)
                row.extraUsageEnabled = usage->extraUsage->isEnabled;
        }
        // Any entry for this id flags the row, whatever its usage holds.
        if (const auto error = figures.errors.constFind(account.id); error != figures.errors.constEnd()) {
            row.hasError = true;
            row.errorMessage = error->message;
        }
        data.accounts.append(row);
    }
    data.todayCost = figures.cost.todayCost;
    data.conversationTurns = figures.activity.conversationTurns;
    data.activeCodingTime = figures.activity.activeCodingTimeString();
    data.linesWritten = figures.activity.linesWritten;
    data.modelUsage = figures.activity.modelUsage;
    data.lastUpdated = now;
    // The reset texts above are in this language; the host draws its own in it too.
    data.language = L10n::textLanguage();
    return data;
}

void WidgetSnapshotWriter::write(const Figures& figures) const
{
    QString why;
    // On failure the reason comes back in why, and the success line is skipped.
    if (!snapshot(figures).save(m_channel, &why)) {
        FileLog::error(QStringLiteral("AppState"),
                       QStringLiteral("[updateWidgetData] Widget data not saved: ") + why);
        return;
    }
    FileLog::debug(QStringLiteral("AppState"),
                   QStringLiteral("[updateWidgetData] Widget data saved and timelines reloaded"));
}

} // namespace vondrel
