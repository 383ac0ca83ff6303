#pragma once

#include "codex/CodexDesktop.h"
#include "platform/DesktopApps.h"
#include "platform/WorkerPool.h"

namespace vondrel {

// The Codex desktop app as the platform layer sees it. There is no official Linux build:
// the default places below are where a packaged build would plausibly land, so the normal
// answer here is that no app runs.
class SystemCodexDesktop : public CodexDesktopControlling {
public:
    static DesktopAppSpec defaultSpec();

    explicit SystemCodexDesktop(DesktopApps& apps, DesktopAppSpec spec = defaultSpec(),
                                QString procRoot = QStringLiteral("/proc"));

    QCoro::Task<QList<CodexDesktopApp>> runningApps() override;
    QCoro::Task<QList<CodexDesktopApp>> lookalikes() override;
    QCoro::Task<std::optional<DesktopApps::UnseenStart>> unseenStart() override;
    QCoro::Task<void> quit(QList<CodexDesktopApp> apps) override;
    QCoro::Task<bool> embeddedServerRunning() override;
    QCoro::Task<std::optional<QString>> reopen(CodexDesktopApp app) override;

private:
    DesktopApps& m_apps;
    DesktopAppSpec m_spec;
    QString m_procRoot;
    // Last: destroyed first, so no /proc read outlives the apps it asks.
    mutable WorkerPool m_jobs;
};

} // namespace vondrel
