/*
 * Builds one account row and keeps it up to date. The row holds a dot, the name with its plan chip
 * or the label editor, and a usage line of compact bars, error box and bolt. It also holds a
 * Switch button with a spinner, the ellipsis menu and a stale hint, all wrapped in an
 * AccountActionsHost. Each redraw recomputes AccountRowContent from the stored account and
 * snapshot and pushes it through the sync methods. While the row is visible, a one-second timer
 * recomputes only the clock-dependent parts. The model, preferences, menu bar colours and the
 * actions' ended signal each trigger the matching sync.
 */
#include "popover/AccountRowView.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "popover/AccountActionsHost.h"
#include "popover/AccountActionsMenu.h"
#include "popover/AccountActionsModel.h"
#include "popover/AccountLabelEditor.h"
#include "popover/NameLabel.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "ui/Badge.h"
#include "ui/HoverTip.h"
#include "ui/LimitBar.h"
#include "ui/MenuBarConfig.h"
#include "ui/PopoverButton.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vondrel {

namespace {

constexpr int kSwitchSpinnerWidth = 40;
// The label and track widths are shared by the placeholder bars built here and by the values
// syncUsage sets later, so a bar keeps its size as readings come and go.
constexpr double kBarLabelWidth = 22;
// Short enough for both bars and "Switch" to share a card's width.
constexpr double kBarTrackWidth = 36;

} // namespace

