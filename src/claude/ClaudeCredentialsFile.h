#pragma once

#include "claude/ClaudeLiveCredential.h"

#include <mutex>

namespace vondrel {

// The Linux form: the tool's ~/.claude/.credentials.json, replaced atomically (0600).
class ClaudeCredentialsFile : public ClaudeLiveCredential {
public:
    // Empty means the file below the current home folder.
    explicit ClaudeCredentialsFile(QString path = {});

    QString path() const { return m_path; }

    std::optional<QString> read() override;
    bool write(const QString& credential, QString* problem = nullptr,
               const std::optional<QString>& expected = std::nullopt) override;
    bool remove() override;
    QString sourceName() const override { return QStringLiteral("credentials file"); }
    QString readProblem() const override;
    QString filePath() const override { return m_path; }

private:
    QString m_path;
    mutable std::mutex m_mutex;
    QString m_readProblem;
};

} // namespace vondrel
