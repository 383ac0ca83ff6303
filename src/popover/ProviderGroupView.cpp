/*
 * Shows one tool's card in the accounts column as a stack of blocks built once in the constructor.
 * The blocks are the add-login confirmation, the tool-missing row, the unstored-login row, two
 * empty states, the headline block, and the other accounts with their show-more toggle.
 * setSnapshot() stores the latest snapshot and calls redraw(), which asks ProviderGroupRules for
 * the state and shows, hides and fills each block. redraw() hands the headline to syncHeadline()
 * and the other accounts to syncRows(), which keeps one row widget per account id across
 * snapshots. Preference and menu bar changes, label-edit changes and ended actions all lead back
 * to redraw(), and a pending switch is tracked by its serial.
 */
#include "popover/ProviderGroupView.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "popover/AccountActionsHost.h"
#include "popover/AccountActionsMenu.h"
#include "popover/AccountActionsModel.h"
#include "popover/AccountLabelEditor.h"
#include "popover/AccountRowView.h"
#include "popover/AddAccountMenu.h"
#include "popover/AddCurrentLoginConfirm.h"
#include "popover/HeadlineLimits.h"
#include "popover/HeadlineLimitsView.h"
#include "popover/NameLabel.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "ui/Badge.h"
#include "ui/GroupDivider.h"
#include "ui/PopoverButton.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include "ui/MenuBarConfig.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vondrel {

namespace {

// Vertical gap between stacked blocks, also used as the live block's bottom margin when account
// rows follow it.
constexpr int kBlockMargin = 8;
// Keeps the Switch button from collapsing when its text is cleared to make room for the spinner.
constexpr int kSwitchMinWidth = 40;

// A box around `content` with only a bottom (or top) margin.
QWidget* marginBox(QWidget* content, int top, int bottom, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, top, 0, bottom);
    layout->setSpacing(0);
    // Reparenting hands `content` to the box, so the box's Qt ownership covers it and deleting the
    // box deletes the content.
    content->setParent(box);
    layout->addWidget(content);
    return box;
}

PopoverButton* smallButton(PopoverButton::Kind kind, const QString& text, QWidget* parent)
{
    auto* b = new PopoverButton(kind, text, parent);
    b->setFont(TextStyles::font(TextStyle::Caption));
    return b;
}

} // namespace

ProviderGroupView::ProviderGroupView(AIProviderType provider, const PopoverEnvironment& environment,
                                     QWidget* parent)
    : GroupCard(ProviderGroupRules::title(provider), ProviderGroupRules::symbol(provider), parent),
      m_provider(provider), m_environment(environment), m_liveActions(new AccountActionsModel(this))
{
    m_addMenu = new AddAccountMenu(provider, environment.actions, this);
    setAccessory(m_addMenu);
    connect(m_addMenu, &AddAccountMenu::addCurrentLoginRequested, this, &ProviderGroupView::openAddConfirm);

    QVBoxLayout* content = contentLayout();
    content->setSpacing(0);
    // The order added here is the display order from top to bottom; redraw() only toggles
    // visibility and never reorders these blocks.
    content->addWidget(makeConfirm());
    content->addWidget(makeToolMissingRow());
    content->addWidget(makeUnstoredLoginRow());
    content->addWidget(makeEmptyButtons());
    content->addWidget(makeEmptyPlain());
    content->addWidget(makeLiveBlock());
    content->addWidget(makeRowsBox());
    content->addWidget(makeToggleBox());

    connect(&environment.actions, &PopoverActions::ended, this, &ProviderGroupView::onEnded);
    // Only the three keys that change texts or limits lead to a redraw; any other key is ignored.
    connect(&environment.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::showFullEmail.key || key == pref::codexRestartAppServer.key ||
            key == pref::antigravityRestartApp.key)
            redraw();
    });
    connect(&environment.menuBarConfig, &MenuBarConfig::changed, this, &ProviderGroupView::redraw);

    // Brings every block into a consistent visibility from the snapshot held before the first
    // setSnapshot() call.
    redraw();
}

