#pragma once

#include "antigravity/AntigravityApp.h"
#include "antigravity/AntigravityIdentity.h"
#include "antigravity/AntigravityKeychain.h"
#include "antigravity/AntigravityServiceError.h"
#include "antigravity/AntigravityUsage.h"
#include "core/TerminalSignInTool.h"
#include "platform/Clock.h"
#include "platform/LoginShellLookup.h"
#include "platform/WorkerPool.h"

#include <QByteArray>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vondrel {

class CodexCredentialStore;
class Keychain;
class TerminalLauncher;

// Settable so tests can shorten waits and point at fake tools.
struct AntigravityServiceOptions {
    std::optional<QString> binaryPathOverride;
    QStringList agySearchPaths;                 // empty: the usual install places
    QString shellPath;                          // empty: the user's login shell
    QString searchPath;                         // PATH-style folders looked in first; empty: none
    QString procRoot = QStringLiteral("/proc"); // where the process listing is read
    double shellTimeoutSecs = 3;
    double usageTimeoutSecs = 30;
    qint64 shellRetryAfterSecs = 600;
    int quitTimeoutMs = 15000;
    int quitPollMs = 200;
    int loginTimeoutMs = 300000;
    int loginPollMs = 2000;
};

// The one object that deals with the outside Antigravity tool: its live login, the captured
// logins of the stored accounts, the switch, the sign-in and the usage command. Lives on the
// main thread; blocking work runs on the thread pool, so operations interleave at each
// co_await the way a re-entrant actor's do. Errors are AntigravityServiceError.
class AntigravityService : public TerminalSignInTool {
public:
    using Options = AntigravityServiceOptions;

    struct SwitchOutcome {
        bool appReopened = false;
        std::optional<QString> reopenError;
        bool operator==(const SwitchOutcome&) const = default;
    };

    static inline const QString BackupService = QStringLiteral("Kestrovane-antigravity-backups");
    static inline const QString BackupAccount = QStringLiteral("all-accounts");

    // `backups` holds the store of captured logins; `live` is the tool's own item.
    AntigravityService(Keychain& backups, AntigravityKeychain live, AntigravityAppControlling& app,
                       TerminalLauncher& terminal, Options options = {}, Clock* clock = nullptr);
    ~AntigravityService() override;
    AntigravityService(const AntigravityService&) = delete;
    AntigravityService& operator=(const AntigravityService&) = delete;

    QCoro::Task<std::optional<QString>> agyBinaryPath();
    bool isAppInstalled() const;
    QCoro::Task<std::optional<AntigravityIdentity>> readLiveIdentity();
    // Stores the live login as the account's copy, then drops a pending sign-in undo. A live
    // login whose lower-cased e-mail is not `expectedKey` is refused (`loginChanged`):
    // nothing is saved and the undo stays.
    QCoro::Task<AntigravityIdentity> captureLive(QUuid accountId, QString expectedKey);
    // Removes the copy captureLive stored for a new account that could not be kept, and gives
    // back the sign-in undo that capture dropped, so the sign-in puts the login from before
    // back. False when the copy stays.
    QCoro::Task<bool> takeBackCapture(QUuid accountId);
    QCoro::Task<bool> hasStoredCredentials(QUuid accountId) override;
    QCoro::Task<bool> removeStoredCredentials(QUuid accountId) override;
    QCoro::Task<CopyRemoval> removeStoredCopyIf(QUuid accountId, CopyMayGo mayGo) override;
    QCoro::Task<void> removeCopiesNobodyHolds() override;
    void setCopyOwner(const CopyOwner::Owner& owner) override;
    QCoro::Task<bool> refreshLiveBackupIfChanged(QUuid accountId) override;
    QCoro::Task<SwitchOutcome> switchAccount(QUuid target, std::optional<QUuid> from, bool restartApp);
    QCoro::Task<AntigravityIdentity> login();
    void cancelLogin() override;
    // The user removed the account: a sign-in that took its login out of the item, or keeps it
    // as its undo, never writes it back, nor does the start that settles one a kill cut short.
    void forgetTakenOutLoginOf(QUuid accountId);
    // As the app quits, without its event loop: the login the sign-in took out of the item goes
    // back (unless a new one is there while it waits) and its script goes, waiting for the
    // keyring until `end` at most. A keyring that does not answer by then leaves the sign-in's
    // note for the next start. A new login already found stays live. The app the sign-in
    // closed starts again, as the sign-in's own end would start it.
    void
    endLoginNow(std::chrono::steady_clock::time_point end = std::chrono::steady_clock::time_point::max());
    QCoro::Task<> discardPendingLogin() override;
    QCoro::Task<AntigravityUsage> fetchLiveUsage(QString expectedKey);
    QCoro::Task<int> runningSessionCount();
    // The same count from a process listing (ProcessTable::listing) taken by the caller.
    int sessionCountIn(const QString& listing) const;
    QString procRoot() const { return m_options.procRoot; }
    QCoro::Task<bool> isAppRunning();

