/*
 * Shows one tool's status, accounts, login actions and restart option, for AIProviderType::codex
 * or AIProviderType::antigravity. Flows gives the tool's AppState calls and change signals as
 * member pointers, so one code path serves both tools. State signals and preference changes drive
 * sync(), syncAccounts() and syncImportFailure(), which copy state into widgets. Each
 * non-spontaneous show starts check(), which looks up the binary path (and, for codex, whether the
 * app-server runs) asynchronously. m_showing, bumped on hide, drops results that arrive after the
 * page was hidden.
 */
#include "settings/ToolLoginPage.h"

#include "core/L10n.h"
#include "core/Preferences.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsForm.h"
#include "settings/StatusLabel.h"
#include "settings/ToolAccountList.h"
#include "settings/ToolPageParts.h"
#include "settings/WrappingCheckBox.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "shared/TextStyles.h"
#include "state/AppState.h"
#include "state/ToolSetup.h"
#include "ui/RemovalText.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"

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
#include <array>

namespace vondrel {

// What the page reads and starts in the state object for its tool.
struct ToolLoginPage::Flows {
    // Both return coroutines the page starts and detaches without awaiting them.
    QCoro::Task<void> (AppState::*loginNew)();
    QCoro::Task<void> (AppState::*importCurrent)();
    void (AppState::*cancelLogin)();
    bool (AppState::*isLoggingIn)() const;
    int (AppState::*runningSessions)() const;
    const AppState::OptionalAccount& (AppState::*activeAccount)() const;
    // Followed together with AppState::accountsChanged to rebuild the rows; the array below lists
    // the signals that re-run sync().
    void (AppState::*activeAccountChanged)();
    // What the status rows and the action line follow.
    std::array<void (AppState::*)(), 5> statusChanged;
};

namespace {

// The texts both tools have, each in its tool's words.
struct ToolTexts {
    QString statusGroup;
    QString installHint;
    QString noAccounts;
    QString importLogin;
    QString waiting;
    QString switchNote;
    // The remaining texts name the restart checkbox and its footnote.
    QString sessions; // %1: the count
    QString removal;
    QString restart;
    QString restartFooter;
};

ToolTexts textsOf(AIProviderType tool)
{
    // Any tool other than codex gets the antigravity texts. The texts are translated on every
    // call, so they follow the current language.
    if (tool == AIProviderType::codex)
        return {
            L10n::text("Codex CLI"),
            L10n::text("Install the Codex CLI (for example `npm i -g @openai/codex`) to add Codex accounts."),
            L10n::text("No Codex accounts yet. Log in a new account, or import the one the Codex CLI is "
                       "already using."),
            L10n::text("Import current Codex login"),
            L10n::text("Waiting for browser login…"),
            L10n::text("Switching accounts rewrites ~/.codex/auth.json. Running Codex sessions keep the "
                       "previous account until they are restarted."),
            L10n::text("%1 Codex session(s) running now"),
            L10n::text("Remove Codex account?"),
            L10n::text(
                "Restart Codex background apps when switching (app-server and ChatGPT/Codex desktop app)"),
            L10n::text("They keep the login in memory and would write the previous account back to "
                       "auth.json. Restarting interrupts running Codex tasks."),
        };
    return {
        L10n::text("Antigravity"),
        L10n::text("Install the Antigravity CLI (agy) to log in new accounts from Vondrel and to "
                   "read usage. Switching works with the app alone."),
        L10n::text("No Antigravity accounts yet. Import the account Antigravity is "
                   "already using, or log in a new one."),
        L10n::text("Import current Antigravity login"),
        L10n::text("Waiting for sign-in in the terminal..."),
        L10n::text("Switching accounts rewrites the Antigravity login in the keyring. Running agy "
                   "sessions keep the previous account until they are restarted."),
        L10n::text("%1 agy session(s) running now"),
        L10n::text("Remove Antigravity account?"),
        L10n::text("Quit and reopen the Antigravity app when switching"),
        L10n::text("The app keeps the login in memory and would write the previous account back. "
                   "Quitting it interrupts running agents."),
    };
}

} // namespace

const ToolLoginPage::Flows& ToolLoginPage::flowsOf(AIProviderType tool)
{
    // Built once and returned by reference; m_flows keeps that reference for the page's whole
    // life.
    static const Flows codex{&AppState::loginNewCodexAccount,
                             &AppState::importCurrentCodexLogin,
                             &AppState::cancelCodexLogin,
                             &AppState::isLoggingInCodex,
                             &AppState::runningCodexSessions,
                             &AppState::activeCodexAccount,
                             &AppState::activeCodexAccountChanged,
                             {&AppState::codexAvailableChanged, &AppState::isLoggingInCodexChanged,
                              &AppState::runningCodexSessionsChanged, &AppState::isQuittingChanged,
                              &AppState::isSessionSavingChanged}};
    static const Flows antigravity{&AppState::loginNewAntigravityAccount,
                                   &AppState::importCurrentAntigravityLogin,
                                   &AppState::cancelAntigravityLogin,
                                   &AppState::isLoggingInAntigravity,
                                   &AppState::runningAntigravitySessions,
                                   &AppState::activeAntigravityAccount,
                                   &AppState::activeAntigravityAccountChanged,
                                   {&AppState::isLoggingInAntigravityChanged,
                                    &AppState::isCredentialActionBusyChanged,
                                    &AppState::runningAntigravitySessionsChanged,
                                    &AppState::isQuittingChanged, &AppState::isSessionSavingChanged}};
    // AIProviderType::claudeCode has no table here: in a build without assertions it would get the
    // antigravity table.
    Q_ASSERT(tool != AIProviderType::claudeCode);
    return tool == AIProviderType::codex ? codex : antigravity;
}

const ToolLoginPage::RestartPreference& ToolLoginPage::restartPreference(AIProviderType tool)
{
    // The same choice decides which key the defaults signal in the constructor reacts to.
    return tool == AIProviderType::codex ? pref::codexRestartAppServer : pref::antigravityRestartApp;
}

bool ToolLoginPage::codexActionsEnabled(bool codexAvailable, bool isLoggingIn, bool offered)
{
    // Example: with the CLI found and actions offered but no login running, this is true; with the
    // CLI missing it is false unless a login is running. True while logging in keeps the Cancel
    // button usable, since it sits in the same action line.
    return (codexAvailable && offered) || isLoggingIn;
}

bool ToolLoginPage::antigravityActionsEnabled(bool offered, bool isLoggingIn)
{
    // Here no binary check gates the whole line; sync() disables only the login button when no CLI
    // path is known.
    return offered || isLoggingIn;
}

QCheckBox* ToolLoginPage::restartToggle() const
{
    return m_restart;
}

ToolLoginPage::ToolLoginPage(SettingsContext context, AIProviderType tool, QWidget* parent)
    : QWidget(parent), m_context(context), m_tool(tool), m_flows(flowsOf(tool)),
      m_form(new SettingsForm(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);

    // Only the chosen tool's status widgets are created. Code that touches the other tool's
    // widgets first branches on m_tool, or on m_appServer for the app-server row.
    m_statusGroup = m_form->addGroup();
    if (m_tool == AIProviderType::codex)
        buildCodexStatus(m_statusGroup);
    else
        buildAntigravityStatus(m_statusGroup);
    // The hint goes last in the status group; the sync functions show it only while the tool is
    // missing.
    m_installHint = ToolPageParts::secondaryLabel(m_statusGroup, true);
    m_form->groupLayout(m_statusGroup)->addWidget(m_installHint);

    m_accountsGroup = m_form->addGroup();
    // Only Codex logins carry a plan.
    m_accounts = new ToolAccountList(m_tool == AIProviderType::codex, m_accountsGroup);
    m_form->groupLayout(m_accountsGroup)->addWidget(m_accounts);

    // The groups stack in this order: status, accounts, actions, restart; finish() then pushes
    // them to the top.
    buildActions(m_form->addGroup());
    buildRestart(m_form->addGroup());
    m_form->finish();

    connect(m_accounts, &ToolAccountList::removeRequested, this, &ToolLoginPage::askRemoval);
    connect(m_login, &QPushButton::clicked, this, [this] {
        // Read before the signal: a receiver may close the page.
        AppState& state = m_context.state;
        // The member pointer is copied, like the state reference above, so nothing is read through
        // `this` after the signal.
        const auto loginNew = m_flows.loginNew;
        Q_EMIT loginStarted();
        ToolPageParts::detach((state.*loginNew)());
    });
    connect(m_import, &QPushButton::clicked, this, [this] {
        AppState& state = m_context.state;
        const auto importCurrent = m_flows.importCurrent;
        Q_EMIT importStarted();
        ToolPageParts::detach((state.*importCurrent)());
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Read before the signal: a receiver may close the page.
        AppState& state = m_context.state;
        const auto cancel = m_flows.cancelLogin;
        Q_EMIT cancelRequested();
        (state.*cancel)();
    });
    // Only user clicks reach here: sync() sets the box with its signals blocked, so it never
    // writes the preference back.
    connect(m_restart, &QCheckBox::toggled, this,
            [this](bool on) { pref::set(m_context.defaults, restartPreference(m_tool), on); });

    AppState& state = m_context.state;
    // Each of the tool's five status signals re-runs the full sync().
    for (auto signal : m_flows.statusChanged)
        connect(&state, signal, this, [this] { sync(); });
    for (auto signal : {&AppState::accountsChanged, m_flows.activeAccountChanged})
        connect(&state, signal, this, [this] { syncAccounts(); });
    connect(&state, &AppState::importFailuresChanged, this, [this] { syncImportFailure(); });
    // A language change re-runs retranslate(), which ends in sync(). A showFullEmail change
    // rebuilds the rows, and a change of the restart key made elsewhere updates the checkbox.
    connect(&m_context.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == pref::appLanguage.key)
            retranslate();
        else if (key == pref::showFullEmail.key)
            syncAccounts();
        else if (key == restartPreference(m_tool).key)
            sync();
    });

    // No binary path is known yet; check() fills it in when the page is shown.
    syncAccounts();
    syncImportFailure();
    retranslate();
}

