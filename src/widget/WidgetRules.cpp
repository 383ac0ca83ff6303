/*
 * Plain helpers that turn a snapshot's figures into what the widgets draw: the account to show, a
 * colour level, percent, cost, count and age texts, and ring and bar fractions. An absent
 * utilization counts as zero in each of them, and barFillWidth reuses ringFraction so that bars
 * and rings clamp alike.
 */
#include "widget/WidgetRules.h"

#include "shared/WholePercent.h"
#include "widget/WidgetText.h"

#include <algorithm>
#include <cmath>

namespace vondrel::WidgetRules {

QColor brandColor()
{
    static const QColor brand(232, 109, 69);
    return brand;
}

// An active account wins even when inactive ones come before it.
std::optional<WidgetAccountData> activeAccount(const WidgetData& data)
{
    for (const WidgetAccountData& account : data.accounts) {
        if (account.isActive)
            return account;
    }
    if (data.accounts.isEmpty())
        return std::nullopt;
    return data.accounts.first();
}

UsageLevel usageLevel(std::optional<double> utilization)
{
    const double u = utilization.value_or(0);
    // The thresholds are inclusive: 59.9 is Low, 60 is High, 90 is Critical.
    if (u >= 90)
        return UsageLevel::Critical;
    if (u >= 60)
        return UsageLevel::High;
    return UsageLevel::Low;
}

QString percentText(std::optional<double> utilization)
{
    double whole = wholePercent(utilization.value_or(0));
    // A NaN or infinite figure is shown as 0%.
    if (!std::isfinite(whole))
        whole = 0;
    // -0.0 compares equal to 0, so this turns a negative zero into a positive one.
    if (whole == 0)
        whole = 0; // no "-0%"
    // As the popover writes it, in every language: a technical figure, not a sentence.
    return QString::number(whole, 'f', 0) + QLatin1Char('%');
}

QString costText(double dollars)
{
    // asprintf formats in the C locale, so the separator is a full stop everywhere.
    return dollars >= 1 ? QString::asprintf("$%.2f", dollars) : QString::asprintf("$%.4f", dollars);
}

QString plainNumber(qint64 value)
{
    return QString::number(value);
}

double ringFraction(std::optional<double> utilization)
{
    const double f = utilization.value_or(0) / 100.0;
    // !(f > 0) also catches NaN, so both NaN and negatives give 0; 150% clamps to 1.
    if (!(f > 0))
        return 0;
    return std::min(f, 1.0);
}

double barFillWidth(std::optional<double> utilization, double width)
{
    return std::max(0.0, width) * ringFraction(utilization);
}

QString ageText(const QDateTime& lastUpdated, const QDateTime& now)
{
    // A timestamp in the future reads as 0 min. For 125 minutes, hours is 2 and 125 % 60 leaves 5,
    // giving "2 hr 5 min".
    const qint64 minutes = std::max<qint64>(0, lastUpdated.secsTo(now) / 60);
    if (minutes < 60)
        return WidgetText::text("%1 min").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return WidgetText::text("%1 hr %2 min").arg(hours).arg(minutes % 60);
    return WidgetText::text("%1 d %2 hr").arg(hours / 24).arg(hours % 24);
}

} // namespace vondrel::WidgetRules
