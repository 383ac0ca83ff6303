#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vondrel {

// The usage limits of the live Antigravity account, as `agy usage --json` reports them.
struct AntigravityUsage {
    struct Window {
        QString id;
        bool isWeekly = false;
        double usedPercent = 0; // finite, 0...100
        std::optional<QDateTime> resetsAt;

        bool operator==(const Window& other) const;
        QJsonObject toJson() const;
        static std::optional<Window> fromJson(const QJsonValue& value);
    };

    struct Group {
        QString name;
        QList<Window> windows;

        std::optional<Window> session() const; // first window that is not weekly
        std::optional<Window> weekly() const;  // first weekly window
        bool operator==(const Group&) const = default;
        QJsonObject toJson() const;
        static std::optional<Group> fromJson(const QJsonValue& value);
    };

    QList<Group> groups;

    // Only each group's first window of a kind competes; ties keep the earlier group.
    std::optional<Window> tightestSession() const;
    std::optional<Window> tightestWeekly() const;

    bool operator==(const AntigravityUsage&) const = default;
    QJsonObject toJson() const;
    static std::optional<AntigravityUsage> fromJson(const QJsonValue& value);
};

} // namespace vondrel
