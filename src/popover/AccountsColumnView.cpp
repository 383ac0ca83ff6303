/*
 * Builds the accounts column once, then redraws it from each snapshot given to setSnapshot. The
 * constructor makes the onboarding card with its four buttons, plus one hidden ProviderGroupView
 * per entry of allProviders, stored at the provider's index in m_cards. setSnapshot asks
 * ProviderGroupRules which providers get a card and shows the onboarding card only when that list
 * is empty. It forwards the snapshot only to the cards it shows. No widget is ever recreated, so
 * each card keeps its own state while it is hidden.
 */
#include "popover/AccountsColumnView.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "popover/PopoverActions.h"
#include "popover/ProviderGroupRules.h"
#include "popover/ProviderGroupView.h"
#include "shared/TextStyles.h"
#include "ui/GroupCard.h"
#include "ui/PopoverButton.h"
#include "ui/Redaction.h"
#include "ui/TextLabel.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vondrel {

namespace {

// A full-width onboarding button that is drawn as a placeholder block while redacted.
class OnboardingButton : public PopoverButton {
public:
    OnboardingButton(Kind kind, const QString& text, QWidget* parent) : PopoverButton(kind, text, parent)
    {
        setFont(TextStyles::font(TextStyle::Body));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(28);
    }

    // Only stores the flag and schedules a repaint; paintEvent reads it on the next paint.
    void setRedacted(bool redacted)
    {
        m_redacted = redacted;
        update();
    }
    bool isRedacted() const { return m_redacted; }

protected:
    // While redacted, the label and frame are not drawn at all: the whole button becomes one
    // rounded block in the secondary text colour at 25% opacity, so no text can be read.
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_redacted) {
            PopoverButton::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor block = Colors::textSecondary().resolve(palette());
        block.setAlphaF(0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(block);
        // The half-pixel inset keeps the antialiased edge inside the widget, so it is not clipped:
        // a 200×28 button draws a 199×27 rectangle starting at (0.5, 0.5).
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }

private:
    bool m_redacted = false;
};

} // namespace

AccountsColumnView::AccountsColumnView(const PopoverEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_onboarding =
        new GroupCard(QStringLiteral("Get started"), QStringLiteral("person.crop.circle.badge.plus"), this);
    Redaction::keepReadable(m_onboarding->header());
    m_onboardingContent = new QWidget(m_onboarding);
    auto* stack = new QVBoxLayout(m_onboardingContent);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    m_onboardingText =
        new TextLabel(L10n::text("Add your Claude Code account to get started."), m_onboardingContent);
    m_onboardingText->setFont(TextStyles::font(TextStyle::Callout));
    m_onboardingText->setColor(Colors::textSecondary());
    m_onboardingText->setMaxLines(0);
    m_onboardingText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stack->addWidget(m_onboardingText);
    m_logIn = new OnboardingButton(PopoverButton::Kind::borderedProminent, L10n::text("Log in with browser"),
                                   m_onboardingContent);
    m_addCurrent = new OnboardingButton(PopoverButton::Kind::bordered, L10n::text("Add current login"),
                                        m_onboardingContent);
    m_addCodex = new OnboardingButton(PopoverButton::Kind::bordered, L10n::text("Add Codex account"),
                                      m_onboardingContent);
    m_importAntigravity = new OnboardingButton(PopoverButton::Kind::bordered,
                                               L10n::text("Import Antigravity login"), m_onboardingContent);
    // The order here is the top-to-bottom order that onboardingButtons() reports.
    for (PopoverButton* b : {m_logIn, m_addCurrent, m_addCodex, m_importAntigravity})
        stack->addWidget(b);
    PopoverActions& actions = environment.actions;
    // The actions object is both captured and the connection's context, so these connections end
    // if that object is destroyed.
    connect(m_logIn, &QAbstractButton::clicked, &actions, [&actions] { actions.loginNewAccount(); });
    // At once: the onboarding asks for no confirmation.
    connect(m_addCurrent, &QAbstractButton::clicked, &actions, [&actions] { actions.addAccount(); });
    connect(m_addCodex, &QAbstractButton::clicked, &actions, [&actions] { actions.loginNewCodexAccount(); });
    connect(m_importAntigravity, &QAbstractButton::clicked, &actions,
            [&actions] { actions.importCurrentAntigravityLogin(); });
    m_onboarding->contentLayout()->addWidget(m_onboardingContent);
    m_layout->addWidget(m_onboarding);

    // m_cards is indexed by size_t(provider), so every provider value must fit its three slots.
    // Cards start hidden, and setSnapshot alone decides which ones show.
    for (const AIProviderType provider : allProviders) {
        auto* card = new ProviderGroupView(provider, environment, this);
        card->hide();
        m_cards[size_t(provider)] = card;
        m_layout->addWidget(card);
    }
    // An empty snapshot sets the first visibility through the same rules as every later update,
    // rather than through separate initial code.
    setSnapshot(PopoverSnapshot{});
}

// Uses isHidden rather than isVisible, so the result reflects setSnapshot's choice even while the
// column itself is not on screen.
QList<ProviderGroupView*> AccountsColumnView::visibleCards() const
{
    QList<ProviderGroupView*> shown;
    for (ProviderGroupView* card : m_cards) {
        if (!card->isHidden())
            shown << card;
    }
    return shown;
}

// Of these four, setSnapshot hides only m_addCodex and m_importAntigravity, depending on the
// snapshot's availability flags.
QList<PopoverButton*> AccountsColumnView::onboardingButtons() const
{
    QList<PopoverButton*> shown;
    for (PopoverButton* b : {m_logIn, m_addCurrent, m_addCodex, m_importAntigravity}) {
        if (!b->isHidden())
            shown << b;
    }
    return shown;
}

void AccountsColumnView::setSnapshot(const PopoverSnapshot& snapshot)
{
    const QList<AIProviderType> cards = ProviderGroupRules::visibleCards(snapshot);
    // Onboarding shows exactly when the rules return no provider at all. As soon as one provider
    // is returned, the onboarding card hides and that provider's card shows.
    const bool onboarding = cards.isEmpty();
    m_onboarding->setVisible(onboarding);
    // The buttons are refreshed only while onboarding shows. When the card is hidden they keep
    // their last state, and the next onboarding snapshot overwrites it.
    if (onboarding) {
        m_addCodex->setVisible(snapshot.codexAvailable);
        m_importAntigravity->setVisible(snapshot.antigravityAvailable);
        // Disabling the container disables all four buttons at once while a credential action
        // runs.
        m_onboardingContent->setEnabled(!snapshot.isCredentialActionBusy);
        Redaction::apply(m_onboardingContent, snapshot.isLoading);
        // The static_cast holds only because all four were constructed as OnboardingButton in the
        // constructor.
        for (PopoverButton* b : {m_logIn, m_addCurrent, m_addCodex, m_importAntigravity})
            static_cast<OnboardingButton*>(b)->setRedacted(snapshot.isLoading);
    }
    for (const AIProviderType provider : allProviders) {
        ProviderGroupView* card = m_cards[size_t(provider)];
        const bool shown = cards.contains(provider);
        // Hidden cards keep their state but need no redraw until they come back.
        if (shown)
            card->setSnapshot(snapshot);
        // The card gets the snapshot before it is made visible, so a card that comes back already
        // holds current data when it appears.
        card->setVisible(shown);
    }
}

} // namespace vondrel
