/*
 * Builds and keeps current a settings page for one tool. It shows a status group with the CLI path
 * and the app's install state, the tool's account list, and import and log-in buttons that turn
 * into a spinner and cancel row while signing in; below these come notes and a restart checkbox
 * bound to a preference. Button clicks emit the page's signals and start the matching AppState
 * coroutines without awaiting them. sync redraws status, action and restart widgets from AppState,
 * the found binary and the preference; syncAccounts refills the list. Each non-spontaneous show
 * runs check to look up the binary and app again, and hides invalidate any check still in flight.
 */
#include "settings/AntigravityPage.h"
#include "settings/WrappingCheckBox.h"

#include "antigravity/AntigravityService.h"
#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsForm.h"
#include "settings/StatusLabel.h"
#include "settings/ToolAccountList.h"
#include "settings/ToolPageParts.h"
#include "shared/SystemColors.h"
#include "state/AppState.h"
#include "ui/Spinner.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vondrel {

QCheckBox* AntigravityPage::restartToggle() const
{
    return m_restart;
}

// Example: busy and not logging in gives false. Busy while logging in gives true, so the cancel
// button in the waiting row stays usable during this page's own sign-in.
bool AntigravityPage::actionsEnabled(bool credentialActionBusy, bool isLoggingIn)
{
    return !credentialActionBusy || isLoggingIn;
}

AntigravityPage::AntigravityPage(SettingsContext context, AntigravityService& service, QWidget* parent)
    : QWidget(parent), m_context(context), m_service(service), m_form(new SettingsForm(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);

    // Status.
    m_statusGroup = m_form->addGroup();
    QVBoxLayout* status = m_form->groupLayout(m_statusGroup);
    m_cliTitle = new QLabel(m_statusGroup);
    m_cliValue = new QWidget(m_statusGroup);
    auto* cliLine = new QHBoxLayout(m_cliValue);
    cliLine->setContentsMargins(0, 0, 0, 0);
    m_cliPath = ToolPageParts::pathLabel(m_cliValue);
    m_cliMissing = new StatusLabel(m_cliValue);
    cliLine->addWidget(m_cliPath);
    cliLine->addWidget(m_cliMissing);
    status->addLayout(ToolPageParts::labelledRow(m_cliTitle, m_cliValue));
    m_appTitle = new QLabel(m_statusGroup);
    m_app = new StatusLabel(m_statusGroup);
    status->addLayout(ToolPageParts::labelledRow(m_appTitle, m_app));
    m_installHint = ToolPageParts::secondaryLabel(m_statusGroup, true);
    status->addWidget(m_installHint);

    // Accounts.
    m_accountsGroup = m_form->addGroup();
    m_accounts = new ToolAccountList(false, m_accountsGroup);
    m_form->groupLayout(m_accountsGroup)->addWidget(m_accounts);

    // Actions.
    QGroupBox* actionsGroup = m_form->addGroup();
    QVBoxLayout* actions = m_form->groupLayout(actionsGroup);
    m_actionRow = new QWidget(actionsGroup);
    auto* rowLayout = new QVBoxLayout(m_actionRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_buttons = new QWidget(m_actionRow);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_import = new QPushButton(m_buttons);
    m_login = new QPushButton(m_buttons);
    buttons->addWidget(m_import);
    buttons->addWidget(m_login);
    buttons->addStretch(1);
    rowLayout->addWidget(m_buttons);
    m_waiting = new QWidget(m_actionRow);
    auto* waiting = new QHBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->addWidget(new Spinner(14, m_waiting));
    m_waitingText = ToolPageParts::secondaryLabel(m_waiting, false);
    m_waitingText->setWordWrap(false);
    waiting->addWidget(m_waitingText);
    waiting->addStretch(1);
    m_cancel = new QPushButton(m_waiting);
    waiting->addWidget(m_cancel);
    rowLayout->addWidget(m_waiting);
    actions->addWidget(m_actionRow);
    auto* notes = new QVBoxLayout;
    notes->setSpacing(4);
    m_loginNote = ToolPageParts::secondaryLabel(actionsGroup, true);
    m_switchNote = ToolPageParts::secondaryLabel(actionsGroup, true);
    m_sessions = new StatusLabel(actionsGroup);
    // The sessions warning takes the same font as the group's footnotes.
    m_sessions->setFont(SettingsForm::footnote(actionsGroup)->font());
    notes->addWidget(m_loginNote);
    notes->addWidget(m_switchNote);
    notes->addWidget(m_sessions);
    actions->addLayout(notes);

    // Restart option.
    QGroupBox* restartGroup = m_form->addGroup();
    m_restart = new WrappingCheckBox(restartGroup);
    m_restartFooter = SettingsForm::footnote(restartGroup);
    m_form->groupLayout(restartGroup)->addWidget(m_restart);
    m_form->groupLayout(restartGroup)->addWidget(m_restartFooter);
    m_form->finish();

    connect(m_accounts, &ToolAccountList::removeRequested, this, &AntigravityPage::askRemoval);
    // The signal is emitted before the work starts. The returned task is handed to detach and runs
    // on without the click handler waiting for it.
    connect(m_import, &QPushButton::clicked, this, [this] {
        Q_EMIT importStarted();
        ToolPageParts::detach(m_context.state.importCurrentAntigravityLogin());
    });
    connect(m_login, &QPushButton::clicked, this, [this] {
        Q_EMIT loginStarted();
        ToolPageParts::detach(m_context.state.loginNewAntigravityAccount());
    });
    // Cancelling emits first, then asks AppState to stop the sign-in; the waiting row goes away
    // once AppState reports the change and sync runs.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        Q_EMIT cancelRequested();
        m_context.state.cancelAntigravityLogin();
    });
    // The checkbox writes the preference directly. The UserDefaults change that follows calls
    // sync, which sets the box from the stored value with its signals blocked, so no write-back
    // loop occurs.
    connect(m_restart, &QCheckBox::toggled, this,
            [this](bool on) { pref::set(m_context.defaults, pref::antigravityRestartApp, on); });

    AppState& state = m_context.state;
    // Login state, the credential-busy flag and the running session count feed sync; account
    // changes feed only syncAccounts.
    for (auto signal : {&AppState::isLoggingInAntigravityChanged, &AppState::isCredentialActionBusyChanged,
                        &AppState::runningAntigravitySessionsChanged})
        connect(&state, signal, this, [this] { sync(); });
    for (auto signal : {&AppState::accountsChanged, &AppState::activeAntigravityAccountChanged})
        connect(&state, signal, this, [this] { syncAccounts(); });
    // Each preference key triggers only the refresh it affects: the language retranslates, the
    // email display refills the list, and the restart option resyncs the checkbox.
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslate();
        else if (key == pref::showFullEmail.key)
            syncAccounts();
        else if (key == pref::antigravityRestartApp.key)
            sync();
    });

    // syncAccounts fills the list now. retranslate ends with sync, so the status and action rows
    // are drawn before any check has run: no path known and the app shown as not installed.
    syncAccounts();
    retranslate();
}

