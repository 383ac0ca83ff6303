#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace vondrel::test {

// One compact JSON line, as the Claude tool writes them.
QByteArray jsonLine(const QJsonObject& object);
// A log: each object on its own line, every line ending in LF.
QByteArray jsonLines(const QList<QJsonObject>& objects);

QJsonObject userLine(const QString& timestamp, const QJsonValue& content);

struct Usage {
    qint64 input = 10;
    qint64 output = 20;
    qint64 cacheWrite = 0;
    qint64 cacheWrite1h = 0;
    qint64 cacheRead = 0;
};

// An assistant line; empty `id` / `requestId` leave the key out.
QJsonObject assistantLine(const QString& timestamp, const QString& model, const QString& id,
                          const QString& requestId, const Usage& usage, const QJsonArray& content = {});

QJsonObject toolUse(const QString& name, const QJsonObject& input = {});

// A price table in the shipped envelope form, one row per model.
QByteArray pricingEnvelope(const QJsonObject& rows, const QString& commit = QStringLiteral("test"));

} // namespace vondrel::test
