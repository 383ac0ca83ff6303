/*
 * Builds the settings section where a switch can move the Claude desktop app, plus one
 * login-folder picker per Claude Code account. The constructor lays out the follow group and the
 * folders group. Afterwards, accountsChanged and preference changes keep the page current:
 * language retranslates, full-email rebuilds the rows, and the follow key refreshes the checkbox.
 * Each non-spontaneous show starts a folder scan and a running-app check as detached coroutines.
 * Each one snapshots m_showing and drops its result if the page was hidden since or destroyed. A
 * pick in any row goes through choose, which emits folderChosen and then writes the choice to the
 * state.
 */
#include "settings/ClaudeDesktopPage.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsForm.h"
#include "settings/ToolPageParts.h"
#include "state/AppState.h"
#include "state/ClaudeDesktopFolders.h"
#include "state/DesktopDoubtText.h"
#include "state/ToolSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vondrel {

// Scanned names come first, in scan order. The stored folder is appended only when it is set,
// non-empty and not already listed. For example, scanned {Claude, Claude-2} with stored
// "Claude-old" gives three names, but stored "Claude-2" gives two. Appending it lets the selection
// loop in rebuildRows find an item for a stored folder the scan did not report.
QStringList ClaudeDesktopPage::folderNames(const QList<ClaudeDesktopService::Folder>& folders,
                                           const Account& account)
{
    QStringList names;
    for (const ClaudeDesktopService::Folder& folder : folders)
        names << folder.name;
    if (account.claudeDesktopDataDir && !account.claudeDesktopDataDir->isEmpty() &&
        !names.contains(*account.claudeDesktopDataDir))
        names << *account.claudeDesktopDataDir;
    return names;
}

// An unset folder maps to autoTag. A stored empty string is returned unchanged, so it matches the
// "Don't manage" item, whose data is an empty QString.
QString ClaudeDesktopPage::tagFor(const Account& account)
{
    return account.claudeDesktopDataDir ? *account.claudeDesktopDataDir : autoTag;
}

ClaudeDesktopPage::ClaudeDesktopPage(SettingsContext context, QWidget* parent)
    : QWidget(parent), m_context(context), m_form(new SettingsForm(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);

    m_followGroup = m_form->addGroup();
    m_follow = new QCheckBox(m_followGroup);
    m_followFooter = SettingsForm::footnote(m_followGroup);
    m_doubtNote = new QLabel(m_followGroup);
    m_doubtNote->setWordWrap(true);
    m_doubtNote->setTextFormat(Qt::PlainText);
    m_doubtNote->hide();
    m_form->groupLayout(m_followGroup)->addWidget(m_follow);
    m_form->groupLayout(m_followGroup)->addWidget(m_followFooter);
    m_form->groupLayout(m_followGroup)->addWidget(m_doubtNote);

    m_foldersGroup = m_form->addGroup();
    QVBoxLayout* folders = m_form->groupLayout(m_foldersGroup);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    folders->addLayout(m_rowsLayout);
    auto* notes = new QVBoxLayout;
    notes->setSpacing(4);
    m_firstLaunchNote = SettingsForm::footnote(m_foldersGroup);
    m_dockNote = SettingsForm::footnote(m_foldersGroup);
    notes->addWidget(m_firstLaunchNote);
    notes->addWidget(m_dockNote);
    folders->addLayout(notes);
    m_form->finish();

    // updateFollow then re-reads the state rather than trusting the checkbox, so the folders group
    // follows whatever the state reports.
    connect(m_follow, &QCheckBox::toggled, this, [this](bool on) {
        pref::set(m_context.defaults, pref::claudeDesktopFollow, on);
        updateFollow();
    });
    connect(&m_context.state, &AppState::accountsChanged, this, [this] { rebuildRows(); });
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslate();
        else if (key == pref::showFullEmail.key)
            rebuildRows();
        else if (key == pref::claudeDesktopFollow.key)
            updateFollow();
    });

    // retranslate also builds the first rows through rebuildRows; m_folders is still empty here,
    // so only stored folders appear until a scan finishes.
    updateFollow();
    retranslate();
}

