/*
 * Decodes the middle part of a three-part token from Base64url into a JSON object, without
 * checking any signature. claims() and expiry() each call payload() again and read from that
 * object: claims() reads text claims at the top level and inside the namespaced auth object, and
 * expiry() reads the numeric "exp". A claim whose JSON value is not a string is left empty, and
 * any decoding failure gives an empty result.
 */
#include "codex/CodexJWT.h"

#include <QJsonDocument>
#include <cmath>

namespace vondrel::CodexJWT {

namespace {

std::optional<QString> textClaim(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

std::optional<QJsonObject> payload(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return std::nullopt;
    QByteArray middle = parts.at(1).toLatin1();
    if (parts.at(1).size() != middle.size())
        return std::nullopt;
    // Base64url uses '-' and '_' and may drop padding, so these are mapped to standard Base64 and
    // '=' is added until the length is a multiple of 4; for example, 10 characters gain two '='
    // and become 12.
    middle.replace('-', '+').replace('_', '/');
    while (middle.size() % 4 != 0)
        middle.append('=');
    // Strict: any character outside the Base64 alphabet fails the decoding.
    const auto decoded = QByteArray::fromBase64Encoding(middle, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

Claims claims(const QString& token)
{
    const auto p = payload(token);
    if (!p)
        return {};
    Claims c;
    c.email = textClaim(*p, QStringLiteral("email"));
    const QJsonValue auth = p->value(AuthClaimKey);
    if (auth.isObject()) {
        const QJsonObject a = auth.toObject();
        c.planType = textClaim(a, QStringLiteral("chatgpt_plan_type"));
        c.accountId = textClaim(a, QStringLiteral("chatgpt_account_id"));
        c.userId = textClaim(a, QStringLiteral("chatgpt_user_id"));
        // When "chatgpt_user_id" is missing or not text, the plain "user_id" claim is used
        // instead.
        if (!c.userId)
            c.userId = textClaim(a, QStringLiteral("user_id"));
    }
    return c;
}

std::optional<QDateTime> expiry(const QString& token)
{
    const auto p = payload(token);
    if (!p)
        return std::nullopt;
    const QJsonValue exp = p->value(QStringLiteral("exp"));
    // Beyond what a date can hold is as good as no expiry.
    if (!exp.isDouble() || !std::isfinite(exp.toDouble()) || std::fabs(exp.toDouble()) > 1e13)
        return std::nullopt;
    // Fractions of a second survive as milliseconds: an "exp" of 1700000000.5 becomes
    // 1700000000500 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(exp.toDouble() * 1000.0)), Qt::UTC);
}

} // namespace vondrel::CodexJWT
