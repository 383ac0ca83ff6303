#include "claude/ClaudeApi.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "base/TextLines.h"
#include "claude/ClaudeVersion.h"
#include "core/DecimalText.h"
#include "core/L10n.h"
#include "core/TransportFailureText.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace vondrel {

namespace {

struct HttpAnswer {
    std::optional<int> status; // nothing when the answer is not an HTTP response
    QByteArray body;
    QByteArray retryAfter;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

QUrl endpointUrl(const QUrl& base, const QString& path)
{
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        return {};
    QUrl url = base;
    QString basePath = base.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

QNetworkRequest makeRequest(const QUrl& url, std::chrono::milliseconds timeout, bool carriesSecret)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    // A token must never follow a redirect to another host.
    if (carriesSecret)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

// Sends one request and waits for it; throws HttpTransportError when no HTTP answer came.
QCoro::Task<HttpAnswer> send(QNetworkAccessManager* network, QNetworkRequest request, QByteArray verb,
                             QByteArray body = {})
{
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(verb == "POST" ? network->post(request, body)
                                                                      : network->get(request));
    QNetworkReply* finished = co_await reply.get();
    if (!finished)
        throw HttpTransportError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors from 201 on describe an HTTP status that did arrive; lower ones mean the
    // exchange itself failed (also after the headers, e.g. a time-out mid-body).
    const bool httpAnswer =
        status.isValid() && (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied);
    if (!httpAnswer && error != QNetworkReply::NoError) {
        QString description = reply->errorString();
        if (error == QNetworkReply::OperationCanceledError)
            description = QStringLiteral("The request timed out.");
        FileLog::warn(logcat::kClaude,
                      QStringLiteral("[send] ") + request.url().host() + QStringLiteral(": ") + description);
        throw HttpTransportError(error, description);
    }

    HttpAnswer answer;
    if (httpAnswer)
        answer.status = status.toInt();
    answer.body = reply->readAll();
    answer.retryAfter = reply->rawHeader("Retry-After");
    co_return answer;
}

// Undecodable bytes give an empty text rather than replacement characters.
QString utf8OrEmpty(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

// "Retry-After" as a plain decimal number of seconds; the date form is not read.
std::optional<double> parseRetryAfter(const QByteArray& header)
{
    return plainDecimal(QString::fromLatin1(header));
}

// printf's "%.0f", whose halves round to even (2.5 reads 2).
QString wholeSecondsText(double seconds)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", seconds);
    return QString::fromLatin1(buffer);
}

// Whole milliseconds of a seconds value, or nothing when it does not fit 64 bits.
std::optional<qint64> millisOf(double seconds)
{
    const double ms = std::trunc(seconds * 1000.0);
    if (!std::isfinite(ms) || std::fabs(ms) >= 9.0e18)
        return std::nullopt;
    return qint64(ms);
}

QString oauthErrorLabel(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject() || !doc.object().value(QLatin1String("error")).isString())
        return QStringLiteral("none");
    static const QStringList known{
        QStringLiteral("invalid_grant"),          QStringLiteral("invalid_request"),
        QStringLiteral("invalid_client"),         QStringLiteral("unauthorized_client"),
        QStringLiteral("unsupported_grant_type"), QStringLiteral("invalid_scope")};
    const QString code = doc.object().value(QLatin1String("error")).toString();
    return known.contains(code) ? code : QStringLiteral("unrecognized");
}

} // namespace

HttpTransportError::HttpTransportError(QNetworkReply::NetworkError code, QString description)
    : m_code(code), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

QString HttpTransportError::userFacingText() const
{
    return transportFailureText(m_code);
}

QString ClaudeApi::UsageError::logText() const
{
    const QString name = QString::fromLatin1(what());
    if ((m_kind == Kind::Network || m_kind == Kind::Decode) && !m_text.isEmpty())
        return name + QStringLiteral(": ") + m_text;
    return name;
}

QString ClaudeApi::UsageError::userFacingText() const
{
    switch (m_kind) {
    case Kind::Network:
        if (!m_status)
            return L10n::text("The server address is not valid.");
        // An answer that is not an HTTP response reads like one that does not decode.
        if (*m_status == 0)
            return L10n::text("The server's answer could not be read.");
        return L10n::text("The server answered with HTTP status %1.").arg(*m_status);
    case Kind::Decode:
        return L10n::text("The server's answer could not be read.");
    case Kind::RateLimited:
        return L10n::text("API Rate Limited. Try again later.");
    case Kind::Forbidden:
        return L10n::text("No active subscription on this account (OAuth not allowed).");
    case Kind::Expired:
        return L10n::text("Session expired. Re-authenticate (↻) to fix.");
    }
    return {};
}

const char* ClaudeApi::UsageError::what() const noexcept
{
    switch (m_kind) {
    case Kind::Network:
        return "network";
    case Kind::Decode:
        return "decode";
    case Kind::RateLimited:
        return "rateLimited";
    case Kind::Forbidden:
        return "forbidden";
    case Kind::Expired:
        return "expired";
    }
    return "usage error";
}

ClaudeApi::ClaudeApi(const Endpoints& endpoints, QNetworkAccessManager* network, Clock* clock)
    : m_endpoints(endpoints), m_network(network), m_clock(clock)
{
}

QCoro::Task<UsageAPIResponse> ClaudeApi::getUsageLimits(QString accessToken)
{
    const QUrl url = endpointUrl(m_endpoints.claudeApi, QStringLiteral("/api/oauth/usage"));
    if (!url.isValid())
        throw UsageError::network(QStringLiteral("invalid url"));

    QNetworkRequest request = makeRequest(url, m_timeouts.usage, true);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("anthropic-beta", "oauth-2025-04-20");
    FileLog::debug(logcat::kClaude, QStringLiteral("[getUsageLimits] REQUEST URL: ") + url.toString());

    const HttpAnswer answer = co_await send(m_network, request, "GET");

    if (answer.status == 200) {
        QString error;
        std::optional<UsageAPIResponse> usage = UsageAPIResponse::decode(answer.body, &error);
        if (!usage) {
            FileLog::error(logcat::kClaude, QStringLiteral("[getUsageLimits] Decode Error: ") + error);
            throw UsageError::decode(error);
        }
        FileLog::info(logcat::kClaude, QStringLiteral("[getUsageLimits] session=") +
                                           utilizationText(usage->fiveHour) + QStringLiteral("%, weekly=") +
                                           utilizationText(usage->sevenDay) + QStringLiteral("%"));
        co_return *usage;
    }

    const QString bodyText = utf8OrEmpty(answer.body);
    const int status = answer.status.value_or(0);
    FileLog::error(logcat::kClaude, QStringLiteral("[getUsageLimits] HTTP ") + QString::number(status));
    if (status == 401 || bodyText.contains(QLatin1String("token_expired")))
        throw UsageError::expired();
    if (!answer.status)
        throw UsageError::answered(0);
    if (status == 429) {
        const std::optional<double> retryAfter = parseRetryAfter(answer.retryAfter);
        FileLog::warn(logcat::kClaude, QStringLiteral("[getUsageLimits] 429, Retry-After: ") +
                                           (retryAfter ? wholeSecondsText(*retryAfter) + QStringLiteral("s")
                                                       : QStringLiteral("none")));
        throw UsageError::rateLimited(retryAfter);
    }
    if (status == 403) {
        FileLog::warn(logcat::kClaude, QStringLiteral("[getUsageLimits] 403 permission error: ") +
                                           firstCharacters(bodyText, 200));
        throw UsageError::forbidden(bodyText);
    }
    throw UsageError::answered(status);
}

QCoro::Task<ClaudeApi::RefreshResult> ClaudeApi::refreshOAuthCredentials(QString credential)
{
    const QJsonDocument stored = QJsonDocument::fromJson(credential.toUtf8());
    QJsonObject top = stored.object();
    QJsonObject oauth = top.value(QLatin1String("claudeAiOauth")).toObject();
    const QJsonValue storedRefresh = oauth.value(QLatin1String("refreshToken"));
    const QUrl url = endpointUrl(m_endpoints.claudeConsole, QStringLiteral("/v1/oauth/token"));
    if (!stored.isObject() || !top.value(QLatin1String("claudeAiOauth")).isObject() ||
        !storedRefresh.isString() || storedRefresh.toString().isEmpty() || !url.isValid()) {
        FileLog::warn(logcat::kClaude,
                      QStringLiteral("[refreshOAuth] Stored credential has no refresh token"));
        co_return RefreshResult::rejected();
    }

    QNetworkRequest request = makeRequest(url, m_timeouts.token, true);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject grant{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                            {QStringLiteral("refresh_token"), storedRefresh.toString()},
                            {QStringLiteral("client_id"), m_endpoints.claudeClientId}};

    HttpAnswer answer;
    try {
        answer =
            co_await send(m_network, request, "POST", QJsonDocument(grant).toJson(QJsonDocument::Compact));
    } catch (const HttpTransportError& e) {
        FileLog::warn(logcat::kClaude, QStringLiteral("[refreshOAuth] Refresh failed: ") + e.description());
        co_return RefreshResult::transientFailure();
    }

    if (answer.status == 200) {
        const QJsonObject reply = QJsonDocument::fromJson(answer.body).object();
        const QJsonValue accessToken = reply.value(QLatin1String("access_token"));
        const QJsonValue expiresIn = reply.value(QLatin1String("expires_in"));
        // An empty token would overwrite a stored one that may still work.
        const std::optional<qint64> lifetimeMs =
            expiresIn.isDouble() ? millisOf(expiresIn.toDouble()) : std::optional<qint64>();
        if (accessToken.isString() && !accessToken.toString().isEmpty() && lifetimeMs) {
            const double seconds = expiresIn.toDouble();
            oauth.insert(QLatin1String("accessToken"), accessToken);
            oauth.insert(QLatin1String("expiresAt"), m_clock->now().toMSecsSinceEpoch() + *lifetimeMs);
            const QJsonValue newRefresh = reply.value(QLatin1String("refresh_token"));
            if (newRefresh.isString() && !newRefresh.toString().isEmpty())
                oauth.insert(QLatin1String("refreshToken"), newRefresh);
            top.insert(QLatin1String("claudeAiOauth"), oauth);
            const qint64 whole = qint64(std::trunc(seconds));
            FileLog::info(logcat::kClaude,
                          QStringLiteral("[refreshOAuth] Access token refreshed, valid for %1h %2m")
                              .arg(whole / 3600)
                              .arg((whole % 3600) / 60));
            co_return RefreshResult::refreshed(
                QString::fromUtf8(QJsonDocument(top).toJson(QJsonDocument::Compact)));
        }
    }

    const QString label = oauthErrorLabel(answer.body);
    FileLog::warn(logcat::kClaude,
                  QStringLiteral("[refreshOAuth] Refresh not applied (HTTP %1, error=%2, %3 bytes)")
                      .arg(answer.status.value_or(0))
                      .arg(label)
                      .arg(answer.body.size()));
    if (answer.status != 200 && label == QLatin1String("invalid_grant"))
        co_return RefreshResult::rejected();
    co_return RefreshResult::transientFailure();
}

QCoro::Task<std::optional<QString>> ClaudeApi::fetchLatestVersion()
{
    const QUrl url = endpointUrl(m_endpoints.claudeReleases, QStringLiteral("/claude-code-releases/latest"));
    if (!url.isValid())
        co_return std::nullopt;

    HttpAnswer answer;
    try {
        answer = co_await send(m_network, makeRequest(url, m_timeouts.latestVersion, false), "GET");
    } catch (const HttpTransportError& e) {
        FileLog::warn(logcat::kClaude, QStringLiteral("[fetchLatestVersion] error: ") + e.description());
        co_return std::nullopt;
    }
    if (answer.status != 200) {
        FileLog::warn(logcat::kClaude, QStringLiteral("[fetchLatestVersion] non-200 response"));
        co_return std::nullopt;
    }
    const QString version = utf8OrEmpty(answer.body).trimmed();
    if (!isPureSemver(version))
        co_return std::nullopt;
    co_return version;
}

} // namespace vondrel
