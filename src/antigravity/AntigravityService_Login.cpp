#include "antigravity/AntigravityService.h"

#include "base/FileLog.h"
#include "base/LogCategories.h"
#include "core/FileWriteError.h"
#include "core/JsonCoding.h"
#include "core/L10n.h"
#include "core/SystemReasonText.h"
#include "platform/CodexCredentialStore.h"
#include "platform/Paths.h"
#include "platform/SwitchJournal.h"
#include "platform/TerminalLauncher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel {

namespace {

// What a quit gives the keyring to take the previous login back.
constexpr qint64 kRestoreOnQuitMs = 3000;

const char* const kScriptMessage =
    "Vondrel: sign in to Antigravity with the account you want to add. Vondrel picks "
    "it up automatically; then close this window.";
using Kind = AntigravityServiceError::Kind;

// One shell word: inside single quotes nothing is special but the quote itself.
QString shellQuoted(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

[[noreturn]] void throwWriteError(int err)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(err));
    FileLog::error(logcat::kAntigravityService,
                   QStringLiteral("[login] Could not write the sign-in script: ") + reason);
    const QString text = L10n::text("Could not write the sign-in script: %1").arg(shownSystemReason(reason));
    throw std::runtime_error(text.toStdString());
}

void removeScriptFolder(const QString& scriptPath)
{
    QDir(QFileInfo(scriptPath).absolutePath()).removeRecursively();
}

const QString kScriptFolderPrefix = QStringLiteral("vondrel-agy-login-");

} // namespace

