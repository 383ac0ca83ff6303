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

// The three outcomes of every lookup, spelled the same by every store: an item that exists
// but cannot be read is `unavailable`, never `notFound`.
enum class LookupStatus { found, notFound, unavailable };

struct KeychainRead {
    LookupStatus status = LookupStatus::notFound;
    QByteArray secret; // only when Found
    QString reason;    // only when Unavailable; never holds the secret

    bool found() const { return status == LookupStatus::found; }
    bool notFound() const { return status == LookupStatus::notFound; }
    bool unavailable() const { return status == LookupStatus::unavailable; }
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
