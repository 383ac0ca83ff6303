#pragma once

#include "core/Account.h"
#include "core/Profile.h"
#include "popover/PopoverSnapshot.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace vondrel {

class OpenSettingsRequest;

// The popover's one way to act: each user action becomes one AppState operation, run on the
// main thread without the view keeping the task. `requested` tells what was asked, `ended`
// when the operation returned (refused or not); views that show progress (a "Switch"
// spinner) follow `ended`. It also hands the views a fresh snapshot on each
// AppState::changed(). Without an AppState (view tests) it only announces the requests.
class PopoverActions : public QObject {
    Q_OBJECT
public:
    enum class Operation {
        switchAccount,
        activateProfile,
        refresh,
        loginNewAccount,
        addAccount,
        readClaudeLiveLogin,
        reauthenticateAccount,
        loginNewCodexAccount,
        importCurrentCodexLogin,
        loginNewAntigravityAccount,
        importCurrentAntigravityLogin,
        cancelCodexLogin,
        cancelAntigravityLogin,
        openClaudeDesktop,
        removeAccount,
        updateAccountLabel,
        setExcludedFromAutoSwitch,
        setAccountInProfile,
        dismissError,
        openSettings,
        quit,
    };
    Q_ENUM(Operation)

    struct Request {
        quint64 serial = 0; // tells two requests of the same kind apart
        Operation operation = Operation::refresh;
        std::optional<Account> account = std::nullopt;
        std::optional<Profile> profile = std::nullopt; // activateProfile: none is "All"
        std::optional<QString> text = std::nullopt;    // label, settings section
        bool flag = false;                             // excluded / included
        // The login an add question named.
        std::optional<AskedLogin> asked = std::nullopt;
    };

    // `state` and `settings` may be null (view tests); both must outlive this object.
    PopoverActions(AppState* state, OpenSettingsRequest* settings, QObject* parent = nullptr);

    AppState* state() const { return m_state; }
    // The current copy of AppState (empty without one).
    const PopoverSnapshot& snapshot() const { return m_snapshot; }

    // What "Quit" runs; QCoreApplication::quit() unless a test replaces it.
    void setQuitHandler(std::function<void()> handler);

    // Each returns the request's serial.
    quint64 switchAccount(const Account& account);
    quint64 activateProfile(const std::optional<Profile>& profile);
    quint64 refresh();
    quint64 loginNewAccount();
    // `asked`: the login the question named (none: add whatever is live, no question asked).
    quint64 addAccount(const std::optional<AskedLogin>& asked = std::nullopt);
    // A new round of the add-current-login question: the live login read for it.
    quint64 readClaudeLiveLogin();
    quint64 reauthenticateAccount(const Account& account);
    quint64 loginNewCodexAccount();
    // `asked`: the unstored live login the card named.
    quint64 importCurrentCodexLogin(const std::optional<AskedLogin>& asked = std::nullopt);
    quint64 loginNewAntigravityAccount();
    quint64 importCurrentAntigravityLogin(const std::optional<AskedLogin>& asked = std::nullopt);
    quint64 cancelCodexLogin();
    quint64 cancelAntigravityLogin();
    quint64 openClaudeDesktop(const Account& account);
    quint64 removeAccount(const Account& account);
    quint64 updateAccountLabel(const Account& account, const std::optional<QString>& label);
    quint64 setExcludedFromAutoSwitch(const Account& account, bool excluded);
    quint64 setAccountInProfile(const Account& account, const Profile& profile, bool included);
    quint64 dismissError();
    quint64 openSettings(const QString& section);
    quint64 quit();

    // Asynchronous operations still running.
    int running() const { return m_running; }

Q_SIGNALS:
    void requested(const vondrel::PopoverActions::Request& request);
    void ended(const vondrel::PopoverActions::Request& request);
    void snapshotChanged(const vondrel::PopoverSnapshot& snapshot);

private:
    Request make(Operation operation);
    // Announces the request, then runs it; `ended` follows when it returns.
    quint64 runSync(Request request, const std::function<void()>& work);
    quint64 runAsync(Request request, std::function<QCoro::Task<void>()> work);
    QCoro::Task<void> await(Request request, std::function<QCoro::Task<void>()> work);
    void takeSnapshot();

    QPointer<AppState> m_state;
    QPointer<OpenSettingsRequest> m_settings;
    std::function<void()> m_quit;
    PopoverSnapshot m_snapshot;
    quint64 m_nextSerial = 1;
    int m_running = 0;
};

} // namespace vondrel

Q_DECLARE_METATYPE(vondrel::PopoverActions::Request)
