/*
 * Builds the Codex settings page: CLI status and paths, the Codex account list, login and import
 * actions, and the app-server row with its restart preference. AppState signals and preference
 * changes funnel into two updaters. sync redraws status, actions, sessions, app-server and the
 * restart checkbox, while syncAccounts refills the list. retranslate also ends in sync. Buttons
 * emit a page signal and then start or cancel state work, and the outcome returns through state
 * signals. Each non-spontaneous show runs check, which looks up the binary path and then the
 * app-server daemon. After each await, check drops the result if the page is gone or was hidden
 * since.
 */
#include "settings/CodexPage.h"
#include "settings/WrappingCheckBox.h"

#include "codex/CodexService.h"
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

QCheckBox* CodexPage::restartToggle() const
{
    return m_restart;
}

// While logging in, the buttons are hidden and the waiting row with Cancel is shown inside the
// same action line. Enabling it then keeps Cancel usable: (false, true) gives true, and only
// (false, false) disables the line.
bool CodexPage::actionsEnabled(bool codexAvailable, bool isLoggingIn)
{
    return codexAvailable || isLoggingIn;
}

CodexPage::CodexPage(SettingsContext context, CodexService& service, QWidget* parent)
    : QWidget(parent), m_context(context), m_service(service), m_form(new SettingsForm(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);

    // Codex CLI.
    m_cliGroup = m_form->addGroup();
    QVBoxLayout* cli = m_form->groupLayout(m_cliGroup);
    m_statusTitle = new QLabel(m_cliGroup);
    m_status = new StatusLabel(m_cliGroup);
    cli->addLayout(ToolPageParts::labelledRow(m_statusTitle, m_status));
    m_binaryRow = new QWidget(m_cliGroup);
    m_binaryTitle = new QLabel(m_binaryRow);
    m_binaryValue = ToolPageParts::pathLabel(m_binaryRow);
    auto* binaryLine = ToolPageParts::labelledRow(m_binaryTitle, m_binaryValue);
    binaryLine->setContentsMargins(0, 0, 0, 0);
    m_binaryRow->setLayout(binaryLine);
    cli->addWidget(m_binaryRow);
    m_homeTitle = new QLabel(m_cliGroup);
    m_homeValue = ToolPageParts::pathLabel(m_cliGroup);
    cli->addLayout(ToolPageParts::labelledRow(m_homeTitle, m_homeValue));
    m_installHint = ToolPageParts::secondaryLabel(m_cliGroup, true);
    cli->addWidget(m_installHint);

    // Accounts.
    m_accountsGroup = m_form->addGroup();
    m_accounts = new ToolAccountList(true, m_accountsGroup);
    m_form->groupLayout(m_accountsGroup)->addWidget(m_accounts);

    // Actions.
    QGroupBox* actionsGroup = m_form->addGroup();
    QVBoxLayout* actions = m_form->groupLayout(actionsGroup);
    m_actionLine = new QWidget(actionsGroup);
    auto* actionLayout = new QVBoxLayout(m_actionLine);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    m_buttons = new QWidget(m_actionLine);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_login = new QPushButton(m_buttons);
    m_import = new QPushButton(m_buttons);
    buttons->addWidget(m_login);
    buttons->addWidget(m_import);
    buttons->addStretch(1);
    actionLayout->addWidget(m_buttons);
    m_waiting = new QWidget(m_actionLine);
    auto* waiting = new QHBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->addWidget(new Spinner(14, m_waiting));
    m_waitingText = ToolPageParts::secondaryLabel(m_waiting, false);
    m_waitingText->setWordWrap(false);
    waiting->addWidget(m_waitingText);
    waiting->addStretch(1);
    m_cancel = new QPushButton(m_waiting);
    waiting->addWidget(m_cancel);
    actionLayout->addWidget(m_waiting);
    actions->addWidget(m_actionLine);
    auto* notes = new QVBoxLayout;
    notes->setSpacing(4);
    m_switchNote = ToolPageParts::secondaryLabel(actionsGroup, true);
    notes->addWidget(m_switchNote);
    m_sessions = new StatusLabel(actionsGroup);
    m_sessions->setFont(SettingsForm::footnote(actionsGroup)->font());
    notes->addWidget(m_sessions);
    actions->addLayout(notes);

    // App-server and restart.
    QGroupBox* restartGroup = m_form->addGroup();
    QVBoxLayout* restart = m_form->groupLayout(restartGroup);
    m_appServerTitle = new QLabel(restartGroup);
    auto* appServerValue = new QWidget(restartGroup);
    auto* appServerLine = new QHBoxLayout(appServerValue);
    appServerLine->setContentsMargins(0, 0, 0, 0);
    m_appServerSpinner = new Spinner(14, appServerValue);
    m_appServer = new StatusLabel(appServerValue);
    appServerLine->addWidget(m_appServerSpinner);
    appServerLine->addWidget(m_appServer);
    restart->addLayout(ToolPageParts::labelledRow(m_appServerTitle, appServerValue));
    m_restart = new WrappingCheckBox(restartGroup);
    restart->addWidget(m_restart);
    m_restartFooter = SettingsForm::footnote(restartGroup);
    restart->addWidget(m_restartFooter);
    m_form->finish();

    connect(m_accounts, &ToolAccountList::removeRequested, this, &CodexPage::askRemoval);
    // The page signal comes first. The login itself runs detached, and isLoggingInCodexChanged
    // then swaps the buttons for the waiting row through sync.
    connect(m_login, &QPushButton::clicked, this, [this] {
        Q_EMIT loginStarted();
        ToolPageParts::detach(m_context.state.loginNewCodexAccount());
    });
    connect(m_import, &QPushButton::clicked, this, [this] {
        Q_EMIT importStarted();
        ToolPageParts::detach(m_context.state.importCurrentCodexLogin());
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        Q_EMIT cancelRequested();
        m_context.state.cancelCodexLogin();
    });
    // Only the preference is written here. sync later sets the box from the preference under a
    // signal blocker, so this handler does not fire again.
    connect(m_restart, &QCheckBox::toggled, this,
            [this](bool on) { pref::set(m_context.defaults, pref::codexRestartAppServer, on); });

    AppState& state = m_context.state;
    // Status-like changes need only sync, while account changes refill the list through
    // syncAccounts.
    for (auto signal : {&AppState::codexAvailableChanged, &AppState::isLoggingInCodexChanged,
                        &AppState::runningCodexSessionsChanged})
        connect(&state, signal, this, [this] { sync(); });
    for (auto signal : {&AppState::accountsChanged, &AppState::activeCodexAccountChanged})
        connect(&state, signal, this, [this] { syncAccounts(); });
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslate();
        else if (key == pref::showFullEmail.key)
            syncAccounts();
        else if (key == pref::codexRestartAppServer.key)
            sync();
    });

    syncAccounts();
    retranslate();
}

