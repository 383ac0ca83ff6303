#pragma once

#include "core/UserFacingError.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <exception>
#include <optional>

namespace vondrel {

// The one error of every Codex operation. Its text is looked up in the chosen interface
// language each time it is asked for, so a language change shows in later reads.
class CodexServiceError : public UserFacingError {
public:
    enum class Kind {
        invalidAuthFile,
        unmanagedLogin,
        loginFailed,
        rateLimited,
        http,
        appServerStopFailed,
        notInstalled,
        notLoggedIn,
        noStoredCredentials,
        storeUnavailable,
        loginCancelled,
        unauthorized,
        codexAppStillRunning,
        notImplemented,
        keyringStore,
        loginMismatch,
        writeFailed,
        network,
        // A session's save held the renewal's grant back; it is owed once the hold ends.
        heldBack,
    };

    static CodexServiceError invalidAuthFile(const QString& reason);
    static CodexServiceError unmanagedLogin(const std::optional<QString>& email);
    static CodexServiceError loginFailed(const QString& reason);
    static CodexServiceError rateLimited(std::optional<double> retryAfter);
    static CodexServiceError http(int status, const QString& body);
    // No HTTP answer came at all; `detail` is the transport's own text, kept for the log and
    // never shown.
    static CodexServiceError network(QNetworkReply::NetworkError code, const QString& detail);
    static CodexServiceError appServerStopFailed(const QString& reason);
    static CodexServiceError notInstalled() { return CodexServiceError(Kind::notInstalled); }
    static CodexServiceError heldBack() { return CodexServiceError(Kind::heldBack); }
    static CodexServiceError notLoggedIn() { return CodexServiceError(Kind::notLoggedIn); }
    static CodexServiceError noStoredCredentials() { return CodexServiceError(Kind::noStoredCredentials); }
    static CodexServiceError storeUnavailable() { return CodexServiceError(Kind::storeUnavailable); }
    static CodexServiceError loginCancelled() { return CodexServiceError(Kind::loginCancelled); }
    static CodexServiceError unauthorized() { return CodexServiceError(Kind::unauthorized); }
    static CodexServiceError codexAppStillRunning() { return CodexServiceError(Kind::codexAppStillRunning); }
    static CodexServiceError notImplemented() { return CodexServiceError(Kind::notImplemented); }
    static CodexServiceError keyringStore() { return CodexServiceError(Kind::keyringStore); }
    // The live login is not the one a capture was asked to store.
    static CodexServiceError loginMismatch() { return CodexServiceError(Kind::loginMismatch); }
    // auth.json could not be replaced (a full disk, a lock the tool keeps holding).
    static CodexServiceError writeFailed(const QString& reason)
    {
        return CodexServiceError(Kind::writeFailed, reason);
    }

    Kind kind() const { return m_kind; }
    // The text payload: the reason, the e-mail of `unmanagedLogin`, or the body of `http`.
    const std::optional<QString>& text() const { return m_text; }
    int status() const { return m_status; }
    std::optional<double> retryAfter() const { return m_retryAfter; }

    // In the chosen interface language; never shows an e-mail, a wait or an HTTP body.
    QString errorDescription() const;
    QString userFacingText() const override { return errorDescription(); }
    // The English form of the same text.
    const char* what() const noexcept override { return m_english.constData(); }

    bool operator==(const CodexServiceError& other) const;

private:
    explicit CodexServiceError(Kind kind, std::optional<QString> text = {}, int status = 0,
                               std::optional<double> retryAfter = {});
    QString describe(bool localized) const;

    Kind m_kind;
    std::optional<QString> m_text;
    int m_status = 0;
    std::optional<double> m_retryAfter;
    QByteArray m_english;
};

} // namespace vondrel
