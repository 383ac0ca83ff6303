/*
 * Builds the host set the services receive: fixed production hosts and client identifiers from
 * defaults(), or every host redirected to one base URL. allAt starts from defaults(), so the
 * client identifiers stay as they are.
 */
#include "core/Endpoints.h"

namespace vondrel {

Endpoints Endpoints::defaults()
{
    Endpoints e;
    e.claudeApi = QUrl(QStringLiteral("https://api.anthropic.com"));
    e.claudeConsole = QUrl(QStringLiteral("https://console.anthropic.com"));
    e.claudeReleases = QUrl(QStringLiteral(
        "https://storage.googleapis.com/claude-code-dist-86c565f3-f756-42ad-8dfa-d59b1c096819"));
    e.chatgptBackend = QUrl(QStringLiteral("https://chatgpt.com"));
    e.chatgptWebOrigin = QUrl(QStringLiteral("https://chatgpt.com"));
    e.openaiAuth = QUrl(QStringLiteral("https://auth.openai.com"));
    e.litellmRaw = QUrl(QStringLiteral("https://raw.githubusercontent.com"));
    e.claudeClientId = QStringLiteral("3b7f02e4-8a1c-4d6e-9f35-c07a2b18e6d9");
    e.codexClientId = QStringLiteral("app_Qw3TzRb8NcKv5LpYj2Hs6Dgu");
    return e;
}

Endpoints Endpoints::allAt(const QUrl& base)
{
    Endpoints e = defaults();
    // Chained assignment gives every host field the same base. Paths added later by the services
    // then all resolve against that one server.
    e.claudeApi = e.claudeConsole = e.claudeReleases = base;
    e.chatgptBackend = e.chatgptWebOrigin = e.openaiAuth = e.litellmRaw = base;
    return e;
}

} // namespace vondrel