void CodexPage::sync()
{
    const AppState& state = m_context.state;
    if (state.codexAvailable())
        m_status->set(QStringLiteral("checkmark.circle.fill"), L10n::text("Installed"),
                      SystemColors::green());
    else
        m_status->set(QStringLiteral("exclamationmark.triangle.fill"), L10n::text("Not found"),
                      SystemColors::orange());
    // m_binaryPath stays unset until check finds it. Unset hides the row and clears the text.
    m_binaryRow->setVisible(m_binaryPath.has_value());
    m_binaryValue->setText(m_binaryPath.value_or(QString()));
    m_homeValue->setText(ToolPageParts::homeAbbreviated(CodexService::codexHome(), Paths::home()));
    m_installHint->setVisible(!state.codexAvailable());

    const bool loggingIn = state.isLoggingInCodex();
    // The buttons and the waiting row are never shown together.
    m_buttons->setVisible(!loggingIn);
    m_waiting->setVisible(loggingIn);
    m_actionLine->setEnabled(actionsEnabled(state.codexAvailable(), loggingIn));
    // The count is written even at zero, but the label is hidden then; "2" reads "2 Codex
    // session(s) running now".
    const int sessions = state.runningCodexSessions();
    m_sessions->setVisible(sessions > 0);
    m_sessions->set(QStringLiteral("exclamationmark.circle"),
                    L10n::text("%1 Codex session(s) running now").arg(sessions), SystemColors::orange());

    // An unset value means check has not answered yet, so the spinner shows instead of the label.
    // value_or(false) still fills the hidden label with "Not running".
    m_appServerSpinner->setVisible(!m_appServerRunning.has_value());
    m_appServer->setVisible(m_appServerRunning.has_value());
    if (m_appServerRunning.value_or(false))
        m_appServer->set(QStringLiteral("circle.fill"), L10n::text("Running"), SystemColors::green());
    else
        m_appServer->set(QStringLiteral("circle"), L10n::text("Not running"), SystemColors::secondary());
    // The blocker stops setChecked from reaching the toggled handler, which would write the same
    // value back to the preference.
    const QSignalBlocker blocker(m_restart);
    m_restart->setChecked(pref::get(m_context.defaults, pref::codexRestartAppServer));
}

