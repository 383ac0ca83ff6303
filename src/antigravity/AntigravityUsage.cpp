/*
 * Converts the usage report between JSON and nested usage, group and window structs, and picks
 * across groups the window with the highest used percentage. Parsing is all-or-nothing: one
 * malformed window rejects its group, and one rejected group rejects the whole report. The reset
 * time is written as seconds since 2001 and read back with the matching 2001-based date reader.
 * tightestSession and tightestWeekly share one helper that receives the group accessor as a
 * member-function pointer.
 */
#include "antigravity/AntigravityUsage.h"

#include "core/DateCoding.h"
#include "core/JsonCoding.h"

#include <QJsonArray>

namespace vondrel {

namespace {

using Window = AntigravityUsage::Window;
using Group = AntigravityUsage::Group;

// Calls `pick` on each group in order and keeps a candidate only when its usedPercent is strictly
// higher; for session windows at 40, 75 and 60 it returns the 75. Groups lacking that kind of
// window are skipped, and an empty or all-lacking list gives nullopt.
std::optional<Window> tightest(const QList<Group>& groups, std::optional<Window> (Group::*pick)() const)
{
    std::optional<Window> best;
    for (const Group& g : groups) {
        const std::optional<Window> candidate = (g.*pick)();
        if (candidate && (!best || best->usedPercent < candidate->usedPercent))
            best = candidate;
    }
    return best;
}

} // namespace

bool Window::operator==(const Window& other) const
{
    return id == other.id && isWeekly == other.isWeekly && usedPercent == other.usedPercent &&
           resetsAt == other.resetsAt;
}

QJsonObject Window::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("isWeekly"), isWeekly},
                  {QStringLiteral("usedPercent"), usedPercent}};
    // An absent reset time leaves the key out rather than writing null.
    if (resetsAt)
        o.insert(QStringLiteral("resetsAt"), secondsSince2001(*resetsAt));
    return o;
}

std::optional<Window> Window::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = json::requiredString(o, QStringLiteral("id"));
    const auto weekly = json::requiredBool(o, QStringLiteral("isWeekly"));
    const auto used = json::requiredNumber(o, QStringLiteral("usedPercent"));
    const auto resets = json::optionalDate2001(o, QStringLiteral("resetsAt"));
    // The reset time may be missing, but its `ok` flag can still reject the window, just as a
    // missing id, flag or percentage does.
    if (!id || !weekly || !used || !resets.ok)
        return std::nullopt;
    return Window{*id, *weekly, *used, resets.value};
}

std::optional<Window> Group::session() const
{
    for (const Window& w : windows) {
        if (!w.isWeekly)
            return w;
    }
    return std::nullopt;
}

std::optional<Window> Group::weekly() const
{
    for (const Window& w : windows) {
        if (w.isWeekly)
            return w;
    }
    return std::nullopt;
}

QJsonObject Group::toJson() const
{
    QJsonArray list;
    for (const Window& w : windows)
        list.append(w.toJson());
    return {{QStringLiteral("name"), name}, {QStringLiteral("windows"), list}};
}

std::optional<Group> Group::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto name = json::requiredString(o, QStringLiteral("name"));
    const QJsonValue list = o.value(QStringLiteral("windows"));
    if (!name || !list.isArray())
        return std::nullopt;
    // An empty "windows" array is accepted, giving a group whose session() and weekly() are both
    // nullopt.
    Group g{*name, {}};
    for (const QJsonValue& item : list.toArray()) {
        const auto w = Window::fromJson(item);
        // One bad window fails the whole group instead of being dropped.
        if (!w)
            return std::nullopt;
        g.windows.append(*w);
    }
    return g;
}

std::optional<Window> AntigravityUsage::tightestSession() const
{
    return tightest(groups, &Group::session);
}

std::optional<Window> AntigravityUsage::tightestWeekly() const
{
    return tightest(groups, &Group::weekly);
}

QJsonObject AntigravityUsage::toJson() const
{
    QJsonArray list;
    for (const Group& g : groups)
        list.append(g.toJson());
    return {{QStringLiteral("groups"), list}};
}

std::optional<AntigravityUsage> AntigravityUsage::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    // A missing "groups" key gives an undefined value, which fails isArray; an empty array is a
    // valid report with no groups.
    const QJsonValue list = value.toObject().value(QStringLiteral("groups"));
    if (!list.isArray())
        return std::nullopt;
    AntigravityUsage usage;
    for (const QJsonValue& item : list.toArray()) {
        const auto g = Group::fromJson(item);
        // As with windows, one bad group fails the whole report.
        if (!g)
            return std::nullopt;
        usage.groups.append(*g);
    }
    return usage;
}

} // namespace vondrel
