/*
 * Edits one profile: its name, symbol and colour, its activation, and which accounts of each
 * provider belong to it. Every edit reads the latest stored copy through storedProfile(), changes
 * one field and writes it back with AppState::updateProfile. The displayed m_profile is replaced
 * only through setProfile(). AppState signals update the activation row and the member check
 * boxes. Each provider section keeps its check boxes keyed by account id, so they can be reused,
 * reordered and removed as the accounts change.
 */
#include "settings/ProfileDetail.h"

#include "base/FileLog.h"
#include "core/Colors.h"
#include "core/EmailMasking.h"
#include "core/L10n.h"
#include "settings/ProfileSwatchButton.h"
#include "settings/ProfileSymbolButton.h"
#include "settings/SettingsForm.h"
#include "settings/ToolAccountList.h"
#include "settings/ToolPageParts.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "state/AppState.h"
#include "ui/Spinner.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <exception>

namespace vondrel {

namespace {

constexpr int statusIconSide = 14;

int sectionIndex(AIProviderType provider)
{
    // Claude Code maps to 0, Codex to 1 and every other provider to 2. retranslate() titles the
    // sections with these same indices.
    return provider == AIProviderType::claudeCode ? 0 : provider == AIProviderType::codex ? 1 : 2;
}

// Started, never awaited: the activation goes on when the editor goes away.
QCoro::Task<void> runActivation(QPointer<AppState> state, std::optional<Profile> profile)
{
    try {
        if (state)
            co_await state->activateProfile(std::move(profile));
    } catch (const std::exception& error) {
        FileLog::error(QStringLiteral("Settings"),
                       QStringLiteral("Profile activation ended with an error: %1")
                           .arg(QString::fromUtf8(error.what())));
    }
}

} // namespace

const QStringList& ProfileDetail::symbols()
{
    // The symbol grid is six columns wide, so these twelve entries fill two rows.
    static const QStringList list{
        QStringLiteral("person.fill"),         QStringLiteral("briefcase.fill"),
        QStringLiteral("house.fill"),          QStringLiteral("building.2.fill"),
        QStringLiteral("graduationcap.fill"),  QStringLiteral("hammer.fill"),
        QStringLiteral("flask.fill"),          QStringLiteral("star.fill"),
        QStringLiteral("heart.fill"),          QStringLiteral("leaf.fill"),
        QStringLiteral("gamecontroller.fill"), QStringLiteral("sparkles"),
    };
    return list;
}

const QStringList& ProfileDetail::paletteColors()
{
    static const QStringList list{
        QStringLiteral("#FF3B30"), QStringLiteral("#FF9500"), QStringLiteral("#FFCC00"),
        QStringLiteral("#34C759"), QStringLiteral("#00C7BE"), QStringLiteral("#007AFF"),
        QStringLiteral("#AF52DE"), QStringLiteral("#FF2D55"),
    };
    return list;
}

QColor ProfileDetail::profileColor(const std::optional<QString>& colorHex, const QPalette& palette)
{
    // A missing or unparsable hex value falls back to the palette's highlight colour.
    if (colorHex) {
        if (const std::optional<QColor> color = colorFromHexRGB(*colorHex))
            return *color;
    }
    return palette.color(QPalette::Highlight);
}

// Members come first, in the profile's id order, then every other account in its original order.
// Repeated ids and ids with no matching account are skipped. Example: all [A, B, C] with ids [C,
// X, C, A] gives [C, A, B].
QList<Account> ProfileDetail::orderedAccounts(const QList<Account>& all, const QList<QUuid>& accountIds)
{
    QList<Account> members;
    QList<QUuid> memberIds;
    for (const QUuid& id : accountIds) {
        if (memberIds.contains(id))
            continue;
        for (const Account& account : all) {
            if (account.id == id) {
                members.append(account);
                memberIds.append(id);
                break;
            }
        }
    }
    for (const Account& account : all) {
        if (!memberIds.contains(account.id))
            members.append(account);
    }
    return members;
}

QString ProfileDetail::memberLabel(const Account& account, bool showFullEmail)
{
    const QString name = ToolAccountList::nameText(account, showFullEmail);
    const QString second = ToolAccountList::detailText(account, showFullEmail, true);
    // When there is a detail text, the label spans two lines.
    return second.isEmpty() ? name : name + QLatin1Char('\n') + second;
}

ProfileDetail::ProfileDetail(AppState& state, Profile profile, bool showFullEmail, QWidget* parent)
    : QWidget(parent), m_state(state), m_profile(std::move(profile)), m_showFullEmail(showFullEmail),
      m_form(new SettingsForm(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);

    // Name, symbol and colour.
    m_mainGroup = m_form->addGroup();
    auto* rows = new QFormLayout;
    rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows->setVerticalSpacing(10);
    m_form->groupLayout(m_mainGroup)->addLayout(rows);

    m_nameLabel = new QLabel(m_mainGroup);
    m_name = new QLineEdit(m_profile.name, m_mainGroup);
    rows->addRow(m_nameLabel, m_name);

    m_symbolLabel = new QLabel(m_mainGroup);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    for (int i = 0; i < symbols().size(); ++i) {
        auto* cell = new ProfileSymbolButton(symbols()[i], m_mainGroup);
        // Cells are placed row-major: index 7 goes to row 1, column 1.
        grid->addWidget(cell, i / 6, i % 6);
        m_symbolButtons.append(cell);
        connect(cell, &QToolButton::clicked, this, [this, symbol = symbols()[i]] { writeSymbol(symbol); });
    }
    auto* gridRow = new QHBoxLayout;
    gridRow->addStretch(1);
    gridRow->addLayout(grid);
    gridRow->addStretch(1);
    rows->addRow(m_symbolLabel, gridRow);

    m_colorLabel = new QLabel(m_mainGroup);
    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(6);
    // The first swatch stands for no colour (the default), followed by one swatch for each palette
    // entry.
    QList<std::optional<QString>> choices{std::nullopt};
    for (const QString& hex : paletteColors())
        choices.append(hex);
    for (const std::optional<QString>& hex : choices) {
        auto* swatch = new ProfileSwatchButton(hex, m_mainGroup);
        swatchRow->addWidget(swatch);
        m_swatches.append(swatch);
        connect(swatch, &QToolButton::clicked, this, [this, hex] { writeColor(hex); });
    }
    swatchRow->addStretch(1);
    rows->addRow(m_colorLabel, swatchRow);

    // Activation.
    auto* activationGroup = m_form->addGroup();
    auto* activationLayout = m_form->groupLayout(activationGroup);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_statusIcon = new QLabel(activationGroup);
    m_statusIcon->setFixedSize(statusIconSide, statusIconSide);
    m_statusText = new QLabel(activationGroup);
    m_statusText->setTextFormat(Qt::PlainText);
    m_spinner = new Spinner(16, activationGroup);
    m_activate = new QPushButton(activationGroup);
    statusRow->addWidget(m_statusIcon);
    statusRow->addWidget(m_statusText);
    statusRow->addStretch(1);
    statusRow->addWidget(m_spinner);
    statusRow->addWidget(m_activate);
    activationLayout->addLayout(statusRow);
    m_activationFooter = SettingsForm::footnote(activationGroup);
    activationLayout->addWidget(m_activationFooter);
    // No activation or member text is set here. retranslate() at the end of the constructor fills
    // them in, and also runs syncActivation and syncMembers.
    connect(m_activate, &QPushButton::clicked, this, &ProfileDetail::activate);

    // Members, one section per tool.
    for (const AIProviderType provider : allProviders) {
        MemberSection& section = m_sections[sectionIndex(provider)];
        section.group = m_form->addGroup();
        section.layout = new QVBoxLayout;
        section.layout->setSpacing(6);
        m_form->groupLayout(section.group)->addLayout(section.layout);
        section.empty = new QLabel(section.group);
        ToolPageParts::setSecondary(section.empty);
        m_form->groupLayout(section.group)->addWidget(section.empty);
    }
    m_form->finish();

    connect(m_name, &QLineEdit::editingFinished, this, &ProfileDetail::commitName);
    // Every flag that can change whether credential actions are offered, or which profile is
    // active, refreshes the activation row.
    connect(&m_state, &AppState::isSwitchingProfileChanged, this, &ProfileDetail::syncActivation);
    connect(&m_state, &AppState::isCredentialActionBusyChanged, this, &ProfileDetail::syncActivation);
    connect(&m_state, &AppState::isSessionSavingChanged, this, &ProfileDetail::syncActivation);
    connect(&m_state, &AppState::isQuittingChanged, this, &ProfileDetail::syncActivation);
    connect(&m_state, &AppState::activeProfileIdChanged, this, &ProfileDetail::syncActivation);
    // qOverload picks the overload with no arguments, which refreshes all three sections.
    connect(&m_state, &AppState::accountsChanged, this, qOverload<>(&ProfileDetail::syncMembers));

    retranslate();
    syncChoices();
    syncMembers();
}

QList<QCheckBox*> ProfileDetail::memberToggles(AIProviderType provider) const
{
    return m_sections[sectionIndex(provider)].order;
}

QLabel* ProfileDetail::noAccountsLabel(AIProviderType provider) const
{
    return m_sections[sectionIndex(provider)].empty;
}

bool ProfileDetail::isActive() const
{
    return m_state.activeProfileId() == m_profile.id;
}

// A write starts from the stored copy, so fields changed elsewhere since m_profile was set are not
// overwritten. If the profile is no longer stored, the displayed copy is used.
Profile ProfileDetail::storedProfile() const
{
    for (const Profile& stored : m_state.profiles())
        if (stored.id == m_profile.id)
            return stored;
    return m_profile;
}

// Replacing the displayed profile refreshes the choices, the activation row and the members. This
// is the only place m_profile changes after construction.
void ProfileDetail::setProfile(const Profile& profile)
{
    m_profile = profile;
    syncChoices();
    syncActivation();
    syncMembers();
}

void ProfileDetail::setShowFullEmail(bool showFullEmail)
{
    if (m_showFullEmail == showFullEmail)
        return;
    m_showFullEmail = showFullEmail;
    syncMembers();
}

void ProfileDetail::commitName()
{
    const QString trimmed = m_name->text().trimmed();
    // A blank name is refused: the field goes back to the displayed name, and the blocker keeps
    // that reset's signals from reaching listeners.
    if (trimmed.isEmpty()) {
        const QSignalBlocker blocker(m_name);
        m_name->setText(m_profile.name);
        return;
    }
    // The check is against the displayed name, so retyping the current name stores nothing.
    if (trimmed == m_profile.name)
        return;
    // The field keeps what was typed; only the stored name loses the blanks.
    Profile stored = storedProfile();
    stored.name = trimmed;
    m_state.updateProfile(stored);
}

void ProfileDetail::writeSymbol(const QString& symbol)
{
    Profile stored = storedProfile();
    stored.symbol = symbol;
    m_state.updateProfile(stored);
}

void ProfileDetail::writeColor(const std::optional<QString>& colorHex)
{
    Profile stored = storedProfile();
    stored.colorHex = colorHex;
    m_state.updateProfile(stored);
}

void ProfileDetail::activate()
{
    // Read at the press: the flow itself decides nothing about the button.
    std::optional<Profile> target;
    // If this profile is already active, no profile is passed, which matches the button's "Show
    // all accounts" label.
    if (!isActive())
        target = m_profile;
    runActivation(QPointer<AppState>(&m_state), std::move(target));
}

void ProfileDetail::retranslate()
{
    m_nameLabel->setText(L10n::text("Name"));
    m_symbolLabel->setText(L10n::text("Symbol"));
    m_colorLabel->setText(L10n::text("Color"));
    for (ProfileSwatchButton* swatch : m_swatches)
        swatch->setToolTip(swatch->hex() ? L10n::text(*swatch->hex()) : L10n::text("Default"));
    m_activationFooter->setText(
        L10n::text("Activating makes one account per provider live: the current one if it is a member, "
                   "otherwise the last one used in this profile, otherwise the first member below."));
    m_sections[0].group->setTitle(L10n::text("Claude Code"));
    m_sections[1].group->setTitle(L10n::text("Codex"));
    m_sections[2].group->setTitle(L10n::text("Antigravity"));
    for (MemberSection& section : m_sections)
        section.empty->setText(L10n::text("No accounts yet"));
    syncActivation();
    syncMembers();
}

void ProfileDetail::syncChoices()
{
    for (ProfileSymbolButton* cell : m_symbolButtons)
        cell->setCurrent(cell->symbol() == m_profile.symbol);
    for (ProfileSwatchButton* swatch : m_swatches)
        swatch->setCurrent(swatch->hex() == m_profile.colorHex);
}

void ProfileDetail::syncActivation()
{
    const bool active = isActive();
    const bool switching = m_state.isSwitchingProfile();
    QPalette pal = m_statusText->palette();
    // The status text uses a palette resolved colour, which is why a palette change runs this
    // again.
    if (active) {
        const QColor green = SystemColors::green().resolve(pal);
        pal.setColor(QPalette::WindowText, green);
        m_statusText->setText(L10n::text("Active"));
        m_statusIcon->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), green,
                                                QSize(statusIconSide, statusIconSide), devicePixelRatioF()));
    } else {
        pal.setColor(QPalette::WindowText, SystemColors::secondary().resolve(pal));
        m_statusText->setText(L10n::text("Not active"));
    }
    m_statusText->setPalette(pal);
    m_statusIcon->setVisible(active);
    m_spinner->setVisible(switching);
    m_activate->setText(active ? L10n::text("Show all accounts") : L10n::text("Activate"));
    // Offered as the popover offers it: not while a switch or sign-in runs, a session's save
    // waits, or the app quits.
    m_activate->setEnabled(m_state.offersCredentialActions());
}

