/*
 * Builds the Codex logins and tokens that tests feed the service, and reads back what the service
 * left behind. Tokens are unsigned JWT-shaped strings: a fixed header, the base64url payload and a
 * fixed third part in place of a signature. CodexEnv keeps captured logins in one keychain item
 * that holds a JSON object mapping account id text to login text. putStored and stored edit and
 * read that map directly, without going through the store.
 */
#include "CodexFixtures.h"

#include "core/JsonCoding.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <sys/stat.h>

namespace vondrel::test {

namespace {

QString b64url(const QByteArray& bytes)
{
    // Uses the URL-safe alphabet without '=' padding, as JWT parts do; e.g. two bytes encode to
    // three characters, not four.
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

CodexToolLocations noTools()
{
    CodexToolLocations t;
    t.loginShell = QStringLiteral("/nonexistent/shell");
    return t;
}

// The one keychain item that every captured Codex login shares.
const KeychainItem kItem{CodexCredentialStore::CodexService, CodexCredentialStore::DefaultAccount};

} // namespace

QString jwt(const QJsonObject& payload)
{
    return b64url(R"({"alg":"none","typ":"JWT"})") + QLatin1Char('.') +
           b64url(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + QStringLiteral(".c2ln");
}

QString idToken(const std::optional<QString>& email, const std::optional<QString>& accountId,
                const std::optional<QString>& userId, std::optional<qint64> exp)
{
    // A claim is added only for an argument that is given, so a test can leave out any of email,
    // exp, account id or user id.
    QJsonObject p;
    if (email)
        p.insert(QStringLiteral("email"), *email);
    if (exp)
        p.insert(QStringLiteral("exp"), *exp);
    // The plan type is always "plus"; account and user ids sit beside it inside the namespaced
    // auth claim.
    QJsonObject auth{{QStringLiteral("chatgpt_plan_type"), QStringLiteral("plus")}};
    if (accountId)
        auth.insert(QStringLiteral("chatgpt_account_id"), *accountId);
    if (userId)
        auth.insert(QStringLiteral("chatgpt_user_id"), *userId);
    p.insert(QStringLiteral("https://api.openai.com/auth"), auth);
    return jwt(p);
}

QJsonObject chatgptLogin(const QString& email, const QString& accountId, const QString& userId,
                         const QString& accessToken, const QString& refreshToken)
{
    // An empty refreshToken becomes "refresh-1-" followed by the email, e.g. refresh-1-a for email
    // a, so each account's token differs.
    return QJsonObject{
        {QStringLiteral("auth_mode"), QStringLiteral("chatgpt")},
        {QStringLiteral("OPENAI_API_KEY"), QJsonValue::Null},
        {QStringLiteral("tokens"),
         QJsonObject{{QStringLiteral("id_token"), idToken(email, accountId, userId)},
                     {QStringLiteral("access_token"), accessToken},
                     {QStringLiteral("refresh_token"),
                      refreshToken.isEmpty() ? QStringLiteral("refresh-1-") + email : refreshToken},
                     {QStringLiteral("account_id"), accountId}}},
        {QStringLiteral("last_refresh"), QStringLiteral("2026-01-02T03:04:05.678Z")},
    };
}

QString expiringToken(qint64 secondsFromNow, const QString& tag)
{
    // exp comes from the real wall clock at call time; e.g. secondsFromNow -60 gives a token that
    // expired a minute ago.
    return jwt({{QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + secondsFromNow},
                {QStringLiteral("tag"), tag}});
}

QString expiringIdToken(qint64 secondsFromNow, const QString& email, const QString& accountId)
{
    return jwt({{QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + secondsFromNow},
                {QStringLiteral("email"), email},
                {QStringLiteral("https://api.openai.com/auth"),
                 QJsonObject{{QStringLiteral("chatgpt_account_id"), accountId}}}});
}

QJsonObject apiKeyLogin(const QString& key)
{
    // Null tokens mark a login that has an API key and no ChatGPT tokens.
    return QJsonObject{{QStringLiteral("OPENAI_API_KEY"), key}, {QStringLiteral("tokens"), QJsonValue::Null}};
}

QByteArray pretty(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Compact JSON, so text built here matches what storeAccount saves byte for byte.
QString canonical(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The service gets no tool path and a login shell that does not exist, so it finds no codex
// executable.
CodexEnv::CodexEnv(const Endpoints& endpoints) : service(store, endpoints, std::nullopt, noTools()) {}

QString CodexEnv::authPath() const
{
    return home.filePath(QStringLiteral(".codex/auth.json"));
}

void CodexEnv::writeLive(const QByteArray& bytes)
{
    home.writeFile(QStringLiteral(".codex/auth.json"), bytes);
}

// Nothing when the file is absent or unreadable, so a test can tell a deleted login from an empty
// one.
std::optional<QByteArray> CodexEnv::live() const
{
    QFile f(authPath());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

void CodexEnv::putStored(const QUuid& id, const QString& text)
{
    // A missing item, or text that is not a JSON object, yields an empty map, so the first put
    // starts a fresh one. An existing entry for the id is overwritten.
    QJsonObject map = QJsonDocument::fromJson(keychain.secret(kItem)).object();
    map.insert(json::uuidText(id), text);
    keychain.set(kItem, QJsonDocument(map).toJson(QJsonDocument::Compact));
}

std::optional<QString> CodexEnv::stored(const QUuid& id) const
{
    // Nothing for a missing item, an unknown id or a value that is not a string.
    const QJsonValue v = QJsonDocument::fromJson(keychain.secret(kItem)).object().value(json::uuidText(id));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

QStringList CodexEnv::codexHomeEntries() const
{
    // Hidden names are included and . and .. left out, so dot-files left in ~/.codex, such as
    // temporary logins, show up.
    return QDir(home.filePath(QStringLiteral(".codex")))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace vondrel::test
