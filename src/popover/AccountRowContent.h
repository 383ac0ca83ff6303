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

    // Which of the usage block's cases applies, in the order they are tried. The 5-hour bar has
    // the weekly one beside it when there is a weekly reading, so a full week is never hidden
    // behind a low session figure.
    enum class UsageBlock { fiveHourBar, errorIcon, weeklyBar, empty };

    QString name; // effective display name, masked unless pref::showFullEmail
    std::optional<QString> plan;
    std::optional<Reading> fiveHour;
    std::optional<Reading> sevenDay;
    std::optional<PopoverSnapshot::UsageErrorState> usageError;
    std::optional<QDateTime> sampledAt;
    bool hasExtraUsage = false;
    UsageBlock usageBlock = UsageBlock::empty;
    QString tipText;                    // the bars' tip (fiveHourBar, weeklyBar)
    QString errorSymbol;                // errorIcon only
    CardTone errorTone = CardTone::red; // yellow or red
    QString errorTip;                   // errorIcon only: shown beside the icon and as its tip

    static AccountRowContent make(const Account& account, const PopoverSnapshot& snapshot, bool showFullEmail,
                                  const QDateTime& now, const QTimeZone& zone);
};

} // namespace vondrel
