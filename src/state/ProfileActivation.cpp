/*
 * Activates a profile as one coroutine. It refuses at once while quitting or busy, takes the
 * profile's stored version, and publishes it as active. It then switches each provider to the
 * profile's member in turn, re-reading the profile before every switch and collecting one failure
 * text per tool. At the end it lowers the activating flag, awaits the owner's refresh, and shows
 * all failures in one banner. The activating flag goes up before the first await; a scope guard
 * lowers it if the coroutine is destroyed early, checking through a QPointer that this object
 * still exists.
 */
#include "state/ProfileActivation.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "core/L10n.h"
#include "state/AccountStore.h"
#include "state/NewWorkRefusal.h"

#include <QList>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>

namespace vondrel {

// The store is held by reference, so it must outlive this object.
ProfileActivation::ProfileActivation(const AccountStore& store, Hooks hooks)
    : m_store(store), m_hooks(std::move(hooks))
{
}

std::optional<Profile> ProfileActivation::storedVersion(const QUuid& id) const
{
    // A linear search by id; the match is returned as a copy, so later store edits do not change
    // it.
    const auto stored = std::find_if(m_store.profiles().cbegin(), m_store.profiles().cend(),
                                     [&id](const Profile& p) { return p.id == id; });
    return stored == m_store.profiles().cend() ? std::nullopt : std::optional(*stored);
}

QCoro::Task<void> ProfileActivation::activate(std::optional<Profile> profile)
{
    if (m_hooks.quitting()) {
        state::logRefusal(logcat::kAppStateProfiles, QStringLiteral("[activateProfile]"), isHeldBack(),
                          &m_hooks.banner);
        co_return;
    }
    if (m_hooks.busy()) {
        FileLog::warn(logcat::kAppStateProfiles,
                      QStringLiteral("[activateProfile] Skipped: a switch or login is in progress"));
        co_return;
    }
    // The stored version counts, not the caller's copy; a profile deleted meanwhile does nothing.
    std::optional<Profile> target;
    // With no profile, no lookup is done: the active id is cleared and no tool is switched.
    if (profile) {
        target = storedVersion(profile->id);
        if (!target)
            co_return;
    }

    m_hooks.setActivating(true);
    auto endActivation = qScopeGuard([self = QPointer<ProfileActivation>(this)] {
        if (self)
            self->m_hooks.setActivating(false);
    });
    // The banner is emptied so that a reason left by switchTo belongs to that one switch.
    m_hooks.banner.clear();
    m_hooks.setActiveProfileId(target ? std::optional<QUuid>(target->id) : std::nullopt);

    QList<TextRender> failures;
    if (target) {
        const QUuid profileId = target->id;
        for (const AIProviderType provider : allProviders) {
            if (m_hooks.quitting()) {
                const bool held = isHeldBack();
                FileLog::info(
                    logcat::kAppStateProfiles,
                    held ? QStringLiteral("[activateProfile] The session's save holds new work back; "
                                          "switching no further tool")
                         : QStringLiteral("[activateProfile] The app is quitting; switching no further "
                                          "tool"));
                // The rest is the user's to ask again once the save is done.
                if (held)
                    failures.append([] {
                        return L10n::text("Not every tool was switched: the desktop session was being saved. "
                                          "Activate the profile again.");
                    });
                break;
            }
            // The settings window may edit or delete the profile while a switch runs.
            target = storedVersion(profileId);
            if (!target) {
                FileLog::info(
                    logcat::kAppStateProfiles,
                    QStringLiteral("[activateProfile] The profile was deleted during its activation; "
                                   "switching no further tool"));
                break;
            }
            // No member for this tool means nothing to switch, which is not counted as a failure.
            const std::optional<Account> member =
                target->activationTarget(provider, m_store.accounts(), m_hooks.liveId(provider));
            if (!member)
                continue;
            // A member marked live goes through the switch too: the tool's own login decides
            // whether anything is left to do, not the mark.
            const bool markedLive = m_hooks.liveId(provider) == member->id;
            auto switchTask = m_hooks.switchTo(provider, *member);
            const bool switched = co_await switchTask;
            // A switch counts as done only when it reports success and the live id really is the
            // member afterwards.
            if (switched && m_hooks.liveId(provider) == member->id) {
                // A switch with nothing to do notes no use of the member.
                if (markedLive)
                    m_hooks.recordLastActive(*member);
                continue;
            }
            // The failure keeps any reason switchTo left in the banner, rendered later as "<tool>:
            // <reason>", or "<tool>: could not switch" when none was left.
            failures.append([name = rawValue(provider), why = m_hooks.banner.render()] {
                return name + QStringLiteral(": ") + (why ? why() : L10n::text("could not switch"));
            });
            // Cleared so the next tool's failure does not pick up this reason.
            m_hooks.banner.clear();
        }
    }

    m_hooks.endLoading();
    // Lowered before the refresh, since the refresh cycle starts no cycle while a profile
    // activation runs.
    m_hooks.setActivating(false);
    endActivation.dismiss();
    auto refresh = m_hooks.refreshAfter();
    co_await refresh;
    // Set after the refresh, whose begin step resets the banner and would otherwise erase these
    // failures.
    if (!failures.isEmpty()) {
        // The list is copied into the render, and each text is rendered when the banner is, one
        // line per failed tool.
        m_hooks.banner.set([failures] {
            QStringList lines;
            for (const TextRender& failure : failures)
                lines.append(failure());
            return lines.join(QLatin1Char('\n'));
        });
    }
    m_hooks.setActivating(false);
}

} // namespace vondrel