// The last cycle's live login may be minutes old: the question names the one read now.
void ProviderGroupView::openAddConfirm()
{
    m_showingAddConfirm = true;
    // The round is captured before the read request, so only a later round counts as the fresh
    // answer. The redraw before the read therefore shows the "Reading" text first.
    m_questionOpenedAt = m_snapshot.claudeAddQuestion.round;
    redraw();
    m_environment.actions.readClaudeLiveLogin();
}

// The add-current-login confirmation (Claude Code only).
QWidget* ProviderGroupView::makeConfirm()
{
    m_confirm = new AddCurrentLoginConfirm(m_environment.actions, this);
    m_confirmBox = marginBox(m_confirm, 0, kBlockMargin, this);
    connect(m_confirm, &AddCurrentLoginConfirm::dismissed, this, [this] {
        // Dismissing only hides the confirmation; the question's state stays in the snapshot, and
        // the next open captures a new round.
        m_showingAddConfirm = false;
        redraw();
    });
    return m_confirmBox;
}

// Claude CLI missing.
QWidget* ProviderGroupView::makeToolMissingRow()
{
    m_toolMissing = new QWidget(this);
    auto* row = new QHBoxLayout(m_toolMissing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QFont callout = TextStyles::font(TextStyle::Callout);
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), SystemColors::yellow(),
                                  Symbols::sideFor(callout), m_toolMissing),
                   0, Qt::AlignVCenter);
    auto* text = new TextLabel(L10n::text("Claude CLI not found"), m_toolMissing);
    text->setFont(callout);
    text->setColor(Colors::textSecondary());
    row->addWidget(text, 1, Qt::AlignVCenter);
    // Eight pixels between the text and the button, minus the row's own 6-pixel spacing.
    row->addSpacing(8 - 6);
    m_setUp =
        smallButton(PopoverButton::Kind::bordered, L10n::text(QStringLiteral("Set up…")), m_toolMissing);
    connect(m_setUp, &QAbstractButton::clicked, this,
            [this] { m_environment.actions.openSettings(QStringLiteral("claudeCLI")); });
    row->addWidget(m_setUp, 0, Qt::AlignVCenter);
    return m_toolMissing;
}

// The tool's live login is one no stored account holds.
QWidget* ProviderGroupView::makeUnstoredLoginRow()
{
    m_unstored = new QWidget(this);
    auto* column = new QVBoxLayout(m_unstored);
    column->setContentsMargins(0, 0, 0, kBlockMargin);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    const QFont caption = TextStyles::font(TextStyle::Caption);
    const int iconSide = Symbols::sideFor(caption);
    line->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), SystemColors::yellow(),
                                   iconSide, m_unstored),
                    0, Qt::AlignTop);
    m_unstoredText = new TextLabel(QString(), m_unstored);
    m_unstoredText->setFont(caption);
    m_unstoredText->setColor(Colors::textSecondary());
    m_unstoredText->setMaxLines(0);
    line->addWidget(m_unstoredText, 1, Qt::AlignVCenter);
    column->addLayout(line);
    // The button on a line of its own, below the text: the import's full name is long in
    // some languages and would squeeze the text into a narrow column beside it.
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // Indents by the icon side plus the line's 6-pixel spacing, so the button lines up under the
    // text rather than under the icon.
    row->addSpacing(iconSide + 6);
    // The job's one name, as the Add menu gives it: Claude Code adds, the others import.
    m_addCurrent = smallButton(PopoverButton::Kind::bordered, AddAccountMenu::itemTexts(m_provider).value(1),
                               m_unstored);
    m_addCurrent->setTint(Colors::brand());
    connect(m_addCurrent, &QAbstractButton::clicked, this, [this] {
        switch (m_provider) {
        case AIProviderType::claudeCode:
            openAddConfirm();
            break;
        // The login the line names: the import stores no other.
        case AIProviderType::codex:
            // Passes the login the line named, so the import targets that login.
            m_environment.actions.importCurrentCodexLogin(m_snapshot.unstoredLiveLoginAsked(m_provider));
            break;
        case AIProviderType::antigravity:
            m_environment.actions.importCurrentAntigravityLogin(
                m_snapshot.unstoredLiveLoginAsked(m_provider));
            break;
        }
    });
    row->addWidget(m_addCurrent, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);
    return m_unstored;
}

