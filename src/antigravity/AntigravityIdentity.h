#pragma once

#include <QString>
#include <optional>

namespace vondrel {

// Who is logged in to Antigravity. Holds only a fingerprint of the refresh token; none of
// the fields is ever logged or shown.
struct AntigravityIdentity {
    QString email; // as the login holds it, never empty
    std::optional<QString> authMethod;
    std::optional<QString> refreshTokenFingerprint; // SHA-256, 64 lower-case hex digits

    bool operator==(const AntigravityIdentity&) const = default;
};

} // namespace vondrel
