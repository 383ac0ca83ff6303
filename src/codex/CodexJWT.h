#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vondrel::CodexJWT {

// The vendor's namespaced claim of the id token that holds the ChatGPT plan and ids.
inline const QString AuthClaimKey = QStringLiteral("https://api.openai.com/auth");

struct Claims {
    std::optional<QString> email;
    std::optional<QString> planType;
    std::optional<QString> accountId;
    std::optional<QString> userId;

    bool operator==(const Claims&) const = default;
};

// The decoded payload of a three-part token; the signature is not checked.
std::optional<QJsonObject> payload(const QString& token);
Claims claims(const QString& token);
// The "exp" claim, seconds since 1970 with fractions kept.
std::optional<QDateTime> expiry(const QString& token);

} // namespace vondrel::CodexJWT