// No Codex or Antigravity account at all.
QWidget* ProviderGroupView::makeEmptyButtons()
{
    m_emptyButtons = new QWidget(this);
    auto* column = new QVBoxLayout(m_emptyButtons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_addYour = new TextLabel(ProviderGroupRules::addYourAccountText(m_provider), m_emptyButtons);
    m_addYour->setFont(TextStyles::font(TextStyle::Body, QFont::Medium));
    column->addWidget(m_addYour);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_emptyLogIn = smallButton(PopoverButton::Kind::bordered, L10n::text("Log in"), m_emptyButtons);
    m_emptyImport = smallButton(PopoverButton::Kind::bordered, L10n::text("Import current"), m_emptyButtons);
    // Codex leads with the login, Antigravity with the import.
    const bool codex = m_provider == AIProviderType::codex;
    (codex ? m_emptyLogIn : m_emptyImport)->setTint(Colors::brand());
    row->addWidget(codex ? m_emptyLogIn : m_emptyImport);
    row->addWidget(codex ? m_emptyImport : m_emptyLogIn);
    row->addStretch(1);
    column->addLayout(row);
    connect(m_emptyLogIn, &QAbstractButton::clicked, this, [this] {
        if (m_provider == AIProviderType::codex)
            m_environment.actions.loginNewCodexAccount();
        else
            m_environment.actions.loginNewAntigravityAccount();
    });
    connect(m_emptyImport, &QAbstractButton::clicked, this, [this] {
        // Unlike the unstored row's button, this import passes no named login.
        if (m_provider == AIProviderType::codex)
            m_environment.actions.importCurrentCodexLogin();
        else
            m_environment.actions.importCurrentAntigravityLogin();
    });
    return m_emptyButtons;
}

// No headline account otherwise.
QWidget* ProviderGroupView::makeEmptyPlain()
{
    m_emptyPlain = new QWidget(this);
    auto* row = new QHBoxLayout(m_emptyPlain);
    row->setContentsMargins(0, 0, 0, 0);
    m_emptyText = new TextLabel(QString(), m_emptyPlain);
    m_emptyText->setFont(TextStyles::font(TextStyle::Callout));
    m_emptyText->setColor(Colors::textSecondary());
    row->addWidget(m_emptyText, 1, Qt::AlignVCenter);
    row->addSpacing(8);
    m_emptyLogin =
        smallButton(PopoverButton::Kind::bordered, L10n::text(QStringLiteral("Log in…")), m_emptyPlain);
    // Starts a new-account login; redraw() shows this button only on the Claude Code card.
    connect(m_emptyLogin, &QAbstractButton::clicked, this,
            [this] { m_environment.actions.loginNewAccount(); });
    row->addWidget(m_emptyLogin, 0, Qt::AlignVCenter);
    return m_emptyPlain;
}

// The headline account: its header line, e-mail and limits, inside the actions host.
QWidget* ProviderGroupView::makeLiveBlock()
{
    // The host wraps the whole live block and shares m_liveActions with the editor and menu, so
    // all three see the same action state.
    m_host = new AccountActionsHost(m_environment.actions, *m_liveActions, this);
    auto* live = new QWidget;
    auto* liveLayout = new QVBoxLayout(live);
    liveLayout->setContentsMargins(0, 0, 0, 0);
    liveLayout->setSpacing(6);
    liveLayout->addWidget(makeHeadlineHeader(live));
    m_email = new TextLabel(QString(), live);
    m_email->setFont(TextStyles::font(TextStyle::Caption));
    m_email->setColor(Colors::textSecondary());
    liveLayout->addWidget(m_email);
    m_limits = new HeadlineLimitsView(m_environment, live);
    liveLayout->addWidget(m_limits);
    m_host->setContent(live);
    m_liveBlock = marginBox(m_host, 0, 0, this);
    // Changes in action state, such as starting a label edit, redraw only while a headline exists;
    // without one the block is hidden anyway.
    connect(m_liveActions, &AccountActionsModel::changed, this, [this] {
        if (m_headline)
            redraw();
    });
    return m_liveBlock;
}

// Dot, name (or its editor), badge, plan, "Switch" with its spinner, and the actions menu.
QWidget* ProviderGroupView::makeHeadlineHeader(QWidget* live)
{
    PopoverActions& actions = m_environment.actions;
    auto* header = new QWidget(live);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(6);
    m_dot = new SymbolView(QStringLiteral("circle"), Colors::textSecondary(),
                           Symbols::sideFor(TextStyles::systemFont(7)), header);
    m_name = new NameLabel(QString(), header);
    m_name->setFont(TextStyles::font(TextStyle::Body, QFont::DemiBold));
    // The editor shares the name's slot; syncHeadline() shows one or the other depending on
    // whether a label edit is in progress.
    m_editor = new AccountLabelEditor(actions, *m_liveActions, header);
    m_editor->hide();
    m_badge = new Badge(Badge::Style::solid, QString(), SystemColors::gray().resolve(), header);
    m_chip = new Badge(Badge::Style::faint, QString(), Colors::brand(), header);
    m_spacer = new QWidget(header);
    m_spacer->setMinimumWidth(4);
    m_spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_switch = smallButton(PopoverButton::Kind::bordered, L10n::text("Switch"), header);
    m_switch->setTint(Colors::brand());
    // The spinner is a child of the Switch button, centred by its own layout, so it appears in
    // place of the cleared text.
    m_spinner = new Spinner(12, m_switch);
    auto* spinnerLayout = new QHBoxLayout(m_switch);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->hide();
    connect(m_switch, &QAbstractButton::clicked, this, &ProviderGroupView::startSwitch);
    m_menu = new AccountActionsMenu(actions, *m_liveActions, header);
    headerRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    // The name keeps its text's width and is the last to give way; badge and chip follow it.
    headerRow->addWidget(m_name, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_editor, 1, Qt::AlignVCenter);
    headerRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_chip, 0, Qt::AlignVCenter);
    // The expanding spacer pushes Switch and the menu to the right edge. It is hidden while
    // editing so the editor's stretch takes that space.
    headerRow->addWidget(m_spacer, 1);
    headerRow->addWidget(m_switch, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_menu, 0, Qt::AlignVCenter);
    return header;
}

