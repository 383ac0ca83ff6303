#pragma once

#include "claude/ClaudeLiveCredential.h"

#include <QStringList>

namespace vondrel {

// The macOS form: the generic password "Claude Code-credentials" of the login user, through
// the `security` tool. The credential travels only on the tool's standard input and output.
class SecurityToolClaudeCredential : public ClaudeLiveCredential {
public:
    static constexpr const char* service = "Claude Code-credentials";

    explicit SecurityToolClaudeCredential(QString account,
                                          QString toolPath = QStringLiteral("/usr/bin/security"),
                                          int timeoutMs = 10000);

    std::optional<QString> read() override;
    bool write(const QString& credential, QString* problem = nullptr,
               const std::optional<QString>& expected = std::nullopt) override;
    bool remove() override;
    QString sourceName() const override { return QStringLiteral("security CLI"); }

    // The interactive-mode command line that adds the item (ends with a line feed).
    static QByteArray addCommand(const QString& service, const QString& account, const QString& credential);

private:
    struct Run {
        bool ok = false; // started, ended normally with status 0
        QByteArray out;
    };
    bool deleteItem();
    Run run(const char* who, const QStringList& args, const QByteArray& input, bool readOutput);

    QString m_account;
    QString m_tool;
    int m_timeoutMs;
};

} // namespace vondrel
