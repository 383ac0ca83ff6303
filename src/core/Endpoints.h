#pragma once

#include <QString>
#include <QUrl>

namespace vondrel {

// Every vendor host the app talks to, handed to each service so tests can point them at a
// loopback server. Only hosts (scheme + authority) live here; paths belong to the services.
struct Endpoints {
    QUrl claudeApi;        // usage
    QUrl claudeConsole;    // OAuth token
    QUrl claudeReleases;   // release channel (plain-text latest version)
    QUrl chatgptBackend;   // Codex usage
    QUrl chatgptWebOrigin; // "Origin"/"Referer" of the browser-like Codex usage request
    QUrl openaiAuth;       // Codex OAuth token
    QUrl litellmRaw;       // raw-file host of the public price table

    // Public OAuth client identifiers of the tools' own sign-ins (not secrets).
    QString claudeClientId;
    QString codexClientId;

    static Endpoints defaults();
    // All hosts pointed at one base URL (tests).
    static Endpoints allAt(const QUrl& base);
};

} // namespace vondrel
