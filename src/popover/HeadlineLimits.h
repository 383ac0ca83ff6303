#pragma once

#include "codex/CodexUsage.h"
#include "popover/GroupStatusRows.h"
#include "popover/PopoverSnapshot.h"
#include "ui/LimitBar.h"
#include "ui/LimitBarColors.h"

#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace vondrel {

// One line of a headline account's limit block, as plain data: the view draws the list in
// place and tests read it.
struct LimitItem {
    enum class Kind { limitRow, extraUsage, staleHint, statusLine, settingsLink, notice, groupHeader };
    Kind kind = Kind::notice;
    LimitBar::Values bar = {}; // limitRow
    LimitBarKind barKind = LimitBarKind::session;
    std::optional<QString> tip = std::nullopt;                            // limitRow of a model limit
    bool on = false;                                                      // extraUsage
    std::optional<QDateTime> sampledAt = std::nullopt;                    // staleHint
    std::optional<PopoverSnapshot::UsageErrorState> error = std::nullopt; // statusLine
    QString text = {};    // statusLine expiry text, link label, notice, group header
    QString section = {}; // settingsLink

    bool operator==(const LimitItem&) const = default;
};

// The limit blocks under each tool card's headline account.
namespace HeadlineLimits {

inline constexpr double kNarrowLabel = 22;
inline constexpr double kWideLabel = 40;
inline constexpr int kWeekMinutes = 10080;

struct Context {
    MenuBarConfigValues colors = {};
    QDateTime now = {};
    QTimeZone zone = QTimeZone::utc();
    bool restartsAppServer = true;
    bool restartsAntigravityApp = true;
};

QList<LimitItem> claude(const PopoverSnapshot& snapshot, const Account& account, const Context& context);
QList<LimitItem> codex(const PopoverSnapshot& snapshot, const Account& account, const Context& context);
QList<LimitItem> antigravity(const PopoverSnapshot& snapshot, const Account& account, bool isLive,
                             const Context& context);

// One bar; clear when there is no reading, else the popover's bar colour of its kind.
LimitItem limitRow(const QString& label, std::optional<double> utilization, LimitBarKind kind,
                   const std::optional<QString>& reset, double labelWidth, const Context& context);
// Nothing without an extra-usage record.
std::optional<LimitItem> extraUsageRow(const std::optional<ExtraUsage>& extra);
LimitItem notice(const QString& text);

// A Claude reset time (ISO 8601, with or without fractional seconds) as a countdown.
std::optional<QString> claudeReset(const std::optional<QString>& resetsAt, const Context& context);
std::optional<QString> dateReset(const std::optional<QDateTime>& resetsAt, const Context& context);
std::optional<QString> claudeReset(const std::optional<QString>& resetsAt, const QDateTime& now,
                                   const QTimeZone& zone);
std::optional<QString> dateReset(const std::optional<QDateTime>& resetsAt, const QDateTime& now,
                                 const QTimeZone& zone);

// The two Codex windows count a missing length differently on purpose.
LimitBarKind codexPrimaryKind(const CodexUsage::Window& window);
LimitBarKind codexSecondaryKind(const CodexUsage::Window& window);

// An Antigravity group's name without a trailing " Models" (or else " models").
QString groupHeader(const QString& name);

} // namespace HeadlineLimits
} // namespace vondrel
