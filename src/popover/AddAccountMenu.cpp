/*
 * Builds a tool card's "Add" control, which swaps between a menu button and a progress row. The
 * static helpers give each provider's texts and whether it can be cancelled. The constructor wires
 * both menu items and Cancel to PopoverActions calls chosen by m_provider. The one exception is
 * claudeCode's second item, which only emits addCurrentLoginRequested for the host. setSnapshot
 * shows exactly one of the two halves, depending on whether this provider is logging in. It
 * enables the button only when no credential action is busy and the provider is available.
 */
#include "popover/AddAccountMenu.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "popover/PopoverActions.h"
#include "shared/Symbols.h"
#include "shared/TextStyles.h"
#include "ui/PopoverButton.h"
#include "ui/Spinner.h"
#include "ui/TextLabel.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace vondrel {

// The constructor reads texts[0] and texts[1], so each provider must yield two entries. The empty
// list after the switch is only for a value outside the three cases.
QStringList AddAccountMenu::itemTexts(AIProviderType provider)
{
    const QString login = L10n::text(QStringLiteral("Log in new account…"));
    switch (provider) {
    case AIProviderType::claudeCode:
        return {login, L10n::text("Add current login")};
    case AIProviderType::codex:
        return {login, L10n::text("Import current Codex login")};
    case AIProviderType::antigravity:
        return {login, L10n::text("Import current Antigravity login")};
    }
    return {};
}

// Only antigravity waits in a terminal; every other provider gets the browser text.
QString AddAccountMenu::progressText(AIProviderType provider)
{
    if (provider == AIProviderType::antigravity)
        return L10n::text("Waiting for sign-in in the terminal...");
    return L10n::text("Waiting for browser login...");
}

// Cancel exists for every provider but claudeCode. The Cancel handler below likewise acts only for
// codex and antigravity.
bool AddAccountMenu::hasCancel(AIProviderType provider)
{
    return provider != AIProviderType::claudeCode;
}

AddAccountMenu::AddAccountMenu(AIProviderType provider, PopoverActions& actions, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_actions(actions)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    const QFont font = TextStyles::font(TextStyle::Caption, QFont::Medium);
    m_button = new QToolButton(this);
    m_button->setFont(font);
    m_button->setText(L10n::text("Add"));
    m_button->setIcon(Symbols::icon(QStringLiteral("plus"), Colors::textPrimary().resolve(palette()),
                                    Symbols::sideFor(font)));
    m_button->setIconSize(QSize(Symbols::sideFor(font), Symbols::sideFor(font)));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    // InstantPopup opens the menu on press, with no separate arrow area to hit.
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // No menu arrow: the label alone, like a borderless menu.
    m_button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_menu = new QMenu(m_button);
    const QStringList texts = itemTexts(provider);
    QAction* login = m_menu->addAction(texts[0]);
    QAction* second = m_menu->addAction(texts[1]);
    connect(login, &QAction::triggered, this, [this] {
        switch (m_provider) {
        case AIProviderType::claudeCode:
            m_actions.loginNewAccount();
            break;
        case AIProviderType::codex:
            m_actions.loginNewCodexAccount();
            break;
        case AIProviderType::antigravity:
            m_actions.loginNewAntigravityAccount();
            break;
        }
    });
    connect(second, &QAction::triggered, this, [this] {
        switch (m_provider) {
        case AIProviderType::claudeCode:
            Q_EMIT addCurrentLoginRequested();
            break;
        case AIProviderType::codex:
            m_actions.importCurrentCodexLogin();
            break;
        case AIProviderType::antigravity:
            m_actions.importCurrentAntigravityLogin();
            break;
        }
    });
    m_button->setMenu(m_menu);
    // The pointer leaves the button through the menu, and an item may move the card under
    // it (the confirmation below the header): no leave event comes, so the raised hover
    // frame would stay until the next click. Once the menu is gone, the frame follows where
    // the pointer really is.
    connect(m_menu, &QMenu::aboutToHide, m_button, [button = m_button] {
        // Queued so the check runs after the menu has closed and after any layout change an item
        // caused, so the cursor test sees the final geometry.
        QMetaObject::invokeMethod(
            button,
            [button] {
                // If the pointer is still over the button, the hover state is left as it is.
                // Otherwise WA_UnderMouse is cleared and a repaint drops the frame.
                if (!button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
                    button->setAttribute(Qt::WA_UnderMouse, false);
                    button->update();
                }
            },
            Qt::QueuedConnection);
    });
    outer->addWidget(m_button);

    // Spinner, waiting text and Cancel, kept hidden until setSnapshot reports a running login of
    // this provider.
    m_progress = new QWidget(this);
    auto* row = new QHBoxLayout(m_progress);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_spinner = new Spinner(12, m_progress);
    m_progressLabel = new TextLabel(progressText(provider), m_progress);
    m_progressLabel->setFont(TextStyles::font(TextStyle::Caption));
    m_progressLabel->setColor(Colors::textSecondary());
    m_progressLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_cancel = new PopoverButton(PopoverButton::Kind::plain, L10n::text("Cancel"), m_progress);
    m_cancel->setFont(TextStyles::font(TextStyle::Caption));
    m_cancel->setTint(Colors::brand());
    m_cancel->setVisible(hasCancel(provider));
    // For claudeCode this button is hidden and the handler does nothing.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_provider == AIProviderType::codex)
            m_actions.cancelCodexLogin();
        else if (m_provider == AIProviderType::antigravity)
            m_actions.cancelAntigravityLogin();
    });
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_progressLabel, 0, Qt::AlignVCenter);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    outer->addWidget(m_progress);
    m_progress->hide();
}

// isHidden reports the flag setSnapshot sets, even while an ancestor is not shown.
bool AddAccountMenu::showsProgress() const
{
    return !m_progress->isHidden();
}

void AddAccountMenu::setSnapshot(const PopoverSnapshot& snapshot)
{
    // Exactly one half shows: the progress row while this provider logs in, the button otherwise.
    const bool loggingIn = snapshot.isLoggingInTool(m_provider);
    m_progress->setVisible(loggingIn);
    m_button->setVisible(!loggingIn);
    // Both conditions are needed. For example, with no busy action but the provider unavailable,
    // the button stays disabled.
    m_button->setEnabled(!snapshot.isCredentialActionBusy && snapshot.isAvailable(m_provider));
    // Both texts are fetched from L10n again on every snapshot, so they follow whatever L10n::text
    // returns at that moment.
    m_progressLabel->setText(progressText(m_provider));
    m_cancel->setText(L10n::text("Cancel"));
}

} // namespace vondrel
