#pragma once

#include "claude/ClaudeDesktopService.h"
#include "claude/ClaudeToolLocator.h"
#include "core/Account.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace vondrel {

class AntigravityService;
class ClaudeService;
class CodexService;

// What the settings pages ask of the tools: where each executable is, its versions, the
// Claude path choice, the Claude desktop app's data folders, the Codex home and app-server,
// the Antigravity app. The services stay the entry's; this only passes the questions on, so
// views need no service of their own.
class ToolSetup {
public:
    ToolSetup(ClaudeService& claude, CodexService& codex, AntigravityService& antigravity,
              ClaudeDesktopService claudeDesktop);

    // The claude executable in use ("claude" while none is known).
    QString claudePath() const;
    // A usable given path wins; none selects the automatic choice.
    QCoro::Task<> setClaudePath(std::optional<QString> path);
    QCoro::Task<QList<DetectedClaudePath>> detectedClaudePaths();
    // What the executable at `path` prints as its version.
    static QCoro::Task<std::optional<QString>> claudeVersion(QString path);
    QCoro::Task<std::optional<QString>> latestClaudeVersion();
    // The desktop app's data folders, read on a worker thread.
    QCoro::Task<QList<ClaudeDesktopService::Folder>> claudeDesktopFolders() const;
    // The desktop app's install, what runs of it and what keeps it from following the accounts.
    QCoro::Task<ClaudeDesktopService::Doubt> claudeDesktopDoubt() const;

    // The executable of Codex (`codex`) or Antigravity (`agy`), none when not found.
    QCoro::Task<std::optional<QString>> binaryPath(AIProviderType tool);
    QString codexHome() const;
    QCoro::Task<bool> isCodexAppServerRunning();
    bool isAntigravityAppInstalled() const;

private:
    ClaudeService& m_claude;
    CodexService& m_codex;
    AntigravityService& m_antigravity;
    const ClaudeDesktopService m_claudeDesktop;
};

} // namespace vondrel
