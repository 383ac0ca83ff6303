/*
 * Declares the provider kinds an account can belong to, the stored Account record, and the Claude
 * tool's reported login state, each with JSON conversion. Account.cpp implements the coding. The
 * defaulted equality and qHash both cover every Account field, so an Account can serve as a hash
 * key. decodeAccounts accepts a list only when every element decodes.
 */
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <array>
#include <optional>

namespace vondrel {

enum class AIProviderType { claudeCode, codex, antigravity };

// providerFromRawValue scans this array, so a new enum value must also be listed here, with the
// count raised, or it can never be decoded.
inline constexpr std::array<AIProviderType, 3> allProviders{AIProviderType::claudeCode, AIProviderType::codex,
                                                            AIProviderType::antigravity};

QString rawValue(AIProviderType provider); // "Claude Code", "Codex", "Antigravity"
std::optional<AIProviderType> providerFromRawValue(const QString& text); // exact match only

// One stored login of one tool. Holds no credential.
struct Account {
    QUuid id;
    QString email;
    QString displayName;
    // claudeCode is only the default for a default-constructed Account; fromJson always sets this
    // field from the stored text.
    AIProviderType provider = AIProviderType::claudeCode;
    std::optional<QString> orgName;
    std::optional<QString> subscriptionType;
    bool isActive = false;
    std::optional<QDateTime> lastUsed;
    std::optional<QString> customLabel;
    // An absent value is not written to JSON and hashes as -1, so it stays distinct from an
    // explicit false.
    std::optional<bool> excludedFromAutoSwitch;
    std::optional<QString> providerAccountId;
    std::optional<QString> claudeDesktopDataDir;

    bool operator==(const Account&) const = default;

    std::optional<QString> displaySubscriptionType() const;
    QString effectiveDisplayName(bool obfuscated) const;

    QJsonObject toJson() const;
    static std::optional<Account> fromJson(const QJsonValue& value);
};

size_t qHash(const Account& account, size_t seed = 0);

QJsonArray encodeAccounts(const QList<Account>& accounts);
// One element that fails fails the whole array.
std::optional<QList<Account>> decodeAccounts(const QJsonValue& value);

// The Claude tool's report of its login state (`claude auth status`).
struct AuthStatus {
    bool loggedIn = false;
    std::optional<QString> authMethod;
    std::optional<QString> apiProvider;
    std::optional<QString> email;
    std::optional<QString> orgId;
    std::optional<QString> orgName;
    std::optional<QString> subscriptionType;

    QJsonObject toJson() const;
    static std::optional<AuthStatus> fromJson(const QJsonValue& value);
};

} // namespace vondrel
