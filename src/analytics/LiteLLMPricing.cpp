/*
 * Turns LiteLLM-style price JSON, an object mapping model keys to rows of per-token costs, into a
 * PricingTable. pricingFromLiteLLMRow parses one row, pricingTableFromJson walks all rows, and
 * claudeModelsFromJson parses raw bytes and keeps only Claude keys. A single malformed row fails
 * the whole table. Rows whose four base prices are all zero are left out.
 */
#include "analytics/LiteLLMPricing.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace vondrel {

namespace {

// An optional number: absent and null are "no value"; any other kind fails.
bool readNumber(const QJsonObject& o, const QString& key, std::optional<double>& out)
{
    // Absent or null leaves `out` as it was; only a number sets it.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}

bool isClaudeKey(const QString& key)
{
    return key.startsWith(QLatin1String("claude-")) || key.startsWith(QLatin1String("anthropic/claude-")) ||
           key.startsWith(QLatin1String("anthropic.claude-"));
}

} // namespace

// A value that is not an object yields nothing with `dropped` false, which makes
// pricingTableFromJson fail the whole table.
std::optional<LiteLLMModelPricing> pricingFromLiteLLMRow(const QJsonValue& value, bool& dropped)
{
    dropped = false;
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    std::optional<double> input, output, cacheCreate, cacheRead, cacheCreate1h;
    LiteLLMModelPricing p;
    if (!readNumber(o, QStringLiteral("input_cost_per_token"), input) ||
        !readNumber(o, QStringLiteral("output_cost_per_token"), output) ||
        !readNumber(o, QStringLiteral("cache_creation_input_token_cost"), cacheCreate) ||
        !readNumber(o, QStringLiteral("cache_read_input_token_cost"), cacheRead) ||
        !readNumber(o, QStringLiteral("cache_creation_input_token_cost_above_1hr"), cacheCreate1h) ||
        !readNumber(o, QStringLiteral("input_cost_per_token_above_200k_tokens"), p.inputAbove200k) ||
        !readNumber(o, QStringLiteral("output_cost_per_token_above_200k_tokens"), p.outputAbove200k) ||
        !readNumber(o, QStringLiteral("cache_creation_input_token_cost_above_200k_tokens"),
                    p.cacheCreateAbove200k) ||
        !readNumber(o, QStringLiteral("cache_read_input_token_cost_above_200k_tokens"), p.cacheReadAbove200k))
        return std::nullopt;
    const QJsonValue provider = o.value(QStringLiteral("provider_specific_entry"));
    if (!provider.isUndefined() && !provider.isNull()) {
        // A present provider entry must be an object whose "fast" value, if any, is a number.
        if (!provider.isObject() ||
            !readNumber(provider.toObject(), QStringLiteral("fast"), p.fastMultiplier))
            return std::nullopt;
    }
    p.inputPerToken = input.value_or(0);
    p.outputPerToken = output.value_or(0);
    p.cacheCreatePerToken = cacheCreate.value_or(0);
    p.cacheReadPerToken = cacheRead.value_or(0);
    // Without an explicit 1-hour cache write price, it is twice the input price when that is
    // positive (input 3e-6 gives 6e-6); otherwise it stays unset.
    if (cacheCreate1h)
        p.cacheCreate1hPerToken = cacheCreate1h;
    else if (p.inputPerToken > 0)
        p.cacheCreate1hPerToken = 2 * p.inputPerToken;
    // Only the four base prices decide this; the above-200k and fast values are ignored.
    dropped = p.inputPerToken == 0 && p.outputPerToken == 0 && p.cacheCreatePerToken == 0 &&
              p.cacheReadPerToken == 0;
    return p;
}

std::optional<PricingTable> pricingTableFromJson(const QJsonObject& rows, bool claudeOnly)
{
    PricingTable table;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        bool dropped = false;
        const auto p = pricingFromLiteLLMRow(it.value(), dropped);
        // One unreadable row fails the whole table.
        if (!p)
            return std::nullopt;
        // With claudeOnly set, a key must start with "claude-", "anthropic/claude-" or
        // "anthropic.claude-".
        if (dropped || (claudeOnly && !isClaudeKey(it.key())))
            continue;
        table.insert(it.key(), *p);
    }
    return table;
}

std::optional<PricingTable> claudeModelsFromJson(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // Input that is not valid JSON, or whose top level is not an object, yields nothing.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return pricingTableFromJson(doc.object(), true);
}

} // namespace vondrel
