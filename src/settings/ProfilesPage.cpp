/*
 * Builds the Profiles section as a stack of two faces, an empty state and a sidebar beside an
 * editor, and keeps both in step with AppState. A change in the stored profiles runs syncRows,
 * which updates the rows in place and picks the face, and then ensureSelection, which repairs the
 * selection and refreshes the editor and the delete button. A pick by the user comes in through
 * listSelectionChanged. The page keeps only the selected id and the profile awaiting delete
 * confirmation, and resolves the selection against the current list each time it needs it.
 */
#include "settings/ProfilesPage.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/ProfileDetail.h"
#include "settings/ProfileRowDelegate.h"
#include "settings/ToolPageParts.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "state/AppState.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vondrel {

namespace {

const QString emptySymbol = QStringLiteral("person.2.crop.square.stack");

// Blanks and tabs only: a line break in a translated name stays.
QString trimBlanks(const QString& text)
{
    // Only spaces and tabs count. For example, " \tWork\n " becomes "Work\n": the trailing space
    // is removed and the trim stops at the line break.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

Profile newProfile(const QString& name, const QString& symbol, std::optional<QString> colorHex)
{
    // Each new profile gets a fresh random id; the last two members start value-initialised.
    return Profile{QUuid::createUuid(), name, symbol, std::move(colorHex), {}, {}};
}

QFrame* divider(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    QPalette pal = line->palette();
    // Lines are drawn in the window-text colour, so that role is set to the quaternary system
    // colour resolved against the line's own palette.
    pal.setColor(QPalette::WindowText, SystemColors::quaternary().resolve(pal));
    line->setPalette(pal);
    return line;
}

QToolButton* barButton(const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    // The icon is tinted once, with the parent's window-text colour at creation time.
    button->setIcon(Symbols::icon(symbol, parent->palette().color(QPalette::WindowText), 14));
    return button;
}

} // namespace

QString ProfilesPage::newProfileName(qint64 number)
{
    // For example, 3 gives the translated "Profile %1" with the 3 formatted for the system locale,
    // and then the blanks around it are trimmed.
    return trimBlanks(L10n::text("Profile %1").arg(QLocale::system().toString(number)));
}

ProfilesPage::ProfilesPage(SettingsContext context, QWidget* parent)
    : QWidget(parent), m_context(context), m_faces(new QStackedWidget(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_faces);
    // Both faces are built before the first sync, because syncRows switches between them by
    // pointer.
    m_faces->addWidget(buildEmptyState());
    m_faces->addWidget(buildMasterDetail());

    connect(&m_context.state, &AppState::profilesChanged, this, &ProfilesPage::profilesChanged);
    // A change of the active profile only moves the green dot, so syncRows is enough; the
    // selection stays as it is.
    connect(&m_context.state, &AppState::activeProfileIdChanged, this, &ProfilesPage::syncRows);
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        // A language change re-sets every text. The full-email preference is passed on only when
        // an editor exists.
        if (key == pref::appLanguage.key)
            retranslate();
        if (key == pref::showFullEmail.key && m_detail)
            m_detail->setShowFullEmail(showFullEmail());
    });

    // Initial sync of texts, rows and face, then the delete button. The selection is repaired
    // later, on the first show that is not spontaneous.
    retranslate();
    syncRows();
    updateButtons();
}

QWidget* ProfilesPage::buildEmptyState()
{
    m_empty = new QWidget(m_faces);
    auto* layout = new QVBoxLayout(m_empty);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addStretch(1);

    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_emptySymbol);

    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setFont(TextStyles::font(TextStyle::Title3, QFont::DemiBold));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_emptyTitle);

    m_emptyText = new QLabel(m_empty);
    m_emptyText->setFont(TextStyles::font(TextStyle::Callout));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setFixedWidth(380);
    ToolPageParts::setSecondary(m_emptyText);
    // Centred through stretches: an aligned item would lose the wrapped label's height.
    auto* textRow = new QHBoxLayout;
    textRow->addStretch(1);
    textRow->addWidget(m_emptyText);
    textRow->addStretch(1);
    layout->addLayout(textRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 4, 0, 0);
    m_createDefaults = new QPushButton(m_empty);
    m_createDefaults->setDefault(true);
    m_emptyNew = new QPushButton(m_empty);
    buttons->addStretch(1);
    buttons->addWidget(m_createDefaults);
    buttons->addWidget(m_emptyNew);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(m_createDefaults, &QPushButton::clicked, this, &ProfilesPage::createPersonalAndWork);
    connect(m_emptyNew, &QPushButton::clicked, this, &ProfilesPage::addProfile);
    return m_empty;
}

