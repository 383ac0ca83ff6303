/*
 * Settles what a killed run left before this process writes anything. First it removes stale
 * temporary files from a fixed list of folders. Next it removes the private sign-in folders of
 * Codex and Claude, logging each removal or failure. Last, on the given thread pool, it settles
 * each tool's interrupted switch and logs one error if any of them stays unsettled.
 */
#include "state/CrashRecovery.h"

#include "antigravity/AntigravityService.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/ClaudeService.h"
#include "claude/KeychainService.h"
#include "codex/CodexService.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace vondrel {

namespace {

// Only `removed` and `failed` are logged; any other outcome of the removal writes no line.
void noteSignInFolder(const QString& tool, Paths::Removal removal, const QString& problem)
{
    if (removal == Paths::Removal::removed)
        FileLog::warn(
            logcat::kAppState,
            QStringLiteral("[recover] Removed the folder of a %1 sign-in that did not end").arg(tool));
    else if (removal == Paths::Removal::failed)
        FileLog::error(
            logcat::kAppState,
            QStringLiteral("[recover] Could not remove the folder of a %1 sign-in that did not end: %2")
                .arg(tool, problem));
}

} // namespace

CrashRecovery::CrashRecovery(KeychainService& keychain, QString widgetFolder, QThreadPool& jobs)
    : m_keychain(keychain), m_widgetFolder(std::move(widgetFolder)), m_jobs(jobs)
{
}

QCoro::Task<void> CrashRecovery::run() const
{
    // Before anything of this process writes: a temporary file found now is a dead one's.
    const QStringList folders{Paths::home() + QStringLiteral("/.claude"),
                              Paths::home(),
                              CodexService::codexHome(),
                              QFileInfo(Paths::defaultsFile()).absolutePath(),
                              m_widgetFolder,
                              Paths::appDataDir(),
                              Paths::autostartDir()};
    // The count is summed over all folders, and only a total above zero is logged, so a start with
    // nothing left behind stays silent.
    int removed = 0;
    for (const QString& folder : folders) {
        // An empty entry, such as an empty widget folder, is skipped rather than passed on as a
        // folder to clean.
        if (!folder.isEmpty())
            removed += PrivateFile::removeStaleTemporaries(folder);
    }
    if (removed > 0)
        FileLog::warn(logcat::kAppState,
                      QStringLiteral("[recover] Removed %1 temporary files left by a crash").arg(removed));
    // A sign-in's private CODEX_HOME: the login in it was never stored, and a new sign-in starts empty.
    QString problem;
    noteSignInFolder(QStringLiteral("Codex"), CodexService::removeSignInHome(&problem), problem);
    // Cleared so that a Claude removal that writes no problem text cannot log the text the Codex
    // removal left.
    problem.clear();
    noteSignInFolder(QStringLiteral("Claude"), ClaudeService::removeSignInFolder(&problem), problem);

    // The job captures only the keychain pointer, not this object, so the keychain must outlive
    // the job, as the header's rule on `jobs` requires.
    KeychainService* keychain = &m_keychain;
    auto job = QtConcurrent::run(&m_jobs, [keychain] {
        // Each settles only a switch of its own tool, so one that fails stops none of the others.
        const bool claude = keychain->resolveInterruptedSwitch();
        const bool codex = CodexService::resolveInterruptedSwitch();
        const bool antigravity = AntigravityService::resolveInterruptedSwitch();
        // Each result is stored before they are combined, so `&&` cannot short-circuit past a
        // later tool's settle.
        return claude && codex && antigravity;
    });
    const bool settled = co_await job;
    // A single false among the three gives one error line that does not name the tool.
    if (!settled)
        FileLog::error(logcat::kAppState,
                       QStringLiteral("[recover] An interrupted switch could not be settled yet"));
}

} // namespace vondrel