void ClaudeDesktopPage::updateFollow()
{
    const bool on = m_context.state.claudeDesktopFollowEnabled();
    {
        // The blocker keeps setChecked from firing the toggled handler, which would write the
        // preference back.
        const QSignalBlocker blocker(m_follow);
        m_follow->setChecked(on);
    }
    m_foldersGroup->setVisible(on);
}

// Any choice made in a row calls choose, and the state may then emit accountsChanged, which lands
// here while that row's picker is still on the stack.
void ClaudeDesktopPage::rebuildRows()
{
    // Old rows may be the sender of the choice that led here: let them go after it returns.
    for (QWidget* widget : std::as_const(m_rowWidgets)) {
        widget->hide();
        widget->deleteLater();
    }
    m_rowWidgets.clear();
    m_rows.clear();

    const bool showFullEmail = pref::get(m_context.defaults, pref::showFullEmail);
    for (const Account& account : m_context.state.accounts(AIProviderType::claudeCode)) {
        auto* rowWidget = new QWidget(m_foldersGroup);
        auto* line = new QHBoxLayout(rowWidget);
        line->setContentsMargins(0, 0, 0, 0);
        Row row;
        row.account = account;
        row.label = new QLabel(account.effectiveDisplayName(!showFullEmail), rowWidget);
        row.label->setTextFormat(Qt::PlainText);
        row.picker = SettingsForm::picker(rowWidget);
        // The fixed items carry the sentinel tags as data. Entries without data, such as the
        // separators, fail the isValid check below and are never selected.
        row.picker->addItem(L10n::text("Automatic (new folder on first switch)"), autoTag);
        row.picker->insertSeparator(row.picker->count());
        for (const QString& name : folderNames(m_folders, account))
            row.picker->addItem(name, name);
        // Worked out with the rows, not on paint: the proposal scans the folders itself.
        row.picker->addItem(
            L10n::text("New folder (%1)").arg(m_context.state.newClaudeDesktopFolderName(account)), newTag);
        row.picker->insertSeparator(row.picker->count());
        // Its data is an empty string, which tagFor returns for an empty stored folder;
        // folderNames never adds an empty name, so this is the only match.
        row.picker->addItem(L10n::text("Don't manage"), QString(""));
        // If several items match, the last one wins. The index is set before the connect below, so
        // building a row never calls choose.
        const QString tag = tagFor(account);
        for (int i = 0; i < row.picker->count(); ++i)
            if (row.picker->itemData(i).isValid() && row.picker->itemData(i).toString() == tag)
                row.picker->setCurrentIndex(i);
        // The account is captured by value because m_rows is cleared on the next rebuild. The
        // index < 0 guard skips a picker that has no current item.
        connect(row.picker, &QComboBox::currentIndexChanged, this,
                [this, picker = row.picker, account](int index) {
                    if (index >= 0)
                        choose(account, picker->itemData(index).toString());
                });
        line->addWidget(row.label, 1);
        line->addWidget(row.picker);
        m_rowsLayout->addWidget(rowWidget);
        m_rowWidgets << rowWidget;
        m_rows << row;
    }
}

// The signal goes out before the state is written. The new folder is chosen by passing true with
// no name, while "Don't manage" passes its empty tag as the folder.
void ClaudeDesktopPage::choose(const Account& account, const QString& tag)
{
    Q_EMIT folderChosen(account, tag);
    if (tag == autoTag)
        m_context.state.setClaudeDesktopDataDir(account, std::nullopt, false);
    else if (tag == newTag)
        m_context.state.setClaudeDesktopDataDir(account, std::nullopt, true);
    else
        m_context.state.setClaudeDesktopDataDir(account, tag, false);
}

QCoro::Task<void> ClaudeDesktopPage::scan()
{
    // The coroutine can resume after the page is deleted or hidden again; self and the showing
    // snapshot let it drop stale results.
    QPointer<ClaudeDesktopPage> self(this);
    const quint64 showing = m_showing;
    QCoro::Task<QList<ClaudeDesktopService::Folder>> job = m_context.state.toolSetup().claudeDesktopFolders();
    const QList<ClaudeDesktopService::Folder> folders = co_await job;
    if (!self || showing != self->m_showing)
        co_return;
    m_folders = folders;
    // Rows are rebuilt rather than patched, so each picker lists the freshly scanned folders and
    // reselects the stored value.
    rebuildRows();
    Q_EMIT foldersScanned();
}

