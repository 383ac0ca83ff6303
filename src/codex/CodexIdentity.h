#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vondrel {

// Who is logged in to the Codex tool, derived from a login. An API-key login has no
// e-mail and no account ids.
struct CodexIdentity {
    std::optional<QString> email;
    std::optional<QString> planType;
    std::optional<QString> chatgptAccountId;
    bool isApiKey = false;
    std::optional<QString> chatgptUserId;

    bool operator==(const CodexIdentity&) const = default;
    QJsonObject toJson() const;
    static std::optional<CodexIdentity> fromJson(const QJsonValue& value);
};

// The one key a stored Codex account and a login are matched by: the user id and the
// account id joined by ":", or the account id alone; none without an account id or for an
// API-key login.
std::optional<QString> codexAccountKey(const CodexIdentity& identity);

} // namespace vondrel
