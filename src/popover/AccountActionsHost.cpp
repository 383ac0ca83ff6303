/*
 * Wraps an account's content widget and adds a removal confirmation panel below it, plus a context
 * menu of the account's actions. The display follows `AccountActionsModel`: its `changed` signal
 * and each setter call `sync`. `sync` shows or hides the panel, refreshes its texts and enables
 * Escape only while a removal is pending. The account, snapshot and full-email flag are copies
 * stored by the setters. The context menu is rebuilt from them just before it shows. Confirming
 * clears the pending flag and then asks `PopoverActions` to remove the account; Cancel, Escape and
 * hiding the widget only clear the flag.
 */
#include "popover/AccountActionsHost.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "popover/AccountActionItems.h"
#include "popover/AccountActionsModel.h"
#include "popover/PopoverActions.h"
#include "popover/ProviderGroupRules.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "ui/PopoverButton.h"
#include "ui/RemovalText.h"
#include "ui/TextLabel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

namespace vondrel {

namespace {

// The confirmation's panel: the popover's panel look, inset in the owner.
class RemovalPanel : public QWidget {
public:
    explicit RemovalPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rectangle is inset by half a pixel so the one-pixel border falls on pixel centres
        // and is not clipped at the edges; the corner radius is 10.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(path, Colors::cardFill().resolve(palette()));
        p.setPen(QPen(Colors::cardBorder().resolve(palette()), 1));
        p.drawPath(path);
    }
};

} // namespace

AccountActionsHost::AccountActionsHost(PopoverActions& actions, AccountActionsModel& model, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_model(model), m_layout(new QVBoxLayout(this)),
      m_contextMenu(new QMenu(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);

    m_panel = new RemovalPanel(this);
    auto* panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(10, 8, 10, 8);
    panel->setSpacing(4);
    m_title = new TextLabel(QString(), m_panel);
    m_title->setFont(TextStyles::font(TextStyle::Subheadline, QFont::DemiBold));
    m_title->setMaxLines(0);
    panel->addWidget(m_title);
    m_message = new TextLabel(QString(), m_panel);
    m_message->setFont(TextStyles::font(TextStyle::Caption));
    m_message->setColor(Colors::textSecondary());
    m_message->setMaxLines(0);
    panel->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new PopoverButton(PopoverButton::Kind::bordered, L10n::text("Cancel"), m_panel);
    // Cancel only clears the pending flag on the model; the account itself is untouched.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_model.setPendingRemoval(false); });
    buttons->addWidget(m_cancel);
    m_remove = new PopoverButton(PopoverButton::Kind::bordered, L10n::text("Remove"), m_panel);
    m_remove->setTint(SystemColors::red());
    connect(m_remove, &QAbstractButton::clicked, this, &AccountActionsHost::confirmRemoval);
    buttons->addWidget(m_remove);
    panel->addLayout(buttons);
    m_layout->addWidget(m_panel);

    // Controls take no focus, so Escape reaches the window; it dismisses the panel before it
    // would close the popover. Several open panels all close on one Escape.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // A window-wide context lets Escape fire even though no control inside the host holds focus.
    m_escape->setContext(Qt::WindowShortcut);
    const auto dismiss = [this] {
        m_model.setPendingRemoval(false);
    };
    connect(m_escape, &QShortcut::activated, this, dismiss);
    // Several hosts in one window each own an Escape shortcut. Qt then reports the key as
    // ambiguous, so that signal dismisses too, and every open panel closes.
    connect(m_escape, &QShortcut::activatedAmbiguously, this, dismiss);

    connect(&m_model, &AccountActionsModel::changed, this, &AccountActionsHost::sync);
    connect(m_contextMenu, &QMenu::aboutToShow, this, &AccountActionsHost::refillContextMenu);
    // The first `sync` sets the panel, Escape and Remove button to match the model's current
    // state.
    sync();
}

// Content is inserted at index 0 so it stays above the panel. Old content is only taken out of the
// layout; it remains a child of the host and is not deleted.
void AccountActionsHost::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content)
        m_layout->removeWidget(m_content);
    m_content = content;
    if (content) {
        content->setParent(this);
        m_layout->insertWidget(0, content);
    }
}

void AccountActionsHost::setAccount(const Account& account)
{
    m_account = account;
    sync();
}

void AccountActionsHost::setSnapshot(const PopoverSnapshot& snapshot)
{
    m_snapshot = snapshot;
    sync();
}

void AccountActionsHost::setShowFullEmail(bool full)
{
    m_showFullEmail = full;
    sync();
}

// Codex, and any value not listed in the switch, falls through to the Codex title.
QString AccountActionsHost::removalTitle(const Account& account)
{
    switch (account.provider) {
    case AIProviderType::claudeCode:
        return L10n::text("Remove Claude Code account?");
    case AIProviderType::antigravity:
        return L10n::text("Remove Antigravity account?");
    case AIProviderType::codex:
        break;
    }
    return L10n::text("Remove Codex account?");
}

QString AccountActionsHost::removalMessage(const Account& account, const PopoverSnapshot& snapshot,
                                           bool showFullEmail)
{
    // An account counts as live if it is marked active, or if its id matches the snapshot's live
    // account for the same provider.
    const std::optional<Account>& liveAccount = snapshot.liveAccount(account.provider);
    const bool live = account.isActive || (liveAccount && liveAccount->id == account.id);
    const PopoverSnapshot::ToolQueries& tool = snapshot.tool(account.provider);
    return removalText(account, live, tool.profileAccounts, tool.accounts,
                       L10n::text(ProviderGroupRules::title(account.provider)), showFullEmail);
}

void AccountActionsHost::sync()
{
    // Texts are refreshed only while a removal is pending; a hidden panel keeps its last texts.
    const bool pending = m_model.pendingRemoval();
    if (pending) {
        m_title->setText(removalTitle(m_account));
        m_message->setText(removalMessage(m_account, m_snapshot, m_showFullEmail));
    }
    // The Remove button follows the busy flag even while the panel is hidden, so it is already
    // correct when the panel appears.
    m_remove->setEnabled(!m_snapshot.isCredentialActionBusy);
    m_escape->setEnabled(pending);
    m_panel->setVisible(pending);
}

void AccountActionsHost::confirmRemoval()
{
    // Repeats the busy check that `sync` applies to the button, so no removal starts while a
    // credential action is busy.
    if (m_snapshot.isCredentialActionBusy)
        return;
    // The flag is cleared before removal is requested, so the panel closes whether or not the
    // removal succeeds.
    m_model.setPendingRemoval(false);
    m_actions.removeAccount(m_account);
}

void AccountActionsHost::refillContextMenu()
{
    // The menu is refilled just before it shows, so it reflects the account and snapshot at that
    // moment.
    AccountActionItems::fill(m_contextMenu, m_account, m_snapshot, m_model, m_actions);
}

void AccountActionsHost::contextMenuEvent(QContextMenuEvent* event)
{
    // The event is accepted so parent widgets do not also handle the right-click.
    m_contextMenu->popup(event->globalPos());
    event->accept();
}

void AccountActionsHost::hideEvent(QHideEvent* event)
{
    // Closing the popover hides its content: the question is dropped, not kept for later.
    m_model.setPendingRemoval(false);
    QWidget::hideEvent(event);
}

} // namespace vondrel
