/*
 * Converts provider kinds to and from their display text, derives an account's shown name and
 * plan, and stores Account and AuthStatus as JSON. Account::fromJson requires id, email,
 * displayName, provider and isActive. It fails the whole account when a required field is missing,
 * the id is not a UUID, the provider text does not match exactly, or an optional field has the
 * wrong kind. toJson writes optional fields only when they are set, with lastUsed as seconds since
 * 2001. qHash combines the same fields the defaulted equality compares.
 */
#include "core/Account.h"

#include "core/DateCoding.h"
#include "core/EmailMasking.h"
#include "core/JsonCoding.h"

#include <QHash>

namespace vondrel {

QString rawValue(AIProviderType provider)
{
    switch (provider) {
    case AIProviderType::claudeCode:
        return QStringLiteral("Claude Code");
    case AIProviderType::codex:
        return QStringLiteral("Codex");
    case AIProviderType::antigravity:
        return QStringLiteral("Antigravity");
    }
    // Reached only for a value outside the enum, which yields an empty string.
    return {};
}

std::optional<AIProviderType> providerFromRawValue(const QString& text)
{
    // A linear scan over allProviders: a provider missing from that array can never be decoded.
    for (AIProviderType p : allProviders) {
        if (rawValue(p) == text)
            return p;
    }
    return std::nullopt;
}

std::optional<QString> Account::displaySubscriptionType() const
{
    if (!subscriptionType)
        return std::nullopt;
    QString s = *subscriptionType;
    // An empty subscription string is returned as it is, not as absent.
    if (s.isEmpty())
        return s;
    // First user-perceived character, which may be more than one code unit.
    const QString first = s.left(s[0].isHighSurrogate() && s.size() > 1 ? 2 : 1);
    return first.toUpper() + s.mid(first.size());
}

QString Account::effectiveDisplayName(bool obfuscated) const
{
    if (customLabel && !customLabel->isEmpty())
        return *customLabel;
    if (!obfuscated)
        return displayName;
    if (displayName == email)
        return maskedAsEmailAddress(email);
    return obfuscatedEmail(displayName);
}

QJsonObject Account::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), json::uuidText(id));
    o.insert(QStringLiteral("email"), email);
    o.insert(QStringLiteral("displayName"), displayName);
    o.insert(QStringLiteral("provider"), rawValue(provider));
    o.insert(QStringLiteral("isActive"), isActive);
    if (orgName)
        o.insert(QStringLiteral("orgName"), *orgName);
    if (subscriptionType)
        o.insert(QStringLiteral("subscriptionType"), *subscriptionType);
    if (lastUsed)
        o.insert(QStringLiteral("lastUsed"), secondsSince2001(*lastUsed));
    if (customLabel)
        o.insert(QStringLiteral("customLabel"), *customLabel);
    if (excludedFromAutoSwitch)
        o.insert(QStringLiteral("excludedFromAutoSwitch"), *excludedFromAutoSwitch);
    if (providerAccountId)
        o.insert(QStringLiteral("providerAccountId"), *providerAccountId);
    if (claudeDesktopDataDir)
        o.insert(QStringLiteral("claudeDesktopDataDir"), *claudeDesktopDataDir);
    return o;
}

