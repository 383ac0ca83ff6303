/*
 * Turns each AntigravityServiceError into text. Every Kind maps to one English text that is also
 * its translation key, and only the kinds that carry a detail fill "%1" with it. The constructor
 * builds the English text once and keeps its bytes, so what() can return a pointer that lasts as
 * long as the error. errorDescription translates again on each call, so it follows the language
 * chosen at that moment.
 */
#include "antigravity/AntigravityServiceError.h"

#include "antigravity/AntigravityErrorText.h"
#include "core/L10n.h"

namespace vondrel {

namespace {

using Kind = AntigravityServiceError::Kind;

// English texts double as translation keys; "%1" takes the detail.
const char* englishKey(Kind kind)
{
    switch (kind) {
    case Kind::invalidCredentials:
        return "Unreadable Antigravity login: %1";
    case Kind::unmanagedLogin:
        return kAntigravityUnmanagedLoginText;
    case Kind::loginFailed:
        return "Antigravity login failed: %1";
    case Kind::usageFailed:
        return "Could not read Antigravity usage: %1";
    case Kind::notInstalled:
        return "The Antigravity CLI (agy) was not found.";
    case Kind::notLoggedIn:
        return "Antigravity is not logged in.";
    case Kind::noStoredCredentials:
        return "No stored Antigravity credentials for this account.";
    case Kind::storeUnavailable:
        return "Credential storage is temporarily unavailable. Try again shortly.";
    case Kind::keychainWriteFailed:
        return "Could not write the Antigravity login to the keyring.";
    case Kind::loginCancelled:
        return "Antigravity login was cancelled.";
    case Kind::loginTimedOut:
        return "Timed out waiting for the Antigravity sign-in.";
    case Kind::appStillRunning:
        return "Quit Antigravity to switch the Antigravity account — it would otherwise write the previous "
               "account "
               "back.";
    case Kind::loginChanged:
        return "The Antigravity login changed while it was being added. Try again.";
    }
    // Reached only for a value that is none of the listed kinds, since every kind returns inside
    // the switch.
    return "";
}

bool hasDetail(Kind kind)
{
    // unmanagedLogin carries an e-mail but no detail, so its text is used as it is and the e-mail
    // never shows in it.
    return kind == Kind::invalidCredentials || kind == Kind::loginFailed || kind == Kind::usageFailed;
}

} // namespace

AntigravityServiceError::AntigravityServiceError(Kind kind) : AntigravityServiceError(kind, {}, std::nullopt)
{
}

// m_english is declared after the other members, so describe(false) runs once kind and detail are
// set; it stays English whatever language is chosen later.
AntigravityServiceError::AntigravityServiceError(Kind kind, QString detail, std::optional<QString> email)
    : m_kind(kind), m_detail(std::move(detail)), m_email(std::move(email)),
      m_english(describe(false).toUtf8())
{
}

AntigravityServiceError AntigravityServiceError::invalidCredentials(const QString& detail)
{
    return {Kind::invalidCredentials, detail, std::nullopt};
}

AntigravityServiceError AntigravityServiceError::unmanagedLogin(const std::optional<QString>& email)
{
    return {Kind::unmanagedLogin, {}, email};
}

AntigravityServiceError AntigravityServiceError::loginFailed(const QString& detail)
{
    return {Kind::loginFailed, detail, std::nullopt};
}

AntigravityServiceError AntigravityServiceError::usageFailed(const QString& detail)
{
    return {Kind::usageFailed, detail, std::nullopt};
}

QString AntigravityServiceError::describe(bool localized) const
{
    const QString key = QString::fromUtf8(englishKey(m_kind));
    const QString text = localized ? L10n::text(key) : key;
    // The detail goes into the translated text, so a translation must keep "%1". For example,
    // loginFailed("timeout") gives "Antigravity login failed: timeout".
    return hasDetail(m_kind) ? text.arg(m_detail) : text;
}

QString AntigravityServiceError::errorDescription() const
{
    return describe(true);
}

bool AntigravityServiceError::operator==(const AntigravityServiceError& other) const
{
    // m_english is left out because it follows from the kind and the detail.
    return m_kind == other.m_kind && m_detail == other.m_detail && m_email == other.m_email;
}

} // namespace vondrel
