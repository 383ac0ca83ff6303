#pragma once

#include "core/UserFacingError.h"

#include <QByteArray>
#include <QString>
#include <exception>

namespace vondrel {

// The error of every operation of ClaudeService; what() is the text the banner shows.
class ClaudeServiceError : public UserFacingError {
public:
    enum class Kind {
        cliError,
        processLaunchFailed,
        noTokenForAccount,
        switchWrongAccount,
        invalidOutput,
        keychainWriteFailed,
        oauthAccountWriteFailed,
        switchVerificationFailed,
        unmanagedLogin,
        liveLoginNotKept,
    };

    static ClaudeServiceError cliError(const QString& detail);
    static ClaudeServiceError processLaunchFailed(const QString& launchError);
    static ClaudeServiceError noTokenForAccount(const QString& accountId);
    static ClaudeServiceError switchWrongAccount(const QString& expected, const QString& actual);
    static ClaudeServiceError invalidOutput();
    static ClaudeServiceError keychainWriteFailed();
    static ClaudeServiceError oauthAccountWriteFailed();
    static ClaudeServiceError switchVerificationFailed();
    // The tool is logged in as `email`, which no stored account holds: writing another
    // login would lose it.
    static ClaudeServiceError unmanagedLogin(const QString& email);
    // The live login is another stored account's (`email`) and could not be saved under it.
    static ClaudeServiceError liveLoginNotKept(const QString& email);

    Kind kind() const { return m_kind; }
    QString payload() const { return m_payload; } // the detail, launch error, account id or e-mail
    QString expected() const { return m_expected; }
    QString actual() const { return m_actual; }
    QString description() const;
    QString userFacingText() const override { return description(); }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    ClaudeServiceError(Kind kind, QString payload = {}, QString expected = {}, QString actual = {});

    Kind m_kind;
    QString m_payload, m_expected, m_actual;
    QByteArray m_what;
};

// Output of the tool that does not decode as the record asked for; what() says why.
class ClaudeOutputDecodeError : public UserFacingError {
public:
    explicit ClaudeOutputDecodeError(const QString& reason);
    QString description() const { return QString::fromUtf8(m_what); }
    QString userFacingText() const override { return description(); }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

} // namespace vondrel
