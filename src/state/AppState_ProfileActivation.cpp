#include "state/AppState.h"

#include "base/FileLog.h"
#include "core/L10n.h"

#include <QPointer>
#include <QScopeGuard>
#include <QStringList>

namespace vondrel {

namespace {
const QString category = QStringLiteral("AppState+Profiles");
} // namespace

QCoro::Task<void> AppState::activateProfile(std::optional<Profile> profile)
{
    if (m_isSwitchingProfile || m_isSwitching || anyLoginRunning()) {
        FileLog::warn(category,
                      QStringLiteral("[activateProfile] Skipped: a switch or login is in progress"));
        co_return;
    }
    // The stored version counts, not the caller's copy; a profile deleted meanwhile does nothing.
    std::optional<Profile> target;
    if (profile) {
        const auto stored = std::find_if(m_store.profiles().cbegin(), m_store.profiles().cend(),
                                         [&profile](const Profile& p) { return p.id == profile->id; });
        if (stored == m_store.profiles().cend())
            co_return;
        target = *stored;
    }

    setIsSwitchingProfile(true);
    auto endActivation = qScopeGuard([self = QPointer<AppState>(this)] {
        if (self)
            self->setIsSwitchingProfile(false);
    });
    setErrorMessage(std::nullopt);
    setActiveProfileId(target ? OptionalId(target->id) : std::nullopt);
    saveProfiles();

    QList<TextRender> failures;
    if (target) {
        for (const AIProviderType provider : allProviders) {
            const auto liveId = [this, provider]() -> OptionalId {
                const OptionalAccount& live = provider == AIProviderType::claudeCode ? m_claude.live
                                              : provider == AIProviderType::codex    ? m_codex.live
                                                                                     : m_antigravity.live;
                return live ? OptionalId(live->id) : std::nullopt;
            };
            const std::optional<Account> member =
                target->activationTarget(provider, m_store.accounts(), liveId());
            if (!member)
                continue;
            if (liveId() == member->id) {
                recordLastActive(*member);
                continue;
            }
            bool switched = false;
            switch (provider) {
            case AIProviderType::claudeCode:
                switched = co_await switchClaude(*member, false);
                break;
            case AIProviderType::codex:
                switched = co_await switchCodex(*member, false);
                break;
            case AIProviderType::antigravity:
                switched = co_await switchAntigravity(*member, false);
                break;
            }
            if (switched && liveId() == member->id)
                continue;
            failures.append([name = rawValue(provider), why = errorMessageRender()] {
                return name + QStringLiteral(": ") + (why ? why() : L10n::text("could not switch"));
            });
            setErrorMessage(std::nullopt);
        }
    }

    setIsLoading(false);
    setIsSwitchingProfile(false);
    endActivation.dismiss();
    co_await refreshAndEvaluateAutoSwitch();
    if (!failures.isEmpty()) {
        setErrorMessage([failures] {
            QStringList lines;
            for (const TextRender& failure : failures)
                lines.append(failure());
            return lines.join(QLatin1Char('\n'));
        });
    }
    setIsSwitchingProfile(false);
}

} // namespace vondrel
