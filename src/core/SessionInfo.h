#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vondrel {

// One running session of the Claude tool: one file of its "sessions" folder.
struct SessionInfo {
    qint64 pid = 0;
    QString sessionId;
    std::optional<QString> cwd;
    std::optional<double> startedAt; // the tool's own unit, not interpreted

    const QString& id() const { return sessionId; }
    bool operator==(const SessionInfo&) const = default;

    QJsonObject toJson() const;
    static std::optional<SessionInfo> fromJson(const QJsonValue& value);
    static std::optional<SessionInfo> fromJsonData(const QByteArray& data);
};

} // namespace vondrel
