#include "state/AppState.h"

#include "antigravity/AntigravityService.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "platform/SignInJournal.h"
#include "state/CrashRecovery.h"
#include "state/SignInOutcome.h"

#include <QPointer>

namespace vondrel {

QCoro::Task<void> AppState::recoverFromCrash()
{
    // A quit may destroy the state while the recovery waits on the disk or the keyring.
    const QPointer<AppState> self(this);
    // Once, so a note that names nothing is not warned of at every start.
    for (const AIProviderType provider : allProviders)
        SignInJournal::setAsideUnreadable(state::signInJournalName(provider),
                                          m_clock.now().toSecsSinceEpoch());
    const UnsavedSignIns unsaved = unsavedSignIns();
    const CrashRecovery recovery(m_keychain, m_widgetWriter.channel().containerDir, m_jobs);
    auto run = recovery.run();
    co_await run;
    if (!self)
        co_return;
    auto settle = settleUnsavedSignIns(unsaved);
    co_await settle;
    if (!self)
        co_return;
    auto agy = settleInterruptedAntigravitySignIn();
    co_await agy;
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