AccountRowView::AccountRowView(const PopoverEnvironment& environment, const Account& account, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_account(account), m_model(new AccountActionsModel(this))
{
    PopoverActions& actions = m_environment.actions;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The host is the row's only direct child in the outer layout. The whole body is handed to it
    // at the end of the constructor, so a secondary click anywhere on the row and the removal
    // panel belong to the host.
    m_host = new AccountActionsHost(actions, *m_model, this);
    outer->addWidget(m_host);

    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 8, 0, 8);
    stack->setSpacing(2);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* dot = new SymbolView(QStringLiteral("circle"), Colors::textSecondary(),
                               Symbols::sideFor(TextStyles::systemFont(7)), body);
    top->addWidget(dot, 0, Qt::AlignVCenter);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(3);
    m_nameRow = new QWidget(body);
    auto* nameRow = new QHBoxLayout(m_nameRow);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(6);
    m_name = new NameLabel(QString(), m_nameRow);
    m_name->setFont(TextStyles::font(TextStyle::Body, QFont::Medium));
    nameRow->addWidget(m_name);
    m_chip = new Badge(Badge::Style::faint, QString(), Colors::brand(), m_nameRow);
    nameRow->addWidget(m_chip, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    middle->addWidget(m_nameRow);
    m_editor = new AccountLabelEditor(actions, *m_model, body);
    // The editor starts hidden. syncName swaps it with the name row whenever the model's editing
    // flag changes.
    m_editor->hide();
    middle->addWidget(m_editor);

    auto* usage = new QHBoxLayout;
    usage->setSpacing(6);
    // Bar labels have a fixed horizontal size and start hidden; syncUsage shows them only beside a
    // bar that has a reading.
    const auto barLabel = [body] {
        auto* label = new TextLabel(QString(), body);
        label->setFont(TextStyles::font(TextStyle::Caption2));
        label->setColor(Colors::textSecondary());
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        label->hide();
        return label;
    };
    const auto compactBar = [body] {
        return new LimitBar(LimitBar::Values{QString(), std::nullopt, Qt::transparent, LimitBar::Style::compact,
                                             std::nullopt, kBarLabelWidth, kBarTrackWidth},
                            body);
    };
    // Each label and bar pair gets its own sub-layout, so the 3-pixel gap stays inside a pair and
    // the 6-pixel gap lies between pairs and the other usage items.
    const auto pair = [usage](QWidget* label, QWidget* bar) {
        auto* line = new QHBoxLayout;
        line->setSpacing(3);
        line->addWidget(label, 0, Qt::AlignVCenter);
        line->addWidget(bar, 0, Qt::AlignVCenter);
        usage->addLayout(line);
    };
    m_barLabel = barLabel();
    m_bar = compactBar();
    pair(m_barLabel, m_bar);
    m_weeklyLabel = barLabel();
    m_weeklyBar = compactBar();
    m_weeklyBar->hide();
    pair(m_weeklyLabel, m_weeklyBar);
    m_errorBox = new QWidget(body);
    auto* errorLine = new QHBoxLayout(m_errorBox);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(4);
    m_errorIcon = new SymbolView(QStringLiteral("xmark.circle"), SystemColors::red(),
                                 Symbols::sideFor(TextStyles::font(TextStyle::Caption)), m_errorBox);
    errorLine->addWidget(m_errorIcon, 0, Qt::AlignVCenter);
    m_errorText = new TextLabel(QString(), m_errorBox);
    m_errorText->setFont(TextStyles::font(TextStyle::Caption));
    m_errorText->setColor(Colors::textSecondary());
    m_errorText->setMaxLines(1);
    m_errorText->setKeepsCause(true);
    // The Ignored horizontal policy lets the one-line error text shrink to whatever room is left
    // instead of widening the row; setKeepsCause is applied alongside setMaxLines(1).
    m_errorText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    errorLine->addWidget(m_errorText, 1, Qt::AlignVCenter);
    m_errorBox->hide();
    usage->addWidget(m_errorBox, 1, Qt::AlignVCenter);
    m_bolt = new SymbolView(QStringLiteral("bolt.fill"), SystemColors::orange(),
                            Symbols::sideFor(TextStyles::font(TextStyle::Caption2)), body);
    m_bolt->hide();
    usage->addWidget(m_bolt, 0, Qt::AlignVCenter);
    // Without stretch of its own: an error text takes the room first.
    usage->addStretch(0);
    middle->addLayout(usage);
    top->addLayout(middle, 1);
    top->addSpacing(4);

    m_switch = new PopoverButton(PopoverButton::Kind::bordered, L10n::text("Switch"), body);
    m_switch->setTint(Colors::brand());
    connect(m_switch, &QAbstractButton::clicked, this, &AccountRowView::startSwitch);
    top->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_spinnerBox = new QWidget(body);
    auto* spinnerLayout = new QHBoxLayout(m_spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(12, m_spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The box matches the Switch button's height, so swapping the button for the spinner does not
    // change the row's height.
    m_spinnerBox->setFixedSize(kSwitchSpinnerWidth, m_switch->sizeHint().height());
    m_spinnerBox->hide();
    top->addWidget(m_spinnerBox, 0, Qt::AlignVCenter);

    m_menu = new AccountActionsMenu(actions, *m_model, body);
    top->addWidget(m_menu, 0, Qt::AlignVCenter);
    stack->addLayout(top);

    m_stale = new QWidget(body);
    auto* stale = new QHBoxLayout(m_stale);
    stale->setContentsMargins(15, 0, 0, 0);
    stale->setSpacing(3);
    const QFont caption = TextStyles::font(TextStyle::Caption);
    stale->addWidget(
        new SymbolView(QStringLiteral("clock"), Colors::textSecondary(), Symbols::sideFor(caption), m_stale),
        0, Qt::AlignVCenter);
    m_staleText = new TextLabel(QString(), m_stale);
    m_staleText->setFont(caption);
    m_staleText->setColor(Colors::textSecondary());
    stale->addWidget(m_staleText, 1);
    m_stale->hide();
    stack->addWidget(m_stale);

    // setContent is called only after the body is complete, so the host receives the finished
    // widget tree in one step.
    m_host->setContent(body);

    // The interval is set here, but the timer is started only by syncStale and stopped by
    // syncStale or hideEvent.
    m_staleTimer.setInterval(std::chrono::seconds(1));
    connect(&m_staleTimer, &QTimer::timeout, this, &AccountRowView::updateTimes);
    connect(m_model, &AccountActionsModel::changed, this, &AccountRowView::syncName);
    connect(&actions, &PopoverActions::ended, this, &AccountRowView::onEnded);
    // Of all preference keys, only the full-email setting changes what the row shows. Any other
    // key is ignored.
    connect(&m_environment.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::showFullEmail.key)
            redraw();
    });
    // Colour settings affect only the bar fills, which valuesOf reads live from menuBarConfig, so
    // syncUsage is enough and the content is not recomputed.
    connect(&m_environment.menuBarConfig, &MenuBarConfig::changed, this, &AccountRowView::syncUsage);

    // The first snapshot is taken from the actions, so the row draws real values before any
    // setSnapshot call.
    m_snapshot = actions.snapshot();
    redraw();
}

AccountRowView::~AccountRowView() = default;

bool AccountRowView::showFullEmail() const
{
    return pref::get(m_environment.defaults, pref::showFullEmail);
}

void AccountRowView::setSnapshot(const PopoverSnapshot& snapshot)
{
    m_snapshot = snapshot;
    // The stored copy of the account is matched by id, which picks up changes such as a new custom
    // label. If the account is no longer listed, the previous copy is kept.
    for (const Account& stored : snapshot.accounts) {
        if (stored.id == m_account.id) {
            m_account = stored;
            break;
        }
    }
    redraw();
}

void AccountRowView::redraw()
{
    // Content is rebuilt in full, and then the host, menu and editor all get the same account and
    // snapshot, so their menus and confirmation match what the row shows.
    m_content = AccountRowContent::make(m_account, m_snapshot, showFullEmail(), m_environment.clock.now(),
                                        m_environment.zone);
    m_host->setAccount(m_account);
    m_host->setSnapshot(m_snapshot);
    m_host->setShowFullEmail(showFullEmail());
    m_menu->setAccount(m_account);
    m_menu->setSnapshot(m_snapshot);
    m_editor->setAccount(m_account);
    syncName();
    syncUsage();
    syncSwitch();
    syncStale();
}

void AccountRowView::updateTimes()
{
    // Only the usage block and the stale hint depend on the clock; the name, menus and switch
    // state are left untouched on each tick.
    m_content = AccountRowContent::make(m_account, m_snapshot, showFullEmail(), m_environment.clock.now(),
                                        m_environment.zone);
    syncUsage();
    syncStale();
}

void AccountRowView::syncName()
{
    // The name row and the editor are exclusive: exactly one of them is visible, following the
    // model's editing flag.
    const bool editing = m_model->isEditingLabel();
    m_name->setText(m_content.name);
    m_chip->setText(m_content.plan.value_or(QString()));
    m_chip->setVisible(m_content.plan.has_value());
    m_nameRow->setVisible(!editing);
    m_editor->setVisible(editing);
}

void AccountRowView::setTip(QPointer<HoverTip>& slot, QWidget* on, const QString& tip)
{
    // An empty tip deletes the HoverTip; deleting a null pointer does nothing. The QPointer then
    // reads null, so the next non-empty tip creates a fresh one on the given widget.
    if (tip.isEmpty()) {
        delete slot.data();
        return;
    }
    if (slot)
        slot->setTip(tip);
    else
        slot = new HoverTip(on, tip);
}

QString AccountRowView::usageTip() const
{
    // Checks the widgets in the same priority as the usage blocks and returns the tip of whichever
    // one is shown. isVisibleTo answers relative to the row, so the result does not depend on
    // whether the row itself is on screen.
    if (m_errorBox->isVisibleTo(this) && m_iconTip)
        return m_iconTip->tip();
    if (m_bar->isVisibleTo(this) && m_barTip)
        return m_barTip->tip();
    if (m_weeklyBar->isVisibleTo(this) && m_weeklyTip)
        return m_weeklyTip->tip();
    return {};
}

void AccountRowView::syncUsage()
{
    using Block = AccountRowContent::UsageBlock;
    const Block block = m_content.usageBlock;
    // With no reading, or with a utilization that LimitBar::isUsable rejects, the bar keeps a
    // transparent fill. Otherwise the colour comes from the menu bar settings for the reading's
    // kind and value in the popover context.
    const auto valuesOf = [this](const std::optional<AccountRowContent::Reading>& reading) {
        LimitBar::Values values{QString(),    std::nullopt,   Qt::transparent, LimitBar::Style::compact,
                                std::nullopt, kBarLabelWidth, kBarTrackWidth};
        if (!reading)
            return values;
        values.utilization = reading->utilization;
        if (LimitBar::isUsable(reading->utilization))
            values.color = m_environment.menuBarConfig.limitBarColor(reading->kind, values.utilization,
                                                                     LimitBarContext::popover);
        return values;
    };
    // The session bar also stands, empty, for a row without any reading.
    const bool session = block == Block::fiveHourBar || block == Block::empty;
    // Per block: fiveHourBar with a weekly reading shows both bars, each carrying the same tip.
    // weeklyBar shows only the weekly bar. empty shows the session bar with no value, label or
    // tip. errorIcon hides both bars and shows the error box.
    const bool weekly = (block == Block::fiveHourBar || block == Block::weeklyBar) && m_content.sevenDay;
    const bool tipped = block == Block::fiveHourBar || block == Block::weeklyBar;
    m_bar->setValues(valuesOf(block == Block::fiveHourBar ? m_content.fiveHour : std::nullopt));
    m_bar->setVisible(session);
    // fiveHour is dereferenced only under fiveHourBar, which make picks only when that reading is
    // set. Likewise, sevenDay is dereferenced below only when weekly has checked it.
    m_barLabel->setText(block == Block::fiveHourBar ? m_content.fiveHour->label : QString());
    m_barLabel->setVisible(block == Block::fiveHourBar);
    setTip(m_barTip, m_bar, session && tipped ? m_content.tipText : QString());
    m_weeklyBar->setValues(valuesOf(weekly ? m_content.sevenDay : std::nullopt));
    m_weeklyBar->setVisible(weekly);
    m_weeklyLabel->setText(weekly ? m_content.sevenDay->label : QString());
    m_weeklyLabel->setVisible(weekly);
    setTip(m_weeklyTip, m_weeklyBar, weekly ? m_content.tipText : QString());

    m_errorBox->setVisible(block == Block::errorIcon);
    if (block == Block::errorIcon) {
        m_errorIcon->setSymbol(m_content.errorSymbol);
        m_errorIcon->setColor(m_content.errorTone == CardTone::yellow ? SystemColors::yellow()
                                                                      : SystemColors::red());
    }
    // The text and tip are cleared outside the error case, so a stale message cannot reappear when
    // the box shows again.
    m_errorText->setText(block == Block::errorIcon ? m_content.errorTip : QString());
    setTip(m_iconTip, m_errorBox, block == Block::errorIcon ? m_content.errorTip : QString());
    // The bolt is independent of the block and can sit beside an error icon as well as beside the
    // bars.
    m_bolt->setVisible(m_content.hasExtraUsage);
}

void AccountRowView::syncSwitch()
{
    // A non-zero serial means a switch started from this row has not ended yet.
    const bool spinning = m_switchSerial != 0;
    // The label is reset on every sync, so a language change reaches the button through redraw.
    m_switch->setText(L10n::text("Switch"));
    m_switch->setVisible(!spinning);
    m_spinnerBox->setVisible(spinning);
    // While any credential action is busy, the button stays visible but disabled.
    m_switch->setEnabled(!m_snapshot.isCredentialActionBusy);
}

void AccountRowView::syncStale()
{
    const QDateTime now = m_environment.clock.now();
    const auto hint = GroupStatusRows::staleHintText(m_content.sampledAt, now);
    if (hint)
        m_staleText->setText(*hint);
    m_stale->setVisible(hint.has_value());
    // Ticks only while the popover shows the row and there is a reading to age.
    const bool ticking = isVisible() && m_content.sampledAt.has_value();
    // The timer is started only when it is stopped, so a redraw does not restart its one-second
    // phase.
    if (ticking && !m_staleTimer.isActive())
        m_staleTimer.start();
    else if (!ticking)
        m_staleTimer.stop();
}

void AccountRowView::startSwitch()
{
    // A second press while this row's switch is running, or while credentials are busy, does
    // nothing.
    if (m_switchSerial != 0 || m_snapshot.isCredentialActionBusy)
        return;
    // The switch may end before switchAccount() returns (a refusal does not wait).
    m_inSwitchCall = true;
    m_endedDuringCall = false;
    // If ended arrives inside this call, onEnded only sets m_endedDuringCall, because the serial
    // is not stored yet. The serial is then discarded, so the spinner never shows for a switch
    // that has already finished.
    const quint64 serial = m_environment.actions.switchAccount(m_account);
    m_inSwitchCall = false;
    if (!m_endedDuringCall)
        m_switchSerial = serial;
    syncSwitch();
}

void AccountRowView::onEnded(const PopoverActions::Request& request)
{
    // Only switch requests matter here; other operations ending never touch the spinner.
    if (request.operation != PopoverActions::Operation::switchAccount)
        return;
    if (m_inSwitchCall) {
        // During the call the serial is still unknown, so the match is made on the account id
        // instead.
        if (request.account && request.account->id == m_account.id)
            m_endedDuringCall = true;
        return;
    }
    // After the call, only the request carrying this row's serial stops the spinner, so another
    // row's switch ending leaves it running.
    if (m_switchSerial != 0 && request.serial == m_switchSerial) {
        m_switchSerial = 0;
        syncSwitch();
    }
}

void AccountRowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Times moved on while hidden.
    updateTimes();
}

void AccountRowView::hideEvent(QHideEvent* event)
{
    // Stopping here means a hidden row never ticks. showEvent restarts the timer through
    // updateTimes and syncStale.
    m_staleTimer.stop();
    QWidget::hideEvent(event);
}

void AccountRowView::changeEvent(QEvent* event)
{
    // A language or locale change runs a full redraw, so the L10n texts, including "Switch", the
    // tips and the stale hint, are rebuilt.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        redraw();
    QWidget::changeEvent(event);
}

} // namespace vondrel
