#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vondrel {

// One usage window as the Claude usage endpoint reports it.
struct UsageWindow {
    std::optional<double> utilization; // percent, as reported (not clamped)
    std::optional<QString> resetsAt;   // ISO 8601 with zone; parsed only for the reset texts

    // Time left until the reset, against the clock at the moment of the call, in the interface
    // language chosen then (Countdown's full and compact forms).
    std::optional<QString> resetTimeString() const;
    std::optional<QString> compactResetString() const;
    std::optional<QString> resetTimeString(const QDateTime& now) const;
    std::optional<QString> compactResetString(const QDateTime& now) const;

    QJsonObject toJson() const;
    bool operator==(const UsageWindow&) const = default;
};

// The window's utilization as log lines write it; "-1" when there is none.
QString utilizationText(const std::optional<UsageWindow>& window);

struct ExtraUsage {
    std::optional<bool> isEnabled;
    std::optional<double> monthlyLimit;
    std::optional<double> usedCredits;
    std::optional<double> utilization;

    QJsonObject toJson() const;
    bool operator==(const ExtraUsage&) const = default;
};

struct UsageLimit {
    struct Model {
        std::optional<QString> displayName;
        bool operator==(const Model&) const = default;
    };
    struct Scope {
        std::optional<Model> model;
        bool operator==(const Scope&) const = default;
    };

    std::optional<QString> kind; // free text; only "weekly_scoped" is interpreted
    std::optional<double> percent;
    std::optional<QString> resetsAt;
    std::optional<Scope> scope;

    QJsonObject toJson() const;
    bool operator==(const UsageLimit&) const = default;
};

// Decoded leniently: elements that fail are dropped, and a value that is not an array gives
// no items, so a vendor change in this list never costs the windows.
struct UsageLimitList {
    QList<UsageLimit> items;
    bool operator==(const UsageLimitList&) const = default;
};

struct ModelScopedLimit {
    QString model; // the model's display name; also the identity
    UsageWindow window;

    const QString& id() const { return model; }
    bool operator==(const ModelScopedLimit&) const = default;
};

struct UsageAPIResponse {
    std::optional<UsageWindow> fiveHour;
    std::optional<UsageWindow> sevenDay;
    std::optional<UsageWindow> sevenDayOauthApps;
    std::optional<UsageWindow> sevenDayOpus;
    std::optional<UsageWindow> sevenDaySonnet;
    std::optional<UsageWindow> sevenDayCowork;
    std::optional<UsageWindow> iguanaNecktie;
    std::optional<ExtraUsage> extraUsage;
    std::optional<UsageLimitList> limits;

    QList<ModelScopedLimit> modelWeeklyLimits() const;

    // Whole-body decode; on failure returns nothing and describes why in `error`.
    static std::optional<UsageAPIResponse> decode(const QByteArray& body, QString* error = nullptr);
    QJsonObject toJson() const;
    bool operator==(const UsageAPIResponse&) const = default;
};

} // namespace vondrel
