#include "popover/AccountRowContent.h"

#include "app/LimitBar.h"
#include "core/DateCoding.h"
#include "core/EmailMasking.h"
#include "core/L10n.h"
#include "core/LocaleFormat.h"

#include <QStringList>

namespace vondrel {

namespace {

using Reading = AccountRowContent::Reading;

std::optional<QString> resetText(const std::optional<QDateTime>& at, const QDateTime& now,
                                 const QTimeZone& zone)
{
    if (!at || !at->isValid())
        return std::nullopt;
    return resetCountdownString(*at, now, zone);
}

void readClaude(AccountRowContent& c, const Account& account, const PopoverSnapshot& s, const QDateTime& now,
                const QTimeZone& zone)
{
    const auto it = s.accountUsage.constFind(account.id);
    if (it == s.accountUsage.cend())
        return;
    const UsageAPIResponse& usage = *it;
    if (usage.fiveHour)
        c.fiveHour =
            Reading{QStringLiteral("5h"), LimitBarKind::session, usage.fiveHour->utilization,
                    resetText(AccountRowContent::claudeResetTime(usage.fiveHour->resetsAt), now, zone)};
    if (usage.sevenDay)
        c.sevenDay =
            Reading{QStringLiteral("7d"), LimitBarKind::weekly, usage.sevenDay->utilization,
                    resetText(AccountRowContent::claudeResetTime(usage.sevenDay->resetsAt), now, zone)};
    c.hasExtraUsage = usage.extraUsage && usage.extraUsage->isEnabled.value_or(false);
}

void readCodex(AccountRowContent& c, const Account& account, const PopoverSnapshot& s, const QDateTime& now,
               const QTimeZone& zone)
{
    const auto it = s.codexUsage.constFind(account.id);
    if (it == s.codexUsage.cend())
        return;
    const CodexUsage& usage = *it;
    constexpr int week = 10080;
    if (usage.primary) {
        const auto& w = *usage.primary;
        const bool weekly = w.windowMinutes && *w.windowMinutes >= week;
        c.fiveHour = Reading{limitLabel(w, QStringLiteral("5h")),
                             weekly ? LimitBarKind::weekly : LimitBarKind::session, w.usedPercent,
                             resetText(w.resetsAt, now, zone)};
    }
    if (usage.secondary) {
        const auto& w = *usage.secondary;
        const bool session = w.windowMinutes && *w.windowMinutes < week;
        c.sevenDay = Reading{limitLabel(w, QStringLiteral("7d")),
                             session ? LimitBarKind::session : LimitBarKind::weekly, w.usedPercent,
                             resetText(w.resetsAt, now, zone)};
    }
}

void readAntigravity(AccountRowContent& c, const Account& account, const PopoverSnapshot& s,
                     const QDateTime& now, const QTimeZone& zone)
{
    const auto it = s.antigravityUsage.constFind(account.id);
    if (it == s.antigravityUsage.cend())
        return;
    if (const auto w = it->tightestSession())
        c.fiveHour = Reading{QStringLiteral("5h"), LimitBarKind::session, w->usedPercent,
                             resetText(w->resetsAt, now, zone)};
    if (const auto w = it->tightestWeekly())
        c.sevenDay = Reading{QStringLiteral("7d"), LimitBarKind::weekly, w->usedPercent,
                             resetText(w->resetsAt, now, zone)};
}

QString tipFor(const AccountRowContent& c, const Account& account, const PopoverSnapshot& s,
               bool showFullEmail, const QDateTime& now, const QTimeZone& zone)
{
    QStringList lines;
    lines << (showFullEmail ? account.email : maskedAsEmailAddress(account.email));
    if (c.fiveHour && c.fiveHour->resetText)
        lines << L10n::text("%1 resets in %2").arg(c.fiveHour->label, *c.fiveHour->resetText);
    if (c.sevenDay) {
        const QString percent = LimitBar::percentText(c.sevenDay->utilization);
        lines
            << (c.sevenDay->resetText
                    ? L10n::text("%1: %2 · resets %3").arg(c.sevenDay->label, percent, *c.sevenDay->resetText)
                    : L10n::text("%1: %2").arg(c.sevenDay->label, percent));
    }
    if (account.provider == AIProviderType::claudeCode) {
        const auto it = s.accountUsage.constFind(account.id);
        if (it != s.accountUsage.cend()) {
            for (const ModelScopedLimit& limit : it->modelWeeklyLimits()) {
                const QString percent = LimitBar::percentText(limit.window.utilization);
                const auto reset =
                    resetText(AccountRowContent::claudeResetTime(limit.window.resetsAt), now, zone);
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
    const auto& errors = snapshot.usageErrors(account.provider);
    if (const auto it = errors.constFind(account.id); it != errors.cend())
        c.usageError = *it;
    const auto& sampled = snapshot.usageSampledAt(account.provider);
    if (const auto it = sampled.constFind(account.id); it != sampled.cend() && it->isValid())
        c.sampledAt = *it;

    // A stored 5-hour reading wins over a later error.
    if (c.fiveHour)
        c.usageBlock = UsageBlock::fiveHourBar;
    else if (c.usageError)
        c.usageBlock = UsageBlock::errorIcon;
    else if (c.sevenDay)
        c.usageBlock = UsageBlock::weeklyTipOnly;
    else
        c.usageBlock = UsageBlock::empty;

    if (c.usageBlock == UsageBlock::errorIcon) {
        c.errorSymbol = errorSymbolFor(*c.usageError);
        c.errorTone = errorToneFor(*c.usageError);
        c.errorTip = errorText(account, *c.usageError);
    }
    if (c.usageBlock == UsageBlock::fiveHourBar || c.usageBlock == UsageBlock::weeklyTipOnly)
        c.tipText = tipFor(c, account, snapshot, showFullEmail, now, zone);
    return c;
}

QString AccountRowContent::errorText(const Account& account, const PopoverSnapshot::UsageErrorState& error)
{
    if (!error.isExpired)
        return error.message;
    return account.provider == AIProviderType::codex
               ? L10n::text("Waiting for the Codex CLI to refresh its session")
               : L10n::text("Session expired — re-login");
}

QString AccountRowContent::errorSymbolFor(const PopoverSnapshot::UsageErrorState& error)
{
    if (error.isRateLimited)
        return QStringLiteral("timer");
    if (error.isExpired)
        return QStringLiteral("exclamationmark.triangle");
    return QStringLiteral("xmark.circle");
}

AccountRowContent::Tone AccountRowContent::errorToneFor(const PopoverSnapshot::UsageErrorState& error)
{
    // A rate limit on an expired login is yellow like the expiry itself.
    return error.isExpired ? Tone::yellow : Tone::red;
}

std::optional<QDateTime> AccountRowContent::claudeResetTime(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return parseIso8601Strict(*text);
}

bool AccountRowContent::showsStaleHint(const std::optional<QDateTime>& sampledAt, const QDateTime& now)
{
    if (!sampledAt || !sampledAt->isValid())
        return false;
    return sampledAt->secsTo(now) >= kStaleAfter.count();
}

QString AccountRowContent::staleHintText(const QDateTime& sampledAt, const QDateTime& now)
{
    return L10n::text("Updated %1 ago")
        .arg(LocaleFormat::shortDuration(sampledAt.secsTo(now), L10n::locale()));
}

} // namespace vondrel
