#pragma once

#include "platform/Keychain.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vondrel {

class Keychain;

// The tool's live login item ("gemini" / "antigravity"). Two forms: the Secret Service item
// as the Go tool writes it on Linux (account attribute "username", value stored as is), and
// the macOS `security` tool form. Blocking calls: run them off the main thread.
class AntigravityKeychain {
public:
    struct Read {
        LookupStatus status = LookupStatus::notFound;
        QString value; // trimmed, never empty; only with LookupStatus::found
    };

    static inline const QString DefaultService = QStringLiteral("gemini");
    static inline const QString DefaultAccount = QStringLiteral("antigravity");

    explicit AntigravityKeychain(Keychain& keychain, QString service = DefaultService,
                                 QString account = DefaultAccount);
    static AntigravityKeychain securityTool(QString toolPath = QStringLiteral("/usr/bin/security"),
                                            QString service = DefaultService,
                                            QString account = DefaultAccount);

    QString service() const { return m_service; }
    QString account() const { return m_account; }

    Read read() const;
    // True only when the item afterwards reads back as exactly this value.
    bool write(const QString& value) const;
    // True when the item is gone afterwards (deleted now, or there was none).
    bool remove() const;

private:
    AntigravityKeychain(Keychain* keychain, QString toolPath, QString service, QString account);

    struct Run {
        int status = -1;
        QString output;
    };
    Run run(const QStringList& arguments, const std::optional<QString>& input) const;

    Keychain* m_keychain = nullptr;
    QString m_toolPath;
    QString m_service;
    QString m_account;
};

} // namespace vondrel
