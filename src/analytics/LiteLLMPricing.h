#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vondrel {

// One model's prices, US dollars per token.
struct LiteLLMModelPricing {
    double inputPerToken = 0;
    double outputPerToken = 0;
    double cacheCreatePerToken = 0;              // 5-minute cache write
    std::optional<double> cacheCreate1hPerToken; // 1-hour cache write
    double cacheReadPerToken = 0;
    std::optional<double> inputAbove200k; // each token beyond the first 200,000 of a request
    std::optional<double> outputAbove200k;
    std::optional<double> cacheCreateAbove200k;
    std::optional<double> cacheReadAbove200k;
    std::optional<double> fastMultiplier; // on the whole cost of a fast-mode request

    bool operator==(const LiteLLMModelPricing&) const = default;
};

// Where the table in use came from.
struct PricingSource {
    enum class Kind { bundle, fresh };
    Kind kind = Kind::bundle;
    QString commit = QStringLiteral("unknown"); // bundle: the LiteLLM commit it was taken from
    QDateTime fetchedAt;                        // fresh: the downloaded file's modification time

    static PricingSource bundle(const QString& commit) { return {Kind::bundle, commit, {}}; }
    static PricingSource fresh(const QDateTime& fetchedAt) { return {Kind::fresh, {}, fetchedAt}; }
    bool operator==(const PricingSource&) const = default;
};

using PricingTable = QHash<QString, LiteLLMModelPricing>;

// A row of LiteLLM's table; nothing when a known key holds a value of the wrong type.
// `dropped` is set for rows whose four base prices are all 0.
std::optional<LiteLLMModelPricing> pricingFromLiteLLMRow(const QJsonValue& row, bool& dropped);

// Decodes a JSON object of name -> row; every row must decode. `claudeOnly` keeps only keys
// that begin "claude-", "anthropic/claude-" or "anthropic.claude-".
std::optional<PricingTable> pricingTableFromJson(const QJsonObject& rows, bool claudeOnly);
std::optional<PricingTable> claudeModelsFromJson(const QByteArray& data);

} // namespace vondrel