// The other accounts.
QWidget* ProviderGroupView::makeRowsBox()
{
    m_rowsBox = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    return m_rowsBox;
}

// "Show N more" / "Show less" under the other accounts.
QWidget* ProviderGroupView::makeToggleBox()
{
    m_toggle = new PopoverButton(PopoverButton::Kind::plain, QString(), this);
    m_toggle->setFont(TextStyles::font(TextStyle::Caption, QFont::Medium));
    m_toggle->setTint(Colors::brand());
    connect(m_toggle, &QAbstractButton::clicked, this, [this] {
        m_showAllRows = !m_showAllRows;
        redraw();
    });
    m_toggleBox = new QWidget(this);
    auto* row = new QHBoxLayout(m_toggleBox);
    row->setContentsMargins(0, kBlockMargin, 0, 0);
    m_toggle->setParent(m_toggleBox);
    // The toggle stays at its own width on the left, and the stretch fills the rest.
    row->addWidget(m_toggle);
    row->addStretch(1);
    return m_toggleBox;
}

ProviderGroupView::~ProviderGroupView() = default;

void ProviderGroupView::setSnapshot(const PopoverSnapshot& snapshot)
{
    // Stored first, because redraw() and the row widgets read m_snapshot.
    m_snapshot = snapshot;
    // An add found another live login than the one its question named: ask about that one.
    const AddLoginQuestion& question = snapshot.claudeAddQuestion;
    // A re-ask needs a previously seen round, which rules out the first snapshot, plus a newer
    // round and the askAgain flag. Setting the opened round to round - 1 makes the current round
    // count as fresh, so the new login shows at once instead of "Reading". For example, round 7
    // arriving with askAgain gives an opened round of 6, and 7 > 6 passes.
    if (m_provider == AIProviderType::claudeCode && m_questionSeen && question.round > *m_questionSeen &&
        question.askAgain) {
        m_showingAddConfirm = true;
        m_questionOpenedAt = question.round - 1;
    }
    // Recorded on every snapshot and for every provider, so the next comparison is against the
    // last round seen.
    m_questionSeen = question.round;
    redraw();
}

