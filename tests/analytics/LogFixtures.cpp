/*
 * Builds the JSON that tests write as session logs and as the price table file. It makes user and
 * assistant lines with the nested message and usage objects, tool_use content blocks, and a
 * pricing envelope holding _meta.source_commit and a models object. Tests combine these and pass
 * the bytes to TempHome::writeFile.
 */
#include "LogFixtures.h"

#include <QJsonDocument>

namespace vondrel::test {

QByteArray jsonLine(const QJsonObject& object)
{
    // The compact form keeps each object on a single line, which the one-object-per-line log
    // format needs.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray jsonLines(const QList<QJsonObject>& objects)
{
    QByteArray bytes;
    for (const QJsonObject& o : objects)
        bytes += jsonLine(o) + '\n';
    return bytes;
}

QJsonObject userLine(const QString& timestamp, const QJsonValue& content)
{
    return {{QStringLiteral("type"), QStringLiteral("user")},
            {QStringLiteral("timestamp"), timestamp},
            {QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                    {QStringLiteral("content"), content}}}};
}

QJsonObject assistantLine(const QString& timestamp, const QString& model, const QString& id,
                          const QString& requestId, const Usage& usage, const QJsonArray& content)
{
    // cacheWrite1h goes under usage.cache_creation as ephemeral_1h_input_tokens, beside the total
    // cache_creation_input_tokens. For example, Usage{1, 10} gives input 1, output 10 and zero for
    // the rest.
    QJsonObject message{
        {QStringLiteral("model"), model},
        {QStringLiteral("content"), content},
        {QStringLiteral("usage"),
         QJsonObject{{QStringLiteral("input_tokens"), usage.input},
                     {QStringLiteral("output_tokens"), usage.output},
                     {QStringLiteral("cache_creation_input_tokens"), usage.cacheWrite},
                     {QStringLiteral("cache_read_input_tokens"), usage.cacheRead},
                     {QStringLiteral("cache_creation"),
                      QJsonObject{{QStringLiteral("ephemeral_1h_input_tokens"), usage.cacheWrite1h}}}}}};
    if (!id.isEmpty())
        message.insert(QStringLiteral("id"), id);
    QJsonObject line{{QStringLiteral("type"), QStringLiteral("assistant")},
                     {QStringLiteral("timestamp"), timestamp},
                     {QStringLiteral("message"), message}};
    if (!requestId.isEmpty())
        line.insert(QStringLiteral("requestId"), requestId);
    return line;
}

QJsonObject toolUse(const QString& name, const QJsonObject& input)
{
    return {{QStringLiteral("type"), QStringLiteral("tool_use")},
            {QStringLiteral("name"), name},
            {QStringLiteral("input"), input}};
}

QByteArray pricingEnvelope(const QJsonObject& rows, const QString& commit)
{
    // The rows become "models" as given. An empty object yields a table that prices no model.
    return QJsonDocument(
               QJsonObject{{QStringLiteral("_meta"), QJsonObject{{QStringLiteral("source_commit"), commit}}},
                           {QStringLiteral("models"), rows}})
        .toJson(QJsonDocument::Compact);
}

} // namespace vondrel::test