QWidget* ProfilesPage::buildMasterDetail()
{
    m_masterDetail = new QWidget(m_faces);
    auto* row = new QHBoxLayout(m_masterDetail);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget(m_masterDetail);
    sidebar->setFixedWidth(sidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new QListWidget(sidebar);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The delegate is parented to the list, so it is deleted together with the list.
    m_list->setItemDelegate(new ProfileRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    column->addWidget(m_list, 1);
    column->addWidget(divider(QFrame::HLine, sidebar));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 6, 6, 6);
    bar->setSpacing(4);
    m_add = barButton(QStringLiteral("plus"), sidebar);
    m_delete = barButton(QStringLiteral("minus"), sidebar);
    bar->addWidget(m_add);
    bar->addWidget(m_delete);
    bar->addStretch(1);
    column->addLayout(bar);

    m_detailStack = new QStackedWidget(m_masterDetail);
    m_prompt = new QLabel(m_detailStack);
    m_prompt->setAlignment(Qt::AlignCenter);
    ToolPageParts::setSecondary(m_prompt);
    m_detailStack->addWidget(m_prompt);

    row->addWidget(sidebar);
    row->addWidget(divider(QFrame::VLine, m_masterDetail));
    row->addWidget(m_detailStack, 1);

    // Only the list's own selection signal drives the page; syncRows and syncSelection block it
    // during programmatic changes.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ProfilesPage::listSelectionChanged);
    connect(m_add, &QToolButton::clicked, this, &ProfilesPage::addProfile);
    connect(m_delete, &QToolButton::clicked, this, &ProfilesPage::requestDelete);
    return m_masterDetail;
}

void ProfilesPage::retranslate()
{
    const QFont symbolFont = TextStyles::systemFont(40);
    const int side = Symbols::sideFor(symbolFont);
    // The empty-state pixmap is rebuilt here because its colour depends on the palette;
    // changeEvent calls this method again on a palette change.
    m_emptySymbol->setPixmap(Symbols::pixmap(emptySymbol, SystemColors::secondary().resolve(palette()),
                                             QSize(side, side), devicePixelRatioF()));
    m_emptyTitle->setText(L10n::text("No profiles yet"));
    m_emptyText->setText(L10n::text(
        "A profile groups Claude Code and Codex accounts, for example Personal and Work. Activating a "
        "profile makes one account per provider live and limits the popover and auto-switch to that "
        "profile's accounts."));
    m_createDefaults->setText(L10n::text("Create Personal and Work"));
    m_emptyNew->setText(L10n::text("New profile"));
    m_add->setToolTip(L10n::text("New profile"));
    m_delete->setToolTip(L10n::text("Delete profile"));
    m_prompt->setText(L10n::text("Select a profile"));
    if (m_detail)
        m_detail->retranslate();
}

bool ProfilesPage::showFullEmail() const
{
    return pref::get(m_context.defaults, pref::showFullEmail);
}

std::optional<Profile> ProfilesPage::selectedProfile() const
{
    // With no selected id there is nothing to look up. An id that is no longer listed also yields
    // nothing.
    if (!m_selectedId)
        return std::nullopt;
    for (const Profile& profile : m_context.state.profiles())
        if (profile.id == *m_selectedId)
            return profile;
    return std::nullopt;
}

void ProfilesPage::profilesChanged()
{
    syncRows();
    ensureSelection();
}

void ProfilesPage::syncRows()
{
    const QList<Profile>& profiles = m_context.state.profiles();
    const std::optional<QUuid>& activeId = m_context.state.activeProfileId();
    {
        // Rows are updated in place, so a selection change under way keeps its items.
        const QSignalBlocker blocker(m_list);
        // Surplus items are removed from the end, then item i is reused for profile i. For
        // example, with 5 rows and 3 profiles, items 4 and 3 are deleted and items 0 to 2 are
        // overwritten.
        while (m_list->count() > profiles.size())
            delete m_list->takeItem(m_list->count() - 1);
        for (int i = 0; i < profiles.size(); ++i) {
            const Profile& profile = profiles[i];
            QListWidgetItem* item = m_list->item(i);
            if (!item)
                item = new QListWidgetItem(m_list);
            item->setData(Qt::DisplayRole, profile.name);
            item->setData(ProfileRowDelegate::idRole, profile.id);
            item->setData(ProfileRowDelegate::symbolRole, profile.symbol);
            // The colour is resolved here against the list's palette, so the delegate paints it as
            // given and a palette change needs another syncRows.
            item->setData(ProfileRowDelegate::colorRole,
                          ProfileDetail::profileColor(profile.colorHex, m_list->palette()));
            // Compares optionals, so every row is false when no profile is active.
            item->setData(ProfileRowDelegate::activeRole, activeId == profile.id);
            item->setToolTip(profile.name);
        }
    }
    m_faces->setCurrentWidget(profiles.isEmpty() ? m_empty : m_masterDetail);
    // Reused items may now hold other profiles, so the selection is reapplied by id rather than by
    // row.
    syncSelection();
}

void ProfilesPage::syncSelection()
{
    // Blocked so that selecting programmatically does not reach listSelectionChanged and swap the
    // editor.
    const QSignalBlocker blocker(m_list);
    QListWidgetItem* chosen = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const bool selected =
            m_selectedId && item->data(ProfileRowDelegate::idRole).toUuid() == *m_selectedId;
        item->setSelected(selected);
        if (selected && !chosen)
            chosen = item;
    }
    if (chosen)
        m_list->setCurrentItem(chosen, QItemSelectionModel::NoUpdate);
    m_list->viewport()->update();
}

