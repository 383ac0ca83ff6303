/*
 * Builds the service's errors through named factories, each filling only the fields its kind uses,
 * and renders the banner text once in the constructor. description() picks the text by kind and
 * appends the payload, or the expected and actual e-mails, where the kind carries them.
 * ClaudeOutputDecodeError keeps its reason as the text itself.
 */
#include "claude/ClaudeServiceError.h"

namespace vondrel {

ClaudeServiceError::ClaudeServiceError(Kind kind, QString payload, QString expected, QString actual)
    : m_kind(kind), m_payload(std::move(payload)), m_expected(std::move(expected)),
      m_actual(std::move(actual))
{
    // Runs in the body, after every field is set, because description() reads them. The bytes live
    // in a member so the pointer what() returns stays valid as long as the error does.
    m_what = description().toUtf8();
}

ClaudeServiceError ClaudeServiceError::cliError(const QString& detail)
{
    // The detail becomes the payload; expected and actual stay empty. The factory is a member, so
    // it may use the private constructor.
    return {Kind::cliError, detail};
}

ClaudeServiceError ClaudeServiceError::processLaunchFailed(const QString& launchError)
{
    return {Kind::processLaunchFailed, launchError};
}

ClaudeServiceError ClaudeServiceError::noTokenForAccount(const QString& accountId)
{
    // The account id is kept as the payload for callers to read, though the text for this kind
    // does not show it.
    return {Kind::noTokenForAccount, accountId};
}

ClaudeServiceError ClaudeServiceError::switchWrongAccount(const QString& expected, const QString& actual)
{
    // The payload stays empty; only the two e-mails are kept, for the text at the
    // switchWrongAccount case.
    return {Kind::switchWrongAccount, {}, expected, actual};
}

ClaudeServiceError ClaudeServiceError::invalidOutput()
{
    return {Kind::invalidOutput};
}
ClaudeServiceError ClaudeServiceError::keychainWriteFailed()
{
    return {Kind::keychainWriteFailed};
}
ClaudeServiceError ClaudeServiceError::oauthAccountWriteFailed()
{
    return {Kind::oauthAccountWriteFailed};
}
ClaudeServiceError ClaudeServiceError::switchVerificationFailed()
{
    return {Kind::switchVerificationFailed};
}

ClaudeServiceError ClaudeServiceError::unmanagedLogin(const QString& email)
{
    return {Kind::unmanagedLogin, email};
}

ClaudeServiceError ClaudeServiceError::liveLoginNotKept(const QString& email)
{
    return {Kind::liveLoginNotKept, email};
}

QString ClaudeServiceError::description() const
{
    // Every Kind has its own case, so the empty return below is reached only for a value outside
    // the enum.
    switch (m_kind) {
    case Kind::cliError:
        return QStringLiteral("Claude CLI error: ") + m_payload;
    case Kind::processLaunchFailed:
        return QStringLiteral("Failed to launch Claude: ") + m_payload;
    case Kind::noTokenForAccount:
        return QStringLiteral("No stored backup for target account");
    case Kind::switchWrongAccount:
        // For expected "a@x" and actual "b@x" this reads "Switch failed: expected a@x but got b@x.
        // Try removing and re-adding the account."
        return QStringLiteral("Switch failed: expected ") + m_expected + QStringLiteral(" but got ") +
               m_actual + QStringLiteral(". Try removing and re-adding the account.");
    case Kind::invalidOutput:
        return QStringLiteral("Invalid output from Claude CLI");
    case Kind::keychainWriteFailed:
        return QStringLiteral("Failed to write token to keychain");
    case Kind::oauthAccountWriteFailed:
        return QStringLiteral("Failed to write oauthAccount to ~/.claude.json");
    case Kind::switchVerificationFailed:
        return QStringLiteral("Account switch verification failed");
    case Kind::unmanagedLogin:
        return QStringLiteral("Claude Code is logged in as ") + m_payload +
               QStringLiteral(", which is not stored. Add it first (Add current login) so switching does not "
                              "discard it.");
    case Kind::liveLoginNotKept:
        return QStringLiteral("Claude Code is logged in as ") + m_payload +
               QStringLiteral(", whose login could not be saved to its stored account, so nothing was "
                              "switched. Try again shortly.");
    }
    return {};
}

// The reason is converted to UTF-8 once; description() decodes it back for the banner.
ClaudeOutputDecodeError::ClaudeOutputDecodeError(const QString& reason) : m_what(reason.toUtf8()) {}

} // namespace vondrel
