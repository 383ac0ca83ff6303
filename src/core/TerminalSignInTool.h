#pragma once

#include "core/LoginHolders.h"

#include <QCoroTask>
#include <QUuid>
#include <mutex>

namespace vondrel {

// A tool the user signs in to in a terminal and whose logins are kept as copies in a map
// store by account id. The state runs the same steps over each such tool, and the tools must
// not know each other, so the steps they share meet here.
class TerminalSignInTool {
public:
    virtual ~TerminalSignInTool() = default;

    virtual QCoro::Task<bool> hasStoredCredentials(QUuid accountId) = 0;
    // True when the store no longer holds the account's copy.
    virtual QCoro::Task<bool> removeStoredCredentials(QUuid accountId) = 0;
    // The same for a copy `mayGo` lets go, asked under the store's lock with the owner it carries.
    virtual QCoro::Task<CopyRemoval> removeStoredCopyIf(QUuid accountId, CopyMayGo mayGo) = 0;
    // True when the live login had changed and the account's copy took it.
    virtual QCoro::Task<bool> refreshLiveBackupIfChanged(QUuid accountId) = 0;
    // Where the tool holds a login that a stored renewal superseded, the renewal goes live.
    // A tool whose logins the app never renews has nothing to do.
    virtual QCoro::Task<void> putStoredRenewalLive() { co_return; }
    // Ends a running sign-in; it fails as cancelled.
    virtual void cancelLogin() = 0;
    // Puts back the live login from before the last successful sign-in.
    virtual QCoro::Task<void> discardPendingLogin() = 0;
    // Once the account list is whole: the copy owner's copies no account holds removed.
    virtual QCoro::Task<void> removeCopiesNobodyHolds() = 0;
    // The settings the copies stored from now on belong to (CopyOwner; empty: none).
    virtual void setCopyOwner(const CopyOwner::Owner& owner) = 0;

    // Who holds the copies in the tool's store; unset, every id counts as held.
    void setLoginHolders(LoginHoldersSource source)
    {
        std::lock_guard lock(m_holdersLock);
        m_loginHolders = std::move(source);
    }

protected:
    // Ask it from any thread, where the store is written.
    LoginHoldersSource loginHoldersSource() const
    {
        std::lock_guard lock(m_holdersLock);
        return m_loginHolders;
    }

private:
    mutable std::mutex m_holdersLock;
    LoginHoldersSource m_loginHolders;
};

} // namespace vondrel
