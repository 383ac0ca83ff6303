/*
 * Derives the matching key of a Codex identity and converts identities to and from JSON objects;
 * fromJson reads back exactly the keys that toJson writes.
 */
#include "codex/CodexIdentity.h"

#include "core/JsonCoding.h"

namespace vondrel {

std::optional<QString> codexAccountKey(const CodexIdentity& identity)
{
    if (identity.isApiKey || !identity.chatgptAccountId)
        return std::nullopt;
    // For example, user id u1 and account id a1 give "u1:a1"; without a user id the key is "a1"
    // alone.
    if (identity.chatgptUserId)
        return *identity.chatgptUserId + QLatin1Char(':') + *identity.chatgptAccountId;
    return identity.chatgptAccountId;
}

QJsonObject CodexIdentity::toJson() const
{
    QJsonObject o;
    if (email)
        o.insert(QStringLiteral("email"), *email);
    if (planType)
        o.insert(QStringLiteral("planType"), *planType);
    if (chatgptAccountId)
        o.insert(QStringLiteral("chatgptAccountId"), *chatgptAccountId);
    // isApiKey is always written, while absent optional fields are left out rather than stored as
    // null.
    o.insert(QStringLiteral("isApiKey"), isApiKey);
    if (chatgptUserId)
        o.insert(QStringLiteral("chatgptUserId"), *chatgptUserId);
    return o;
}

std::optional<CodexIdentity> CodexIdentity::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto email = json::optionalString(o, QStringLiteral("email"));
    const auto plan = json::optionalString(o, QStringLiteral("planType"));
    const auto account = json::optionalString(o, QStringLiteral("chatgptAccountId"));
    const auto apiKey = json::requiredBool(o, QStringLiteral("isApiKey"));
    const auto user = json::optionalString(o, QStringLiteral("chatgptUserId"));
    // A missing or non-boolean isApiKey, or any optional field whose read is not ok, gives no
    // identity at all instead of one with partial fields.
    if (!email.ok || !plan.ok || !account.ok || !apiKey || !user.ok)
        return std::nullopt;
    return CodexIdentity{email.value, plan.value, account.value, *apiKey, user.value};
}

} // namespace vondrel
