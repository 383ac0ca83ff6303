/*
 * Turns an account and a snapshot into the plain values that one row shows. make fills the name
 * and plan, then dispatches on the provider to a reader. The reader looks the account up in that
 * tool's usage map and fills the 5-hour and weekly readings. make then copies any usage error and
 * sample time and picks the usage block from what was found. Finally it builds either the error
 * look or the bars' tip.
 */
#include "popover/AccountRowContent.h"

#include "core/EmailMasking.h"
#include "core/L10n.h"
#include "popover/HeadlineLimits.h"
#include "ui/LimitBar.h"

#include <QStringList>

namespace vondrel {

namespace {

using Reading = AccountRowContent::Reading;
using HeadlineLimits::claudeReset;
using HeadlineLimits::codexPrimaryKind;
using HeadlineLimits::codexSecondaryKind;
using HeadlineLimits::dateReset;

void readClaude(AccountRowContent& c, const Account& account, const PopoverSnapshot& s, const QDateTime& now,
                const QTimeZone& zone)
{
    // An account missing from the map leaves both readings empty. make then falls through to the
    // error icon or the empty block.
    const auto it = s.accountUsage.constFind(account.id);
    if (it == s.accountUsage.cend())
        return;
    const UsageAPIResponse& usage = *it;
    if (usage.fiveHour)
        c.fiveHour = Reading{QStringLiteral("5h"), LimitBarKind::session, usage.fiveHour->utilization,
                             claudeReset(usage.fiveHour->resetsAt, now, zone)};
    if (usage.sevenDay)
        c.sevenDay = Reading{QStringLiteral("7d"), LimitBarKind::weekly, usage.sevenDay->utilization,
                             claudeReset(usage.sevenDay->resetsAt, now, zone)};
    // The bolt is shown only when extra usage is present and its flag is set; an unknown flag
    // counts as off.
    c.hasExtraUsage = usage.extraUsage && usage.extraUsage->isEnabled.value_or(false);
}

void readCodex(AccountRowContent& c, const Account& account, const PopoverSnapshot& s, const QDateTime& now,
               const QTimeZone& zone)
{
    const auto it = s.codexUsage.constFind(account.id);
    if (it == s.codexUsage.cend())
        return;
    const CodexUsage& usage = *it;
    if (const auto& w = usage.primary)
        c.fiveHour = Reading{limitLabel(w->windowMinutes, QStringLiteral("5h")), codexPrimaryKind(*w),
                             w->usedPercent, dateReset(w->resetsAt, now, zone)};
    if (const auto& w = usage.secondary)
        c.sevenDay = Reading{limitLabel(w->windowMinutes, QStringLiteral("7d")), codexSecondaryKind(*w),
                             w->usedPercent, dateReset(w->resetsAt, now, zone)};
}

void readAntigravity(AccountRowContent& c, const Account& account, const PopoverSnapshot& s,
                     const QDateTime& now, const QTimeZone& zone)
{
    const auto it = s.antigravityUsage.constFind(account.id);
    if (it == s.antigravityUsage.cend())
        return;
    // Of the account's Antigravity windows, only the ones that tightestSession and tightestWeekly
    // return become the two readings; the other windows are not shown.
    if (const auto w = it->tightestSession())
        c.fiveHour = Reading{QStringLiteral("5h"), LimitBarKind::session, w->usedPercent,
                             dateReset(w->resetsAt, now, zone)};
    if (const auto w = it->tightestWeekly())
        c.sevenDay = Reading{QStringLiteral("7d"), LimitBarKind::weekly, w->usedPercent,
                             dateReset(w->resetsAt, now, zone)};
}

// Builds the bars' hover text line by line. It starts with the address, masked unless full emails
// are on, then adds the 5-hour reset, then the weekly percent with its reset. For Claude Code it
// also adds one line per model-scoped weekly limit in the order modelWeeklyLimits gives them.
QString tipFor(const AccountRowContent& c, const Account& account, const PopoverSnapshot& s,
               bool showFullEmail, const QDateTime& now, const QTimeZone& zone)
{
    QStringList lines;
    lines << (showFullEmail ? account.email : maskedAsEmailAddress(account.email));
    // The 5-hour line names only when the window resets, not its percent. Without reset text that
    // line is left out.
    if (c.fiveHour && c.fiveHour->resetText)
        lines << L10n::text("%1 resets in %2").arg(c.fiveHour->label, *c.fiveHour->resetText);
    if (c.sevenDay) {
        const QString percent = LimitBar::percentText(c.sevenDay->utilization);
        // The weekly line always gives the percent and drops the "resets" part when no reset text
        // is known.
        lines
            << (c.sevenDay->resetText
                    ? L10n::text("%1: %2 · resets %3").arg(c.sevenDay->label, percent, *c.sevenDay->resetText)
                    : L10n::text("%1: %2").arg(c.sevenDay->label, percent));
    }
    if (account.provider == AIProviderType::claudeCode) {
        const auto it = s.accountUsage.constFind(account.id);
        if (it != s.accountUsage.cend()) {
            // Model lines are read straight from the snapshot, not from the row's readings, so
            // they appear even when the account has no 7-day reading.
            for (const ModelScopedLimit& limit : it->modelWeeklyLimits()) {
                const QString percent = LimitBar::percentText(limit.window.utilization);
                const auto reset = claudeReset(limit.window.resetsAt, now, zone);
                lines << (reset ? L10n::text("%1: %2 · resets %3").arg(limit.model, percent, *reset)
                                : L10n::text("%1: %2").arg(limit.model, percent));
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

AccountRowContent AccountRowContent::make(const Account& account, const PopoverSnapshot& snapshot,
                                          bool showFullEmail, const QDateTime& now, const QTimeZone& zone)
{
    AccountRowContent c;
    // The masking flag is the inverse of showFullEmail, so the name is masked when full emails are
    // off.
    c.name = account.effectiveDisplayName(!showFullEmail);
    c.plan = account.displaySubscriptionType();
    switch (account.provider) {
    case AIProviderType::claudeCode:
        readClaude(c, account, snapshot, now, zone);
        break;
    case AIProviderType::codex:
        readCodex(c, account, snapshot, now, zone);
        break;
    case AIProviderType::antigravity:
        readAntigravity(c, account, snapshot, now, zone);
        break;
    }
    // Errors and sample times are looked up for every provider, whether or not a reader found
    // usage.
    const auto& errors = snapshot.usageErrors(account.provider);
    if (const auto it = errors.constFind(account.id); it != errors.cend())
        c.usageError = *it;
    const auto& sampled = snapshot.usageSampledAt(account.provider);
    // An invalid stored time counts as no sample, so no stale hint is computed from it.
    if (const auto it = sampled.constFind(account.id); it != sampled.cend() && it->isValid())
        c.sampledAt = *it;

    // A stored 5-hour reading wins over a later error.
    if (c.fiveHour)
        c.usageBlock = UsageBlock::fiveHourBar;
    else if (c.usageError)
        c.usageBlock = UsageBlock::errorIcon;
    else if (c.sevenDay)
        c.usageBlock = UsageBlock::weeklyBar;
    else
        c.usageBlock = UsageBlock::empty;

    // With no 5-hour reading, an error and a weekly reading, the order above gives errorIcon, not
    // weeklyBar. Only in that case are the symbol, tone and text taken from statusLine, with the
    // tool's expired text as its third argument. For other blocks they keep their defaults: empty
    // strings and red.
    if (c.usageBlock == UsageBlock::errorIcon) {
        const auto look = GroupStatusRows::statusLine(c.usageError, account.provider,
                                                      GroupStatusRows::expiredText(account.provider));
        c.errorSymbol = look.symbol;
        c.errorTone = look.tone;
        c.errorTip = look.text;
    }
    // The empty block gets no tip, so its bare bar carries no hover text.
    if (c.usageBlock == UsageBlock::fiveHourBar || c.usageBlock == UsageBlock::weeklyBar)
        c.tipText = tipFor(c, account, snapshot, showFullEmail, now, zone);
    return c;
}

} // namespace vondrel