    // Settles a switch a crash cut short (the live item is replaced whole, so only its note
    // is left); true when none is pending.
    static bool resolveInterruptedSwitch();
    // Settles a sign-in that a crash, a kill or a keyring silent at quit cut short: the login it
    // took out goes back from its owner's stored copy unless another login is in the item, and
    // the scripts of sign-ins that did not end go; a note that cannot be read is set aside.
    // Every read of the live item waits for it; false while the keyring does not answer (the
    // note then stays, for a later try).
    QCoro::Task<bool> settleInterruptedSignIn();
    // The note a sign-in keeps while the item is empty (a SwitchJournal entry under this name:
    // `from` is the account whose stored copy holds the login it took out).
    static inline const QString SignInJournal = QStringLiteral("antigravity-sign-in");
    // Removes the folders of sign-in scripts left in the temporary folder; how many went.
    static int removeLeftLoginScripts();
    static std::optional<AntigravityIdentity> identity(const QString& raw);
    static std::optional<QByteArray> hexData(const QString& hex);
    // Writes the sign-in script into a new private folder; throws std::runtime_error.
    static QString writeLoginScript(const QString& binary);
    static AntigravityUsage parseUsage(const QByteArray& data, int status);

private:
    struct PendingLoginUndo {
        std::optional<QString> restore; // absent: delete the item
    };

    static QString fingerprint(const QString& text);

    QCoro::Task<AntigravityKeychain::Read> readLive();
    QCoro::Task<bool> writeLive(QString value);
    QCoro::Task<bool> deleteLive();
    QCoro::Task<std::optional<QUuid>> recaptureLive(QString raw, std::optional<QUuid> preferring);
    QCoro::Task<> restoreIfLoggedOut(std::optional<QString> previous);
    // Puts the login the sign-in took out back unless the item holds one; the note goes once
    // that is so.
    QCoro::Task<> putBackTakenOut(std::optional<QString> previous);
    void finishSignInNote();
    bool takenOutLoginForgotten() const;
    void removeLoginScript();
    // `stamp` (seconds since the epoch) names an unreadable note set aside.
    // A login of a `forgotten` owner is not put back.
    static bool settleSignInNote(const AntigravityKeychain& keychain, CodexCredentialStore& store,
                                 qint64 stamp, const QSet<QUuid>& forgotten);
    // `mayStart` false only awaits a settling already started.
    QCoro::Task<bool> settleSignIn(bool mayStart);
    QCoro::Task<> quit(QList<AntigravityApp> apps);
    QCoro::Task<std::optional<QString>> reopen(QList<AntigravityApp> apps);
    QCoro::Task<> saveBackup(QString raw, QUuid accountId);

    std::unique_ptr<CodexCredentialStore> m_store;
    AntigravityKeychain m_keychain;
    AntigravityAppControlling& m_app;
    TerminalLauncher& m_terminal;
    Options m_options;
    ClockRef m_clock;
    std::optional<QString> m_cachedBinaryPath;
    LoginShellLookup m_shellLookup;
    bool m_loginInProgress = false;
    bool m_loginCancelRequested = false;
    std::optional<PendingLoginUndo> m_pendingLoginUndo;
    // The undo the last capture dropped, and the account it stored the login for.
    struct DroppedUndo {
        QUuid accountId;
        PendingLoginUndo undo;
    };
    std::optional<DroppedUndo> m_undoDroppedByCapture;
    // While a sign-in waits: the login it took out of the item, kept for a quit.
    std::optional<QString> m_loginTakenOut;
    // While a sign-in waits: the app instances it closed, started again by a quit.
    QList<AntigravityApp> m_closedBySignIn;
    // The account whose stored copy holds the login the last sign-in took out.
    std::optional<QUuid> m_takenOutOwner;
    // Removed accounts whose login a sign-in must not put back; one goes once its copy is gone
    // and no sign-in holds its login.
    QSet<QUuid> m_forgottenOwners;
    // The running sign-in wrote its note (SignInJournal) and has not settled it yet.
    bool m_signInNoted = false;
    std::optional<QString> m_loginScript;
    std::optional<QFuture<bool>> m_signInSettle;
    QSet<QUuid> m_removedAccountIds;
    // Last: destroyed first, so a keyring job ends before the store it uses goes.
    mutable WorkerPool m_jobs;
};

} // namespace vondrel