void ProfilesPage::ensureSelection()
{
    // Fallback order: keep a selection that is still listed, else the active profile if it is
    // listed, else the first profile, else nothing.
    if (!selectedProfile()) {
        const QList<Profile>& profiles = m_context.state.profiles();
        const std::optional<QUuid>& activeId = m_context.state.activeProfileId();
        const bool activeListed =
            activeId && std::any_of(profiles.cbegin(), profiles.cend(),
                                    [&](const Profile& profile) { return profile.id == *activeId; });
        if (activeListed)
            m_selectedId = activeId;
        else if (!profiles.isEmpty())
            m_selectedId = profiles.first().id;
        else
            m_selectedId.reset();
    }
    syncSelection();
    // Runs even when the selection was kept, so the editor picks up the stored profile's new
    // values.
    updateDetail();
    updateButtons();
}

void ProfilesPage::listSelectionChanged()
{
    // No selected row leaves picked empty, which clears the selection.
    std::optional<QUuid> picked;
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (!selected.isEmpty())
        picked = selected.first()->data(ProfileRowDelegate::idRole).toUuid();
    // Reselecting the same profile returns early and does not touch the editor.
    if (picked == m_selectedId)
        return;
    m_selectedId = picked;
    updateDetail();
    updateButtons();
}

void ProfilesPage::updateDetail()
{
    const std::optional<Profile> profile = selectedProfile();
    // The editor is replaced when nothing is selected or when the selection now names another
    // profile; for the same profile it is only updated.
    if (m_detail && (!profile || m_detail->profile().id != profile->id)) {
        // A name typed and not yet committed is kept, never dropped, when the editor goes.
        ProfileDetail* old = m_detail;
        // Cleared before the commit, so a state change the commit triggers that re-enters
        // updateDetail does not reach the old editor again.
        m_detail = nullptr;
        m_detailStack->removeWidget(old);
        old->hide();
        old->commitName();
        old->deleteLater();
        // The commit may have changed the list: look again.
        updateDetail();
        return;
    }
    if (!profile) {
        m_detailStack->setCurrentWidget(m_prompt);
        return;
    }
    if (m_detail) {
        // Updating in place keeps the name field's uncommitted text for the same profile.
        m_detail->setProfile(*profile);
    } else {
        m_detail = new ProfileDetail(m_context.state, *profile, showFullEmail(), m_detailStack);
        m_detailStack->addWidget(m_detail);
    }
    m_detailStack->setCurrentWidget(m_detail);
}

