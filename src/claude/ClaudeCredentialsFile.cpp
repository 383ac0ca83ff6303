#include "claude/ClaudeCredentialsFile.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/ToolLock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace vondrel {

ClaudeCredentialsFile::ClaudeCredentialsFile(QString path)
    : m_path(path.isEmpty() ? Paths::home() + QStringLiteral("/.claude/.credentials.json") : std::move(path))
{
}

std::optional<QString> ClaudeCredentialsFile::read()
{
    const BoundedFile::Result file = BoundedFile::read(m_path, BoundedFile::Limit::login);
    {
        std::lock_guard lock(m_mutex);
        m_readProblem = file.ok() || file.missing() ? QString() : file.error;
    }
    if (!file.ok()) {
        if (!file.missing())
            FileLog::error(logcat::kKeychain, QStringLiteral("[readClaudeToken] ") + file.error);
        return std::nullopt;
    }
    // Bytes that are not UTF-8 are no credential: replacement characters would be captured
    // and later written back as if they were the tool's login.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(utf8(file.bytes)).trimmed();
    if (utf8.hasError() || text.isEmpty()) {
        FileLog::warn(logcat::kKeychain,
                      QStringLiteral("[readClaudeToken] %1 %2; read as no login")
                          .arg(m_path, utf8.hasError() ? QStringLiteral("is not UTF-8 text")
                                                       : QStringLiteral("is empty")));
        return std::nullopt;
    }
    // Passed on as it is (the tool's own text), but a file the tool cannot read either is named.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        FileLog::warn(
            logcat::kKeychain,
            QStringLiteral("[readClaudeToken] %1 is not a JSON object (%2)")
                .arg(m_path,
                     error.error != QJsonParseError::NoError
                         ? QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset)
                         : QStringLiteral("another JSON value")));
    return text;
}

QString ClaudeCredentialsFile::readProblem() const
{
    std::lock_guard lock(m_mutex);
    return m_readProblem;
}

bool ClaudeCredentialsFile::write(const QString& credential, QString* problem,
                                  const std::optional<QString>& expected)
{
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!Paths::ensureDir(dir)) {
        FileLog::error(logcat::kKeychain, QStringLiteral("[writeClaudeToken] Cannot create ") + dir);
        if (problem)
            *problem = QStringLiteral("cannot create ") + dir;
        return false;
    }
    // The tool's own lock: a token refresh of its never lands between our write and rename.
    const FolderLock lock(dir + QStringLiteral("/.storage-write.lock"));
    // Read again under it, as the tool does: a sign-in it wrote since is never undone.
    if (expected && read() != expected->trimmed()) {
        FileLog::warn(logcat::kKeychain,
                      QStringLiteral("[writeClaudeToken] The credential changed meanwhile; not replaced"));
        if (problem)
            *problem = QStringLiteral("the credential changed meanwhile");
        return false;
    }
    PrivateFile::WriteError why;
    if (!PrivateFile::writeAtomically(m_path, credential.toUtf8(), &why)) {
        FileLog::error(logcat::kKeychain, QStringLiteral("[writeClaudeToken] Write failed: ") + why.text());
        if (problem)
            *problem = why.reason;
        return false;
    }
    return read() == credential.trimmed();
}

bool ClaudeCredentialsFile::remove()
{
    const FolderLock lock(QFileInfo(m_path).absolutePath() + QStringLiteral("/.storage-write.lock"));
    return PrivateFile::remove(m_path);
}

} // namespace vondrel