QList<PopoverButton*> ProviderGroupView::emptyButtons() const
{
    // Same order as the buttons appear on screen, as built in makeEmptyButtons().
    if (m_provider == AIProviderType::antigravity)
        return {m_emptyImport, m_emptyLogIn};
    return {m_emptyLogIn, m_emptyImport};
}

QList<AccountRowView*> ProviderGroupView::visibleRows() const
{
    QList<AccountRowView*> shown;
    for (const QUuid& id : m_rowOrder) {
        // Every id in m_rowOrder has an entry, because syncRows() updates the order whenever rows
        // are added or removed.
        const Row& row = m_rows[id];
        if (!row.view->isHidden())
            shown << row.view;
    }
    return shown;
}

void ProviderGroupView::redraw()
{
    using ProviderGroupRules::ContentState;
    const PopoverSnapshot& s = m_snapshot;
    const bool busy = s.isCredentialActionBusy;
    m_state = ProviderGroupRules::contentState(s, m_provider);
    m_addMenu->setSnapshot(s);

    // The confirmation appears only on the Claude Code card and never together with the
    // tool-missing row.
    const bool confirmShown = m_showingAddConfirm && m_provider == AIProviderType::claudeCode &&
                              m_state != ContentState::toolMissing;
    const bool fullEmail = pref::get(m_environment.defaults, pref::showFullEmail);
    m_confirmBox->setVisible(confirmShown);
    m_confirm->setBusy(busy);
    const ProviderGroupRules::AddQuestionLook question =
        ProviderGroupRules::addCurrentLoginLook(s, m_questionOpenedAt, fullEmail);
    // The question text is refreshed even while hidden, so it is current the moment the
    // confirmation opens.
    m_confirm->setQuestion(question.text, question.asked);

    m_toolMissing->setVisible(m_state == ContentState::toolMissing);

    const auto unstored = ProviderGroupRules::unstoredLoginText(s, m_provider, fullEmail);
    // The unstored-login row gives way to the open confirmation, since both concern the same live
    // login.
    const bool unstoredShown = unstored && !confirmShown && m_state != ContentState::toolMissing;
    m_unstored->setVisible(unstoredShown);
    m_unstoredText->setText(unstored.value_or(QString()));
    m_addCurrent->setEnabled(!busy);

    const bool empty = m_state == ContentState::empty;
    const auto emptyKind = ProviderGroupRules::emptyKind(s, m_provider);
    const bool emptyButtons = empty && emptyKind == ProviderGroupRules::EmptyKind::twoButtons;
    m_emptyButtons->setVisible(emptyButtons);
    // The card's own "Import current" below does the row's job: one button for it.
    m_addCurrent->setVisible(!emptyButtons);
    m_emptyPlain->setVisible(empty && emptyKind == ProviderGroupRules::EmptyKind::plain);
    if (empty) {
        // Both empty-state buttons are disabled while a credential action runs or the tool is
        // unavailable.
        const bool usable = !busy && s.isAvailable(m_provider);
        m_emptyLogIn->setEnabled(usable);
        m_emptyImport->setEnabled(usable);
        m_emptyText->setText(ProviderGroupRules::emptyText(s, m_provider));
        m_emptyLogin->setVisible(m_provider == AIProviderType::claudeCode);
        m_emptyLogin->setEnabled(!busy);
    }

    const auto& headline = s.tool(m_provider).popoverAccount;
    // The headline state comes only from an existing popover account. The second check guards the
    // dereference in the calls that follow.
    if (m_state == ContentState::headline && headline) {
        m_headline = headline->account;
        syncHeadline(*headline);
        m_liveBlock->show();
        syncRows();
    } else {
        // Clearing the headline makes startSwitch() refuse and stops the action-state handler from
        // redrawing.
        m_headline.reset();
        m_liveBlock->hide();
        m_rowsBox->hide();
        m_toggleBox->hide();
    }
}

