#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vondrel {

// One captured Claude login: the tool's credential text and its `oauthAccount` object.
// The object stays a QJsonObject end to end: Qt keeps integers (qint64) apart from doubles,
// so every member, including those we never read, comes back with its own kind.
struct AccountBackup {
    QString token;
    QJsonObject oauthAccount;

    bool operator==(const AccountBackup&) const = default;

    QJsonObject toJson() const;
    // Both keys required with their kinds.
    static std::optional<AccountBackup> fromJson(const QJsonValue& value);
};

// The `emailAddress` member when it is a text.
std::optional<QString> emailAddress(const QJsonObject& oauthAccount);

} // namespace vondrel
