/*
 * Declares the settings page for one tool's CLI, app, accounts and restart option. The constructor
 * wires widgets to AppState and UserDefaults; showEvent and hideEvent drive the coroutine check
 * through the m_showing counter. sync and syncAccounts redraw from state. Signals tell listeners
 * when a check applied, when an action began and when a removal was confirmed.
 */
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

class AntigravityService;
class SettingsForm;
class StatusLabel;
class ToolAccountList;

// The Antigravity section: where `agy` is and whether the app is installed, the stored
// accounts with removal, import, sign-in in a terminal and cancel, and the restart option.
class AntigravityPage : public QWidget {
    Q_OBJECT
public:
    AntigravityPage(SettingsContext context, AntigravityService& service, QWidget* parent = nullptr);

    // The action row is usable unless another credential action than this tool's own
    // sign-in runs.
    static bool actionsEnabled(bool credentialActionBusy, bool isLoggingIn);

    void retranslate();

    // For tests.
    QWidget* cliValue() const { return m_cliValue; }
    QLabel* cliPath() const { return m_cliPath; }
    StatusLabel* cliMissing() const { return m_cliMissing; }
    StatusLabel* appStatus() const { return m_app; }
    QLabel* installHint() const { return m_installHint; }
    ToolAccountList* accountList() const { return m_accounts; }
    QWidget* actionRow() const { return m_actionRow; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* loginButton() const { return m_login; }
    QWidget* waitingRow() const { return m_waiting; }
    QPushButton* cancelButton() const { return m_cancel; }
    StatusLabel* sessionsWarning() const { return m_sessions; }
    QCheckBox* restartToggle() const;
    QMessageBox* removalDialog() const { return m_removal; }
    const std::optional<Account>& pendingRemoval() const { return m_pendingRemoval; }

Q_SIGNALS:
    // Emitted after a check has applied its result to the page; never emitted for a dropped, stale
    // check.
    void checked();
    // Emitted on the log-in click, before AppState's sign-in starts.
    void loginStarted();
    // Emitted on the import click, before AppState's import starts.
    void importStarted();
    void cancelRequested();
    // Emitted when the removal dialog is confirmed, just before the account is removed, and only
    // if the page still exists.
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
    AntigravityService& m_service;
    // Empty until a check finds the CLI. It decides the path label, the missing warning, the
    // install hint and whether log-in is enabled.
    std::optional<QString> m_binaryPath;
    bool m_appInstalled = false;
    std::optional<Account> m_pendingRemoval;
    // Points at the open removal dialog; reset to null when the dialog finishes.
    QMessageBox* m_removal = nullptr;
    // Counts non-spontaneous hides. check compares it before and after its await to discard stale
    // results.
    quint64 m_showing = 0;

    SettingsForm* m_form;
    QGroupBox* m_statusGroup;
    QLabel* m_cliTitle;
    QWidget* m_cliValue;
    QLabel* m_cliPath;
    StatusLabel* m_cliMissing;
    QLabel* m_appTitle;
    StatusLabel* m_app;
    QLabel* m_installHint;
    QGroupBox* m_accountsGroup;
    ToolAccountList* m_accounts;
    QWidget* m_actionRow;
    QWidget* m_buttons;
    QPushButton* m_import;
    QPushButton* m_login;
    QWidget* m_waiting;
    QLabel* m_waitingText;
    QPushButton* m_cancel;
    QLabel* m_loginNote;
    QLabel* m_switchNote;
    StatusLabel* m_sessions;
    WrappingCheckBox* m_restart;
    QLabel* m_restartFooter;
};

} // namespace vondrel
