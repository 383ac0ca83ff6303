/*
 * Reads every provider's sign-in journal for notes left by sign-ins that had not finished storing,
 * and settles each one. An id the account list already holds only has its note forgotten. One that
 * whyCopyStays says must stay is logged and stays noted. Otherwise the stored credentials are
 * removed through the Claude backup store or the provider's terminal tool. The note is forgotten
 * only after that removal succeeds, so a failed one is found again by the next start's
 * unsavedSignIns.
 */
#include "state/AppState.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "claude/ClaudeBackupStore.h"
#include "core/JsonCoding.h"
#include "core/TerminalSignInTool.h"
#include "platform/SignInJournal.h"
#include "platform/UserDefaults.h"
#include "state/SignInOutcome.h"

#include <QPointer>

namespace vondrel {

AppState::UnsavedSignIns AppState::unsavedSignIns() const
{
    // Notes are collected provider by provider, in the order pendingNotes gives them, and settled
    // in that order.
    UnsavedSignIns found;
    for (const AIProviderType provider : allProviders) {
        for (const SignInJournal::Noted& noted : SignInJournal::pendingNotes(state::signInJournalName(provider)))
            found.logins.append({provider, noted});
    }
    return found;
}

QCoro::Task<void> AppState::settleUnsavedSignIns(UnsavedSignIns noted)
{
    // The state may go (a quit) while the keyring is asked.
    const QPointer<AppState> self(this);
    for (const auto& [provider, note] : std::as_const(noted.logins)) {
        const QUuid id = note.id;
        const QString name = state::signInJournalName(provider);
        const QString idText = json::uuidText(id);
        // The list was saved before the crash: the login is that account's.
        if (m_store.indexOf(id) >= 0) {
            SignInJournal::forget(name, id);
            continue;
        }
        // Noted for another settings file (or before notes said which), or a part of the list set
        // aside may hold it: it stays.
        if (const QString why = whyCopyStays(
                {idText, state::StoredCopyRule::Ask::signInLeftover, note.settings, note.asideSeen});
            !why.isEmpty()) {
            FileLog::warn(
                logcat::kAppState,
                QStringLiteral("[recover] Kept what a %1 sign-in that did not end stored for %2: %3")
                    .arg(rawValue(provider), idText, why));
            continue;
        }
        bool gone = false;
        // The Claude backup store handles Claude; any other provider goes through terminalTool,
        // which gives Codex for everything but Antigravity.
        if (provider == AIProviderType::claudeCode) {
            auto remove = m_claudeBackups.remove(id);
            gone = co_await remove;
        } else {
            auto remove = terminalTool(provider).removeStoredCredentials(id);
            gone = co_await remove;
        }
        // Checked after every removal, before the note or the log is touched.
        if (!self)
            co_return;
        if (!gone) {
            FileLog::error(logcat::kAppState,
                           QStringLiteral("[recover] Could not remove yet what a %1 sign-in that did not end "
                                          "stored for %2")
                               .arg(rawValue(provider), idText));
            continue;
        }
        SignInJournal::forget(name, id);
        FileLog::warn(logcat::kAppState,
                      QStringLiteral("[recover] Removed what a %1 sign-in that did not end stored for %2, "
                                     "which no account holds")
                          .arg(rawValue(provider), idText));
    }
}

} // namespace vondrel
