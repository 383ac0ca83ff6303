/*
 * Reads the raw value of the tool's keyring item into an AntigravityIdentity. The value is plain
 * JSON, or JSON behind one of two prefixes that mark base64 or hex. identity strips and decodes
 * the prefix, parses the JSON object and requires a non-empty id_token_email. The refresh token is
 * kept only as a SHA-256 hex fingerprint, so a second sign-in by the same account with a new token
 * gives a different identity.
 */
#include "antigravity/AntigravityService.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace vondrel {

std::optional<QByteArray> AntigravityService::hexData(const QString& hex)
{
    // An empty or odd-length string is refused: "abc" has three characters, so it gives nullopt.
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return std::nullopt;
    // Each character is checked first because QByteArray::fromHex skips invalid characters
    // silently and would still return bytes.
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        const bool digit = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!digit)
            return std::nullopt;
    }
    return QByteArray::fromHex(hex.toLatin1());
}

QString AntigravityService::fingerprint(const QString& text)
{
    // Gives 64 lowercase hex characters, whatever the length of the text.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<AntigravityIdentity> AntigravityService::identity(const QString& raw)
{
    static const QString base64Prefix = QStringLiteral("go-keyring-base64:");
    static const QString hexPrefix = QStringLiteral("go-keyring-encoded:");

    QByteArray bytes;
    if (raw.startsWith(base64Prefix)) {
        // toLatin1 turns a non-Latin-1 character into "?", which is not in the alphabet either.
        const QByteArray text = raw.mid(base64Prefix.size()).toLatin1();
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        // Qt accepts a missing padding; the padded form is the only one accepted here.
        if (!decoded || text.size() % 4 != 0)
            return std::nullopt;
        bytes = *decoded;
    } else if (raw.startsWith(hexPrefix)) {
        const auto decoded = hexData(raw.mid(hexPrefix.size()));
        if (!decoded)
            return std::nullopt;
        bytes = *decoded;
    } else {
        // Without a prefix, the raw text itself must be the JSON.
        bytes = raw.toUtf8();
    }

    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // A JSON array or scalar is refused as well as text that does not parse.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue email = o.value(QStringLiteral("id_token_email"));
    // With no e-mail there is no identity, and callers treat the value as not a Google login.
    if (!email.isString() || email.toString().isEmpty())
        return std::nullopt;

    AntigravityIdentity id;
    id.email = email.toString();
    const QJsonValue method = o.value(QStringLiteral("auth_method"));
    // auth_method and the refresh token are optional; a value that is not a string is left unset.
    if (method.isString())
        id.authMethod = method.toString();
    const QJsonValue token = o.value(QStringLiteral("token"));
    if (token.isObject()) {
        const QJsonValue refresh = token.toObject().value(QStringLiteral("refresh_token"));
        if (refresh.isString())
            id.refreshTokenFingerprint = fingerprint(refresh.toString());
    }
    return id;
}

} // namespace vondrel
