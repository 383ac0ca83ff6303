#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vondrel {

// One Codex account's usage limits at one moment. An absent field was not reported; it
// never stands for zero.
struct CodexUsage {
    struct Window {
        double usedPercent = 0; // as reported, not clamped
        std::optional<int> windowMinutes;
        std::optional<QDateTime> resetsAt;

        bool operator==(const Window&) const = default;
        QJsonObject toJson() const;
        static std::optional<Window> fromJson(const QJsonValue& value);
    };

    std::optional<QString> planType;
    std::optional<Window> primary;   // the 5-hour window
    std::optional<Window> secondary; // the weekly window
    std::optional<bool> hasCredits;
    std::optional<bool> unlimitedCredits;
    std::optional<double> creditsBalance;

    bool operator==(const CodexUsage&) const = default;
    QJsonObject toJson() const;
    static std::optional<CodexUsage> fromJson(const QJsonValue& value);
};

} // namespace vondrel