void ProviderGroupView::syncHeadline(const PopoverSnapshot::PopoverAccount& headline)
{
    const PopoverSnapshot& s = m_snapshot;
    const bool busy = s.isCredentialActionBusy;
    const Account& account = headline.account;
    const auto look =
        ProviderGroupRules::headerLook(headline, pref::get(m_environment.defaults, pref::showFullEmail));

    m_host->setAccount(account);
    m_host->setSnapshot(s);
    m_host->setShowFullEmail(pref::get(m_environment.defaults, pref::showFullEmail));
    m_menu->setAccount(account);
    m_menu->setSnapshot(s);
    m_editor->setAccount(account);

    m_dot->setSymbol(look.dotSymbol);
    m_dot->setColor(look.dotTone == CardTone::green ? SystemColors::green() : Colors::textSecondary());
    // While editing, the editor replaces the name, and the badge, plan chip and spacer are hidden
    // with it.
    const bool editing = m_liveActions->isEditingLabel();
    m_editor->setVisible(editing);
    m_name->setVisible(!editing);
    m_name->setText(look.name);
    m_badge->setVisible(!editing && look.badge.has_value());
    m_badge->setText(look.badge.value_or(QString()));
    m_chip->setVisible(!editing && look.plan.has_value());
    m_chip->setText(look.plan.value_or(QString()));
    m_spacer->setVisible(!editing);

    m_switch->setVisible(look.showsSwitch);
    m_switch->setEnabled(!busy);
    const bool spinning = isSwitchingLive();
    m_spinner->setVisible(spinning);
    // While spinning, the text is cleared so the spinner shows alone, and the minimum width keeps
    // the button from shrinking around it.
    m_switch->setText(spinning ? QString() : L10n::text("Switch"));
    m_switch->setMinimumWidth(spinning ? kSwitchMinWidth : 0);

    m_email->setVisible(look.emailLine.has_value());
    m_email->setText(look.emailLine.value_or(QString()));

    HeadlineLimits::Context context;
    // Limits are built from the current menu bar colours, clock time, zone and the two restart
    // preferences.
    context.colors = m_environment.menuBarConfig.values();
    context.now = m_environment.clock.now();
    context.zone = m_environment.zone;
    context.restartsAppServer = pref::get(m_environment.defaults, pref::codexRestartAppServer);
    context.restartsAntigravityApp = pref::get(m_environment.defaults, pref::antigravityRestartApp);
    QList<LimitItem> items;
    switch (m_provider) {
    case AIProviderType::claudeCode:
        items = HeadlineLimits::claude(s, account, context);
        break;
    case AIProviderType::codex:
        items = HeadlineLimits::codex(s, account, context);
        break;
    case AIProviderType::antigravity:
        // Only Antigravity's limits also depend on whether the headline is the live login.
        items = HeadlineLimits::antigravity(s, account, headline.isLive, context);
        break;
    }
    m_limits->setItems(items, account, busy);
}

