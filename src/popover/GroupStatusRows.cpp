/*
 * Maps card tones to palette colours, and turns an account's usage error and sample time into the
 * status line and stale hint that the tool cards show. statusLine picks the symbol, text, tone and
 * re-login flag from the error's flags. isStale and staleHintText share the 90-second threshold.
 */
#include "popover/GroupStatusRows.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "core/LocaleFormat.h"
#include "shared/SystemColors.h"

namespace vondrel {

QColor resolveTone(CardTone tone, const QPalette& palette)
{
    switch (tone) {
    case CardTone::secondary:
        return Colors::textSecondary().resolve(palette);
    case CardTone::yellow:
        return SystemColors::yellow().resolve(palette);
    case CardTone::red:
        return SystemColors::red().resolve(palette);
    case CardTone::orange:
        return SystemColors::orange().resolve(palette);
    case CardTone::gray:
        return SystemColors::gray().resolve(palette);
    case CardTone::green:
        return SystemColors::green().resolve(palette);
    }
    // Only reached with a value outside the enum; falls back to the secondary text colour.
    return Colors::textSecondary().resolve(palette);
}

namespace GroupStatusRows {

StatusLineLook statusLine(const std::optional<PopoverSnapshot::UsageErrorState>& error,
                          AIProviderType provider, const QString& expiredText)
{
    StatusLineLook look;
    if (!error) {
        look.symbol = QStringLiteral("hourglass");
        look.text = L10n::text("Waiting for usage data...");
        return look;
    }
    // With an error, the symbol checks rate limiting before expiry, but tone and text follow
    // expiry alone, so an error that is both rate-limited and expired shows the timer in yellow
    // with the expiry text.
    look.waiting = false;
    look.text = error->isExpired ? expiredText : error->message;
    if (error->isRateLimited)
        look.symbol = QStringLiteral("timer");
    else if (error->isExpired)
        look.symbol = QStringLiteral("exclamationmark.triangle");
    else
        look.symbol = QStringLiteral("xmark.circle");
    look.tone = error->isExpired ? CardTone::yellow : CardTone::red;
    // Only an expired Claude Code session offers re-login.
    look.showsRelogin = error->isExpired && provider == AIProviderType::claudeCode;
    return look;
}

QString expiredText(AIProviderType provider)
{
    if (provider == AIProviderType::codex)
        return L10n::text("Waiting for the Codex CLI to refresh its session");
    return L10n::text("Session expired — re-login");
}

bool isStale(const std::optional<QDateTime>& sampledAt, const QDateTime& now)
{
    // A missing or invalid sample time counts as fresh.
    if (!sampledAt || !sampledAt->isValid())
        return false;
    // secsTo is negative for a sample later than now, so such a sample is never stale; a sample
    // exactly 90 s before now is stale, while one 89 s before is not.
    return sampledAt->secsTo(now) >= kStaleAfterSeconds;
}

std::optional<QString> staleHintText(const std::optional<QDateTime>& sampledAt, const QDateTime& now)
{
    if (!isStale(sampledAt, now))
        return std::nullopt;
    return L10n::text("Updated %1 ago")
        .arg(LocaleFormat::shortDuration(sampledAt->secsTo(now), L10n::locale()));
}

} // namespace GroupStatusRows
} // namespace vondrel
