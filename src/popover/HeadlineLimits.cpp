/*
 * Turns a snapshot's usage, errors and sample times for one account into a flat list of LimitItem
 * values per tool, which HeadlineLimitsView draws. claude, codex and antigravity each look up the
 * account's id in the snapshot's hashes. Each adds limit rows with countdown resets when a reading
 * exists, or a status line when none does, and then appends any settings links and notices.
 * Context supplies the clock, zone, bar colours and whether restarts are handled, so equal inputs
 * give equal lists.
 */
#include "popover/HeadlineLimits.h"

#include "antigravity/AntigravityErrorText.h"
#include "codex/CodexErrorText.h"
#include "core/DateCoding.h"
#include "core/L10n.h"

namespace vondrel::HeadlineLimits {

namespace {

// Sets only the kind; every other field keeps its default, so operator== compares only what each
// kind fills in.
LimitItem item(LimitItem::Kind kind)
{
    LimitItem i;
    i.kind = kind;
    return i;
}

LimitItem staleHint(const QHash<QUuid, QDateTime>& sampled, const Account& account)
{
    LimitItem i = item(LimitItem::Kind::staleHint);
    // With no sample for the account, sampledAt stays empty, and the hint then counts as fresh.
    if (const auto it = sampled.constFind(account.id); it != sampled.constEnd())
        i.sampledAt = *it;
    return i;
}

LimitItem statusLine(const QHash<QUuid, PopoverSnapshot::UsageErrorState>& errors, const Account& account,
                     const QString& expiredText)
{
    LimitItem i = item(LimitItem::Kind::statusLine);
    // A missing error leaves error empty, which the status line shows as waiting for usage data.
    if (const auto it = errors.constFind(account.id); it != errors.constEnd())
        i.error = *it;
    i.text = expiredText;
    return i;
}

LimitItem settingsLink(const QString& label, const QString& section)
{
    LimitItem i = item(LimitItem::Kind::settingsLink);
    i.text = label;
    i.section = section;
    return i;
}

std::optional<LimitItem> sessionsNotice(int count, const char* one, const char* many)
{
    // A count of zero or less gives no notice; exactly 1 uses the singular text, and more uses the
    // plural text with the count filled in.
    if (count < 1)
        return std::nullopt;
    if (count == 1)
        return notice(L10n::text(one));
    return notice(L10n::text(many).arg(count));
}

} // namespace

LimitItem limitRow(const QString& label, std::optional<double> utilization, LimitBarKind kind,
                   const std::optional<QString>& reset, double labelWidth, const Context& context)
{
    LimitItem i = item(LimitItem::Kind::limitRow);
    i.barKind = kind;
    i.bar.label = label;
    i.bar.utilization = utilization;
    // A missing reading gets a transparent bar instead of a bar coloured as if it were at 0%.
    i.bar.color = utilization ? context.colors.limitBarColor(kind, utilization, LimitBarContext::popover)
                              : QColor(Qt::transparent);
    i.bar.style = LimitBar::Style::regular;
    i.bar.reset = reset;
    i.bar.labelWidth = labelWidth;
    return i;
}

std::optional<LimitItem> extraUsageRow(const std::optional<ExtraUsage>& extra)
{
    if (!extra)
        return std::nullopt;
    LimitItem i = item(LimitItem::Kind::extraUsage);
    // A record whose enabled flag is unknown shows as off.
    i.on = extra->isEnabled.value_or(false);
    return i;
}

LimitItem notice(const QString& text)
{
    LimitItem i = item(LimitItem::Kind::notice);
    i.text = text;
    return i;
}

std::optional<QString> claudeReset(const std::optional<QString>& resetsAt, const Context& context)
{
    return claudeReset(resetsAt, context.now, context.zone);
}

std::optional<QString> claudeReset(const std::optional<QString>& resetsAt, const QDateTime& now,
                                   const QTimeZone& zone)
{
    if (!resetsAt)
        return std::nullopt;
    const auto date = parseIso8601Strict(*resetsAt);
    // Text that does not parse gives no reset, rather than an error.
    if (!date)
        return std::nullopt;
    return resetCountdownString(*date, now, zone);
}

std::optional<QString> dateReset(const std::optional<QDateTime>& resetsAt, const Context& context)
{
    return dateReset(resetsAt, context.now, context.zone);
}

std::optional<QString> dateReset(const std::optional<QDateTime>& resetsAt, const QDateTime& now,
                                 const QTimeZone& zone)
{
    // An invalid date is treated the same as a missing one.
    if (!resetsAt || !resetsAt->isValid())
        return std::nullopt;
    return resetCountdownString(*resetsAt, now, zone);
}

LimitBarKind codexPrimaryKind(const CodexUsage::Window& window)
{
    // A primary window of unknown length counts as session, and a length of a week (10080 minutes)
    // or more counts as weekly.
    return window.windowMinutes && *window.windowMinutes >= kWeekMinutes ? LimitBarKind::weekly
                                                                         : LimitBarKind::session;
}

LimitBarKind codexSecondaryKind(const CodexUsage::Window& window)
{
    // The secondary window counts an unknown length as weekly; only a known length under a week is
    // session.
    return window.windowMinutes && *window.windowMinutes < kWeekMinutes ? LimitBarKind::session
                                                                        : LimitBarKind::weekly;
}

QString groupHeader(const QString& name)
{
    // Only the first matching suffix is cut, and the match is case-sensitive: "Pro Models" gives
    // "Pro", while "Pro MODELS" is left as it is.
    for (const QString& suffix : {QStringLiteral(" Models"), QStringLiteral(" models")}) {
        if (name.endsWith(suffix))
            return name.left(name.size() - suffix.size());
    }
    return name;
}

QList<LimitItem> claude(const PopoverSnapshot& snapshot, const Account& account, const Context& context)
{
    QList<LimitItem> items;
    const auto usage = snapshot.accountUsage.constFind(account.id);
    // When no usage is stored, or the usage has neither window, the block is just the status line,
    // which carries any error.
    if (usage == snapshot.accountUsage.constEnd() || (!usage->fiveHour && !usage->sevenDay)) {
        items << statusLine(snapshot.accountUsageErrors, account,
                            GroupStatusRows::expiredText(AIProviderType::claudeCode));
        return items;
    }
    const QList<ModelScopedLimit> models = usage->modelWeeklyLimits();
    // All rows in the block share one label width, which is wider when per-model rows exist, so
    // every bar starts at the same place.
    const double width = models.isEmpty() ? kNarrowLabel : kWideLabel;
    if (const auto& w = usage->fiveHour)
        items << limitRow(QStringLiteral("5h"), w->utilization, LimitBarKind::session,
                          claudeReset(w->resetsAt, context), width, context);
    if (const auto& w = usage->sevenDay)
        items << limitRow(QStringLiteral("7d"), w->utilization, LimitBarKind::weekly,
                          claudeReset(w->resetsAt, context), width, context);
    // Each model row gets a hover tip naming its model; the 5h and 7d rows get none.
    for (const ModelScopedLimit& model : models) {
        LimitItem row = limitRow(model.model, model.window.utilization, LimitBarKind::weekly,
                                 claudeReset(model.window.resetsAt, context), width, context);
        row.tip = L10n::text("Weekly limit for %1").arg(model.model);
        items << row;
    }
    if (const auto extra = extraUsageRow(usage->extraUsage))
        items << *extra;
    // The stale hint goes last, after every bar and the extra-usage row.
    items << staleHint(snapshot.accountUsageSampledAt, account);
    return items;
}

QList<LimitItem> codex(const PopoverSnapshot& snapshot, const Account& account, const Context& context)
{
    QList<LimitItem> items;
    const auto usage = snapshot.codexUsage.constFind(account.id);
    // Limit rows appear when at least one window exists; otherwise the status line takes their
    // place.
    if (usage != snapshot.codexUsage.constEnd() && (usage->primary || usage->secondary)) {
        if (const auto& w = usage->primary)
            items << limitRow(limitLabel(w->windowMinutes, QStringLiteral("5h")), w->usedPercent,
                              codexPrimaryKind(*w), dateReset(w->resetsAt, context), kNarrowLabel, context);
        if (const auto& w = usage->secondary)
            items << limitRow(limitLabel(w->windowMinutes, QStringLiteral("7d")), w->usedPercent,
                              codexSecondaryKind(*w), dateReset(w->resetsAt, context), kNarrowLabel, context);
        items << staleHint(snapshot.codexUsageSampledAt, account);
    } else {
        items << statusLine(snapshot.codexUsageErrors, account,
                            GroupStatusRows::expiredText(AIProviderType::codex));
    }

    const auto error = snapshot.codexUsageErrors.constFind(account.id);
    // The settings link appears for any non-network error, or when the snapshot-wide message is
    // the unmanaged-login text; a network error on its own does not show it.
    const bool settingsCanHelp = error != snapshot.codexUsageErrors.constEnd() && !error->isNetwork;
    if (settingsCanHelp || snapshot.errorMessage == codexUnmanagedLoginText())
        items << settingsLink(L10n::text("Open Codex settings"), QStringLiteral("codex"));
    if (const auto n = sessionsNotice(snapshot.runningCodexSessions,
                                      "1 Codex session running — restart it to use the switched account",
                                      "%1 Codex sessions running — restart them to use the switched account"))
        items << *n;
    // The notice is left out when Context says the app server is restarted on a switch.
    if ((snapshot.codexAppServerRunning || snapshot.codexDesktopRunning) && !context.restartsAppServer)
        items << notice(L10n::text(
            "Codex app-server or ChatGPT (Codex) running — they keep the previous account until restarted"));
    return items;
}

QList<LimitItem> antigravity(const PopoverSnapshot& snapshot, const Account& account, bool isLive,
                             const Context& context)
{
    QList<LimitItem> items;
    const auto usage = snapshot.antigravityUsage.constFind(account.id);
    const bool hasUsage = usage != snapshot.antigravityUsage.constEnd();
    // Stored usage with an empty group list and no error adds no rows and no status line.
    if (hasUsage && !usage->groups.isEmpty()) {
        for (const AntigravityUsage::Group& group : usage->groups) {
            // Each group gets a header, followed by session and weekly rows where the group has
            // them.
            LimitItem header = item(LimitItem::Kind::groupHeader);
            header.text = groupHeader(group.name);
            items << header;
            if (const auto w = group.session())
                items << limitRow(QStringLiteral("5h"), w->usedPercent, LimitBarKind::session,
                                  dateReset(w->resetsAt, context), kNarrowLabel, context);
            if (const auto w = group.weekly())
                items << limitRow(QStringLiteral("7d"), w->usedPercent, LimitBarKind::weekly,
                                  dateReset(w->resetsAt, context), kNarrowLabel, context);
        }
        items << staleHint(snapshot.antigravityUsageSampledAt, account);
    }

    const auto error = snapshot.antigravityUsageErrors.constFind(account.id);
    const bool hasError = error != snapshot.antigravityUsageErrors.constEnd();
    // Unlike claude and codex, rows and a status line can both appear: the line is added whenever
    // an error exists, even when readings are shown.
    if (hasError || !hasUsage)
        items << statusLine(snapshot.antigravityUsageErrors, account,
                            GroupStatusRows::expiredText(AIProviderType::antigravity));

    const QString unmanaged = antigravityUnmanagedLoginText();
    // The link appears when either the account's error or the snapshot-wide message equals the
    // unmanaged-login text.
    if ((hasError && error->message == unmanaged) || snapshot.errorMessage == unmanaged)
        items << settingsLink(L10n::text("Open Antigravity settings"), QStringLiteral("antigravity"));
    // A non-live account with stored usage gets a note that the reading is an old one.
    if (!isLive && hasUsage)
        items << notice(L10n::text("Usage is read only for the live account; this is the last reading."));
    if (const auto n = sessionsNotice(snapshot.runningAntigravitySessions,
                                      "1 agy session running — restart it to use the switched account",
                                      "%1 agy sessions running — restart them to use the switched account"))
        items << *n;
    if (snapshot.antigravityAppRunning && !context.restartsAntigravityApp)
        items << notice(L10n::text("Antigravity is running — it keeps the previous account until restarted"));
    return items;
}

} // namespace vondrel::HeadlineLimits
