#include "state/AppState.h"

#include "antigravity/AntigravityService.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "state/CrashRecovery.h"

namespace vondrel {

QCoro::Task<void> AppState::recoverFromCrash()
{
    const UnsavedSignIns unsaved = unsavedSignIns();
    const CrashRecovery recovery(m_keychain, m_widgetWriter.channel().containerDir, m_jobs);
    auto run = recovery.run();
    co_await run;
    auto settle = settleUnsavedSignIns(unsaved);
    co_await settle;
    co_await settleInterruptedAntigravitySignIn();
}

QCoro::Task<void> AppState::settleInterruptedAntigravitySignIn()
{
    // The login a sign-in took out of the tool's item while it waited goes back, so the tool
    // is not left logged out by a crash.
    auto settling = m_antigravityService.settleInterruptedSignIn();
    const bool settled = co_await settling;
    if (!settled)
        FileLog::error(
            logcat::kAppState,
            QStringLiteral("[recover] An interrupted Antigravity sign-in could not be settled yet"));
}

} // namespace vondrel
