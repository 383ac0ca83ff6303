#include "state/AppState.h"

#include "base/FileLog.h"
#include "core/EmailMasking.h"
#include "core/Preferences.h"
#include "platform/Clock.h"

namespace vondrel {

WidgetData AppState::widgetSnapshot() const
{
    const QDateTime now = m_clock.now();
    WidgetData data;
    for (const Account& account : accounts(AIProviderType::claudeCode)) {
        const bool showFull = pref::get(m_defaults, pref::showFullEmail);
        WidgetAccountData row;
        row.email = showFull ? account.email : maskedAsEmailAddress(account.email);
        row.displayName = account.effectiveDisplayName(!showFull);
        row.subscriptionType = account.displaySubscriptionType();
        row.isActive = account.isActive;
        if (const auto usage = m_accountUsage.constFind(account.id); usage != m_accountUsage.constEnd()) {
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
        if (const auto error = m_accountUsageErrors.constFind(account.id);
            error != m_accountUsageErrors.constEnd()) {
            row.hasError = true;
            row.errorMessage = error->message;
        }
        data.accounts.append(row);
    }
    data.todayCost = m_costSummary.todayCost;
    data.conversationTurns = m_activityStats.conversationTurns;
    data.activeCodingTime = m_activityStats.activeCodingTimeString();
    data.linesWritten = m_activityStats.linesWritten;
    data.modelUsage = m_activityStats.modelUsage;
    data.lastUpdated = now;
    return data;
}

// The widget host watches the snapshot's folder, so writing the file is the reload request.
void AppState::updateWidgetData()
{
    widgetSnapshot().save(m_widgetChannel);
    FileLog::debug(QStringLiteral("AppState"),
                   QStringLiteral("[updateWidgetData] Widget data saved and timelines reloaded"));
}

} // namespace vondrel
