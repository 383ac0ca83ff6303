#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace vondrel {

// One Claude account in the widget snapshot; texts are already masked as shown.
struct WidgetAccountData {
    QString email;
    QString displayName;
    std::optional<QString> subscriptionType;
    bool isActive = false;
    std::optional<double> sessionUtilization;
    std::optional<QString> sessionResetTime;
    std::optional<double> weeklyUtilization;
    std::optional<QString> weeklyResetTime;
    std::optional<bool> extraUsageEnabled;
    bool hasError = false;
    std::optional<QString> errorMessage;

    bool operator==(const WidgetAccountData&) const = default;

    // Nothing when a number is not finite: JSON cannot hold it.
    std::optional<QJsonObject> toJson() const;
    static std::optional<WidgetAccountData> fromJson(const QJsonValue& value);
};

// Where the snapshot travels between the app and the widget host. An empty group id turns
// the channel off: nothing is written anywhere.
struct WidgetChannel {
    QString appGroupId;
    QString containerDir;

    // The build's group id and its container folder.
    static WidgetChannel standard();
    // Empty when the channel is off.
    QString filePath() const;
};

// The whole snapshot, the one thing the app hands to the widget host ("widget-data.json").
struct WidgetData {
    QList<WidgetAccountData> accounts;
    double todayCost = 0;
    qint64 conversationTurns = 0;
    QString activeCodingTime;
    qint64 linesWritten = 0;
    QMap<QString, qint64> modelUsage;
    QDateTime lastUpdated; // stored as seconds since 2001-01-01 UTC
    // The app's interface language when it wrote the texts above ("de", "zh-Hans", "en"); the
    // host speaks it too. Empty (left out of the file) for the system's language.
    QString language;

    bool operator==(const WidgetData&) const = default;

    std::optional<QJsonObject> toJson() const;
    static std::optional<WidgetData> fromJson(const QJsonValue& value);
    // Compact JSON; nothing when the snapshot cannot be written faithfully.
    std::optional<QByteArray> encode() const;
    static std::optional<WidgetData> decode(const QByteArray& data);

    // Atomic write into the channel's container (folder 0700, file 0600: it holds e-mail
    // addresses). A failure leaves the previous file as it was and says why in `error`; a
    // channel that is off writes nothing and counts as done.
    bool save(QString* error = nullptr) const;
    bool save(const WidgetChannel& channel, QString* error = nullptr) const;
};

} // namespace vondrel