void CodexPage::syncAccounts()
{
    const AppState& state = m_context.state;
    // Left unset when no Codex account is active, so the list marks none as live.
    std::optional<QUuid> live;
    if (state.activeCodexAccount())
        live = state.activeCodexAccount()->id;
    m_accounts->setAccounts(state.accounts(AIProviderType::codex), live,
                            pref::get(m_context.defaults, pref::showFullEmail));
}

void CodexPage::askRemoval(const Account& account)
{
    // Recorded until the dialog finishes, whether or not removal was confirmed.
    m_pendingRemoval = account;
    QPointer<CodexPage> self(this);
    AppState& state = m_context.state;
    m_removal =
        ToolPageParts::openRemovalDialog(this, L10n::text("Remove Codex account?"), [self, &state, account] {
            if (self)
                Q_EMIT self->removeConfirmed(account);
            state.removeAccount(account);
        });
    // Clears the pending account and the dialog pointer on every outcome of the dialog.
    connect(m_removal, &QMessageBox::finished, this, [this] {
        m_pendingRemoval.reset();
        m_removal = nullptr;
    });
}

// The two lookups run one after the other. The binary path is shown before the daemon query
// starts, so the binary row can appear while the app-server spinner still runs. checked is emitted
// only once both results have been applied to the same showing.
QCoro::Task<void> CodexPage::check()
{
    QPointer<CodexPage> self(this);
    const quint64 showing = m_showing;
    CodexService& service = m_service;
    const std::optional<QString> path = co_await service.codexBinaryPath();
    if (!self || showing != self->m_showing)
        co_return;
    m_binaryPath = path;
    sync();
    const bool running = co_await service.isAppServerDaemonRunning();
    if (!self || showing != self->m_showing)
        co_return;
    m_appServerRunning = running;
    sync();
    Q_EMIT checked();
}

void CodexPage::retranslate()
{
    m_cliGroup->setTitle(L10n::text("Codex CLI"));
    m_statusTitle->setText(L10n::text("Status"));
    m_binaryTitle->setText(L10n::text("Binary"));
    m_homeTitle->setText(L10n::text("Codex home"));
    m_installHint->setText(
        L10n::text("Install the Codex CLI (for example `npm i -g @openai/codex`) to add Codex accounts."));
    m_accountsGroup->setTitle(L10n::text("Accounts"));
    m_accounts->setEmptyText(L10n::text(
        "No Codex accounts yet. Log in a new account, or import the one the Codex CLI is already using."));
    m_accounts->retranslate();
    m_login->setText(L10n::text("Log in new account"));
    m_import->setText(L10n::text("Import current Codex login"));
    m_waitingText->setText(L10n::text("Waiting for browser login…"));
    m_cancel->setText(L10n::text("Cancel"));
    m_switchNote->setText(
        L10n::text("Switching accounts rewrites ~/.codex/auth.json. Running Codex sessions keep the "
                   "previous account until they are restarted."));
    m_appServerTitle->setText(L10n::text("App-server"));
    m_restart->setText(L10n::text(
        "Restart Codex background apps when switching (app-server and ChatGPT/Codex desktop app)"));
    m_restartFooter->setText(
        L10n::text("They keep the login in memory and would write the previous account back to "
                   "auth.json. Restarting interrupts running Codex tasks."));
    // Status and session texts are composed inside sync, so it redraws them in the new language.
    sync();
}

void CodexPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only an in-app show starts check; window-system show events reuse the last results.
    if (!event->spontaneous())
        ToolPageParts::detach(check());
}

void CodexPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Invalidates a check that is still awaiting, so it won't fill in a page that was hidden.
    if (!event->spontaneous())
        ++m_showing;
}

} // namespace vondrel
