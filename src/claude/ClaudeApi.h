#pragma once

#include "core/Endpoints.h"
#include "core/UsageAPIResponse.h"
#include "core/UserFacingError.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QString>
#include <chrono>
#include <exception>
#include <optional>

class QNetworkAccessManager;

namespace vondrel {

// A request that got no HTTP answer (no connection, time-out, refused redirect), thrown as
// the HTTP client reports it.
class HttpTransportError : public UserFacingError {
public:
    HttpTransportError(QNetworkReply::NetworkError code, QString description);

    QNetworkReply::NetworkError code() const { return m_code; }
    // The HTTP client's own English text, for the log.
    const QString& description() const { return m_description; }
    // Our text for the failure, in the language chosen when asked; never the client's own.
    QString userFacingText() const override;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_description;
    QByteArray m_what;
};

// The Claude vendor's OAuth usage and token endpoints and its release channel. Stateless
// apart from its configuration, so several requests may run at once.
class ClaudeApi {
public:
    class UsageError : public UserFacingError {
    public:
        enum class Kind { Network, Decode, RateLimited, Forbidden, Expired };

        static UsageError network(QString text) { return {Kind::Network, std::move(text), std::nullopt}; }
        // `network` with "HTTP <status>": an answer no other kind covers, 0 for one that is not
        // an HTTP response.
        static UsageError answered(int status)
        {
            UsageError error{Kind::Network, QStringLiteral("HTTP ") + QString::number(status), std::nullopt};
            error.m_status = status;
            return error;
        }
        static UsageError decode(QString text) { return {Kind::Decode, std::move(text), std::nullopt}; }
        static UsageError rateLimited(std::optional<double> retryAfter)
        {
            return {Kind::RateLimited, {}, retryAfter};
        }
        static UsageError forbidden(QString body) { return {Kind::Forbidden, std::move(body), std::nullopt}; }
        static UsageError expired() { return {Kind::Expired, {}, std::nullopt}; }

        Kind kind() const { return m_kind; }
        // network: "invalid url" or "HTTP <status>"; decode: the decoder's description;
        // forbidden: the whole response body. Empty for the other kinds.
        const QString& text() const { return m_text; }
        std::optional<double> retryAfter() const { return m_retryAfter; }
        // The kind's name only: callers word their own messages.
        const char* what() const noexcept override;
        // The kind's name, with the detail of `network` and `decode`: for the log.
        QString logText() const;
        // What happened, in the language chosen when asked; no internal name, no raw detail.
        QString userFacingText() const override;

    private:
        UsageError(Kind kind, QString text, std::optional<double> retryAfter)
            : m_kind(kind), m_text(std::move(text)), m_retryAfter(retryAfter)
        {
        }
        Kind m_kind;
        QString m_text;
        std::optional<double> m_retryAfter;
        std::optional<int> m_status; // set by `answered`
    };

    struct RefreshResult {
        enum class Kind { Refreshed, Rejected, TransientFailure };
        Kind kind = Kind::TransientFailure;
        QString credential; // the rewritten credential text when refreshed

        static RefreshResult refreshed(QString credential)
        {
            return {Kind::Refreshed, std::move(credential)};
        }
        static RefreshResult rejected() { return {Kind::Rejected, {}}; }
        static RefreshResult transientFailure() { return {Kind::TransientFailure, {}}; }
        bool operator==(const RefreshResult&) const = default;
    };

    struct Timeouts {
        std::chrono::milliseconds usage{60000};
        std::chrono::milliseconds token{60000};
        std::chrono::milliseconds latestVersion{5000};
    };

    ClaudeApi(const Endpoints& endpoints, QNetworkAccessManager* network, Clock* clock = nullptr);
    virtual ~ClaudeApi() = default;

    // Throws UsageError, or HttpTransportError when no HTTP answer arrives.
    QCoro::Task<UsageAPIResponse> getUsageLimits(QString accessToken);
    // Never throws; a refreshed credential exists only in the result until the caller saves it.
    QCoro::Task<RefreshResult> refreshOAuthCredentials(QString credential);
    // Never throws; the newest release as dot-separated numbers, or nothing.
    QCoro::Task<std::optional<QString>> fetchLatestVersion();

    void setTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }
    const Timeouts& timeouts() const { return m_timeouts; }

private:
    Endpoints m_endpoints;
    QNetworkAccessManager* m_network;
    Timeouts m_timeouts;

protected:
    ClockRef m_clock;
};

} // namespace vondrel
