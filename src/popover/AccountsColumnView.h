#pragma once

#include "core/Account.h"
#include "popover/PopoverEnvironment.h"
#include "popover/PopoverSnapshot.h"

#include <QWidget>
#include <array>

class QVBoxLayout;

namespace vondrel {

class GroupCard;
class PopoverButton;
class ProviderGroupView;
class TextLabel;

// The accounts column: one card per tool in use (Claude Code always, Codex and Antigravity
// when found or holding accounts), or, while no account is stored, the onboarding card.
// Drawn from snapshots; the cards are made once and shown or hidden, so their own flags
// survive.
class AccountsColumnView : public QWidget {
    Q_OBJECT
public:
    explicit AccountsColumnView(const PopoverEnvironment& environment, QWidget* parent = nullptr);

    void setSnapshot(const PopoverSnapshot& snapshot);

    // For tests, grabs and the root.
    ProviderGroupView* card(AIProviderType provider) const { return m_cards[size_t(provider)]; }
    // The cards shown, top first.
    QList<ProviderGroupView*> visibleCards() const;
    GroupCard* onboardingCard() const { return m_onboarding; }
    QWidget* onboardingContent() const { return m_onboardingContent; }
    TextLabel* onboardingText() const { return m_onboardingText; }
    // The onboarding buttons shown, top first.
    QList<PopoverButton*> onboardingButtons() const;

private:
    PopoverEnvironment m_environment;
    QVBoxLayout* m_layout;
    std::array<ProviderGroupView*, 3> m_cards{};
    GroupCard* m_onboarding;
    QWidget* m_onboardingContent;
    TextLabel* m_onboardingText;
    PopoverButton* m_logIn;
    PopoverButton* m_addCurrent;
    PopoverButton* m_addCodex;
    PopoverButton* m_importAntigravity;
};

} // namespace vondrel
