/*
 * Stores CodexUsage and its windows as JSON objects and reads them back. toJson writes only the
 * fields that are set, with resetsAt as seconds since 2001. fromJson rejects a value that is not
 * an object or that has a field of the wrong kind, and treats a missing or null window as not
 * reported. A window is rejected when its minutes don't fit an int, and one bad window fails the
 * whole usage.
 */
#include "codex/CodexUsage.h"

#include "core/DateCoding.h"
#include "core/JsonCoding.h"

#include <limits>

namespace vondrel {

QJsonObject CodexUsage::Window::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("usedPercent"), usedPercent);
    if (windowMinutes)
        o.insert(QStringLiteral("windowMinutes"), *windowMinutes);
    if (resetsAt)
        o.insert(QStringLiteral("resetsAt"), secondsSince2001(*resetsAt));
    return o;
}

std::optional<CodexUsage::Window> CodexUsage::Window::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto used = json::requiredNumber(o, QStringLiteral("usedPercent"));
    const auto minutes = json::optionalInteger(o, QStringLiteral("windowMinutes"));
    const auto resets = json::optionalDate2001(o, QStringLiteral("resetsAt"));
    if (!used || !minutes.ok || !resets.ok)
        return std::nullopt;
    // optionalInteger yields a wider integer, so a count outside the int range fails the window
    // rather than being truncated.
    if (minutes.value && (*minutes.value < std::numeric_limits<int>::min() ||
                          *minutes.value > std::numeric_limits<int>::max()))
        return std::nullopt;
    Window w{*used, std::nullopt, resets.value};
    if (minutes.value)
        w.windowMinutes = int(*minutes.value);
    return w;
}

QJsonObject CodexUsage::toJson() const
{
    QJsonObject o;
    if (planType)
        o.insert(QStringLiteral("planType"), *planType);
    if (primary)
        o.insert(QStringLiteral("primary"), primary->toJson());
    if (secondary)
        o.insert(QStringLiteral("secondary"), secondary->toJson());
    if (hasCredits)
        o.insert(QStringLiteral("hasCredits"), *hasCredits);
    if (unlimitedCredits)
        o.insert(QStringLiteral("unlimitedCredits"), *unlimitedCredits);
    if (creditsBalance)
        o.insert(QStringLiteral("creditsBalance"), *creditsBalance);
    return o;
}

std::optional<CodexUsage> CodexUsage::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    CodexUsage u;
    const auto plan = json::optionalString(o, QStringLiteral("planType"));
    const auto hasCredits = json::optionalBool(o, QStringLiteral("hasCredits"));
    const auto unlimited = json::optionalBool(o, QStringLiteral("unlimitedCredits"));
    const auto balance = json::optionalNumber(o, QStringLiteral("creditsBalance"));
    if (!plan.ok || !hasCredits.ok || !unlimited.ok || !balance.ok)
        return std::nullopt;
    u.planType = plan.value;
    u.hasCredits = hasCredits.value;
    u.unlimitedCredits = unlimited.value;
    u.creditsBalance = balance.value;
    // Pairs each window key with a pointer to its member, so both windows are decoded the same
    // way. A window that is present but malformed fails the whole usage, while a missing or null
    // one leaves the member empty.
    for (const auto& [key, slot] : {std::pair{QStringLiteral("primary"), &u.primary},
                                    std::pair{QStringLiteral("secondary"), &u.secondary}}) {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull())
            continue;
        const auto w = Window::fromJson(v);
        if (!w)
            return std::nullopt;
        *slot = *w;
    }
    return u;
}

} // namespace vondrel