void AntigravityPage::sync()
{
    const AppState& state = m_context.state;
    // The path label and the missing warning are exclusive: one shows when a binary path is known,
    // the other when it is not. The warning text is set even while hidden, so it is ready when
    // shown.
    m_cliPath->setVisible(m_binaryPath.has_value());
    m_cliPath->setText(ToolPageParts::homeAbbreviated(m_binaryPath.value_or(QString()), Paths::home()));
    m_cliMissing->setVisible(!m_binaryPath);
    m_cliMissing->set(QStringLiteral("exclamationmark.triangle.fill"), L10n::text("Not found"),
                      SystemColors::orange());
    if (m_appInstalled)
        m_app->set(QStringLiteral("checkmark.circle.fill"), L10n::text("Installed"), SystemColors::green());
    else
        m_app->set(QStringLiteral("circle"), L10n::text("Not found"), SystemColors::secondary());
    m_installHint->setVisible(!m_binaryPath);

    // While signing in, the import and log-in buttons are replaced by the waiting row with its
    // spinner and cancel button.
    const bool loggingIn = state.isLoggingInAntigravity();
    m_buttons->setVisible(!loggingIn);
    m_waiting->setVisible(loggingIn);
    // Logging in needs the CLI; importing stays possible without it.
    m_login->setEnabled(m_binaryPath.has_value());
    m_actionRow->setEnabled(actionsEnabled(state.isCredentialActionBusy(), loggingIn));
    // The count is formatted into the text even when it is zero; the warning is shown only for one
    // or more sessions.
    const int sessions = state.runningAntigravitySessions();
    m_sessions->setVisible(sessions > 0);
    m_sessions->set(QStringLiteral("exclamationmark.circle"),
                    L10n::text("%1 agy session(s) running now").arg(sessions), SystemColors::orange());
    // Blocks toggled so that setting the box from the stored preference does not write the
    // preference back.
    const QSignalBlocker blocker(m_restart);
    m_restart->setChecked(pref::get(m_context.defaults, pref::antigravityRestartApp));
}

