/*
 * Passes the settings pages' questions on to the Claude, Codex and Antigravity services and to a
 * held copy of the Claude desktop service, so views need no service of their own. Most members
 * forward one call and return its task or value as it comes. Only the two desktop queries differ:
 * each first copies the held desktop service into a local, and the awaited work reads that copy
 * rather than the member.
 */
#include "state/ToolSetup.h"

#include "antigravity/AntigravityService.h"
#include "claude/ClaudeService.h"
#include "codex/CodexService.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace vondrel {

ToolSetup::ToolSetup(ClaudeService& claude, CodexService& codex, AntigravityService& antigravity,
                     ClaudeDesktopService claudeDesktop)
    : m_claude(claude), m_codex(codex), m_antigravity(antigravity), m_claudeDesktop(std::move(claudeDesktop))
{
}

QString ToolSetup::claudePath() const
{
    return m_claude.claudePath();
}

QCoro::Task<> ToolSetup::setClaudePath(std::optional<QString> path)
{
    return m_claude.setPath(std::move(path));
}

QCoro::Task<QList<DetectedClaudePath>> ToolSetup::detectedClaudePaths()
{
    return m_claude.detectedPaths();
}

QCoro::Task<std::optional<QString>> ToolSetup::claudeVersion(QString path)
{
    // Static: the version is read for whatever path is given, without the held Claude service.
    return ClaudeService::readVersion(std::move(path));
}

QCoro::Task<std::optional<QString>> ToolSetup::latestClaudeVersion()
{
    return m_claude.fetchLatestVersion();
}

QCoro::Task<QList<ClaudeDesktopService::Folder>> ToolSetup::claudeDesktopFolders() const
{
    // The worker works on its own copy, so the scan outlives nothing it reads.
    const ClaudeDesktopService desktop = m_claudeDesktop;
    // The job lives in a local: a temporary inside co_await is not safe with this compiler.
    QFuture<QList<ClaudeDesktopService::Folder>> job =
        QtConcurrent::run([desktop] { return desktop.scanFolders(); });
    const QList<ClaudeDesktopService::Folder> folders = co_await job;
    co_return folders;
}

QCoro::Task<ClaudeDesktopService::Doubt> ToolSetup::claudeDesktopDoubt() const
{
    // As with the folder scan, the awaited check works on a local copy rather than on the member.
    const ClaudeDesktopService desktop = m_claudeDesktop;
    const ClaudeDesktopService::Doubt doubt = co_await desktop.doubt();
    co_return doubt;
}

QCoro::Task<std::optional<QString>> ToolSetup::binaryPath(AIProviderType tool)
{
    // Claude Code is ruled out only in debug builds; elsewhere any tool other than Antigravity is
    // answered by the Codex service.
    Q_ASSERT(tool != AIProviderType::claudeCode);
    if (tool == AIProviderType::antigravity)
        return m_antigravity.agyBinaryPath();
    return m_codex.codexBinaryPath();
}

QString ToolSetup::codexHome() const
{
    return CodexService::codexHome();
}

QCoro::Task<bool> ToolSetup::isCodexAppServerRunning()
{
    return m_codex.isAppServerDaemonRunning();
}

bool ToolSetup::isAntigravityAppInstalled() const
{
    return m_antigravity.isAppInstalled();
}

} // namespace vondrel