void ProfilesPage::updateButtons()
{
    m_delete->setEnabled(selectedProfile().has_value());
}

void ProfilesPage::addProfile()
{
    // The number is the profile count plus one; it is not checked against existing names. For
    // example, three profiles give "Profile 4".
    const qint64 number = m_context.state.profiles().size() + 1;
    const Profile profile = newProfile(newProfileName(number), QStringLiteral("person.fill"), std::nullopt);
    m_context.state.appendProfile(profile);
    // Setting the id after appending makes the new profile the selection, whatever a refresh
    // triggered by the append chose.
    m_selectedId = profile.id;
    syncSelection();
    updateDetail();
    updateButtons();
}

void ProfilesPage::createPersonalAndWork()
{
    // Translated names are trimmed the same way as numbered names.
    const Profile personal = newProfile(trimBlanks(L10n::text("Personal")), QStringLiteral("person.fill"),
                                        QStringLiteral("#007AFF"));
    const Profile work = newProfile(trimBlanks(L10n::text("Work")), QStringLiteral("briefcase.fill"),
                                    QStringLiteral("#FF9500"));
    m_context.state.appendProfile(personal);
    m_context.state.appendProfile(work);
    m_selectedId = personal.id;
    syncSelection();
    updateDetail();
    updateButtons();
}

void ProfilesPage::requestDelete()
{
    const std::optional<Profile> profile = selectedProfile();
    // Only one confirmation at a time. m_confirm is a QPointer and the box deletes itself on
    // close, so the guard clears once the box goes away.
    if (!profile || m_confirm)
        return;
    // The profile is captured when the box opens, so the confirmation deletes this copy even if
    // the selection changes while the box is open.
    m_pendingDelete = profile;

    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(L10n::text("Delete profile?"));
    box->setInformativeText(L10n::text("The accounts themselves are kept; only the grouping is removed."));
    // The name is data: an ampersand in it is shown, not taken as a shortcut mark.
    QString name = profile->name;
    name.replace(QLatin1Char('&'), QLatin1String("&&"));
    QPushButton* remove = box->addButton(L10n::text("Delete %1").arg(name), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(L10n::text("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Return or Escape alone never deletes.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // exchange clears the pending profile on every outcome, including Cancel and Escape.
        const std::optional<Profile> presented = std::exchange(m_pendingDelete, std::nullopt);
        if (presented && box->clickedButton() == remove)
            m_context.state.deleteProfile(*presented);
    });
    m_confirm = box;
    // open() shows the box window-modal and returns at once; the deletion happens later, in the
    // finished handler.
    box->open();
}

void ProfilesPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show the application itself caused, such as entering the section, repairs the
    // selection; a spontaneous show from the window system does not.
    if (!event->spontaneous())
        ensureSelection();
}

void ProfilesPage::hideEvent(QHideEvent* event)
{
    // Closing the window or leaving the section keeps a name typed and not yet committed.
    if (m_detail && !event->spontaneous())
        m_detail->commitName();
    QWidget::hideEvent(event);
}

void ProfilesPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Row colours and the empty-state pixmap are resolved against the palette, so both are rebuilt
    // when it changes.
    if (event->type() == QEvent::PaletteChange) {
        syncRows();
        retranslate();
    }
}

} // namespace vondrel
