#pragma once

#include "platform/Keychain.h"

#include <QString>

namespace vondrel {

// Generic passwords through the macOS `security` tool. Secrets travel only on its standard
// input (interactive mode) or its standard output, never in its argument list.
class SecurityToolKeychain : public Keychain {
public:
    static constexpr int ExitItemNotFound = 44;

    explicit SecurityToolKeychain(QString toolPath = QStringLiteral("/usr/bin/security"),
                                  int timeoutMs = 10000);

    KeychainRead read(const KeychainItem& item) override;
    KeychainWrite write(const KeychainItem& item, const QByteArray& secret) override;
    KeychainWrite remove(const KeychainItem& item) override;

    // One argument of an interactive-mode command line, double-quoted.
    static QByteArray quoted(const QString& text);

private:
    QString m_tool;
    int m_timeoutMs;
};

} // namespace vondrel
