#include "claude/AccountBackup.h"

#include <QJsonValue>

namespace vondrel {

QJsonObject AccountBackup::toJson() const
{
    return {{QStringLiteral("token"), token}, {QStringLiteral("oauthAccount"), oauthAccount}};
}

std::optional<AccountBackup> AccountBackup::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue token = o.value(QStringLiteral("token"));
    const QJsonValue account = o.value(QStringLiteral("oauthAccount"));
    if (!token.isString() || !account.isObject())
        return std::nullopt;
    return AccountBackup{token.toString(), account.toObject()};
}

std::optional<QString> emailAddress(const QJsonObject& oauthAccount)
{
    const QJsonValue v = oauthAccount.value(QStringLiteral("emailAddress"));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

} // namespace vondrel