void ProfileDetail::syncMembers()
{
    for (const AIProviderType provider : allProviders)
        syncMembers(provider, m_sections[sectionIndex(provider)]);
}

void ProfileDetail::syncMembers(AIProviderType provider, MemberSection& section)
{
    const QList<Account> ordered = orderedAccounts(m_state.accounts(provider), m_profile.accountIds);
    QHash<QUuid, QCheckBox*> kept;
    QList<QCheckBox*> order;
    for (const Account& account : ordered) {
        // take() removes every reused box from section.toggles, so whatever remains there
        // afterwards belongs to accounts that no longer exist.
        QCheckBox* toggle = section.toggles.take(account.id);
        if (!toggle) {
            toggle = new QCheckBox(section.group);
            // When toggled, the lambda looks up the account by id so that it passes the current
            // account, together with whatever m_profile is at that moment. If the account is gone,
            // nothing happens.
            connect(toggle, &QCheckBox::toggled, this, [this, provider, id = account.id](bool on) {
                for (const Account& current : m_state.accounts(provider)) {
                    if (current.id == id) {
                        m_state.setAccount(current, m_profile, on);
                        return;
                    }
                }
            });
        }
        // The blocker stops setChecked from emitting toggled, so syncing never writes membership
        // back to the state.
        const QSignalBlocker blocker(toggle);
        toggle->setText(memberLabel(account, m_showFullEmail));
        toggle->setChecked(m_profile.accountIds.contains(account.id));
        kept.insert(account.id, toggle);
        order.append(toggle);
    }
    // Toggles of accounts gone: one may be the sender of the change that led here.
    for (QCheckBox* gone : std::as_const(section.toggles)) {
        section.layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    // Each box is removed and inserted again at its index, which puts the layout in the same order
    // as orderedAccounts.
    for (int i = 0; i < order.size(); ++i) {
        section.layout->removeWidget(order[i]);
        section.layout->insertWidget(i, order[i]);
        order[i]->show();
    }
    section.toggles = kept;
    section.order = order;
    // The "No accounts yet" label is shown only when the provider has no accounts at all. It does
    // not depend on membership.
    section.empty->setVisible(order.isEmpty());
}

void ProfileDetail::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The status colour and icon are resolved from the palette, so a palette change redraws them.
    if (event->type() == QEvent::PaletteChange)
        syncActivation();
}

} // namespace vondrel
