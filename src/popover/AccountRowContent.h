#pragma once

#include "app/LimitBarColors.h"
#include "core/Account.h"
#include "popover/PopoverSnapshot.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <chrono>
#include <optional>

namespace vondrel {

// What one account row shows, worked out from a snapshot: the readings behind its compact
// bar, the usage block's case, the tip, the bolt and the stale hint. Plain values, so the
// rules are tested without widgets.
struct AccountRowContent {
    // One usage window of the account.
    struct Reading {
        QString label; // "5h", "7d" or a Codex window label
        LimitBarKind kind = LimitBarKind::session;
        std::optional<double> utilization;
        std::optional<QString> resetText;
        bool operator==(const Reading&) const = default;
    };

    // Which of the usage block's cases applies, in the order they are tried.
    enum class UsageBlock { fiveHourBar, errorIcon, weeklyTipOnly, empty };
    enum class Tone { yellow, red };

    static constexpr std::chrono::seconds kStaleAfter{90};

    QString name; // effective display name, masked unless "showFullEmail"
    std::optional<QString> plan;
    std::optional<Reading> fiveHour;
    std::optional<Reading> sevenDay;
    std::optional<PopoverSnapshot::UsageErrorState> usageError;
    std::optional<QDateTime> sampledAt;
    bool hasExtraUsage = false;
    UsageBlock usageBlock = UsageBlock::empty;
    QString tipText;     // the bar's tip (fiveHourBar, weeklyTipOnly)
    QString errorSymbol; // errorIcon only
    Tone errorTone = Tone::red;
    QString errorTip; // errorIcon only

    static AccountRowContent make(const Account& account, const PopoverSnapshot& snapshot, bool showFullEmail,
                                  const QDateTime& now, const QTimeZone& zone);

    // A usage error's text: the expiry texts, else the error's own message.
    static QString errorText(const Account& account, const PopoverSnapshot::UsageErrorState& error);
    // The icon of a usage error and its colour.
    static QString errorSymbolFor(const PopoverSnapshot::UsageErrorState& error);
    static Tone errorToneFor(const PopoverSnapshot::UsageErrorState& error);
    // A Claude reset time, with or without fractional seconds; nothing when unreadable.
    static std::optional<QDateTime> claudeResetTime(const std::optional<QString>& text);
    // Shown from 90 s after the reading on; never without one.
    static bool showsStaleHint(const std::optional<QDateTime>& sampledAt, const QDateTime& now);
    // "Updated %1 ago" with at most two units.
    static QString staleHintText(const QDateTime& sampledAt, const QDateTime& now);
};

} // namespace vondrel