void ToolLoginPage::buildCodexStatus(QGroupBox* group)
{
    QVBoxLayout* cli = m_form->groupLayout(group);
    m_statusTitle = new QLabel(group);
    m_status = new StatusLabel(group);
    cli->addLayout(ToolPageParts::labelledRow(m_statusTitle, m_status));
    // The binary line gets a widget of its own so it can be hidden whole while no path is known.
    m_binaryRow = new QWidget(group);
    m_binaryTitle = new QLabel(m_binaryRow);
    m_binaryValue = ToolPageParts::pathLabel(m_binaryRow);
    auto* binaryLine = ToolPageParts::labelledRow(m_binaryTitle, m_binaryValue);
    binaryLine->setContentsMargins(0, 0, 0, 0);
    m_binaryRow->setLayout(binaryLine);
    cli->addWidget(m_binaryRow);
    m_homeTitle = new QLabel(group);
    m_homeValue = ToolPageParts::pathLabel(group);
    cli->addLayout(ToolPageParts::labelledRow(m_homeTitle, m_homeValue));
}

void ToolLoginPage::buildAntigravityStatus(QGroupBox* group)
{
    QVBoxLayout* status = m_form->groupLayout(group);
    m_cliTitle = new QLabel(group);
    // The path label and the "Not found" status share one value cell, and syncAntigravityStatus()
    // shows one of them.
    m_cliValue = new QWidget(group);
    auto* cliLine = new QHBoxLayout(m_cliValue);
    cliLine->setContentsMargins(0, 0, 0, 0);
    m_cliPath = ToolPageParts::pathLabel(m_cliValue);
    m_cliMissing = new StatusLabel(m_cliValue);
    cliLine->addWidget(m_cliPath);
    cliLine->addWidget(m_cliMissing);
    status->addLayout(ToolPageParts::labelledRow(m_cliTitle, m_cliValue));
    m_appTitle = new QLabel(group);
    m_app = new StatusLabel(group);
    status->addLayout(ToolPageParts::labelledRow(m_appTitle, m_app));
}

