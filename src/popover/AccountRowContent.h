#pragma once

#include "core/Account.h"
#include "popover/GroupStatusRows.h"
#include "popover/PopoverSnapshot.h"
#include "ui/LimitBarColors.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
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

    QString name; // effective display name, masked unless pref::showFullEmail
    std::optional<QString> plan;
    std::optional<Reading> fiveHour;
    std::optional<Reading> sevenDay;
    std::optional<PopoverSnapshot::UsageErrorState> usageError;
    std::optional<QDateTime> sampledAt;
    bool hasExtraUsage = false;
    UsageBlock usageBlock = UsageBlock::empty;
    QString tipText;                    // the bar's tip (fiveHourBar, weeklyTipOnly)
    QString errorSymbol;                // errorIcon only
    CardTone errorTone = CardTone::red; // yellow or red
    QString errorTip;                   // errorIcon only

    static AccountRowContent make(const Account& account, const PopoverSnapshot& snapshot, bool showFullEmail,
                                  const QDateTime& now, const QTimeZone& zone);
};

} // namespace vondrel
