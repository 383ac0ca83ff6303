#pragma once

#include "core/UserFacingError.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

namespace vondrel {

// The one error of every Antigravity service operation.
class AntigravityServiceError : public UserFacingError {
public:
    enum class Kind {
        invalidCredentials,
        unmanagedLogin,
        loginFailed,
        usageFailed,
        notInstalled,
        notLoggedIn,
        noStoredCredentials,
        storeUnavailable,
        keychainWriteFailed,
        loginCancelled,
        loginTimedOut,
        appStillRunning,
        loginChanged,
    };

    explicit AntigravityServiceError(Kind kind);

    static AntigravityServiceError invalidCredentials(const QString& detail);
    static AntigravityServiceError unmanagedLogin(const std::optional<QString>& email);
    static AntigravityServiceError loginFailed(const QString& detail);
    static AntigravityServiceError usageFailed(const QString& detail);

    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }              // of the cases that carry one
    std::optional<QString> email() const { return m_email; } // of unmanagedLogin; part of no text

    // In the language chosen in the app at call time.
    QString errorDescription() const;
    QString userFacingText() const override { return errorDescription(); }
    // The English text.
    const char* what() const noexcept override { return m_english.constData(); }

    bool operator==(const AntigravityServiceError& other) const;

private:
    AntigravityServiceError(Kind kind, QString detail, std::optional<QString> email);
    QString describe(bool localized) const;

    Kind m_kind;
    QString m_detail;
    std::optional<QString> m_email;
    QByteArray m_english;
};

} // namespace vondrel
