#pragma once

#include "core/Account.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <optional>

namespace vondrel {

// A named group of stored accounts of any tool, activated together.
struct Profile {
    QUuid id;
    QString name;
    QString symbol;
    std::optional<QString> colorHex;
    QList<QUuid> accountIds;                   // may hold stale ids; readers filter them
    QMap<QString, QUuid> lastActiveAccountIds; // keyed by the tool's raw value

    bool operator==(const Profile&) const = default;

    std::optional<QUuid> lastActiveAccountId(AIProviderType provider) const;
    // The member to make live for `provider`: the live one if it is a member, else the last
    // active member, else the first member; nothing when the profile has no member of that tool.
    std::optional<Account> activationTarget(AIProviderType provider, const QList<Account>& accounts,
                                            const std::optional<QUuid>& liveId) const;

    QJsonObject toJson() const;
    static std::optional<Profile> fromJson(const QJsonValue& value);
};

size_t qHash(const Profile& profile, size_t seed = 0);

QJsonArray encodeProfiles(const QList<Profile>& profiles);
// One element that fails fails the whole array.
std::optional<QList<Profile>> decodeProfiles(const QJsonValue& value);

} // namespace vondrel