void ToolLoginPage::buildActions(QGroupBox* group)
{
    QVBoxLayout* actions = m_form->groupLayout(group);
    m_actionLine = new QWidget(group);
    auto* actionLayout = new QVBoxLayout(m_actionLine);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    // m_buttons and m_waiting swap visibility while a login runs; both live in m_actionLine, whose
    // enabled state sync() sets.
    m_buttons = new QWidget(m_actionLine);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    // Antigravity offers the import first: its app alone is enough to have a login to import.
    if (m_tool == AIProviderType::codex) {
        m_login = new QPushButton(m_buttons);
        m_import = new QPushButton(m_buttons);
        buttons->addWidget(m_login);
        buttons->addWidget(m_import);
    } else {
        m_import = new QPushButton(m_buttons);
        m_login = new QPushButton(m_buttons);
        buttons->addWidget(m_import);
        buttons->addWidget(m_login);
    }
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
    // Outside the action line, which a running action disables: the reason stays readable.
    m_importFailure = new QWidget(group);
    auto* failure = new QHBoxLayout(m_importFailure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(4);
    const QFont caption = TextStyles::font(TextStyle::Caption);
    failure->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), SystemColors::orange(),
                                      Symbols::sideFor(caption), m_importFailure),
                       0, Qt::AlignTop);
    m_importFailureText = new QLabel(m_importFailure);
    m_importFailureText->setTextFormat(Qt::PlainText);
    m_importFailureText->setWordWrap(true);
    m_importFailureText->setFont(caption);
    m_importFailureText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failure->addWidget(m_importFailureText, 1);
    // Hidden until syncImportFailure() finds a failure for this tool.
    m_importFailure->setVisible(false);
    actions->addWidget(m_importFailure);
    auto* notes = new QVBoxLayout;
    notes->setSpacing(4);
    // The login note exists only for antigravity, and retranslate() sets its text only in that
    // branch.
    if (m_tool == AIProviderType::antigravity) {
        m_loginNote = ToolPageParts::secondaryLabel(group, true);
        notes->addWidget(m_loginNote);
    }
    m_switchNote = ToolPageParts::secondaryLabel(group, true);
    notes->addWidget(m_switchNote);
    m_sessions = new StatusLabel(group);
    m_sessions->setFont(TextStyles::font(TextStyle::Caption));
    notes->addWidget(m_sessions);
    actions->addLayout(notes);
}

