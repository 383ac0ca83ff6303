#include "state/AppState.h"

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
}

} // namespace vondrel
