/*
 * Builds the typed errors of the service and turns them into messages. Each factory fills the kind
 * plus whichever of text, status or retry-after that kind uses. The constructor stores the English
 * description as UTF-8 right away, so it is ready without calling describe() again. describe()
 * maps each kind to a message, either translated through L10n or kept as the raw English key.
 * Equality compares kind, text, status and retry-after, but not the stored English text, which is
 * derived from them.
 */
#include "codex/CodexServiceError.h"

#include "codex/CodexErrorText.h"
#include "core/L10n.h"
#include "core/SystemReasonText.h"
#include "core/TransportFailureText.h"

namespace vondrel {

CodexServiceError::CodexServiceError(Kind kind, std::optional<QString> text, int status,
                                     std::optional<double> retryAfter)
    : m_kind(kind), m_text(std::move(text)), m_status(status), m_retryAfter(retryAfter),
      m_english(describe(false).toUtf8())
{
}

CodexServiceError CodexServiceError::invalidAuthFile(const QString& reason)
{
    return CodexServiceError(Kind::invalidAuthFile, reason);
}

CodexServiceError CodexServiceError::unmanagedLogin(const std::optional<QString>& email)
{
    return CodexServiceError(Kind::unmanagedLogin, email);
}

CodexServiceError CodexServiceError::loginFailed(const QString& reason)
{
    return CodexServiceError(Kind::loginFailed, reason);
}

CodexServiceError CodexServiceError::rateLimited(std::optional<double> retryAfter)
{
    // A rate-limit error carries no text and status 0, only the optional retry-after value.
    return CodexServiceError(Kind::rateLimited, std::nullopt, 0, retryAfter);
}

CodexServiceError CodexServiceError::http(int status, const QString& body)
{
    return CodexServiceError(Kind::http, body, status);
}

CodexServiceError CodexServiceError::network(QNetworkReply::NetworkError code, const QString& detail)
{
    // The Qt network error code is stored in the status field, and describe() turns it back into a
    // NetworkError for the transport failure text.
    return CodexServiceError(Kind::network, detail, int(code));
}

CodexServiceError CodexServiceError::appServerStopFailed(const QString& reason)
{
    return CodexServiceError(Kind::appServerStopFailed, reason);
}

QString CodexServiceError::errorDescription() const
{
    return describe(true);
}

QString CodexServiceError::describe(bool localized) const
{
    // In unlocalized mode the key itself is the English message, so the English text and the
    // lookup key are the same string.
    const auto tr = [localized](const char* key) {
        return localized ? L10n::text(key) : QString::fromUtf8(key);
    };
    const QString payload = m_text.value_or(QString());
    switch (m_kind) {
    case Kind::invalidAuthFile:
        return tr("Invalid Codex auth.json: %1").arg(payload);
    case Kind::unmanagedLogin:
        return tr(kCodexUnmanagedLoginText);
    case Kind::loginFailed:
        return tr("Codex login failed: %1").arg(payload);
    case Kind::rateLimited:
        return tr("Codex usage endpoint is rate limited.");
    case Kind::http:
        // Only the status appears in the message; the response body stays in the text and does not
        // show.
        return tr("Codex usage request failed (HTTP %1).").arg(m_status);
    case Kind::appServerStopFailed:
        return tr("Could not stop the Codex app-server to switch accounts: %1").arg(payload);
    case Kind::notInstalled:
        return tr("The codex CLI was not found.");
    case Kind::notLoggedIn:
        return tr("Codex is not logged in.");
    case Kind::noStoredCredentials:
        return tr("No stored Codex credentials for this account.");
    case Kind::storeUnavailable:
        return tr("Credential storage is temporarily unavailable. Try again shortly.");
    case Kind::loginCancelled:
        return tr("Codex login was cancelled.");
    case Kind::unauthorized:
        return tr("Codex session expired. Log in again.");
    case Kind::codexAppStillRunning:
        return tr("Quit ChatGPT (Codex) to switch the Codex account — it would otherwise write the previous "
                  "account back.");
    case Kind::notImplemented:
        return tr("Not implemented.");
    case Kind::keyringStore:
        return tr("Codex keeps its login in the system keyring. Vondrel switches only Codex logins kept in "
                  "auth.json.");
    case Kind::loginMismatch:
        return tr("This Codex login does not match the stored account.");
    case Kind::writeFailed:
        return tr("Could not write Codex auth.json: %1")
            .arg(localized ? shownSystemReason(payload) : payload);
    case Kind::network:
        return transportFailureText(QNetworkReply::NetworkError(m_status), localized);
    case Kind::heldBack:
        return tr("Renewed once the desktop session has been saved.");
    }
    // This line is reached only by a kind value that no case above handles, and it gives an empty
    // message.
    return {};
}

bool CodexServiceError::operator==(const CodexServiceError& other) const
{
    return m_kind == other.m_kind && m_text == other.m_text && m_status == other.m_status &&
           m_retryAfter == other.m_retryAfter;
}

} // namespace vondrel
