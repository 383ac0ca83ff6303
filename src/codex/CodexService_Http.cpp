// The transport shared by the usage request and the token refresh.

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "base/TextLines.h"
#include "codex/CodexService.h"
#include "core/JsonCoding.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace vondrel {

namespace {

// Used as the unique_ptr deleter, so the reply is released through the event loop with deleteLater
// rather than deleted in the middle of a signal.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// Letters, marks and digits anywhere in Unicode, as the platform's alphanumeric set.
bool isAlphanumeric(char32_t c)
{
    // QChar::isLetterOrNumber alone leaves out combining marks, so the three mark categories are
    // added below.
    if (QChar::isLetterOrNumber(c))
        return true;
    const auto cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
           cat == QChar::Mark_Enclosing;
}

} // namespace

// Both values are in milliseconds. `token` becomes the transfer timeout of each refresh request.
void CodexService::setRequestTimeouts(std::chrono::milliseconds usage, std::chrono::milliseconds token)
{
    m_usageTimeout = usage;
    m_tokenTimeout = token;
}

// Any answer that carries an HTTP status is returned, including 4xx and 5xx. Only a reply with no
// status throws, either as a network error or as http(0).
QCoro::Task<CodexService::HttpAnswer> CodexService::send(QNetworkRequest request, QByteArray postBody,
                                                         bool post)
{
    // These requests carry tokens: a redirect may never take them to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(post ? m_http.post(request, postBody)
                                                           : m_http.get(request));
    QNetworkReply* raw = reply.get();
    // Suspends until the reply has finished. The unique_ptr owns it from here on.
    co_await raw;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        HttpAnswer answer{status.toInt(), reply->readAll(), {}};
        // Retry-After is passed on in its raw form, unparsed.
        if (reply->hasRawHeader("Retry-After"))
            answer.retryAfter = reply->rawHeader("Retry-After");
        co_return answer;
    }
    // Neither a status nor an error means the reply came over something other than HTTP.
    if (reply->error() == QNetworkReply::NoError)
        throw CodexServiceError::http(0, QStringLiteral("non-HTTP response"));
    // The transfer time-out is the only way a request of ours gets cancelled; it reads as one.
    // The client's own text goes to the log only: the user reads ours.
    FileLog::warn(logcat::kCodexService, QStringLiteral("[send] %1: %2 (%3)")
                                             .arg(request.url().host(), reply->errorString())
                                             .arg(int(reply->error())));
    throw CodexServiceError::network(reply->error(), reply->errorString());
}

// Joins the host's path and `path` with exactly one slash. For example, a host path "/api//" and
// "/oauth/token" give "/api/oauth/token". The scheme, host and query of `host` are kept.
QUrl CodexService::endpointUrl(const QUrl& host, const QString& path)
{
    QUrl url = host;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

QString CodexService::snippet(const QByteArray& body)
{
    // At most 200 characters of the body, decoded as UTF-8.
    return firstCharacters(QString::fromUtf8(body), 200);
}

// Builds an application/x-www-form-urlencoded body. Values are encoded character by character,
// while names go in unencoded. For example, "a b/c" becomes "a%20b%2Fc".
QByteArray CodexService::formBody(const QList<QPair<QString, QString>>& pairs)
{
    QByteArray out;
    for (const auto& [name, value] : pairs) {
        if (!out.isEmpty())
            out += '&';
        out += name.toUtf8() + '=';
        for (char32_t c : value.toUcs4()) {
            const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
            // Letters, digits and marks outside ASCII are copied as raw UTF-8, not
            // percent-encoded.
            if (isAlphanumeric(c) || c == U'-' || c == U'.' || c == U'_' || c == U'~') {
                out += bytes;
                continue;
            }
            // Each UTF-8 byte becomes an uppercase two-digit escape. For example, "é" stays as is,
            // but U+00A0 becomes "%C2%A0".
            for (char b : bytes)
                out += '%' + QByteArray::number(quint8(b), 16).rightJustified(2, '0').toUpper();
        }
    }
    return out;
}

// Looks at "code", then "type", inside an "error" object. Without one, it looks at top-level
// "code", then a string "error". Only string values count.
std::optional<QString> CodexService::oauthErrorCode(const QByteArray& body)
{
    const auto root = json::parseObject(body);
    if (!root)
        return std::nullopt;
    const auto text = [](const QJsonObject& o, const char* key) -> std::optional<QString> {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    std::optional<QString> candidate;
    const QJsonValue error = root->value(QStringLiteral("error"));
    if (error.isObject()) {
        candidate = text(error.toObject(), "code");
        if (!candidate)
            candidate = text(error.toObject(), "type");
    } else {
        candidate = text(*root, "code");
        if (!candidate)
            candidate = text(*root, "error");
    }
    if (!candidate)
        return std::nullopt;
    // Only a short plain code reaches the log, never free text from the answer.
    if (firstCharacters(*candidate, 65) != firstCharacters(*candidate, 64))
        return std::nullopt;
    for (char32_t c : candidate->toUcs4()) {
        if (!isAlphanumeric(c) && c != U'_' && c != U'-' && c != U'.')
            return std::nullopt;
    }
    return candidate;
}

} // namespace vondrel
