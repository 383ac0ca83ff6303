#include "state/AppState.h"

#include "antigravity/AntigravityService.h"
#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/KeychainService.h"
#include "platform/SignInJournal.h"
#include "state/AccountListGaps.h"
#include "state/CrashRecovery.h"
#include "state/SettingsIdentity.h"
#include "state/SignInOutcome.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qcoro/qcorofuture.h>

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
    if (!self)
        co_return;
    auto copies = removeCopiesNobodyHoldsAtStart();
    co_await copies;
}

QCoro::Task<void> AppState::removeCopiesNobodyHoldsAtStart()
{
    const QPointer<AppState> self(this);
    // A part of the list set aside, no settings file read, or a sign-in's note still waiting
    // may name any id.
    const state::AccountListGaps gaps = state::AccountListGaps::of(m_defaults);
    if (!gaps.whole()) {
        FileLog::info(logcat::kAppState,
                      QStringLiteral("[recover] Stored copies no account holds stay: ") + gaps.reason());
        co_return;
    }
    // Each store then asks the rule (StoredCopyRule) for every copy nobody holds, and logs it.
    const QString settings = state::SettingsIdentity::of(m_defaults);
    if (settings.isEmpty()) {
        FileLog::info(logcat::kAppState, QStringLiteral("[recover] Stored copies no account holds stay: the "
                                                        "settings have no identity in this run"));
        co_return;
    }
    for (const AIProviderType provider : allProviders) {
        const QList<SignInJournal::Noted> notes =
            SignInJournal::pendingNotes(state::signInJournalName(provider));
        const bool ours =
            std::any_of(notes.begin(), notes.end(),
                        [&settings](const SignInJournal::Noted& note) { return note.settings == settings; });
        if (ours) {
            FileLog::info(logcat::kAppState,
                          QStringLiteral("[recover] Stored copies no account holds stay: a %1 sign-in note "
                                         "is still waiting")
                              .arg(rawValue(provider)));
            co_return;
        }
    }
    KeychainService* keychain = &m_keychain;
    const auto claude = [keychain] {
        keychain->removeCopiesNobodyHolds();
    };
    auto claudeCopies = QtConcurrent::run(m_jobs.pool(), claude);
    co_await claudeCopies;
    static constexpr AIProviderType terminalTools[] = {AIProviderType::codex, AIProviderType::antigravity};
    for (const AIProviderType provider : terminalTools) {
        if (!self)
            co_return;
        auto copies = terminalTool(provider).removeCopiesNobodyHolds();
        co_await copies;
    }
    if (self)
        m_keptNoted->save(m_defaults);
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
