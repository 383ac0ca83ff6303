#pragma once

#include "core/Account.h"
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

class WrappingCheckBox;

class CodexService;
class SettingsForm;
class Spinner;
class StatusLabel;
class ToolAccountList;

// The Codex section: whether `codex` is found, its executable and home folder, the stored
// Codex accounts with removal, sign-in, import and cancel, the app-server state and the
// restart option. Account actions are the state object's and outlive the page.
class CodexPage : public QWidget {
    Q_OBJECT
public:
    CodexPage(SettingsContext context, CodexService& service, QWidget* parent = nullptr);

    // The action line is usable while the tool is found or a sign-in or import runs.
    static bool actionsEnabled(bool codexAvailable, bool isLoggingIn);

    void retranslate();

    // For tests.
    StatusLabel* status() const { return m_status; }
    QWidget* binaryRow() const { return m_binaryRow; }
    QLabel* binaryValue() const { return m_binaryValue; }
    QLabel* homeValue() const { return m_homeValue; }
    QLabel* installHint() const { return m_installHint; }
    ToolAccountList* accountList() const { return m_accounts; }
    QWidget* actionLine() const { return m_actionLine; }
    QPushButton* loginButton() const { return m_login; }
    QPushButton* importButton() const { return m_import; }
    QWidget* waitingRow() const { return m_waiting; }
    QPushButton* cancelButton() const { return m_cancel; }
    StatusLabel* sessionsWarning() const { return m_sessions; }
    Spinner* appServerSpinner() const { return m_appServerSpinner; }
    StatusLabel* appServerStatus() const { return m_appServer; }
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
    QCoro::Task<void> check();
    void sync();
    void syncAccounts();
    void askRemoval(const Account& account);

    SettingsContext m_context;
    CodexService& m_service;
    std::optional<QString> m_binaryPath;
    std::optional<bool> m_appServerRunning;
    std::optional<Account> m_pendingRemoval;
    QMessageBox* m_removal = nullptr;
    quint64 m_showing = 0;

    SettingsForm* m_form;
    QGroupBox* m_cliGroup;
    QLabel* m_statusTitle;
    StatusLabel* m_status;
    QWidget* m_binaryRow;
    QLabel* m_binaryTitle;
    QLabel* m_binaryValue;
    QLabel* m_homeTitle;
    QLabel* m_homeValue;
    QLabel* m_installHint;
    QGroupBox* m_accountsGroup;
    ToolAccountList* m_accounts;
    QWidget* m_actionLine;
    QWidget* m_buttons;
    QPushButton* m_login;
    QPushButton* m_import;
    QWidget* m_waiting;
    QLabel* m_waitingText;
    QPushButton* m_cancel;
    QLabel* m_switchNote;
    StatusLabel* m_sessions;
    QLabel* m_appServerTitle;
    Spinner* m_appServerSpinner;
    StatusLabel* m_appServer;
    WrappingCheckBox* m_restart;
    QLabel* m_restartFooter;
};

} // namespace vondrel
