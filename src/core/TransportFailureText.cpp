#include "core/TransportFailureText.h"

#include "core/L10n.h"

namespace vondrel {

namespace {

// The failure groups a user can tell apart and act on.
const char* englishText(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::HostNotFoundError:
        return "The server could not be found. Check the network connection.";
    case QNetworkReply::UnknownNetworkError:
        // What the HTTP client reports for a name that resolved without a route to it
        // ("Network unreachable", "No route to host").
        return "The server cannot be reached from this network. Check the network connection.";
    case QNetworkReply::ConnectionRefusedError:
        return "The server refused the connection.";
    case QNetworkReply::RemoteHostClosedError:
        return "The server closed the connection before it answered.";
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // only our own transfer time-out cancels
        return "The request timed out.";
    case QNetworkReply::SslHandshakeFailedError:
        return "A secure connection to the server could not be made.";
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return "No network connection.";
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return "The proxy server could not be used. Check the proxy settings.";
    default:
        return "The request failed before the server answered.";
    }
}

} // namespace

QString transportFailureText(QNetworkReply::NetworkError code, bool localized)
{
    const char* english = englishText(code);
    return localized ? L10n::text(english) : QString::fromUtf8(english);
}

} // namespace vondrel
