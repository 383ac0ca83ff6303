#pragma once

#include "core/Account.h"
#include "core/Preferences.h"
#include "settings/SettingsContext.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QMessageBox;
class QPushButton;

namespace vondrel {

class SettingsForm;
class Spinner;
class StatusLabel;
class ToolAccountList;
class ToolSetup;
class WrappingCheckBox;

// The section of a tool that signs in through a terminal and keeps its logins in a map
// store, Codex or Antigravity: where the tool is (Codex: whether `codex` is found, its
// executable and home folder; Antigravity: where `agy` is and whether the app is installed),
// the stored accounts with removal, sign-in, import and cancel, the restart option (Codex:
// with the app-server state). Account actions are the state object's and outlive the page.
class ToolLoginPage : public QWidget {
    Q_OBJECT
public:
    // `tool` is codex or antigravity.
    ToolLoginPage(SettingsContext context, AIProviderType tool, QWidget* parent = nullptr);

    using RestartPreference = pref::Preference<bool, pref::Rule::strictBool>;
    // The preference the restart option writes.
    static const RestartPreference& restartPreference(AIProviderType tool);
    // Codex: the action line is usable while the tool is found and its actions are offered
    // (AppState::offersCredentialActions(true)), or while a sign-in or import runs (to cancel).
    static bool codexActionsEnabled(bool codexAvailable, bool isLoggingIn, bool offered = true);
    // Antigravity: usable while credential actions are offered (AppState::offersCredentialActions())
    // or while the tool's own sign-in runs.
    static bool antigravityActionsEnabled(bool offered, bool isLoggingIn);

    AIProviderType tool() const { return m_tool; }
    void retranslate();

    // For tests. The rows a tool does not have are null.
    StatusLabel* status() const { return m_status; }         // Codex: found or not
    QWidget* binaryRow() const { return m_binaryRow; }       // Codex
    QLabel* binaryValue() const { return m_binaryValue; }    // Codex
    QLabel* homeValue() const { return m_homeValue; }        // Codex
    QWidget* cliValue() const { return m_cliValue; }         // Antigravity
    QLabel* cliPath() const { return m_cliPath; }            // Antigravity
    StatusLabel* cliMissing() const { return m_cliMissing; } // Antigravity
    StatusLabel* appStatus() const { return m_app; }         // Antigravity
    QLabel* installHint() const { return m_installHint; }
    ToolAccountList* accountList() const { return m_accounts; }
    QWidget* actionLine() const { return m_actionLine; }
    QPushButton* loginButton() const { return m_login; }
    QPushButton* importButton() const { return m_import; }
    QWidget* waitingRow() const { return m_waiting; }
    QPushButton* cancelButton() const { return m_cancel; }
    StatusLabel* sessionsWarning() const { return m_sessions; }
    QWidget* importFailureRow() const { return m_importFailure; }
    QLabel* importFailureText() const { return m_importFailureText; }
    Spinner* appServerSpinner() const { return m_appServerSpinner; } // Codex
    StatusLabel* appServerStatus() const { return m_appServer; }     // Codex
    QCheckBox* restartToggle() const;
    QMessageBox* removalDialog() const { return m_removal; }
    const std::optional<Account>& pendingRemoval() const { return m_pendingRemoval; }

Q_SIGNALS:
    // The check started on this showing has ended.
    void checked();
    // Each user action, as it is handed to the state object.
    void loginStarted();
    void importStarted();
    void cancelRequested();
    void removeConfirmed(const vondrel::Account& account);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Flows;
    static const Flows& flowsOf(AIProviderType tool);

    void buildCodexStatus(QGroupBox* group);
    void buildAntigravityStatus(QGroupBox* group);
    void buildActions(QGroupBox* group);
    void buildRestart(QGroupBox* group);
    QCoro::Task<void> check();
    void sync();
    void syncCodexStatus();
    void syncAntigravityStatus();
    void syncAccounts();
    void syncImportFailure();
    void askRemoval(const Account& account);
    // The removal question's body: what happens to the tool's login.
    QString removalBody(const Account& account) const;
    bool restartsApp() const;

    SettingsContext m_context;
    const AIProviderType m_tool;
    const Flows& m_flows;
    std::optional<QString> m_binaryPath;
    std::optional<bool> m_appServerRunning;
    bool m_appInstalled = false;
    std::optional<Account> m_pendingRemoval;
    QMessageBox* m_removal = nullptr;
    quint64 m_showing = 0;

    SettingsForm* m_form;
    QGroupBox* m_statusGroup = nullptr;
    QLabel* m_statusTitle = nullptr;
    StatusLabel* m_status = nullptr;
    QWidget* m_binaryRow = nullptr;
    QLabel* m_binaryTitle = nullptr;
    QLabel* m_binaryValue = nullptr;
    QLabel* m_homeTitle = nullptr;
    QLabel* m_homeValue = nullptr;
    QLabel* m_cliTitle = nullptr;
    QWidget* m_cliValue = nullptr;
    QLabel* m_cliPath = nullptr;
    StatusLabel* m_cliMissing = nullptr;
    QLabel* m_appTitle = nullptr;
    StatusLabel* m_app = nullptr;
    QLabel* m_installHint = nullptr;
    QGroupBox* m_accountsGroup = nullptr;
    ToolAccountList* m_accounts = nullptr;
    QWidget* m_actionLine = nullptr;
    QWidget* m_buttons = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_import = nullptr;
    QWidget* m_waiting = nullptr;
    QLabel* m_waitingText = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_loginNote = nullptr; // Antigravity
    QLabel* m_switchNote = nullptr;
    // Why the last import failed, where it was asked for.
    QWidget* m_importFailure = nullptr;
    QLabel* m_importFailureText = nullptr;
    StatusLabel* m_sessions = nullptr;
    QLabel* m_appServerTitle = nullptr; // Codex
    Spinner* m_appServerSpinner = nullptr;
    StatusLabel* m_appServer = nullptr;
    WrappingCheckBox* m_restart = nullptr;
    QLabel* m_restartFooter = nullptr;
};

} // namespace vondrel