void ToolLoginPage::buildRestart(QGroupBox* group)
{
    QVBoxLayout* restart = m_form->groupLayout(group);
    if (m_tool == AIProviderType::codex) {
        m_appServerTitle = new QLabel(group);
        auto* appServerValue = new QWidget(group);
        auto* appServerLine = new QHBoxLayout(appServerValue);
        appServerLine->setContentsMargins(0, 0, 0, 0);
        // The spinner stands in for the app-server status until check() has an answer.
        m_appServerSpinner = new Spinner(14, appServerValue);
        m_appServer = new StatusLabel(appServerValue);
        appServerLine->addWidget(m_appServerSpinner);
        appServerLine->addWidget(m_appServer);
        restart->addLayout(ToolPageParts::labelledRow(m_appServerTitle, appServerValue));
    }
    // Its toggled signal is connected in the constructor; the footnote under it carries the tool's
    // restart footer.
    m_restart = new WrappingCheckBox(group);
    restart->addWidget(m_restart);
    m_restartFooter = SettingsForm::footnote(group);
    restart->addWidget(m_restartFooter);
}

void ToolLoginPage::sync()
{
    const AppState& state = m_context.state;
    if (m_tool == AIProviderType::codex)
        syncCodexStatus();
    else
        syncAntigravityStatus();

    // While a login runs, the buttons give way to the spinner, waiting text and Cancel.
    const bool loggingIn = (state.*m_flows.isLoggingIn)();
    m_buttons->setVisible(!loggingIn);
    m_waiting->setVisible(loggingIn);
    if (m_tool == AIProviderType::codex) {
        m_actionLine->setEnabled(
            codexActionsEnabled(state.codexAvailable(), loggingIn, state.offersCredentialActions(true)));
    } else {
        // Logging in needs the CLI, but importing does not, so only the login button depends on a
        // found binary path.
        m_login->setEnabled(m_binaryPath.has_value());
        m_actionLine->setEnabled(antigravityActionsEnabled(state.offersCredentialActions(), loggingIn));
    }
    const int sessions = (state.*m_flows.runningSessions)();
    // With no sessions the line is hidden, but its text is still filled for the count.
    m_sessions->setVisible(sessions > 0);
    m_sessions->set(QStringLiteral("exclamationmark.circle"), textsOf(m_tool).sessions.arg(sessions),
                    SystemColors::orange());

    // m_appServer exists only on the codex page. Example: before check() answers, the optional is
    // empty and only the spinner shows; false shows "Not running" and true shows "Running".
    if (m_appServer) {
        m_appServerSpinner->setVisible(!m_appServerRunning.has_value());
        m_appServer->setVisible(m_appServerRunning.has_value());
        if (m_appServerRunning.value_or(false))
            m_appServer->set(QStringLiteral("circle.fill"), L10n::text("Running"), SystemColors::green());
        else
            m_appServer->set(QStringLiteral("circle"), L10n::text("Not running"), SystemColors::secondary());
    }
    // Without the blocker, setChecked would emit toggled and write the value just read back to the
    // preference.
    const QSignalBlocker blocker(m_restart);
    m_restart->setChecked(restartsApp());
}

