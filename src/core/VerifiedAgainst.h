#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vondrel {

// How the cost figures were last cross-checked, shipped as a resource with the build.
struct VerifiedAgainst {
    QString ccusageVersion;
    QString verifiedOn; // shown as written
    qint64 windowDays = 0;
    double totalDollars = 0;

    bool operator==(const VerifiedAgainst&) const = default;

    QJsonObject toJson() const;
    static std::optional<VerifiedAgainst> fromJson(const QJsonValue& value);
    static std::optional<VerifiedAgainst> fromJsonData(const QByteArray& data);
    // Nothing when the file is missing, unreadable or does not decode.
    static std::optional<VerifiedAgainst>
    load(const QString& path = QStringLiteral(":/verified-against.json"));
};

} // namespace vondrel
