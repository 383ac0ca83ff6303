/*
 * Builds the sample snapshot that is shown in place of real data, and keeps one placeholder entry
 * made from it.
 */
#include "widget/KestrovaneEntry.h"

namespace vondrel {

// The sample has a single active account with fixed usage, reset texts, plan and statistics, plus
// counts for four model names. Only lastUpdated comes from the caller.
WidgetData KestrovaneEntry::sampleData(const QDateTime& lastUpdated)
{
    WidgetAccountData account;
    account.email = QStringLiteral("jo***@ex***.com");
    account.displayName = QStringLiteral("My Org");
    account.subscriptionType = QStringLiteral("Pro");
    account.isActive = true;
    account.sessionUtilization = 42;
    account.sessionResetTime = QStringLiteral("2 hr 15 min");
    account.weeklyUtilization = 28;
    account.weeklyResetTime = QStringLiteral("in 3 days");
    account.extraUsageEnabled = true;

    WidgetData data;
    data.accounts = {account};
    data.todayCost = 3.45;
    data.conversationTurns = 18;
    data.activeCodingTime = QStringLiteral("1h 30m");
    data.linesWritten = 326;
    data.modelUsage = {{QStringLiteral("Fable"), 18},
                       {QStringLiteral("Opus"), 12},
                       {QStringLiteral("Sonnet"), 5},
                       {QStringLiteral("Haiku"), 1}};
    data.lastUpdated = lastUpdated;
    return data;
}

const KestrovaneEntry& KestrovaneEntry::placeholder()
{
    // This static local is built once on the first call, which C++ makes thread-safe. Its
    // timestamps stay at that first moment for every later call.
    static const KestrovaneEntry entry = [] {
        const QDateTime date = QDateTime::currentDateTimeUtc();
        return KestrovaneEntry{date, sampleData(QDateTime::currentDateTimeUtc())};
    }();
    return entry;
}

} // namespace vondrel