void ToolLoginPage::syncCodexStatus()
{
    // Availability comes from the state, while the binary path comes from this page's own check().
    const bool available = m_context.state.codexAvailable();
    if (available)
        m_status->set(QStringLiteral("checkmark.circle.fill"), L10n::text("Installed"),
                      SystemColors::green());
    else
        m_status->set(QStringLiteral("exclamationmark.triangle.fill"), L10n::text("Not found"),
                      SystemColors::orange());
    m_binaryRow->setVisible(m_binaryPath.has_value());
    m_binaryValue->setText(m_binaryPath.value_or(QString()));
    m_homeValue->setText(
        ToolPageParts::homeAbbreviated(m_context.state.toolSetup().codexHome(), Paths::home()));
    // The install hint follows availability here; on the antigravity page it follows the binary
    // path.
    m_installHint->setVisible(!available);
}

void ToolLoginPage::syncAntigravityStatus()
{
    // The path label and the "Not found" status are shown one at a time, by whether check() found
    // a path.
    m_cliPath->setVisible(m_binaryPath.has_value());
    m_cliPath->setText(ToolPageParts::homeAbbreviated(m_binaryPath.value_or(QString()), Paths::home()));
    m_cliMissing->setVisible(!m_binaryPath);
    m_cliMissing->set(QStringLiteral("exclamationmark.triangle.fill"), L10n::text("Not found"),
                      SystemColors::orange());
    if (m_appInstalled)
        m_app->set(QStringLiteral("checkmark.circle.fill"), L10n::text("Installed"), SystemColors::green());
    else
        m_app->set(QStringLiteral("circle"), L10n::text("Not found"), SystemColors::secondary());
    // The hint shows whenever the CLI is missing, even if the app is installed.
    m_installHint->setVisible(!m_binaryPath);
}

bool ToolLoginPage::restartsApp() const
{
    return pref::get(m_context.defaults, restartPreference(m_tool));
}

void ToolLoginPage::syncAccounts()
{
    const AppState& state = m_context.state;
    std::optional<QUuid> live;
    // A missing active account leaves live empty, so no row shows the "Live" tag.
    if (const AppState::OptionalAccount& active = (state.*m_flows.activeAccount)())
        live = active->id;
    // Rebuilds every row, which also reapplies the current showFullEmail setting.
    m_accounts->setAccounts(state.accounts(m_tool), live, pref::get(m_context.defaults, pref::showFullEmail));
}

void ToolLoginPage::syncImportFailure()
{
    const std::optional<QString>& failure = m_context.state.importFailure(m_tool);
    m_importFailureText->setText(failure.value_or(QString()));
    // Orange as the page's other warnings; set here, as the palette may change meanwhile.
    QPalette pal = m_importFailureText->palette();
    // Resolved against the page's palette on each call, so the label's own colour is never the
    // base of the next one.
    pal.setColor(QPalette::WindowText, SystemColors::orange().resolve(palette()));
    m_importFailureText->setPalette(pal);
    m_importFailure->setVisible(failure.has_value());
}

QString ToolLoginPage::removalBody(const Account& account) const
{
    const AppState& state = m_context.state;
    const AppState::OptionalAccount& live = (state.*m_flows.activeAccount)();
    // The tool name is passed as it stands, not through L10n::text.
    const QString tool =
        m_tool == AIProviderType::codex ? QStringLiteral("Codex") : QStringLiteral("Antigravity");
    return removalText(account, live && live->id == account.id, state.profileAccounts(m_tool),
                       state.accounts(m_tool), tool, pref::get(m_context.defaults, pref::showFullEmail));
}

