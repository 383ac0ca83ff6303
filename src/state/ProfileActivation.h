#pragma once

#include "core/Account.h"
#include "core/Profile.h"
#include "state/BannerHooks.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace vondrel {

class AccountStore;

// Makes a profile the active one: each tool's live login moves to the profile's member for
// it, one tool after another, and what failed is told in one banner at the end. The flags,
// the banner and the switches stay its owner's, so a profile switch follows the same rules
// as one the user starts. A QObject only so a flow cut short by its owner's end can tell.
class ProfileActivation : public QObject {
public:
    using TextRender = vondrel::TextRender;

    struct Hooks {
        // A switch, login or another activation runs: this one does not start.
        std::function<bool()> busy;
        // The app is quitting, or a session's save holds new work back: this one does not
        // start, and a running one switches no further tool.
        std::function<bool()> quitting;
        // Of quitting(): only a session's save holds new work back. Unset: never.
        std::function<bool()> heldBack;
        std::function<void(bool)> setActivating;
        // Published and saved.
        std::function<void(std::optional<QUuid>)> setActiveProfileId;
        std::function<std::optional<QUuid>(AIProviderType)> liveId;
        // The member was live already: its last use is noted.
        std::function<void(const Account&)> recordLastActive;
        // True when the target is the tool's live account at the end; no refresh after. Also
        // asked for a member marked live, as the tool may hold another login.
        std::function<QCoro::Task<bool>(AIProviderType, Account)> switchTo;
        BannerHooks banner;
        std::function<void()> endLoading;
        // The refresh cycle and the automatic switch, once the activation is over.
        std::function<QCoro::Task<void>()> refreshAfter;
    };

    ProfileActivation(const AccountStore& store, Hooks hooks);

    // None: no profile, every account in scope.
    QCoro::Task<void> activate(std::optional<Profile> profile);

private:
    std::optional<Profile> storedVersion(const QUuid& id) const;
    bool isHeldBack() const { return m_hooks.heldBack && m_hooks.heldBack(); }

    const AccountStore& m_store;
    Hooks m_hooks;
};

} // namespace vondrel