void AntigravityPage::syncAccounts()
{
    const AppState& state = m_context.state;
    // live stays empty when there is no active account, so no row is marked as live.
    std::optional<QUuid> live;
    if (state.activeAntigravityAccount())
        live = state.activeAntigravityAccount()->id;
    m_accounts->setAccounts(state.accounts(AIProviderType::antigravity), live,
                            pref::get(m_context.defaults, pref::showFullEmail));
}

void AntigravityPage::askRemoval(const Account& account)
{
    // The account stays pending, readable through pendingRemoval, until the dialog finishes.
    m_pendingRemoval = account;
    // The confirm callback captures a QPointer and the state reference, not this. Removal
    // therefore still goes through if the page has been destroyed; only the signal needs the page.
    QPointer<AntigravityPage> self(this);
    AppState& state = m_context.state;
    m_removal = ToolPageParts::openRemovalDialog(this, L10n::text("Remove Antigravity account?"),
                                                 [self, &state, account] {
                                                     if (self)
                                                         Q_EMIT self->removeConfirmed(account);
                                                     state.removeAccount(account);
                                                 });
    // Clears the pending account and the dialog pointer whenever the dialog closes, confirmed or
    // not.
    connect(m_removal, &QMessageBox::finished, this, [this] {
        m_pendingRemoval.reset();
        m_removal = nullptr;
    });
}

QCoro::Task<void> AntigravityPage::check()
{
    QPointer<AntigravityPage> self(this);
    // Snapshots the showing counter. A hide bumps it, so a result that arrives for an earlier
    // showing is dropped.
    const quint64 showing = m_showing;
    AntigravityService& service = m_service;
    const std::optional<QString> path = co_await service.agyBinaryPath();
    // Stops if the page was destroyed during the await or has been hidden since the check began.
    if (!self || showing != self->m_showing)
        co_return;
    m_binaryPath = path;
    // The app check runs synchronously, after the path lookup has finished.
    m_appInstalled = service.isAppInstalled();
    sync();
    // checked is emitted only when the result was applied.
    Q_EMIT checked();
}

void AntigravityPage::retranslate()
{
    m_statusGroup->setTitle(L10n::text("Antigravity"));
    m_cliTitle->setText(L10n::text("CLI (agy)"));
    m_appTitle->setText(L10n::text("App"));
    m_installHint->setText(
        L10n::text("Install the Antigravity CLI (agy) to log in new accounts from Vondrel and to "
                   "read usage. Switching works with the app alone."));
    m_accountsGroup->setTitle(L10n::text("Accounts"));
    m_accounts->setEmptyText(L10n::text("No Antigravity accounts yet. Import the account Antigravity is "
                                        "already using, or log in a new one."));
    m_accounts->retranslate();
    m_import->setText(L10n::text("Import current Antigravity login"));
    m_login->setText(L10n::text("Log in new account"));
    m_waitingText->setText(L10n::text("Waiting for sign-in in Terminal..."));
    m_cancel->setText(L10n::text("Cancel"));
    m_loginNote->setText(
        L10n::text("Logging in a new account signs Antigravity out (the current login is kept in Vondrel) "
                   "and opens agy in "
                   "Terminal: sign in there or in the Antigravity app, and Vondrel adds the account."));
    m_switchNote->setText(
        L10n::text("Switching accounts rewrites the Antigravity login in the keychain. Running agy "
                   "sessions keep the previous account until they are restarted."));
    m_restart->setText(L10n::text("Quit and reopen the Antigravity app when switching"));
    m_restartFooter->setText(
        L10n::text("The app keeps the login in memory and would write the previous account back. "
                   "Quitting it interrupts running agents."));
    // Ends with sync because sync sets language-dependent texts too: the missing, installed and
    // sessions messages.
    sync();
}

void AntigravityPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only non-spontaneous shows, such as switching to this page, start a check. A window coming
    // back from being minimised does not start one.
    if (!event->spontaneous())
        ToolPageParts::detach(check());
}

void AntigravityPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Invalidates any check started during the showing that just ended.
    if (!event->spontaneous())
        ++m_showing;
}

} // namespace vondrel