void ToolLoginPage::askRemoval(const Account& account)
{
    // m_pendingRemoval holds the account until the dialog finishes.
    m_pendingRemoval = account;
    QPointer<ToolLoginPage> self(this);
    AppState& state = m_context.state;
    // The confirm callback checks the guarded pointer before emitting removeConfirmed, but removes
    // the account through the state either way.
    m_removal = ToolPageParts::openRemovalDialog(this, textsOf(m_tool).removal, removalBody(account),
                                                 [self, &state, account] {
                                                     if (self)
                                                         Q_EMIT self->removeConfirmed(account);
                                                     state.removeAccount(account);
                                                 });
    // Whether confirmed or dismissed, finishing the dialog clears the pending account and the
    // dialog pointer.
    connect(m_removal, &QMessageBox::finished, this, [this] {
        m_pendingRemoval.reset();
        m_removal = nullptr;
    });
}

QCoro::Task<void> ToolLoginPage::check()
{
    QPointer<ToolLoginPage> self(this);
    // Snapshot of the show counter. Example: captured as 0, the page is hidden (counter 1) before
    // the lookup ends, so the result is dropped; the next show starts a new check that captures 1.
    const quint64 showing = m_showing;
    ToolSetup& tools = m_context.state.toolSetup();
    const AIProviderType tool = m_tool;
    const std::optional<QString> path = co_await tools.binaryPath(tool);
    // Checked after every await: the page may have been destroyed or hidden meanwhile.
    if (!self || showing != self->m_showing)
        co_return;
    m_binaryPath = path;
    if (tool == AIProviderType::codex) {
        // Shows the binary path at once, while the app-server query still runs and its spinner
        // stays up.
        sync();
        const bool running = co_await tools.isCodexAppServerRunning();
        if (!self || showing != self->m_showing)
            co_return;
        m_appServerRunning = running;
    } else {
        // This lookup is not awaited, so no second staleness test is needed.
        m_appInstalled = tools.isAntigravityAppInstalled();
    }
    sync();
    // Emitted only when a check runs to its end without being dropped.
    Q_EMIT checked();
}

void ToolLoginPage::retranslate()
{
    // The texts are built once here for the whole pass.
    const ToolTexts texts = textsOf(m_tool);
    m_statusGroup->setTitle(texts.statusGroup);
    if (m_tool == AIProviderType::codex) {
        m_statusTitle->setText(L10n::text("Status"));
        m_binaryTitle->setText(L10n::text("Binary"));
        m_homeTitle->setText(L10n::text("Codex home"));
        m_appServerTitle->setText(L10n::text("App-server"));
    } else {
        m_cliTitle->setText(L10n::text("CLI (agy)"));
        m_appTitle->setText(L10n::text("App"));
        m_loginNote->setText(L10n::text(
            "Logging in a new account signs Antigravity out (the current login is kept in Vondrel) "
            "and opens agy in "
            "a terminal: sign in there or in the Antigravity app, and Vondrel adds the account."));
    }
    m_installHint->setText(texts.installHint);
    m_accountsGroup->setTitle(L10n::text("Accounts"));
    m_accounts->setEmptyText(texts.noAccounts);
    // Re-labels the existing rows, whose tag and tooltip texts do not come from setAccounts'
    // arguments.
    m_accounts->retranslate();
    m_login->setText(L10n::text("Log in new account"));
    m_import->setText(texts.importLogin);
    m_waitingText->setText(texts.waiting);
    m_cancel->setText(L10n::text("Cancel"));
    m_switchNote->setText(texts.switchNote);
    m_restart->setText(texts.restart);
    m_restartFooter->setText(texts.restartFooter);
    // Ends in sync() so texts set there, such as the session count and the status words, follow
    // the new language.
    sync();
}

void ToolLoginPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show by the application starts a fresh check, whose coroutine is detached and guards
    // itself.
    if (!event->spontaneous())
        ToolPageParts::detach(check());
}

void ToolLoginPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Bumping the counter invalidates any check still running, so its late result is not applied
    // to a hidden page.
    if (!event->spontaneous())
        ++m_showing;
}

} // namespace vondrel