std::optional<Account> Account::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto idText = json::requiredString(o, QStringLiteral("id"));
    const auto email = json::requiredString(o, QStringLiteral("email"));
    const auto displayName = json::requiredString(o, QStringLiteral("displayName"));
    const auto providerText = json::requiredString(o, QStringLiteral("provider"));
    const auto isActive = json::requiredBool(o, QStringLiteral("isActive"));
    // Any missing or wrongly typed required field rejects the record before the optional ones are
    // read.
    if (!idText || !email || !displayName || !providerText || !isActive)
        return std::nullopt;
    const auto id = json::uuidFromText(*idText);
    const auto provider = providerFromRawValue(*providerText);
    // The provider text must equal one of the rawValue strings exactly, so "codex" fails where
    // "Codex" succeeds.
    if (!id || !provider)
        return std::nullopt;

    const auto orgName = json::optionalString(o, QStringLiteral("orgName"));
    const auto subscription = json::optionalString(o, QStringLiteral("subscriptionType"));
    const auto lastUsed = json::optionalDate2001(o, QStringLiteral("lastUsed"));
    const auto label = json::optionalString(o, QStringLiteral("customLabel"));
    const auto excluded = json::optionalBool(o, QStringLiteral("excludedFromAutoSwitch"));
    const auto providerId = json::optionalString(o, QStringLiteral("providerAccountId"));
    const auto desktopDir = json::optionalString(o, QStringLiteral("claudeDesktopDataDir"));
    // An optional field that is present with the wrong kind fails the whole account instead of
    // being dropped.
    if (!orgName.ok || !subscription.ok || !lastUsed.ok || !label.ok || !excluded.ok || !providerId.ok ||
        !desktopDir.ok)
        return std::nullopt;

    Account a;
    a.id = *id;
    a.email = *email;
    a.displayName = *displayName;
    a.provider = *provider;
    a.orgName = orgName.value;
    a.subscriptionType = subscription.value;
    a.isActive = *isActive;
    a.lastUsed = lastUsed.value;
    a.customLabel = label.value;
    a.excludedFromAutoSwitch = excluded.value;
    a.providerAccountId = providerId.value;
    a.claudeDesktopDataDir = desktopDir.value;
    return a;
}

size_t qHash(const Account& a, size_t seed)
{
    // Each field is combined in declaration order. An absent optional string enters as an empty
    // string, and an absent lastUsed or excludedFromAutoSwitch enters as -1, so accounts that
    // compare equal always hash equal.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, a.id);
    seed = combine(seed, a.email);
    seed = combine(seed, a.displayName);
    seed = combine(seed, rawValue(a.provider));
    seed = combine(seed, a.orgName.value_or(QString()));
    seed = combine(seed, a.subscriptionType.value_or(QString()));
    seed = combine(seed, a.isActive);
    // lastUsed enters as milliseconds since the epoch, which matches QDateTime equality by instant
    // regardless of time zone.
    seed = combine(seed, a.lastUsed ? a.lastUsed->toMSecsSinceEpoch() : -1);
    seed = combine(seed, a.customLabel.value_or(QString()));
    seed = combine(seed, a.excludedFromAutoSwitch ? int(*a.excludedFromAutoSwitch) : -1);
    seed = combine(seed, a.providerAccountId.value_or(QString()));
    seed = combine(seed, a.claudeDesktopDataDir.value_or(QString()));
    return seed;
}

QJsonArray encodeAccounts(const QList<Account>& accounts)
{
    // Encoding the list is delegated to json::encodeArray.
    return json::encodeArray(accounts);
}

std::optional<QList<Account>> decodeAccounts(const QJsonValue& value)
{
    return json::decodeArray<Account>(value);
}

QJsonObject AuthStatus::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("loggedIn"), loggedIn);
    // Each optional string is written only when set; loggedIn is always written.
    const auto put = [&](const char* key, const std::optional<QString>& v) {
        if (v)
            o.insert(QLatin1String(key), *v);
    };
    put("authMethod", authMethod);
    put("apiProvider", apiProvider);
    put("email", email);
    put("orgId", orgId);
    put("orgName", orgName);
    put("subscriptionType", subscriptionType);
    return o;
}

std::optional<AuthStatus> AuthStatus::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto loggedIn = json::requiredBool(o, QStringLiteral("loggedIn"));
    if (!loggedIn)
        return std::nullopt;
    AuthStatus s;
    s.loggedIn = *loggedIn;
    // Pairs each optional string key with its member so that one loop decodes all six. A field of
    // the wrong kind fails the whole status.
    const std::pair<const char*, std::optional<QString>*> fields[] = {
        {"authMethod", &s.authMethod}, {"apiProvider", &s.apiProvider},
        {"email", &s.email},           {"orgId", &s.orgId},
        {"orgName", &s.orgName},       {"subscriptionType", &s.subscriptionType}};
    for (const auto& [key, target] : fields) {
        const auto f = json::optionalString(o, QLatin1String(key));
        if (!f.ok)
            return std::nullopt;
        *target = f.value;
    }
    return s;
}

} // namespace vondrel
