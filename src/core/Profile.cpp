/*
 * Holds a profile's member accounts and its last active account per provider, chooses which member
 * to activate, and reads and writes profiles as JSON and hashes them. activationTarget narrows the
 * given accounts to members of one provider in the profile's order, then prefers the live account,
 * then the last active one, then the first member. fromJson rejects the whole profile when any
 * field or id is missing or malformed, rather than skipping the bad part.
 */
#include "core/Profile.h"

#include "core/JsonCoding.h"

#include <QHash>

namespace vondrel {

std::optional<QUuid> Profile::lastActiveAccountId(AIProviderType provider) const
{
    // Keyed by the provider's raw value text, as toJson writes it.
    const auto it = lastActiveAccountIds.constFind(rawValue(provider));
    if (it == lastActiveAccountIds.cend())
        return std::nullopt;
    return *it;
}

std::optional<Account> Profile::activationTarget(AIProviderType provider, const QList<Account>& accounts,
                                                 const std::optional<QUuid>& liveId) const
{
    QList<Account> members;
    // Members keep the profile's order, not the list's; ids with no account of this provider are
    // skipped, and the break takes one account per id.
    for (const QUuid& memberId : accountIds) {
        for (const Account& a : accounts) {
            if (a.id == memberId && a.provider == provider) {
                members.append(a);
                break;
            }
        }
    }
    const auto memberWithId = [&](const std::optional<QUuid>& id) -> std::optional<Account> {
        if (id) {
            for (const Account& m : members) {
                if (m.id == *id)
                    return m;
            }
        }
        return std::nullopt;
    };
    // Never switch a tool away from a live account that belongs to the profile.
    if (auto live = memberWithId(liveId))
        return live;
    // A last-active id that is no longer a member of this provider is passed over.
    if (auto last = memberWithId(lastActiveAccountId(provider)))
        return last;
    if (!members.isEmpty())
        return members.first();
    return std::nullopt;
}

QJsonObject Profile::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), json::uuidText(id));
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("symbol"), symbol);
    // An absent colour writes no key at all.
    if (colorHex)
        o.insert(QStringLiteral("colorHex"), *colorHex);
    QJsonArray members;
    for (const QUuid& memberId : accountIds)
        members.append(json::uuidText(memberId));
    o.insert(QStringLiteral("accountIds"), members);
    QJsonObject lastActive;
    for (auto it = lastActiveAccountIds.cbegin(); it != lastActiveAccountIds.cend(); ++it)
        lastActive.insert(it.key(), json::uuidText(it.value()));
    o.insert(QStringLiteral("lastActiveAccountIds"), lastActive);
    return o;
}

namespace {

std::optional<QUuid> uuidValue(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    return json::uuidFromText(v.toString());
}

} // namespace

std::optional<Profile> Profile::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto idText = json::requiredString(o, QStringLiteral("id"));
    const auto name = json::requiredString(o, QStringLiteral("name"));
    const auto symbol = json::requiredString(o, QStringLiteral("symbol"));
    const auto colorHex = json::optionalString(o, QStringLiteral("colorHex"));
    const QJsonValue members = o.value(QStringLiteral("accountIds"));
    const QJsonValue lastActive = o.value(QStringLiteral("lastActiveAccountIds"));
    // Any required field missing or of the wrong JSON kind, or a colorHex the helper does not
    // accept, rejects the profile.
    if (!idText || !name || !symbol || !colorHex.ok || !members.isArray() || !lastActive.isObject())
        return std::nullopt;
    const auto id = json::uuidFromText(*idText);
    if (!id)
        return std::nullopt;

    Profile p;
    p.id = *id;
    p.name = *name;
    p.symbol = *symbol;
    p.colorHex = colorHex.value;
    for (const QJsonValue& member : members.toArray()) {
        const auto memberId = uuidValue(member);
        // One bad member id rejects the whole profile, not just that entry.
        if (!memberId)
            return std::nullopt;
        p.accountIds.append(*memberId);
    }
    const QJsonObject last = lastActive.toObject();
    for (auto it = last.constBegin(); it != last.constEnd(); ++it) {
        const auto accountId = uuidValue(it.value());
        // The same for the last-active map: one bad id rejects the profile.
        if (!accountId)
            return std::nullopt;
        p.lastActiveAccountIds.insert(it.key(), *accountId);
    }
    return p;
}

size_t qHash(const Profile& p, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, p.id);
    seed = combine(seed, p.name);
    seed = combine(seed, p.symbol);
    // Both the text and its presence are hashed, so an absent colour and an empty one hash
    // differently.
    seed = combine(seed, p.colorHex.value_or(QString()));
    seed = combine(seed, p.colorHex.has_value());
    for (const QUuid& memberId : p.accountIds)
        seed = combine(seed, memberId);
    for (auto it = p.lastActiveAccountIds.cbegin(); it != p.lastActiveAccountIds.cend(); ++it) {
        seed = combine(seed, it.key());
        seed = combine(seed, it.value());
    }
    return seed;
}

QJsonArray encodeProfiles(const QList<Profile>& profiles)
{
    return json::encodeArray(profiles);
}

std::optional<QList<Profile>> decodeProfiles(const QJsonValue& value)
{
    return json::decodeArray<Profile>(value);
}

} // namespace vondrel