void ProviderGroupView::syncRows()
{
    const QList<Account> others = ProviderGroupRules::otherAccounts(m_snapshot, m_provider);
    QList<QUuid> order;
    for (const Account& account : others)
        order << account.id;

    // Rows of accounts that left go; the others stay with their state.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        // A departed account's divider and row leave the layout and are hidden at once.
        // deleteLater() frees them only after control returns to the event loop.
        if (!order.contains(it.key())) {
            for (QWidget* w : {static_cast<QWidget*>(it->divider), static_cast<QWidget*>(it->view)}) {
                m_rowsLayout->removeWidget(w);
                w->hide();
                w->deleteLater();
            }
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    // New rows are created here but join the layout only in the reordering step, which always runs
    // for them because their ids make `order` differ from m_rowOrder.
    for (const Account& account : others) {
        if (!m_rows.contains(account.id)) {
            Row row;
            row.divider = new GroupDivider(m_rowsBox);
            row.view = new AccountRowView(m_environment, account, m_rowsBox);
            m_rows.insert(account.id, row);
        }
    }
    // Each divider and row pair is removed and appended again in the new order. This runs only
    // when the order changed, so an unchanged list causes no relayout.
    if (order != m_rowOrder) {
        for (const QUuid& id : order) {
            const Row& row = m_rows[id];
            m_rowsLayout->removeWidget(row.divider);
            m_rowsLayout->removeWidget(row.view);
            m_rowsLayout->addWidget(row.divider);
            m_rowsLayout->addWidget(row.view);
        }
        m_rowOrder = order;
    }

    const int n = int(others.size());
    const int shown = ProviderGroupRules::shownRowCount(n, m_showAllRows);
    for (int i = 0; i < n; ++i) {
        const Row& row = m_rows[order[i]];
        // Every row, hidden ones included, gets the snapshot, so expanding the list shows current
        // data.
        row.view->setSnapshot(m_snapshot);
        // Rows past the collapsed count stay alive and keep their state, just hidden. For example,
        // 8 others collapsed show indices 0 to 4 and hide 5 to 7.
        row.divider->setVisible(i < shown);
        row.view->setVisible(i < shown);
    }
    m_rowsBox->setVisible(n > 0);
    // The live block gets a bottom margin only when other account rows follow it.
    m_liveBlock->layout()->setContentsMargins(0, 0, 0, n > 0 ? kBlockMargin : 0);

    const auto toggle = ProviderGroupRules::toggleText(n, m_showAllRows);
    m_toggleBox->setVisible(toggle.has_value());
    m_toggle->setText(toggle.value_or(QString()));
}

void ProviderGroupView::startSwitch()
{
    // Refuses without a headline, while a switch is already pending, or while a credential action
    // runs.
    if (!m_headline || m_switchSerial != 0 || m_snapshot.isCredentialActionBusy)
        return;
    // A refused switch ends before switchAccount() returns.
    m_inSwitchCall = true;
    m_endedDuringCall = false;
    const quint64 serial = m_environment.actions.switchAccount(*m_headline);
    m_inSwitchCall = false;
    // If onEnded() saw the request end during the call, the serial is not kept, so the spinner
    // never waits for an end that already passed.
    if (!m_endedDuringCall)
        m_switchSerial = serial;
    redraw();
}

void ProviderGroupView::onEnded(const PopoverActions::Request& request)
{
    if (request.operation != PopoverActions::Operation::switchAccount)
        return;
    if (m_inSwitchCall) {
        m_endedDuringCall = true;
        return;
    }
    // A serial of 0 means no switch is pending. Only the end matching the stored serial clears it,
    // so ends of other switch requests are ignored.
    if (m_switchSerial != 0 && request.serial == m_switchSerial) {
        m_switchSerial = 0;
        redraw();
    }
}

} // namespace vondrel
