#pragma once

#include <QByteArray>
#include <QString>

namespace vondrel {

// One generic-password item. The account attribute's name is part of the item because
// other programs that share the Secret Service name it differently ("username" for some).
struct KeychainItem {
    QString service;
    QString account;
    QString accountAttribute = QStringLiteral("account");
    // False stores only the two attributes, as programs that speak to the Secret Service
    // directly do: their replace-on-write then finds our item instead of adding a second.
    bool taggedWithSchema = true;
};

enum class KeychainStatus { Found, NotFound, Unavailable };

struct KeychainRead {
    KeychainStatus status = KeychainStatus::NotFound;
    QByteArray secret; // only when Found
    QString reason;    // only when Unavailable; never holds the secret

    bool found() const { return status == KeychainStatus::Found; }
    bool notFound() const { return status == KeychainStatus::NotFound; }
    bool unavailable() const { return status == KeychainStatus::Unavailable; }
};

struct KeychainWrite {
    bool ok = false;
    QString reason; // only when !ok
};

// Blocking calls, safe from any thread: callers off the main thread, or through QtConcurrent.
class Keychain {
public:
    virtual ~Keychain() = default;
    virtual KeychainRead read(const KeychainItem& item) = 0;
    // Adds the item or replaces its secret.
    virtual KeychainWrite write(const KeychainItem& item, const QByteArray& secret) = 0;
    // Removing an item that does not exist succeeds.
    virtual KeychainWrite remove(const KeychainItem& item) = 0;
};

} // namespace vondrel