QCoro::Task<void> ClaudeDesktopPage::checkDoubt()
{
    QPointer<ClaudeDesktopPage> self(this);
    const quint64 showing = m_showing;
    QCoro::Task<ClaudeDesktopService::Doubt> job = m_context.state.toolSetup().claudeDesktopDoubt();
    const ClaudeDesktopService::Doubt doubt = co_await job;
    if (!self || showing != self->m_showing)
        co_return;
    // Kept so retranslate can rebuild the note text in a new language without checking again.
    m_doubt = doubt;
    updateDoubt();
    Q_EMIT doubtChecked();
}

// Checks run in a fixed order: no install found, then an ambiguous running process, then an unseen
// start reason, then no recognised process, and finally the recognised pids. For example,
// recognised {123, 456} gives "pid 123, pid 456".
QString ClaudeDesktopPage::statusText(const ClaudeDesktopService::Doubt& doubt)
{
    if (doubt.install.isEmpty())
        return ClaudeDesktopFolders::notInstalledText(doubt.why);
    if (!doubt.process.isEmpty()) {
        return L10n::text(
                   "Found the desktop app at %1. A process that may be the desktop app is running (%2), "
                   "but it cannot be told apart from other programs started the same way, so switching "
                   "leaves it alone and starts no second one. Quit the desktop app yourself; started "
                   "again by \"Open Claude desktop as this account\", it follows the accounts.")
            .arg(doubt.install, doubt.process);
    }
    if (doubt.unseen) {
        return L10n::text(
                   "Found the desktop app at %1. No running desktop app is seen, but one started another "
                   "way than \"Open Claude desktop as this account\" would not be, since %2. If it is "
                   "open, quit it, then open it with \"Open Claude desktop as this account\": then it "
                   "follows the accounts.")
            .arg(doubt.install, unseenStartText(*doubt.unseen));
    }
    if (doubt.recognised.isEmpty())
        return L10n::text("Found the desktop app at %1. It is not running.").arg(doubt.install);
    QStringList pids;
    for (const qint32 pid : doubt.recognised)
        pids << QStringLiteral("pid %1").arg(pid);
    return L10n::text("Found the desktop app at %1. It is running (%2) and follows the accounts.")
        .arg(doubt.install, pids.join(QStringLiteral(", ")));
}

void ClaudeDesktopPage::updateDoubt()
{
    // The note stays hidden until the first check on some showing has finished.
    m_doubtNote->setVisible(m_doubt.has_value());
    if (m_doubt)
        m_doubtNote->setText(statusText(*m_doubt));
}

// The row pickers hold translated item texts built at construction time, so they are rebuilt here
// too.
void ClaudeDesktopPage::retranslate()
{
    updateDoubt();
    m_follow->setText(L10n::text("Move the Claude desktop app to the account when switching"));
    m_followFooter->setText(
        L10n::text("If the desktop app is open it is quit and reopened on the account's own "
                   "login folder. If it does not quit within 15 seconds it is left alone."));
    m_foldersGroup->setTitle(L10n::text("Desktop login folder per account"));
    m_firstLaunchNote->setText(
        L10n::text("The first launch on a new folder shows the Claude desktop login once."));
    m_dockNote->setText(L10n::text("Launching Claude from the application menu or a dock always opens the "
                                   "default folder (Claude). "
                                   "Extensions and settings are kept per folder."));
    rebuildRows();
}

void ClaudeDesktopPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window. Only a
    // real page show starts new checks.
    if (!event->spontaneous()) {
        ToolPageParts::detach(scan());
        ToolPageParts::detach(checkDoubt());
    }
}

void ClaudeDesktopPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Bumping the counter makes any scan or check that is still in flight from the earlier showing
    // drop its result.
    if (!event->spontaneous())
        ++m_showing;
}

} // namespace vondrel