int AntigravityService::removeLeftLoginScripts()
{
    const QDir parent(Paths::tempDir());
    int removed = 0;
    const QFileInfoList found = parent.entryInfoList({kScriptFolderPrefix + QLatin1Char('*')},
                                                     QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& folder : found) {
        // The temporary folder is shared: only real folders of this user's own go.
        if (folder.isSymLink() || folder.ownerId() != ::getuid())
            continue;
        if (QDir(folder.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

bool AntigravityService::settleSignInNote(const AntigravityKeychain& keychain, CodexCredentialStore& store,
                                          qint64 stamp, const QSet<QUuid>& forgotten)
{
    if (const int scripts = removeLeftLoginScripts(); scripts > 0)
        FileLog::warn(
            logcat::kAntigravityService,
            QStringLiteral("[recover] removed %1 sign-in script folders left by a sign-in that did not end")
                .arg(scripts));
    QString unreadable;
    const auto entry = SwitchJournal::pending(SignInJournal, &unreadable);
    if (!entry)
        return true;
    if (entry->provider != SignInJournal) {
        // It names no stored login to put back. Kept for a look, beside it, and read no more.
        const QString why = unreadable.isEmpty() ? QStringLiteral("not a sign-in note") : unreadable;
        QString problem;
        if (const std::optional<QString> aside = SwitchJournal::setAside(SignInJournal, stamp, &problem))
            FileLog::warn(logcat::kAntigravityService,
                          QStringLiteral("[recover] the sign-in note could not be read (%1); set aside as %2")
                              .arg(why, *aside));
        else
            FileLog::error(
                logcat::kAntigravityService,
                QStringLiteral("[recover] the sign-in note could not be read (%1) nor set aside: %2")
                    .arg(why, problem));
        return true;
    }
    // Settled (true or false) when the item answers other than empty; nothing while it is empty.
    const auto settledByLive = [&keychain]() -> std::optional<bool> {
        const AntigravityKeychain::Read live = keychain.read();
        if (live.status == LookupStatus::unavailable) {
            FileLog::error(
                logcat::kAntigravityService,
                QStringLiteral("[recover] a sign-in was cut short; the keyring does not answer, the "
                               "login it took out goes back later"));
            return false;
        }
        if (live.status == LookupStatus::found) {
            FileLog::info(
                logcat::kAntigravityService,
                QStringLiteral("[recover] a sign-in was cut short; a login is live, left as it is"));
            return SwitchJournal::finish(SignInJournal);
        }
        return std::nullopt;
    };
    if (const std::optional<bool> settled = settledByLive())
        return *settled;
    if (const std::optional<QUuid> owner = json::uuidFromText(entry->from); owner && forgotten.contains(*owner)) {
        FileLog::info(logcat::kAntigravityService,
                      QStringLiteral("[recover] a sign-in was cut short; the login it took out belongs to a "
                                     "removed account, not put back"));
        return SwitchJournal::finish(SignInJournal);
    }
    const auto stored = store.lookup(entry->from);
    if (stored.unavailable()) {
        FileLog::error(logcat::kAntigravityService,
                       QStringLiteral("[recover] a sign-in was cut short; the stored logins cannot be read, "
                                      "the login it took out goes back later"));
        return false;
    }
    if (stored.notFound()) {
        FileLog::warn(logcat::kAntigravityService,
                      QStringLiteral("[recover] a sign-in was cut short; the stored login of %1 is gone, "
                                     "nothing to put back")
                          .arg(entry->from));
        return SwitchJournal::finish(SignInJournal);
    }
    // Looked at again last: the tool may have written a new login while the store was read.
    if (const std::optional<bool> settled = settledByLive())
        return *settled;
    if (!keychain.write(stored.text)) {
        FileLog::error(
            logcat::kAntigravityService,
            QStringLiteral("[recover] a sign-in was cut short; the login of %1 could not be put back")
                .arg(entry->from));
        return false;
    }
    FileLog::info(
        logcat::kAntigravityService,
        QStringLiteral("[recover] a sign-in was cut short; the login of %1 is back").arg(entry->from));
    return SwitchJournal::finish(SignInJournal);
}

QCoro::Task<bool> AntigravityService::settleInterruptedSignIn()
{
    // Never while a sign-in of this process runs, whose own note that would be: the sign-in
    // settles what an earlier one left before it notes its own.
    co_return co_await settleSignIn(!m_loginInProgress);
}

QCoro::Task<bool> AntigravityService::settleSignIn(bool mayStart)
{
    // Once, and again after a try that failed.
    const bool failedBefore = m_signInSettle && m_signInSettle->isFinished() && !m_signInSettle->result();
    if ((!m_signInSettle || failedBefore) && mayStart) {
        const AntigravityKeychain keychain = m_keychain;
        CodexCredentialStore* store = m_store.get();
        const qint64 stamp = m_clock->now().toSecsSinceEpoch();
        m_signInSettle = QtConcurrent::run(m_jobs.pool(), [keychain, store, stamp, forgotten = m_forgottenOwners] {
            return settleSignInNote(keychain, *store, stamp, forgotten);
        });
    }
    if (!m_signInSettle)
        co_return true;
    const QFuture<bool> settling = *m_signInSettle;
    const bool settled = co_await settling;
    co_return settled;
}

void AntigravityService::finishSignInNote()
{
    if (!m_signInNoted)
        return;
    m_signInNoted = false;
    SwitchJournal::finish(SignInJournal);
}

void AntigravityService::removeLoginScript()
{
    if (m_loginScript)
        removeScriptFolder(*m_loginScript);
    m_loginScript.reset();
}

void AntigravityService::forgetTakenOutLoginOf(QUuid accountId)
{
    m_forgottenOwners.insert(accountId);
}

bool AntigravityService::takenOutLoginForgotten() const
{
    return m_takenOutOwner && m_forgottenOwners.contains(*m_takenOutOwner);
}

QCoro::Task<> AntigravityService::putBackTakenOut(std::optional<QString> previous)
{
    if (previous && takenOutLoginForgotten()) {
        FileLog::info(
            logcat::kAntigravityService,
            QStringLiteral("[login] the login taken out belongs to a removed account; not put back"));
        finishSignInNote();
        co_return;
    }
    bool settled = true;
    try {
        co_await restoreIfLoggedOut(previous);
    } catch (const AntigravityServiceError&) {
        settled = false;
    }
    if (settled) {
        finishSignInNote();
    } else if (m_signInNoted) {
        // The note stays: the next read of the item once this sign-in is over, or the next
        // start, puts the login back.
        m_signInNoted = false;
        m_signInSettle.reset();
        FileLog::error(
            logcat::kAntigravityService,
            QStringLiteral("[login] the previous login could not be put back yet; it goes back later"));
    }
}

QString AntigravityService::writeLoginScript(const QString& binary)
{
    const QString parent = Paths::tempDir();
    QDir().mkpath(parent);
    const QString folder =
        parent + QStringLiteral("/vondrel-agy-login-") + json::uuidText(QUuid::createUuid());
    const QByteArray folderPath = QFile::encodeName(folder);
    // A new folder of our own: mkdir fails on anything already there, links included.
    if (::mkdir(folderPath.constData(), 0700) != 0)
        throwWriteError(errno);
    ::chmod(folderPath.constData(), 0700);

    // sh rather than zsh: every Linux system has it, and the script needs nothing more.
    const QString content = QStringLiteral("#!/bin/sh\nclear\nprintf '%s\\n\\n' ") +
                            shellQuoted(L10n::text(kScriptMessage)) + QStringLiteral("\nexec ") +
                            shellQuoted(binary) + QLatin1Char('\n');
    const QString file = folder + QStringLiteral("/Antigravity sign-in.command");
    const QByteArray filePath = QFile::encodeName(file);
    const int fd = ::open(filePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        const int err = errno;
        ::rmdir(folderPath.constData());
        throwWriteError(err);
    }
    const QByteArray bytes = content.toUtf8();
    qsizetype written = 0;
    int err = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        written += n;
    }
    if (err == 0 && ::fchmod(fd, 0700) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(filePath.constData());
        ::rmdir(folderPath.constData());
        throwWriteError(err);
    }
    return file;
}

QCoro::Task<> AntigravityService::restoreIfLoggedOut(std::optional<QString> previous)
{
    if (!previous)
        co_return;
    const AntigravityKeychain::Read live = co_await readLive();
    if (live.status == LookupStatus::unavailable)
        throw AntigravityServiceError(Kind::storeUnavailable);
    // Somebody is logged in: that login is left alone.
    if (live.status == LookupStatus::found)
        co_return;
    if (!co_await writeLive(*previous))
        throw AntigravityServiceError(Kind::keychainWriteFailed);
    FileLog::info(logcat::kAntigravityService, QStringLiteral("[login] previous login restored"));
}

QCoro::Task<AntigravityIdentity> AntigravityService::login()
{
    // Taken before the first wait: a second request is refused at once, whichever of the two
    // would get through the waits below first.
    if (m_loginInProgress)
        throw AntigravityServiceError::loginFailed(QStringLiteral("A login is already in progress."));
    m_loginInProgress = true;
    m_loginCancelRequested = false;
    // What a sign-in cut short before left is settled before this one notes its own.
    co_await settleSignIn(true);
    const std::optional<QString> binary = co_await agyBinaryPath();
    if (!binary) {
        m_loginInProgress = false;
        throw AntigravityServiceError(Kind::notInstalled);
    }
    m_pendingLoginUndo.reset();
    m_undoDroppedByCapture.reset();
    // The last sign-in's owner, removed meanwhile, needs its mark no more once its copy is gone.
    if (m_takenOutOwner && m_removedAccountIds.contains(*m_takenOutOwner))
        m_forgottenOwners.remove(*m_takenOutOwner);
    m_takenOutOwner.reset();

    const QList<AntigravityApp> apps = co_await m_app.runningApps();
    std::exception_ptr failure;
    try {
        co_await quit(apps);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing was changed yet, and instances that did quit stay closed.
        m_loginInProgress = false;
        std::rethrow_exception(failure);
    }
    m_closedBySignIn = apps;

    // Save the current login into its owner's backup, then clear the item for the new one.
    std::optional<QString> previousValue;
    std::optional<AntigravityIdentity> previousIdentity;
    bool takenOut = false;
    try {
        const AntigravityKeychain::Read live = co_await readLive();
        if (live.status == LookupStatus::unavailable)
            throw AntigravityServiceError(Kind::storeUnavailable);
        if (live.status == LookupStatus::found) {
            previousIdentity = identity(live.value);
            if (!previousIdentity)
                throw AntigravityServiceError::invalidCredentials(
                    QStringLiteral("the keychain item does not hold a Google login"));
            previousValue = live.value;
            const std::optional<QUuid> owner = co_await recaptureLive(live.value, std::nullopt);
            m_takenOutOwner = owner;
            // Noted before the item is emptied: if this process ends while the browser is
            // open, the next start puts the owner's stored copy back.
            QString problem;
            if (owner && !SwitchJournal::begin({SignInJournal, json::uuidText(*owner), QString()}, &problem))
                throw FileWriteError(SwitchJournal::path(SignInJournal), problem);
            m_signInNoted = owner.has_value();
        }
        m_loginTakenOut = previousValue;
        takenOut = true;
        if (!co_await deleteLive())
            throw AntigravityServiceError(Kind::keychainWriteFailed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A removal that failed may have gone through all the same. The mark stays until the
        // put-back has ended: a quit meanwhile must still find the login taken out.
        if (takenOut)
            co_await putBackTakenOut(previousValue);
        else
            finishSignInNote();
        m_loginTakenOut.reset();
        co_await reopen(std::exchange(m_closedBySignIn, {}));
        m_loginInProgress = false;
        std::rethrow_exception(failure);
    }

    QString script;
    QString scriptError;
    try {
        script = writeLoginScript(*binary);
        m_loginScript = script;
    } catch (const std::exception& e) {
        scriptError = QString::fromStdString(e.what());
    }
    bool opened = false;
    if (scriptError.isEmpty())
        opened = m_terminal.open(script);
    if (!opened) {
        co_await putBackTakenOut(previousValue);
        m_loginTakenOut.reset();
        co_await reopen(std::exchange(m_closedBySignIn, {}));
        removeLoginScript();
        m_loginInProgress = false;
        throw AntigravityServiceError::loginFailed(
            scriptError.isEmpty() ? QStringLiteral("Could not open Terminal.") : scriptError);
    }

    FileLog::info(logcat::kAntigravityService, QStringLiteral("[login] waiting for a new sign-in"));
    const auto deadline = m_clock->now().addMSecs(m_options.loginTimeoutMs);
    std::optional<AntigravityIdentity> found;
    std::optional<AntigravityServiceError> ended;
    for (;;) {
        co_await m_clock->sleep(std::chrono::milliseconds(m_options.loginPollMs));
        if (m_loginCancelRequested) {
            ended = AntigravityServiceError(Kind::loginCancelled);
            break;
        }
        const AntigravityKeychain::Read live = co_await readLive();
        if (live.status == LookupStatus::found) {
            const auto id = identity(live.value);
            // The same account signing in again counts when its refresh token changed.
            if (id && (!previousIdentity || *id != *previousIdentity)) {
                found = id;
                break;
            }
        }
        if (m_clock->now() >= deadline) {
            ended = AntigravityServiceError(Kind::loginTimedOut);
            break;
        }
    }

    if (found) {
        m_loginTakenOut.reset();
        m_pendingLoginUndo = PendingLoginUndo{previousValue};
        finishSignInNote(); // a new login is in the item
        co_await reopen(std::exchange(m_closedBySignIn, {}));
        FileLog::info(logcat::kAntigravityService, QStringLiteral("[login] new sign-in found"));
        removeLoginScript();
        m_loginInProgress = false;
        co_return *found;
    }

    // Still marked while the put-back runs: a quit before it ends puts the login back itself,
    // or keeps the note for the next start.
    co_await putBackTakenOut(previousValue);
    m_loginTakenOut.reset();
    co_await reopen(std::exchange(m_closedBySignIn, {}));
    FileLog::info(logcat::kAntigravityService, QStringLiteral("[login] ended: ") + ended->errorDescription());
    removeLoginScript();
    m_loginInProgress = false;
    throw *ended;
}

void AntigravityService::cancelLogin()
{
    m_loginCancelRequested = true;
}

void AntigravityService::endLoginNow(std::chrono::steady_clock::time_point end)
{
    m_loginCancelRequested = true;
    removeLoginScript();
    // Last, once the login it finds is settled. Starting the app does not wait for it.
    const auto reopenClosed = qScopeGuard([this] {
        if (const QList<AntigravityApp> apps = std::exchange(m_closedBySignIn, {}); !apps.isEmpty())
            QCoro::waitFor(reopen(apps));
    });
    if (!m_loginTakenOut) {
        // A new login found and not yet stored stays live, as a kill would leave it: the one
        // it replaced is safe in its owner's stored copy.
        if (m_pendingLoginUndo)
            FileLog::info(
                logcat::kAntigravityService,
                QStringLiteral("[login] quit during the sign-in; a new login is live, left as it is"));
        finishSignInNote(); // nothing is taken out
        return;
    }
    if (takenOutLoginForgotten()) {
        m_loginTakenOut.reset();
        finishSignInNote();
        FileLog::info(logcat::kAntigravityService,
                      QStringLiteral("[login] quit during the sign-in; the login taken out belongs to a "
                                     "removed account, not put back"));
        return;
    }
    // Waiting, the item is empty unless a new login came.
    const QString restore = *m_loginTakenOut;
    const AntigravityKeychain keychain = m_keychain;
    enum Outcome { restored, leftAlone, failed };
    QFuture<Outcome> job = QtConcurrent::run(m_jobs.pool(), [keychain, restore] {
        const AntigravityKeychain::Read live = keychain.read();
        if (live.status == LookupStatus::found)
            return leftAlone; // somebody signed in meanwhile
        if (live.status == LookupStatus::unavailable)
            return failed;
        return keychain.write(restore) ? restored : failed;
    });
    // A hung keyring must not hold the quit: the job is left to the pool's own end.
    const auto until =
        std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(kRestoreOnQuitMs));
    while (!job.isFinished() && std::chrono::steady_clock::now() < until)
        QThread::msleep(10);
    const Outcome outcome = job.isFinished() ? job.result() : failed;
    const bool noted = m_signInNoted;
    m_loginTakenOut.reset();
    // Failed, the note stays for the next start (or for this sign-in's own end, should the
    // process live on).
    if (outcome != failed)
        finishSignInNote();
    if (outcome == restored)
        FileLog::info(logcat::kAntigravityService,
                      QStringLiteral("[login] quit during the sign-in; previous login restored"));
    else if (outcome == leftAlone)
        FileLog::info(logcat::kAntigravityService,
                      QStringLiteral("[login] quit during the sign-in; a new login is live, left as it is"));
    else if (noted)
        FileLog::error(
            logcat::kAntigravityService,
            QStringLiteral(
                "[login] quit during the sign-in; the previous login goes back at the next start"));
    else
        FileLog::error(
            logcat::kAntigravityService,
            QStringLiteral("[login] quit during the sign-in; the previous login could not be restored"));
}

QCoro::Task<> AntigravityService::discardPendingLogin()
{
    if (!m_pendingLoginUndo)
        throw AntigravityServiceError::loginFailed(QStringLiteral("no pending login"));
    const PendingLoginUndo undo = *m_pendingLoginUndo;
    // A login from before whose account was removed meanwhile is not written back.
    const bool restore = undo.restore && !takenOutLoginForgotten();
    const bool ok = restore ? co_await writeLive(*undo.restore) : co_await deleteLive();
    if (!ok)
        throw AntigravityServiceError(Kind::keychainWriteFailed); // the undo is kept for another try
    m_pendingLoginUndo.reset();
    FileLog::info(logcat::kAntigravityService,
                  QStringLiteral("discarded pending login; previous login restored"));
}

} // namespace vondrel
